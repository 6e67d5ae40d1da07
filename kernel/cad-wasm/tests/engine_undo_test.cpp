/*
 * Puts an engine through edits and checks how undo, redo and the data version answer. The tests
 * build a small drawing, note its state or version, make a change and then walk the history,
 * comparing with what was noted. The version rises on undo and redo as well as on edits, so after
 * the first test it is compared with a value read earlier, while can_undo and can_redo tell where
 * the history stands. Exactness is judged in two ways: by DrawingState, which gathers entities,
 * layers and the current layer, and by undo_differences between whole Document copies.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"

using namespace engine_test;

TEST(EngineUndo, NewEngineStartsAtVersionOneWithNothingToUndo) {
    CadEngine e;
    EXPECT_EQ(e.history().data_version(), 1u);
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_FALSE(e.history().can_redo());
    EXPECT_FALSE(e.drawing().is_modified());
    // The whole reply is compared, so a missing or an extra key fails too. A refused undo still
    // carries both flags, which lets the caller set its buttons from the reply alone.
    EXPECT_EQ(j(e.history().undo()), (json{{"status", "error"},
                                           {"message", "没有可放弃的操作"},
                                           {"messageId", "EngineNothingToUndo"},
                                           {"messageArgs", json::array()},
                                           {"canUndo", false},
                                           {"canRedo", false}}));
    EXPECT_EQ(j(e.history().redo())["status"], "error");
}

// The page enters model space at every start and names each drawing it opens or makes: a fresh
// drawing, and one just loaded, stay clean.
TEST(EngineUndo, EnteringModelSpaceAndNamingLeaveAFreshDrawingClean) {
    CadEngine e;
    EXPECT_EQ(j(e.layouts().enter_model_space())["mode"], "mspace");
    EXPECT_FALSE(e.drawing().is_modified());
    EXPECT_FALSE(e.history().can_undo());
    e.drawing().set_filename("Drawing1.dxf");
    EXPECT_FALSE(e.drawing().is_modified());
    const std::uint32_t second = e.documents().create_document();
    ASSERT_NE(second, 0u);
    EXPECT_EQ(j(e.layouts().enter_model_space())["mode"], "mspace");
    e.drawing().set_filename("plan.dxf");
    EXPECT_FALSE(e.drawing().is_modified());
    // Named after an edit, the drawing is still a changed one.
    add(e, new_line({0, 0, 0}, {1, 0, 0}));
    e.drawing().set_filename("other.dxf");
    EXPECT_TRUE(e.drawing().is_modified());
}

TEST(EngineUndo, EveryChangeIsOneStepAndRaisesTheVersion) {
    CadEngine e;
    // Each check below advances v by one inside the comparison, so a call that raised the version
    // twice, or not at all, fails at its own line. Four edits and four undos end eight above the
    // start.
    auto v = e.history().data_version();
    EntityId id = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(e.history().data_version(), ++v);
    EXPECT_TRUE(e.drawing().is_modified());
    EXPECT_EQ(j(e.drawing().set_entity_property(id.to_string(), "x2", "5"))["status"], "ok");
    EXPECT_EQ(e.history().data_version(), ++v);
    EXPECT_EQ(j(e.layers().create_layer("Walls"))["status"], "ok");
    EXPECT_EQ(e.history().data_version(), ++v);
    EXPECT_EQ(j(e.layers().set_layer_property("Walls", "color", "1"))["status"], "ok");
    EXPECT_EQ(e.history().data_version(), ++v);

    // Undo all four, one at a time, back to the empty drawing.
    for (int i = 0; i < 4; ++i) {
        auto r = j(e.history().undo());
        EXPECT_EQ(r["status"], "ok");
        EXPECT_EQ(e.history().data_version(), ++v);
    }
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.document().layers.contains("Walls"));
    // This fifth undo finds nothing to take back, and it must leave the redo steps alone: the four
    // redos below still need them.
    EXPECT_EQ(j(e.history().undo())["canRedo"], true);

    // Redo all of them: the line is back with its edit, the layer with its colour.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(j(e.history().redo())["status"], "ok");
    EXPECT_FALSE(e.history().can_redo());
    // Looked up by the id from the first add, so redo has to bring the line back under the same
    // id, not as a new record.
    const Entity* line = get_entity(e.document(), id);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(entity_get<Line>(*line).end.x, 5.0);
    EXPECT_EQ(e.document().layers.get("Walls")->color, Color::aci(1));
}

TEST(EngineUndo, LayerZeroPropertiesAndTheCurrentLayerUndo) {
    CadEngine e;
    const Color before = e.document().layers.get("0")->color;
    e.layers().set_layer_property("0", "color", "#102030");
    // The text is read as hex pairs: 10, 20 and 30 give 16, 32 and 48.
    EXPECT_EQ(e.document().layers.get("0")->color, Color::rgb(0x10, 0x20, 0x30));
    e.history().undo();
    EXPECT_EQ(e.document().layers.get("0")->color, before);

    e.layers().create_layer("A");
    e.layers().set_current_layer("A");
    // CLAYER holds the layer's name, so renaming the current layer has to rewrite the variable in
    // the same step. The first undo turns B back into A, the second takes back the choice of A and
    // gives 0, and layer A itself still exists then, as its creation is not undone.
    e.layers().rename_layer("A", "B");
    EXPECT_EQ(*e.document().sys_vars->get_sysvar_str("CLAYER"), "B");
    e.history().undo();
    EXPECT_EQ(*e.document().sys_vars->get_sysvar_str("CLAYER"), "A");
    e.history().undo();
    EXPECT_EQ(*e.document().sys_vars->get_sysvar_str("CLAYER"), "0");
    e.history().redo();
    e.history().redo();
    EXPECT_EQ(*e.document().sys_vars->get_sysvar_str("CLAYER"), "B");
}

TEST(EngineUndo, EraseUndoesWithTheSameIdAndANewChangeDropsRedo) {
    CadEngine e;
    EntityId a = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    EntityId b = add(e, new_circle({0, 0, 0}, 1));
    // The entry that is no id is passed over and the reply is still ok. Both real ids go in one
    // step, which is why a single undo below brings back two entities.
    auto r = j(
        e.drawing().modify_erase("[\"" + a.to_string() + "\",\"" + b.to_string() + "\",\"junk\"]"));
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    EXPECT_NE(get_entity(e.document(), a), nullptr);
    // This takes back the adding of the circle, so two steps now wait for redo. Adding the point
    // must drop them both.
    e.history().undo();
    EXPECT_TRUE(e.history().can_redo());
    add(e, new_point({0, 0, 0}));
    EXPECT_FALSE(e.history().can_redo());
    // Text that does not parse as JSON is refused as a whole, unlike the single bad entry above.
    EXPECT_EQ(j(e.drawing().modify_erase("not json"))["status"], "error");
}

TEST(EngineUndo, HistoryKeepsTwoHundredSteps) {
    CadEngine e;
    for (int i = 0; i < 205; ++i) add(e, new_point({double(i), 0, 0}));
    int undone = 0;
    while (e.history().can_undo()) e.history().undo(), ++undone;
    // The oldest steps fall out once the limit is reached. Of 205 additions the last 200 can be
    // undone, and the first 5 points stay for good.
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(e.drawing().entity_count(), 5u);
}

TEST(EngineUndo, AnEditThatChangesNothingMakesNoStepAndScopesNest) {
    CadEngine e;
    EntityId id = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    const auto v = e.history().data_version();
    e.history().edit([&](Document& doc) { get_entity(doc, id); });
    EXPECT_EQ(e.history().data_version(), v);  // nothing changed, no step
    e.history().edit([&](Document& doc) {
        add_entity(doc, new_point({1, 1, 0}));
        // Opened while the outer edit is still running, this scope joins it instead of recording a
        // step. It closes at the end of the lambda, before the outer edit does, and the outer one
        // then records both points together.
        cad::wasm::HistoryService::EditScope inner(e);
        add_entity(doc, new_point({2, 2, 0}));
    });
    EXPECT_EQ(e.history().data_version(), v + 1);  // one step for both
    e.history().undo();
    // Only the line is left: the one undo removed the points of both scopes.
    EXPECT_EQ(e.drawing().entity_count(), 1u);
}

TEST(EngineUndo, ClearResetsTheDrawing) {
    CadEngine e;
    add(e, new_point({0, 0, 0}));
    e.drawing().set_filename("a.dxf");
    const auto v = e.history().data_version();
    e.drawing().clear();
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_FALSE(e.drawing().is_modified());
    EXPECT_FALSE(e.drawing().filename().has_value());
    // Clearing empties the history and cannot be undone, yet it still raises the version, so
    // whoever watches the number learns that the drawing is different.
    EXPECT_EQ(e.history().data_version(), v + 1);
}

namespace {

// What undo must give back exactly: the entities with their handles in drawing order, the layer
// records and the current layer.
struct DrawingState {
    std::vector<std::pair<EntityHandle, Entity>> entities;
    std::vector<Layer> layers;
    std::string current_layer;
    // The vectors compare element by element, so the same entities in another drawing order count
    // as a difference.
    bool operator==(const DrawingState&) const = default;
};

// Copies the records out of the engine, so the result stays as it was while the drawing changes
// further. A missing CLAYER reads as layer 0 and a missing handle as 0. Every id in the drawing
// order must have a record, since the look-up is dereferenced unchecked.
DrawingState state_of(const CadEngine& e) {
    const Document& d = e.document();
    DrawingState s{{}, {}, d.sys_vars->get_sysvar_str("CLAYER").value_or("0")};
    for (const auto& [name, entry] : d.layers.entries) s.layers.push_back(entry.record);
    for (const EntityId& id : d.draw_order) {
        s.entities.emplace_back(entity_handle(d, id).value_or(0), *get_entity(d, id));
    }
    return s;
}

}  // namespace

TEST(EngineUndo, EveryChangeIsOneStepThatUndoesAndRedoesExactly) {
    // The common start of every case. A case may build it up to three times, so it has to come out
    // the same each time for the step counts and states to be comparable.
    struct Drawing {
        CadEngine e;
        EntityId a, b, c;
        Drawing() {
            e.layers().create_layer("Walls");
            e.layers().create_layer("Empty");
            a = add(e, new_line({0, 0, 0}, {10, 0, 0}));
            b = add(e, new_circle({5, 5, 0}, 2), "Walls");
            c = add(e, new_line({0, 10, 0}, {10, 10, 0}));
            // Edits the circle after adding it, so a case that erases it and undoes must get
            // radius 3 back, not the 2 it was added with.
            e.drawing().set_entity_property(b.to_string(), "r", "3");
        }
        std::string ids(std::initializer_list<EntityId> list) const {
            json out = json::array();
            for (const EntityId& id : list) out.push_back(id.to_string());
            return out.dump();
        }
        // Empties the undo history and returns how many steps it held. The building of the drawing
        // makes steps of its own, so callers compare two counts instead of expecting a fixed one.
        std::size_t undo_all() {
            std::size_t n = 0;
            while (e.history().can_undo()) e.history().undo(), ++n;
            return n;
        }
    };
    using Change = std::function<void(Drawing&)>;
    const Change none = [](Drawing&) {};
    struct Case {
        const char* name;
        Change setup;
        Change change;
    };
    // Setup holds what a change needs beforehand but must not be counted with it. Making Walls
    // current is a step too, so the rename case does it there and the change itself stays a single
    // step.
    const Case cases[] = {
        {"add", none,
         [](Drawing& d) {
             add(d.e, new_point({1, 1, 0}));
         }},
        {"property", none,
         [](Drawing& d) { d.e.drawing().set_entity_property(d.a.to_string(), "color", "3"); }},
        {"entity layer", none,
         [](Drawing& d) { d.e.drawing().set_entity_property(d.c.to_string(), "layer", "Walls"); }},
        {"erase the middle", none, [](Drawing& d) { d.e.drawing().modify_erase(d.ids({d.b})); }},
        {"erase two", none,
         [](Drawing& d) {
             // The ids are given against the drawing order, and b stays between them. Undo must
             // put a back before b and c after it, whatever order they were erased in.
             d.e.drawing().modify_erase(d.ids({d.c, d.a}));
         }},
        {"erase all", none,
         [](Drawing& d) {
             d.e.drawing().modify_erase(d.ids({d.a, d.b, d.c}));
         }},
        {"create layer", none, [](Drawing& d) { d.e.layers().create_layer("New"); }},
        {"delete layer", none, [](Drawing& d) { d.e.layers().delete_layer("Empty"); }},
        {"rename the current layer", [](Drawing& d) { d.e.layers().set_current_layer("Walls"); },
         [](Drawing& d) { d.e.layers().rename_layer("Walls", "Outer"); }},
        {"current layer", none, [](Drawing& d) { d.e.layers().set_current_layer("Walls"); }},
        {"layer colour", none,
         [](Drawing& d) { d.e.layers().set_layer_property("Walls", "color", "5"); }},
        {"layer frozen", none,
         [](Drawing& d) { d.e.layers().set_layer_property("Walls", "frozen", "1"); }},
        {"grip stretch", none,
         [](Drawing& d) {
             // The three calls together must come to one step, so asking for the grips and picking
             // one may not raise the version; only the drag does.
             d.e.selection().grips_for(d.a.to_string());
             d.e.selection().grip_select(2);
             d.e.selection().grip_edit_drag(20, 5);
         }},
        {"command line", none,
         [](Drawing& d) { d.e.commands().execute_command_string("LINE 0 0 3 4"); }},
    };
    for (const Case& c : cases) {
        {
            // Two drawings with the same setup, one without the change and one with it, are undone
            // to the bottom. The change must account for exactly one more step, which the version
            // check below could not show by itself.
            Drawing probe;
            c.setup(probe);
            const std::size_t without = probe.undo_all();
            Drawing changed;
            c.setup(changed);
            c.change(changed);
            EXPECT_EQ(changed.undo_all(), without + 1) << c.name;
        }
        Drawing d;
        c.setup(d);
        const DrawingState before = state_of(d.e);
        const auto v0 = d.e.history().data_version();
        c.change(d);
        EXPECT_EQ(d.e.history().data_version(), v0 + 1) << c.name;
        const DrawingState after = state_of(d.e);
        // Guards the rounds below: if the change had no effect, undo and redo would match
        // trivially.
        EXPECT_NE(after, before) << c.name;
        for (int round = 0; round < 2; ++round) {
            // Read anew in each round, because the redo of the round before has raised the version
            // as well.
            const auto v = d.e.history().data_version();
            EXPECT_EQ(j(d.e.history().undo())["status"], "ok") << c.name;
            EXPECT_EQ(d.e.history().data_version(), v + 1) << c.name;
            EXPECT_TRUE(state_of(d.e) == before) << c.name << ", undo " << round;
            EXPECT_EQ(j(d.e.history().redo())["status"], "ok") << c.name;
            EXPECT_TRUE(state_of(d.e) == after) << c.name << ", redo " << round;
        }
    }
}

TEST(EngineUndo, EveryDrawingChangeIsOneStepThatUndoAndRedoGiveBackExactly) {
    // Each change is one engine call on a drawing with a layer, two lines (a, b), a circle (c)
    // and a second layout; one undo must give the drawing back and one redo the changed one.
    struct Case {
        const char* name;
        std::function<void(CadEngine&, const std::vector<EntityId>&)> change;
    };
    const std::vector<Case> cases = {
        {"new layout", [](CadEngine& e, auto&) { e.layouts().layout_create("Sheet 2"); }},
        {"layout renamed", [](CadEngine& e, auto&) { e.layouts().layout_rename(1, "Front"); }},
        {"layout removed", [](CadEngine& e, auto&) { e.layouts().layout_remove(1); }},
        {"page setup",
         [](CadEngine& e, auto&) {
             e.layouts().set_layout_page_setup(1, "A3", "LANDSCAPE", 2, 5, 5, 5, 5);
         }},
        {"new multiline style",
         [](CadEngine& e, auto&) {
             e.mlstyles().mlstyle_set("Wall", "two lines",
                                      R"([{"offset":0.5,"color":256,"linetype":"BYLAYER"},)"
                                      R"({"offset":-0.5,"color":256,"linetype":"BYLAYER"}])",
                                      0);
         }},
        {"current multiline style",
         [](CadEngine& e, auto&) { e.mlstyles().mlstyle_set_current("Thin"); }},
        {"matchprop onto two",
         [](CadEngine& e, const std::vector<EntityId>& ids) {
             e.modify().modify_matchprop(
                 ids[0].to_string(), json::array({ids[1].to_string(), ids[2].to_string()}).dump());
         }},
    };
    for (const Case& c : cases) {
        CadEngine e;
        e.layers().create_layer("Walls");
        const std::vector<EntityId> ids = {add(e, new_line({0, 0, 0}, {10, 0, 0})),
                                           add(e, new_line({0, 5, 0}, {10, 5, 0})),
                                           add(e, new_circle({50, 50, 0}, 1))};
        // Gives the first line a colour and a layer that the other two entities were not given.
        // Otherwise matchprop would have nothing different to hand on, and the check for a change
        // would fail.
        e.drawing().set_entity_property(ids[0].to_string(), "color", "3");
        e.drawing().set_entity_property(ids[0].to_string(), "layer", "Walls");
        e.layouts().layout_create("Sheet");
        // The style has to exist before the change that makes it current, and it is made here so
        // that its own step lies outside the one being tested.
        e.mlstyles().mlstyle_set("Thin", "", R"([{"offset":0,"color":1,"linetype":"BYLAYER"}])", 0);
        const Document before = e.document();
        c.change(e, ids);
        const Document after = e.document();
        // A fatal check in the test body ends the whole test, so a case without effect also stops
        // the cases after it.
        ASSERT_FALSE(differing_members(after, before).empty()) << c.name << " changed nothing";
        EXPECT_EQ(j(e.history().undo())["status"], "ok") << c.name;
        EXPECT_EQ(undo_differences(e.document(), before), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(j(e.history().redo())["status"], "ok") << c.name;
        EXPECT_EQ(undo_differences(e.document(), after), std::vector<std::string>{}) << c.name;
    }
}

// Erased records wait for undo in their table slots. No reader may meet them there: not the
// table's walks and look-ups, the rectangle queries and windows, snap, LISP's walks and sets, nor
// the saved file; and undo brings them back under their ids and handles, redo takes them again.
TEST(EngineUndo, ErasedRecordsWaitingForUndoAreSeenNowhere) {
    CadEngine e;
    const EntityId a = add(e, new_line({0, 0, 0}, {10, 0, 0}));
    const EntityId b = add(e, new_circle({20, 0, 0}, 2));
    const EntityId c = add(e, new_line({40, 0, 0}, {50, 0, 0}));
    // Handles are read while the records are live, since the look-ups by id and by handle must
    // find nothing once the records are erased.
    const EntityHandle ha = *entity_handle(e.document(), a);
    const EntityHandle hb = *entity_handle(e.document(), b);
    const std::string handle_b = fmt::format("{:X}", hb);
    e.sysvars().set_sysvar("OSMODE", "0");

    // Run after the erase and again after the redo, so both ways of removing the records are held
    // to the same readings. It replaces the current selection as it goes.
    const auto expect_only_c = [&](const char* when) {
        const Document& doc = e.document();
        std::vector<EntityId> walked;
        for (const auto& [id, record] : doc.entities) walked.push_back(id);
        EXPECT_EQ(walked, std::vector<EntityId>{c}) << when;
        EXPECT_EQ(doc.entities.size(), 1u) << when;
        EXPECT_EQ(get_entity(doc, a), nullptr) << when;
        EXPECT_EQ(get_entity(doc, b), nullptr) << when;
        EXPECT_FALSE(entity_id_for_handle(doc, ha)) << when;
        EXPECT_FALSE(entity_id_for_handle(doc, hb)) << when;
        EXPECT_EQ(doc.draw_order, std::vector<EntityId>{c}) << when;
        // The rectangle covers the places of all three entities, x from 0 to 50, so a and b can be
        // absent only because they are erased.
        EXPECT_EQ(ids_in_rect(doc, -100, -100, 100, 100), std::vector<EntityId>{c}) << when;
        EXPECT_EQ(indexed_entity_count(doc), 1u) << when;
        e.selection().clear_selection();
        EXPECT_EQ(e.selection().select_window_packed(-100, -100, 100, 100, true), c.to_string())
            << when;
        // Both points lie on erased geometry: (0,0) is the start of line a, and (22,0) is on the
        // circle, at centre 20 plus radius 2.
        EXPECT_EQ(e.snap().query_snap(0, 0), "null") << when;
        EXPECT_EQ(e.snap().query_snap(22, 0), "null") << when;
        // The set of everything has one member. The inner entnext gives c, and the outer one finds
        // nothing after it, hence nil.
        json lisp =
            j(e.lisp().run_lisp("(princ (list (sslength (ssget \"X\")) (entnext (entnext))))"));
        EXPECT_EQ(lisp.value("output", ""), "(1 nil)") << when;
        const std::string saved = e.files().save_dxf_to_string();
        EXPECT_EQ(saved.find("CIRCLE"), std::string::npos) << when;
        // In DXF a handle stands on the line after group code 5. The line breaks on both sides
        // keep a longer handle that merely contains these digits from matching.
        EXPECT_EQ(saved.find("\n5\n" + handle_b + "\n"), std::string::npos) << when;
    };

    ASSERT_EQ(
        j(e.selection().select_by_ids(json::array({a.to_string(), b.to_string()}).dump())).size(),
        2u);
    // The entities are selected already, so ERASE takes them at once and is idle again without any
    // input.
    e.commands().begin_command("ERASE");
    ASSERT_EQ(j(e.commands().command_state())["status"], "idle");
    expect_only_c("erased");

    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    // The records return to their old places ahead of c and are not appended after it.
    EXPECT_EQ(std::vector<EntityId>(e.document().draw_order), (std::vector<EntityId>{a, b, c}));
    EXPECT_EQ(entity_handle(e.document(), a), ha);
    EXPECT_EQ(entity_id_for_handle(e.document(), hb), b);
    EXPECT_EQ(entity_get<Circle>(*get_entity(e.document(), b)).radius, 2);
    // The circle's outline stays outside this small square, whose corners are about 1.41 from the
    // centre against a radius of 2. The hit therefore comes from the circle's extent, which must
    // be back in the rectangle queries after undo.
    EXPECT_EQ(ids_in_rect(e.document(), 19, -1, 21, 1), std::vector<EntityId>{b});

    EXPECT_EQ(j(e.history().redo())["status"], "ok");
    expect_only_c("erased again by redo");
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 3u);
}
