#include <gtest/gtest.h>

#include <limits>

#include "engine_fixture.h"
#include "nested_references_dxf.h"

using namespace engine_test;

TEST(EngineSelection, WindowTakesWhatLiesInsideCrossingWhatItTouches) {
    CadEngine e;
    EntityId inside = add(e, new_line({1, 1, 0}, {2, 2, 0}));
    EntityId crossing = add(e, new_line({5, 5, 0}, {20, 5, 0}));
    add(e, new_line({0, 11, 0}, {11, 22, 0}));  // its box meets the window, the line does not
    add(e, new_circle({50, 50, 0}, 1));         // far away
    EntityId xline = add(e, new_xline({-100, 3, 0}, {1, 0, 0}));

    e.sysvars().set_sysvar("PICKADD", "0");
    EXPECT_EQ(j(e.selection().select_window(0, 0, 10, 10, false)),
              json::array({inside.to_string()}));
    EXPECT_EQ(j(e.selection().select_window(10, 10, 0, 0, true)),
              json::array({inside.to_string(), crossing.to_string(), xline.to_string()}));
    EXPECT_EQ(j(e.selection().selection_ids()).size(), 3u);

    // PICKADD 1 adds to the selection.
    e.sysvars().set_sysvar("PICKADD", "1");
    e.selection().select_by_ids("[\"" + crossing.to_string() + "\"]");
    e.selection().select_window(0, 0, 10, 10, false);
    EXPECT_EQ(j(e.selection().selection_ids()),
              json::array({crossing.to_string(), inside.to_string()}));
    EXPECT_EQ(j(e.selection().clear_selection()), (json{{"status", "ok"}}));
    EXPECT_EQ(j(e.selection().selection_ids()), json::array());
}

TEST(EngineSelection, SelectByIdsKeepsStoredIdsOnce) {
    CadEngine e;
    EntityId a = add(e, new_point({0, 0, 0}));
    const std::string s = a.to_string();
    EXPECT_EQ(j(e.selection().select_by_ids("[\"" + s + "\",\"" + s + "\",\"nope\",3]")),
              json::array({s}));
    EXPECT_EQ(j(e.selection().select_by_ids("{}")), json::array());
    e.selection().select_by_ids("[\"" + s + "\"]");
    e.drawing().modify_erase("[\"" + s + "\"]");
    EXPECT_EQ(j(e.selection().selection_ids()), json::array());
}

TEST(EngineGrips, StretchAnEndpointAndCycleModes) {
    CadEngine e;
    EntityId id = add(e, new_line({0, 0, 0}, {10, 0, 0}));
    auto grips = j(e.selection().grips_for(id.to_string()));
    ASSERT_EQ(grips.size(), 3u);
    EXPECT_EQ(grips[1], (json{{"x", 5.0}, {"y", 0.0}, {"index", 1}, {"type", "midpoint"}}));
    EXPECT_EQ(j(e.selection().grip_select(7))["status"], "error");
    EXPECT_EQ(j(e.selection().grip_select(2))["status"], "ok");
    auto r = j(e.selection().grip_edit_drag(10, 10));
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(r["mode"], "Stretch");
    EXPECT_EQ(entity_get<Line>(*get_entity(e.document(), id)).end.y, 10.0);
    // The edit ended: another drag needs a grip again.
    EXPECT_EQ(j(e.selection().grip_edit_drag(0, 0))["status"], "error");

    EXPECT_EQ(j(e.selection().grip_cycle_mode())["mode"], "Move");
    e.selection().grip_select(0);
    EXPECT_EQ(j(e.selection().grip_edit_drag(1, 1))["mode"], "Move");
    const Line& moved = entity_get<Line>(*get_entity(e.document(), id));
    EXPECT_EQ(moved.start.x, 1.0);
    EXPECT_EQ(moved.end.y, 11.0);
    e.history().undo();
    e.history().undo();
    EXPECT_EQ(entity_get<Line>(*get_entity(e.document(), id)).end.y, 0.0);
}

TEST(EngineGrips, LockedLayerRefusesTheEdit) {
    CadEngine e;
    e.layers().create_layer("L");
    EntityId id = add(e, new_circle({0, 0, 0}, 1), "L");
    e.layers().set_layer_property("L", "locked", "true");
    e.selection().grips_for(id.to_string());
    e.selection().grip_select(1);
    EXPECT_EQ(j(e.selection().grip_edit_drag(5, 0))["status"], "error");
    EXPECT_EQ(j(e.drawing().set_entity_property(id.to_string(), "r", "3"))["status"], "error");
}

