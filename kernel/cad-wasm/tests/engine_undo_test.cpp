#include <gtest/gtest.h>

#include "engine_fixture.h"

using namespace engine_test;

TEST(EngineUndo, NewEngineStartsAtVersionOneWithNothingToUndo) {
    CadEngine e;
    EXPECT_EQ(e.data_version(), 1u);
    EXPECT_FALSE(e.can_undo());
    EXPECT_FALSE(e.can_redo());
    EXPECT_FALSE(e.is_modified());
    EXPECT_EQ(j(e.undo()), (json{{"status", "error"}, {"message", "nothing to undo"},
                                 {"canUndo", false}, {"canRedo", false}}));
    EXPECT_EQ(j(e.redo())["status"], "error");
}

TEST(EngineUndo, EveryChangeIsOneStepAndRaisesTheVersion) {
    CadEngine e;
    auto v = e.data_version();
    EntityId id = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(e.data_version(), ++v);
    EXPECT_TRUE(e.is_modified());
    EXPECT_EQ(j(e.set_entity_property(id.to_string(), "x2", "5"))["status"], "ok");
    EXPECT_EQ(e.data_version(), ++v);
    EXPECT_EQ(j(e.create_layer("Walls"))["status"], "ok");
    EXPECT_EQ(e.data_version(), ++v);
    EXPECT_EQ(j(e.set_layer_property("Walls", "color", "1"))["status"], "ok");
    EXPECT_EQ(e.data_version(), ++v);

    // Undo all four, one at a time, back to the empty drawing.
    for (int i = 0; i < 4; ++i) {
        auto r = j(e.undo());
        EXPECT_EQ(r["status"], "ok");
        EXPECT_EQ(e.data_version(), ++v);
    }
    EXPECT_EQ(e.entity_count(), 0u);
    EXPECT_FALSE(e.document().layers.contains("Walls"));
    EXPECT_EQ(j(e.undo())["canRedo"], true);

    // Redo all of them: the line is back with its edit, the layer with its colour.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(j(e.redo())["status"], "ok");
    EXPECT_FALSE(e.can_redo());
    const Entity* line = get_entity(e.document(), id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::get<Line>(*line).end.x, 5.0);
    EXPECT_EQ(e.document().layers.get("Walls")->color, Color::aci(1));
}

TEST(EngineUndo, LayerZeroPropertiesAndTheCurrentLayerUndo) {
    CadEngine e;
    const Color before = e.document().layers.get("0")->color;
    e.set_layer_property("0", "color", "#102030");
    EXPECT_EQ(e.document().layers.get("0")->color, Color::rgb(0x10, 0x20, 0x30));
    e.undo();
    EXPECT_EQ(e.document().layers.get("0")->color, before);

    e.create_layer("A");
    e.set_current_layer("A");
    e.rename_layer("A", "B");
    EXPECT_EQ(*e.document().sys_vars.get_sysvar_str("CLAYER"), "B");
    e.undo();
    EXPECT_EQ(*e.document().sys_vars.get_sysvar_str("CLAYER"), "A");
    e.undo();
    EXPECT_EQ(*e.document().sys_vars.get_sysvar_str("CLAYER"), "0");
    e.redo();
    e.redo();
    EXPECT_EQ(*e.document().sys_vars.get_sysvar_str("CLAYER"), "B");
}

TEST(EngineUndo, EraseUndoesWithTheSameIdAndANewChangeDropsRedo) {
    CadEngine e;
    EntityId a = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    EntityId b = add(e, new_circle({0, 0, 0}, 1));
    auto r = j(e.modify_erase("[\"" + a.to_string() + "\",\"" + b.to_string() + "\",\"junk\"]"));
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(e.entity_count(), 0u);
    e.undo();
    EXPECT_EQ(e.entity_count(), 2u);
    EXPECT_NE(get_entity(e.document(), a), nullptr);
    e.undo();
    EXPECT_TRUE(e.can_redo());
    add(e, new_point({0, 0, 0}));
    EXPECT_FALSE(e.can_redo());
    EXPECT_EQ(j(e.modify_erase("not json"))["status"], "error");
}

TEST(EngineUndo, HistoryKeepsTwoHundredSteps) {
    CadEngine e;
    for (int i = 0; i < 205; ++i) add(e, new_point({double(i), 0, 0}));
    int undone = 0;
    while (e.can_undo()) e.undo(), ++undone;
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(e.entity_count(), 5u);
}

TEST(EngineUndo, RecordModifiedSkipsUnchangedAndCreatedSkipsWhatTheStepHolds) {
    CadEngine e;
    EntityId id = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    const auto v = e.data_version();
    e.record_modified({*get_entity(e.document(), id)});
    EXPECT_EQ(e.data_version(), v);  // nothing changed, no step
    e.record_created(id);
    EXPECT_EQ(e.data_version(), v);  // the newest step already adds it
}

TEST(EngineUndo, ClearResetsTheDrawing) {
    CadEngine e;
    add(e, new_point({0, 0, 0}));
    e.set_filename("a.dxf");
    const auto v = e.data_version();
    e.clear();
    EXPECT_EQ(e.entity_count(), 0u);
    EXPECT_FALSE(e.can_undo());
    EXPECT_FALSE(e.is_modified());
    EXPECT_FALSE(e.filename().has_value());
    EXPECT_EQ(e.data_version(), v + 1);
}
