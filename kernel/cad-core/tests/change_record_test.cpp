// Change records: undo then redo of every kind returns the document to the same states.
#include <gtest/gtest.h>

#include <map>

#include "cad/core/change_record.h"
#include "cad/core/entity_store.h"

using namespace cad::core;

namespace {

Layer layer_named(const std::string& name) { return new_layer(name); }

// The records of a table by name; entry numbers are not part of what undo restores (a record
// inserted again gets the next number).
template <typename Record>
std::map<std::string, Record> records(const SymbolTable<Record>& table) {
    std::map<std::string, Record> out;
    for (const auto& [name, entry] : table.entries) out.emplace(name, entry.record);
    return out;
}

// Applies the step's forward change to `doc`, then checks undo and redo twice over.
void expect_round_trip(Document& doc, const UndoStep& step, const Document& before) {
    const Document after = doc;
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        EXPECT_EQ(doc.entities, before.entities) << "round " << round;
        EXPECT_EQ(records(doc.layers), records(before.layers));
        EXPECT_EQ(records(doc.block_definitions), records(before.block_definitions));
        EXPECT_EQ(doc.sys_vars, before.sys_vars);
        redo_step(doc, step);
        EXPECT_EQ(doc.entities, after.entities);
        EXPECT_EQ(records(doc.layers), records(after.layers));
        EXPECT_EQ(records(doc.block_definitions), records(after.block_definitions));
        EXPECT_EQ(doc.sys_vars, after.sys_vars);
    }
}

}  // namespace

TEST(ChangeRecord, EntityRecords) {
    Document doc;
    EntityId kept = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    Entity gone = new_circle({5, 5, 0}, 1);
    add_entity(doc, gone);
    const Document before = doc;

    Entity added = new_point({9, 9, 0});
    add_entity(doc, added);
    Entity old_line = *get_entity(doc, kept);
    Entity new_line_rec = old_line;
    std::get<Line>(new_line_rec).end = {20, 0, 0};
    replace_entity(doc, kept, new_line_rec);
    remove_entity(doc, entity_id(gone));

    UndoStep step = {Added{added}, Modified{old_line, new_line_rec, kept}, Removed{gone}};
    expect_round_trip(doc, step, before);
    // The index follows: the modified line is found where it now ends.
    EXPECT_EQ(ids_in_rect(doc, 19, -1, 21, 1), std::vector<EntityId>{kept});
}

TEST(ChangeRecord, UndoOfRemovedAddsBackUnderTheOldIdWithANewHandle) {
    Document doc;
    Entity e = new_point({});
    EntityId id = add_entity(doc, e);
    remove_entity(doc, id);
    undo_change(doc, Removed{e});
    ASSERT_TRUE(get_entity(doc, id));
    EXPECT_EQ(entity_handle(doc, id), 2u);
}

TEST(ChangeRecord, LayerRecords) {
    Document doc;
    doc.layers.insert(layer_named("A"));
    doc.sys_vars.set_sysvar_str("CLAYER", "A");
    const Document before = doc;

    Layer walls = layer_named("WALLS");
    doc.layers.insert(walls);
    Layer a = *doc.layers.get("A");
    doc.layers.remove("A");
    doc.layers.rename("WALLS", "W2");
    doc.sys_vars.set_sysvar_str("CLAYER", "W2");
    UndoStep step = {LayerCreated{walls}, LayerDeleted{a}, LayerRenamed{"WALLS", "W2"},
                     CurrentLayerChanged{"A", "W2"}};
    expect_round_trip(doc, step, before);
}

TEST(ChangeRecord, UndoOfARenameFollowsCurrentLayer) {
    Document doc;
    doc.layers.insert(layer_named("OLD"));
    doc.layers.rename("OLD", "NEW");
    doc.sys_vars.set_sysvar_str("CLAYER", "NEW");
    undo_change(doc, LayerRenamed{"OLD", "NEW"});
    EXPECT_TRUE(doc.layers.contains("OLD"));
    EXPECT_EQ(doc.sys_vars.get_sysvar_str("CLAYER"), "OLD");
    redo_change(doc, LayerRenamed{"OLD", "NEW"});
    EXPECT_EQ(doc.sys_vars.get_sysvar_str("CLAYER"), "NEW");
}

TEST(ChangeRecord, RefusedTableActionsArePassedOver) {
    Document doc;
    const Document before = doc;
    // "0" is reserved, "MISSING" does not exist: nothing changes and nothing fails.
    undo_change(doc, LayerCreated{layer_named("0")});
    redo_change(doc, LayerDeleted{layer_named("MISSING")});
    undo_change(doc, LayerRenamed{"X", "Y"});
    EXPECT_EQ(doc.layers, before.layers);
    EXPECT_FALSE(doc.sys_vars.get_sysvar_str("CLAYER").has_value());
}

TEST(ChangeRecord, BlockDefinitionStepRoundTrips) {
    Document doc;
    const Document before = doc;
    BlockDefinition def = make_block_definition("DOOR", {}, {0, 0, 0});
    insert_block_definition(doc.block_definitions, def);
    Entity ref = new_block_entity("DOOR", {1, 1, 0}, {});
    add_entity(doc, ref);
    expect_round_trip(doc, {BlockDefinitionAdded{def}, Added{ref}}, before);
}

TEST(ChangeRecord, UndoingAnInsertNeverRemovesADefinitionStillInUse) {
    Document doc;
    BlockDefinition def = make_block_definition("DOOR", {}, {0, 0, 0});
    insert_block_definition(doc.block_definitions, def);
    add_entity(doc, new_block_entity("DOOR", {0, 0, 0}, {}));  // an earlier reference
    Entity second = new_block_entity("DOOR", {5, 0, 0}, {});
    add_entity(doc, second);
    undo_step(doc, {BlockDefinitionAdded{def}, Added{second}});
    EXPECT_FALSE(get_entity(doc, entity_id(second)));
    EXPECT_TRUE(doc.block_definitions.contains("DOOR"));
}

TEST(ChangeRecord, Classification) {
    Entity e = new_point({});
    EXPECT_TRUE(is_entity_change(Added{e}));
    EXPECT_FALSE(is_entity_change(CurrentLayerChanged{"a", "b"}));
    EXPECT_EQ(*changed_entity_id(Modified{e, e, entity_id(e)}), entity_id(e));
    EXPECT_EQ(changed_entity_id(LayerRenamed{}), nullptr);
}