// A drag whose result no drawing may hold is refused with the value check's message, and
// nothing changes: no edit, no undo step.
TEST(EngineGrips, DragsToUnsoundValuesAreRefused) {
    struct Case {
        const char* name;
        int mode_steps;  // grip_cycle_mode calls from Stretch
        int grip;
        double x, y;
        const char* message;
    };
    const Case cases[] = {
        // The quadrant grip dragged onto the centre: radius 0.
        {"radius to nothing", 0, 1, 0, 0, "bad value: radius: must be greater than 0"},
        // Scaled about the centre by a factor whose result leaves the doubles.
        {"scale past the doubles", 3, 0, 1e308, 0, "bad value: radius: not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadEngine e;
        e.commands().set_language("en");  // the texts checked below are the English interface's
        const EntityId id = add(e, new_circle({0, 0, 0}, 5));
        const Circle before = entity_get<Circle>(*get_entity(e.document(), id));
        const auto version = e.history().data_version();
        const bool could_undo = e.history().can_undo();
        e.selection().grips_for(id.to_string());
        for (int i = 0; i < c.mode_steps; ++i) e.selection().grip_cycle_mode();
        ASSERT_EQ(j(e.selection().grip_select(c.grip))["status"], "ok");
        const auto reply = j(e.selection().grip_edit_drag(c.x, c.y));
        EXPECT_EQ(reply["status"], "error");
        EXPECT_EQ(reply["message"], c.message);
        EXPECT_EQ(entity_get<Circle>(*get_entity(e.document(), id)), before);
        EXPECT_EQ(e.history().data_version(), version);
        EXPECT_EQ(e.history().can_undo(), could_undo);
    }
}

TEST(EngineSelection, HugeAndNonFiniteAnglesNeitherHangNorOverflow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start, end;
    };
    for (const Case c : {Case{0, 1e300}, Case{-1e300, 0}, Case{0, inf}, Case{nan, 1}}) {
        CadEngine e;
        EntityId arc = add(e, new_arc({0, 0, 0}, 5, c.start, c.end));
        Ellipse el = new_ellipse({0, 0, 0}, {5, 0, 0}, 0.5);
        el.start_param = c.start;
        el.end_param = c.end;
        add(e, el);
        j(e.selection().select_window(-10, -10, 10, 10, true));
        EXPECT_TRUE(j(e.selection().grips_for(arc.to_string())).is_array());
    }
    // A weight past what a line can have is refused, not stored to overflow the writer's cast.
    CadEngine e;
    EntityId line = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    for (const char* weight : {"1e300", "inf", "2.12"}) {
        EXPECT_EQ(
            j(e.drawing().set_entity_property(line.to_string(), "lineweight", weight))["status"],
            "error")
            << weight;
        EXPECT_EQ(j(e.layers().set_layer_property("0", "lineweight", weight))["status"], "error")
            << weight;
    }
    EXPECT_EQ(j(e.drawing().set_entity_property(line.to_string(), "lineweight", "0.35"))["status"],
              "ok");
}

