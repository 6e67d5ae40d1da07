// Change records: undo then redo of every kind returns the document to the same states, with
// handles and drawing-order places kept.
#include <gtest/gtest.h>

#include <map>

#include "cad/core/change_record.h"
#include "cad/core/entity_store.h"
#include "cad/core/reference_extents.h"
#include "cad/core/table_edit.h"

using namespace cad::core;

namespace {

// Builds small documents, changes them through the ordinary store and table calls, and describes
// those changes in undo steps written out by hand. The edits record nothing themselves here, so a
// step must agree with what its test did, down to handles and drawing-order places. Tests of a
// full round trip copy the document before the edit, make the edit, build the step and then undo
// and redo it. Comparison goes against two whole copies, one from before the edit and one from
// after it, with handles looked up separately from the entity records.
Layer layer_named(const std::string& name) { return new_layer(name); }

// Every handle of `expected` finds the same id in `doc`, and `doc` files no other.
void expect_same_handles(const Document& doc, const Document& expected, int round) {
    // The loop below visits only the entities of `expected`, so equal counts are what catches a
    // leftover handle in `doc`.
    EXPECT_EQ(doc.entities.handle_count(), expected.entities.handle_count()) << "round " << round;
    for (auto it = expected.entities.begin(); it != expected.entities.end(); ++it) {
        EXPECT_EQ(entity_id_for_handle(doc, expected.entities.handle_at(it)), it->first)
            << "round " << round;
    }
}

// Applies the step's forward change to `doc`, then checks undo and redo twice over.
void expect_round_trip(Document& doc, const UndoStep& step, const Document& before) {
    // `doc` must arrive with the change already made: its state on entry is what each redo has to
    // give back, and the first call on it is an undo.
    const Document after = doc;
    // The second round starts from a redone document instead of an edited one, so anything redo
    // fails to put back for a later undo shows up there.
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        EXPECT_EQ(doc.entities, before.entities) << "round " << round;
        EXPECT_EQ(doc.draw_order, before.draw_order) << "round " << round;
        expect_same_handles(doc, before, round);
        EXPECT_EQ(doc.layers.entries, before.layers.entries);
        EXPECT_EQ(doc.block_definitions.entries, before.block_definitions.entries);
        EXPECT_EQ(doc.sys_vars, before.sys_vars);
        redo_step(doc, step);
        EXPECT_EQ(doc.entities, after.entities);
        EXPECT_EQ(doc.draw_order, after.draw_order);
        expect_same_handles(doc, after, round);
        EXPECT_EQ(doc.layers.entries, after.layers.entries);
        EXPECT_EQ(doc.block_definitions.entries, after.block_definitions.entries);
        EXPECT_EQ(doc.sys_vars, after.sys_vars);
    }
}

}  // namespace

TEST(ChangeRecord, EntityRecords) {
    Document doc;
    EntityId kept = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    Entity gone = new_circle({5, 5, 0}, 1);
    add_entity(doc, gone);
    // At this point the line has handle 1 and place 0, the circle handle 2 and place 1. The
    // records below rely on these numbers.
    const Document before = doc;

    Entity added = new_point({9, 9, 0});
    add_entity(doc, added);
    // Both records are copies taken before the replacement; the new one starts from the old, so it
    // keeps the same id and differs only in what is set below.
    Entity old_line = *get_entity(doc, kept);
    Entity new_line_rec = old_line;
    entity_get<Line>(new_line_rec).end = {20, 0, 0};
    // The rarely set header fields are undone and redone with the rest of the record.
    entity_props(new_line_rec).edit_rare().xdata.apps["APP"] = {std::int32_t{1}};
    entity_props(new_line_rec).edit_rare().material_name = "Steel";
    replace_entity(doc, kept, new_line_rec);
    // The local `gone` still holds the full record after the store has dropped it, which is what
    // lets the step carry it for undo.
    remove_entity(doc, entity_id(gone));

    // Handle comes first, then place, each as it was at the moment of that change. The point went
    // in third, at place 2, while the circle still stood at 1; it ends at place 1 only because the
    // circle is then removed.
    UndoStep step = {Added{added, 3, 2}, Modified{old_line, new_line_rec, kept},
                     Removed{gone, 2, 1}};
    expect_round_trip(doc, step, before);
    // The index follows: the modified line is found where it now ends.
    EXPECT_EQ(ids_in_rect(doc, 19, -1, 21, 1), std::vector<EntityId>{kept});
}

TEST(ChangeRecord, UndoOfRemovedAddsBackUnderTheOldIdHandleAndPlace) {
    Document doc;
    const EntityId first = add_entity(doc, new_line({}, {1, 0, 0}));
    Entity e = new_point({});
    EntityId id = add_entity(doc, e);
    add_entity(doc, new_line({}, {2, 0, 0}));
    remove_entity(doc, id);
    // The point was the second of three, hence handle 2 and place 1: it has to go back between the
    // two lines, not at the end.
    undo_step(doc, {Removed{e, 2, 1}});
    ASSERT_TRUE(get_entity(doc, id));
    EXPECT_EQ(entity_handle(doc, id), 2u);
    EXPECT_EQ(doc.draw_order[0], first);
    EXPECT_EQ(doc.draw_order[1], id);
    // Three adds gave out handles 1 to 3. Putting the point back reuses its own 2, so the counter
    // must neither drop back nor move on.
    EXPECT_EQ(doc.next_handle, 4u) << "handles are never given twice";
}

