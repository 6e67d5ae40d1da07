/*
 * Pins down the content of a fresh document and the operations that edit it. new_document supplies
 * the starting state for every test, and two fresh documents compare equal, which lets the
 * rollback test use a new one as its reference. Edits go through functions taking the document,
 * through its tables directly, or through edit_member for members such as sys_vars and layouts.
 * The block test clears the modified flag by hand between steps, so that each check sees only the
 * calls made since.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/core/table_edit.h"

using namespace cad::core;

TEST(NewDocument, HoldsExactlyTheDefaultTables) {
    Document doc = new_document();

    struct Count {
        const char* table;
        std::size_t size;
        std::size_t expected;
    };
    // Sizes are read once here, before anything below edits the document. The label is printed on
    // a mismatch, since all rows share one assertion.
    const Count counts[] = {
        {"linetypes", doc.linetypes.size(), 1},
        {"text styles", doc.text_styles.size(), 1},
        {"dimension styles", doc.dim_styles.size(), 2},
        {"blocks", doc.block_definitions.size(), 0},
        {"views", doc.views.size(), 0},
        {"viewport configurations", doc.vports.size(), 1},
        {"layers", doc.layers.size(), 1},
        {"materials", doc.materials.size(), 2},
        {"multiline styles", doc.mline_styles.size(), 1},
        {"user coordinate systems", doc.ucs->records.size(), 1},
        {"layouts", doc.layouts->layouts.size(), 1},
        {"groups", doc.groups.size(), 0},
        {"external references", doc.xrefs->records.size(), 0},
        {"attribute definitions", doc.block_attribute_definitions.size(), 0},
        {"named dictionaries", doc.dictionaries->named.size(), 25},
        {"system variables", doc.sys_vars->values.size(), 69},
        {"entities", doc.entities.size(), 0},
        {"annotation scales", doc.annotation_scales->scales.size(), 0},
    };
    for (const auto& c : counts) EXPECT_EQ(c.size, c.expected) << c.table;

    EXPECT_EQ(doc.linetypes.get("Continuous")->description, "Solid line");
    const TextStyle& standard = *doc.text_styles.get("Standard");
    EXPECT_EQ(standard.font, "txt");
    EXPECT_EQ(standard.font_file, "txt.shx");
    EXPECT_EQ(standard.height, 2.5);
    // Ids follow the order of the default styles and start at 1, so adding a default ahead of
    // these two would shift them.
    EXPECT_EQ(doc.dim_styles.entry("Standard")->id, 1u);
    EXPECT_EQ(doc.dim_styles.entry("ISO-25")->id, 2u);
    EXPECT_EQ(doc.dim_styles.get("ISO-25")->dimtxt, 3.5);
    EXPECT_EQ(doc.dim_styles.get("Standard")->dimexe, 0.18);
    EXPECT_EQ(doc.dim_styles.get("Standard")->dimlwd, -1);
    const VPort& active = *doc.vports.get("*ACTIVE");
    EXPECT_EQ(active.upper_right, (Point2D{1, 1}));
    EXPECT_EQ(active.view_height, 100.0);
    EXPECT_EQ(active.view_settings[11], 50.0);
    EXPECT_EQ(active.flags[0], 1);
    // Layer 0 has a nil id rather than a random one; a random id would make any two new documents
    // differ.
    EXPECT_TRUE(doc.layers.get("0")->id.is_nil());
    EXPECT_EQ(doc.materials.at("ByLayer").description, "Use layer material");
    EXPECT_EQ(doc.materials.at("Global").description, "Default global material");
    const MLineStyle& mline = doc.mline_styles.at("Standard");
    EXPECT_EQ(mline.start_angle, M_PI / 2);
    EXPECT_EQ(mline.elements.size(), 2u);
    EXPECT_EQ(doc.current_mline_style, "Standard");
    EXPECT_EQ(doc.current_mleader_style, "Standard");
    EXPECT_EQ(doc.ucs->current, "World");
    EXPECT_EQ(doc.annotation_scales->current, "1:1");
    EXPECT_EQ(current_layout(doc.layouts).name, "Model");
    EXPECT_FALSE(doc.file_name->has_value());
    EXPECT_EQ(doc.next_handle, 1u);
    EXPECT_TRUE(doc.extents_dirty);
    EXPECT_FALSE(doc.modified);
    // This call edits the document, so it stands after the checks of the untouched state.
    EXPECT_EQ(edit_member<&Document::dictionaries>(doc).create_dictionary(), 10025u);

    // Extracts the error from a removal result. std::get throws if the removal went through, so a
    // lost reservation fails the test.
    auto err = [](auto result) { return std::get<TableError>(result); };
    EXPECT_EQ(err(doc.dim_styles.remove("ISO-25")).message(),
              "cannot remove reserved name: ISO-25");
    EXPECT_EQ(err(doc.linetypes.remove("Continuous")).message(),
              "cannot remove reserved name: Continuous");
    EXPECT_EQ(err(doc.vports.remove("*ACTIVE")).message(), "cannot remove reserved name: *ACTIVE");
    // The views and block tables are empty here, yet the answer is the reserved name error, so
    // that check takes precedence over the lookup.
    EXPECT_EQ(err(doc.views.remove("*ACTIVE")).message(), "cannot remove reserved name: *ACTIVE");
    EXPECT_EQ(err(doc.block_definitions.remove("*Model_Space")).message(),
              "cannot remove reserved name: *Model_Space");
}

TEST(NewDocument, DocumentsAreIndependentAndEqualApartFromNothing) {
    Document a = new_document();
    Document b = new_document();
    EXPECT_EQ(a, b) << "layer 0 has the nil id, so two new drawings are equal";
    // Inserting into one document must not show in the other, which would happen if new documents
    // shared their default layer table.
    a.layers.insert(new_layer("A"));
    EXPECT_FALSE(b.layers.contains("A"));
}

TEST(NewDocument, RollbackRestoresTablesAndVariables) {
    Document doc = new_document();
    // The edits below touch layers, blocks, system variables and layouts, each through its own
    // route. All of them must be recorded after this call for the rollback to undo them.
    begin_transaction(doc);
    insert_table_record(doc, new_layer("Temp"));
    put_block_definition(doc, "B", {}, {});
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "Temp");
    add_layout(edit_member<&Document::layouts>(doc), "Sheet");
    rollback_transaction(doc);
    // Comparing lists of member names rather than whole documents makes a failure name the members
    // that were not restored.
    EXPECT_EQ(differing_members(doc, new_document()), std::vector<std::string>{});
}

TEST(BlockOperations, PutFindAndAttributes) {
    Document doc = new_document();
    EXPECT_EQ(find_block_definition(doc, "Door"), nullptr);
    EXPECT_FALSE(block_base_point(doc, "Door").has_value());
    EntityId member = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    // Cleared after add_entity, so that the flag seen below can only come from
    // put_block_definition.
    doc.modified = false;
    put_block_definition(doc, "Door", {member}, {5, 0, 0});
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(find_block_definition(doc, "Door")->entity_ids, std::vector<EntityId>{member});
    // Block names are matched with case, so "DOOR" does not find "Door".
    EXPECT_EQ(find_block_definition(doc, "DOOR"), nullptr);
    EXPECT_EQ(block_base_point(doc, "Door"), (Point3D{5, 0, 0}));

    doc.modified = false;
    BlockAttributeDefinition tag;
    tag.tag = "NO";
    put_block_attribute_definitions(doc, "Door", {tag});
    // The second call replaces the first list instead of appending: one tag, then two, leaves 2
    // and not 3.
    put_block_attribute_definitions(doc, "Door", {tag, tag});
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.block_attribute_definitions.at("Door").size(), 2u);

    // An ordinary definition does not make a block dynamic. The lookup stays null until an entry
    // is added under the same name in dynamic_blocks.
    EXPECT_EQ(dynamic_block_definition(doc, "Door"), nullptr);
    edit_member<&Document::dynamic_blocks>(doc)["Door"].parameters["visibility"].states = {
        {"Open", {}}, {"Closed", {0}}};
    EXPECT_EQ(dynamic_block_definition(doc, "Door")->parameters.at("visibility").states.size(), 2u);
}