// Nested references can place more copies than any walk could visit (ten to the twelfth here,
// and a million-cell array in every cell of another). A crossing window inside their box that
// touches nothing must still be answered, and one that touches a line must find it.
TEST(EngineSelection, CrossingOverHugeNestsOfReferencesIsAnswered) {
    struct Case {
        const char* what;
        int levels, fan;
        double shift;
        int lines, rows, cols;
        double outer_step;
    };
    const Case cases[] = {
        {"12 levels of 10 references at one point", 12, 10, 0, 10, 1, 1, 0},
        {"12 levels of 10 references side by side", 12, 10, 100, 10, 1, 1, 0},
        {"a 1000 x 1000 array in each cell of another", 1, 1, 0, 1, 1000, 1000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CadEngine e;
        ASSERT_EQ(j(e.files().load_dxf(nested_reference_dxf(
                      c.levels, c.fan, c.shift, c.lines, c.rows, c.cols, c.outer_step)))["status"],
                  "ok");
        e.sysvars().set_sysvar("PICKADD", "0");
        // Between the lines of the first cells: inside every box, on no line.
        EXPECT_EQ(j(e.selection().select_window(3, 0.2, 7, 0.8, true)), json::array());
        // Across the first line.
        EXPECT_EQ(j(e.selection().select_window(-1, 0.2, 1, 0.8, true)).size(), 1u);
    }
}

// A drawing's extents take in what nested references draw, not only where they are inserted.
TEST(EngineSelection, ExtentsOfNestedReferencesAreExact) {
    CadEngine e;
    // Three levels, two references each 100 apart, ten lines 10 apart: the lines reach
    // x = 90 + 100 + 100 + 100 and y = 1.
    ASSERT_EQ(j(e.files().load_dxf(nested_reference_dxf(3, 2, 100, 10, 1, 1, 0)))["status"], "ok");
    EXPECT_EQ(j(e.drawing().extents_json()),
              (json{{"minX", 0.0}, {"minY", 0.0}, {"maxX", 390.0}, {"maxY", 1.0}}));
}

namespace {

json id_list(const std::vector<EntityId>& ids) {
    json out = json::array();
    for (const EntityId& id : ids) out.push_back(id.to_string());
    return out;
}

// The packed form of an id list: the ids with a comma between.
std::string packed_list(const std::vector<EntityId>& ids) {
    std::string out;
    for (const EntityId& id : ids) out += (out.empty() ? "" : ",") + id.to_string();
    return out;
}

}  // namespace

// Points added after an erase fill the freed slots but come last in the drawing order: windows
// over most of the drawing and over a few entities both answer in drawing order.
TEST(EngineSelection, WindowsAnswerInDrawingOrderWhenFreedSlotsAreReused) {
    CadEngine e;
    e.sysvars().set_sysvar("PICKADD", "0");
    std::vector<EntityId> old;
    for (int i = 0; i < 200; ++i) old.push_back(add(e, new_point({double(i), 0, 0})));
    const std::vector<EntityId> erased(old.begin(), old.begin() + 50);
    e.drawing().modify_erase(id_list(erased).dump());
    std::vector<EntityId> added;
    for (int i = 0; i < 50; ++i) added.push_back(add(e, new_point({60.5 + i, 0, 0})));

    std::vector<EntityId> all(old.begin() + 50, old.end());
    all.insert(all.end(), added.begin(), added.end());
    const std::vector<EntityId> few{old[60], old[61], old[62], added[0], added[1], added[2]};
    for (const bool crossing : {false, true}) {
        SCOPED_TRACE(crossing ? "crossing" : "window");
        EXPECT_EQ(j(e.selection().select_window(-1, -1, 300, 1, crossing)), id_list(all));
        EXPECT_EQ(j(e.selection().selection_ids()), id_list(all));
        EXPECT_EQ(j(e.selection().select_window(59.9, -1, 62.9, 1, crossing)), id_list(few));
        EXPECT_EQ(e.selection().select_window(-5, -5, -4, -4, crossing), "[]");
        // The packed answers hold the same ids in the same order.
        EXPECT_EQ(e.selection().select_window_packed(-1, -1, 300, 1, crossing), packed_list(all));
        EXPECT_EQ(e.selection().selection_ids_packed(), packed_list(all));
        EXPECT_EQ(e.selection().select_window_packed(59.9, -1, 62.9, 1, crossing),
                  packed_list(few));
        EXPECT_EQ(e.selection().selection_ids_packed(), packed_list(few));
        EXPECT_EQ(e.selection().select_window_packed(-5, -5, -4, -4, crossing), "");
        EXPECT_EQ(e.selection().selection_ids_packed(), "");
    }
}

// A running command that takes the window answers the packed call as the JSON one, and the
// selection stays as it was.
TEST(EngineSelection, PackedWindowGivesARunningCommandItsWindow) {
    CadEngine e;
    const EntityId a = add(e, new_point({1, 1, 0}));
    add(e, new_point({2, 2, 0}));
    e.commands().begin_command("MOVE");  // nothing selected: it asks for its objects
    e.selection().select_by_ids(id_list({a}).dump());
    EXPECT_EQ(j(e.selection().select_window_packed(0, 0, 10, 10, true))["commandWindow"], true);
    e.commands().cancel_command();
    EXPECT_EQ(e.selection().selection_ids_packed(), a.to_string());
}

// Only ids that left the drawing leave the selection: one taken out and stored again between two
// prunes stays, an erase of others leaves it alone, and undo and redo prune what they remove.
TEST(EngineSelection, PruneForgetsWhatLeftAndKeepsWhatCameBack) {
    CadEngine e;
    const EntityId a = add(e, new_point({1, 1, 0}));
    const EntityId b = add(e, new_point({2, 2, 0}));
    const EntityId c = add(e, new_point({3, 3, 0}));
    const EntityId far = add(e, new_point({50, 50, 0}));
    e.selection().select_window(0, 0, 10, 10, false);

    Document& doc = e.document();
    const EntityHandle handle = *entity_handle(doc, b);
    std::optional<Entity> taken = remove_entity(doc, b);
    ASSERT_TRUE(taken);
    restore_entity(doc, std::move(*taken), handle);
    e.selection().prune_selection();
    EXPECT_EQ(j(e.selection().selection_ids()), id_list({a, b, c}));

    e.drawing().modify_erase(id_list({far}).dump());
    EXPECT_EQ(j(e.selection().selection_ids()), id_list({a, b, c}));
    e.drawing().modify_erase(id_list({b}).dump());
    EXPECT_EQ(j(e.selection().selection_ids()), id_list({a, c}));

    // Undo of both erases brings `b` and `far` back unselected (`b` last in the drawing order,
    // where it was stored again); undo of the addition of `far` removes a selected entity.
    e.history().undo();
    e.history().undo();
    EXPECT_EQ(j(e.selection().selection_ids()), id_list({a, c}));
    e.selection().select_window(0, 0, 60, 60, false);
    EXPECT_EQ(j(e.selection().selection_ids()), id_list({a, c, far, b}));
    e.history().undo();  // the addition of `far`
    EXPECT_EQ(j(e.selection().selection_ids()), id_list({a, c, b}));
    e.history().redo();
    e.history().redo();  // the erase of `far` again
    EXPECT_EQ(j(e.selection().selection_ids()), id_list({a, c, b}));
    e.drawing().modify_erase(id_list({a, b, c}).dump());
    EXPECT_EQ(j(e.selection().selection_ids()), json::array());
}