TEST(ChangeRecord, LayerRecords) {
    Document doc;
    doc.layers.insert(layer_named("A"));
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "A");
    const Document before = doc;

    // The entry is copied out before the removal, because the record needs it after the table has
    // let it go.
    const TableEntry<Layer> a = *doc.layers.entry("A");
    Layer walls = layer_named("WALLS");
    doc.layers.insert(walls);
    doc.layers.remove("A");
    doc.layers.rename("WALLS", "W2");
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "W2");
    // WALLS came and was renamed within the step: only W2 is new.
    UndoStep step = {LayerChange{a, std::nullopt},
                     LayerChange{std::nullopt, *doc.layers.entry("W2")},
                     CurrentLayerChanged{"A", "W2"}};
    expect_round_trip(doc, step, before);
}

TEST(ChangeRecord, UndoOfARenameOfTheCurrentLayerRestoresBoth) {
    Document doc;
    doc.layers.insert(layer_named("OLD"));
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "OLD");
    const Document before = doc;
    const TableEntry<Layer> old_entry = *doc.layers.entry("OLD");
    doc.layers.rename("OLD", "NEW");
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "NEW");
    // A rename is written as two records, the old entry going and the new one coming, with the
    // current layer's name as a third. Undo has to bring table and CLAYER back together, or CLAYER
    // would name a layer the table lacks.
    const UndoStep step = {LayerChange{old_entry, std::nullopt},
                           LayerChange{std::nullopt, *doc.layers.entry("NEW")},
                           CurrentLayerChanged{"OLD", "NEW"}};
    undo_step(doc, step);
    EXPECT_TRUE(doc.layers.contains("OLD"));
    EXPECT_EQ(doc.layers.entry("OLD")->id, old_entry.id) << "the entry keeps its number";
    EXPECT_EQ(doc.sys_vars->get_sysvar_str("CLAYER"), "OLD");
    redo_step(doc, step);
    EXPECT_EQ(doc.sys_vars->get_sysvar_str("CLAYER"), "NEW");
    // This undo starts from the redone state and is held to the whole table, not just to the name
    // and number checked above.
    undo_step(doc, step);
    EXPECT_EQ(doc.layers, before.layers);
}

TEST(ChangeRecord, CurrentLayerUnsetBeforeIsUnsetAgain) {
    Document doc;
    // Erased first so that the variable is absent whatever a new document holds. The record's
    // nullopt then means unset, which undo must restore by taking the value away, not by storing
    // an empty one.
    edit_member<&Document::sys_vars>(doc).values.erase("CLAYER");
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "X");
    undo_step(doc, {CurrentLayerChanged{std::nullopt, "X"}});
    EXPECT_FALSE(doc.sys_vars->get_sysvar_str("CLAYER").has_value());
}

TEST(ChangeRecord, BlockDefinitionStepRoundTrips) {
    Document doc;
    const Document before = doc;
    BlockDefinition def = make_block_definition("DOOR", {}, {0, 0, 0});
    insert_block_definition(doc.block_definitions, def);
    Entity ref = new_block_entity("DOOR", {1, 1, 0}, {});
    add_entity(doc, ref);
    // The reference is the document's first entity, so it has handle 1 and place 0. The
    // definition's record stands before it, in the order the edits were made.
    expect_round_trip(
        doc, {BlockChange{std::nullopt, *doc.block_definitions.entry("DOOR")}, Added{ref, 1, 0}},
        before);
}

// Undo and redo of a change to an entity a block definition holds file the references to the
// block again under the boxes they draw in then, among records that change nothing of a block.
TEST(ChangeRecord, UndoAndRedoOfABlockMemberRefileItsReferences) {
    Document doc;
    const EntityId edge = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    insert_block_definition(doc.block_definitions, make_block_definition("PART", {edge}, {}));
    const EntityId ref = add_entity(doc, new_block_entity("PART", {100, 0, 0}, {}));
    const EntityId other = add_entity(doc, new_point({0, 9, 0}));
    const Document before = doc;
    const Entity old_edge = *get_entity(doc, edge);
    Entity new_edge = old_edge;
    entity_get<Line>(new_edge).end = {50, 0, 0};
    replace_entity(doc, edge, new_edge);
    const Entity old_point = *get_entity(doc, other);
    Entity new_point_rec = old_point;
    std::get<PointEntity>(new_point_rec).location.x = 3;
    replace_entity(doc, other, new_point_rec);
    // Replacing the line changes what the reference draws without touching the reference's own
    // record, so the forward edit refiles it by hand. The loop below makes no such call: undo and
    // redo must do it themselves.
    reindex_block_users(doc);
    const UndoStep step = {Modified{old_point, new_point_rec, other},
                           Modified{old_edge, new_edge, edge}};
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        // The reference sits at x = 100. With the old line it draws from 100 to 101 and misses the
        // box from 140 to 160; with the new one it reaches 150 and is found.
        EXPECT_TRUE(ids_in_rect(doc, 140, -1, 160, 1).empty()) << round;
        EXPECT_EQ(doc.entities, before.entities) << round;
        redo_step(doc, step);
        EXPECT_EQ(ids_in_rect(doc, 140, -1, 160, 1), std::vector<EntityId>{ref}) << round;
    }
}

TEST(ChangeRecord, Classification) {
    Entity e = new_point({});
    EXPECT_TRUE(is_entity_change(Added{e}));
    EXPECT_FALSE(is_entity_change(CurrentLayerChanged{"a", "b"}));
    // A reorder names an entity by id and still does not count as an entity change.
    EXPECT_FALSE(is_entity_change(Reordered{entity_id(e), 0, 1}));
    EXPECT_EQ(*changed_entity_id(Modified{e, e, entity_id(e)}), entity_id(e));
    // The id is answered through a pointer, null for a record that concerns no entity, so a caller
    // must test it before dereferencing.
    EXPECT_EQ(changed_entity_id(LayerChange{}), nullptr);
}
