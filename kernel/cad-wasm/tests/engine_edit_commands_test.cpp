// The selecting modify commands driven through the engine as the page drives them (pre-selection,
// clicks, windows, typed text, right clicks): what each changes, what each answers, and that
// undo gives back the drawing exactly and redo the result exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"
#include "engine_inputs.h"
// The writer's own outside check: Debian's ezdxf reads the text strictly and finds every record.
#include "../../cad-io-dxf/tests/support/ezdxf_check.h"

using namespace engine_test;

namespace {

// Angles compared as directions: a turn apart is the same angle.
::testing::AssertionResult same_angle(double a, double b) {
    // remainder takes the nearest whole turn away and leaves a value from -pi to pi. For 2 pi -
    // 1e-13 against 0 it gives about -1e-13, which passes; fmod would leave almost a full turn.
    const double d = std::remainder(a - b, 2 * kPi);
    if (std::abs(d) < 1e-12) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not " << b;
}

// The drawing as records with their handles, in drawing order.
using Snapshot = std::vector<std::pair<EntityHandle, Entity>>;
// Entities are copied by value, so a snapshot keeps its state through later edits. With the handle
// in each pair, an undo that brought an entity back under a new handle would not compare equal.
Snapshot scene_snapshot(const CadEngine& e) {
    Snapshot out;
    for (const Entity* ent : collect_entities_in_order(e.document())) {
        out.emplace_back(*entity_handle(e.document(), entity_id(*ent)), *ent);
    }
    return out;
}

// The fixed scene every case starts from: a line, a circle, an arc and a text.
struct Scene {
    // The four entities lie well apart along x, with the text at y = 20, so a click or a small
    // window in a case can reach one without touching the next.
    CadEngine e;
    EntityId line, circle, arc, text;
    Scene() {
        // The order of these calls is the drawing order that the DRAWORDER cases start from, and
        // each call is an undo step of its own, which the UNDO test counts.
        line = add(e, new_line({0, 0, 0}, {10, 0, 0}));
        circle = add(e, new_circle({30, 0, 0}, 5));
        arc = add(e, new_arc({60, 0, 0}, 4, 0, kPi / 2));
        text = add(e, new_text({0, 20, 0}, "A", 2.5));
    }
    template <typename T>
    const T& get(const EntityId& id) const {
        // The id must still name an entity, and one of type T. Checks for an erased entity call
        // get_entity themselves and compare with null.
        return entity_get<T>(*get_entity(e.document(), id));
    }
    // Writes the ids as the text of a JSON array, the form in which the direct modify calls below
    // receive them.
    std::string ids(std::initializer_list<EntityId> list) const {
        json a = json::array();
        for (const auto& id : list) a.push_back(id.to_string());
        return a.dump();
    }
};

// One row of a case table: what is selected beforehand, the command word, the inputs sent after
// it, and what must hold at the end. run_case plays it on a fresh Scene.
struct EditCase {
    const char* name;
    std::function<void(Scene&)> preselect;  // may be empty
    const char* command;
    std::vector<In> inputs;
    // With no inputs this is the status of the reply to begin_command itself, as in the ERASE case
    // that finishes at its start.
    const char* last_status;  // "status" of the last reply
    std::function<void(const Scene&, const json&)> check;
};

// Plays a case and then tests undo and redo on it, so each row gets that check for free. A command
// in a table must therefore change the drawing and do it in one undo step.
void run_case(const EditCase& c) {
    SCOPED_TRACE(c.name);
    Scene s;
    // Runs before the first snapshot: entities or properties it adds belong to the starting state
    // and must survive the undo.
    if (c.preselect) c.preselect(s);
    const Snapshot before = scene_snapshot(s.e);
    json r = j(s.e.commands().begin_command(c.command));
    // Each reply replaces the one before, so the status of a refused input in the middle of a case
    // is not looked at; the case proves it by still reaching its end.
    for (const In& in : c.inputs) r = send(s.e, in);
    EXPECT_EQ(r["status"], c.last_status) << r.dump();
    EXPECT_EQ(j(s.e.commands().command_state())["status"], "idle")
        << "the command should have ended";
    // Has to come before the undo, since it looks at the changed drawing.
    c.check(s, r);
    const Snapshot after = scene_snapshot(s.e);
    // Stops here if nothing changed, because the undo below would then take back a step from
    // building the scene.
    ASSERT_NE(before, after) << "nothing changed";
    // The run's one undo step takes it back exactly, handles and drawing order included.
    EXPECT_EQ(j(s.e.history().undo())["status"], "ok");
    EXPECT_EQ(scene_snapshot(s.e), before);
    EXPECT_EQ(j(s.e.history().redo())["status"], "ok");
    EXPECT_EQ(scene_snapshot(s.e), after);
}

// Takes a function and not a list, since the ids do not exist until run_case has built its Scene.
auto select(std::function<std::vector<EntityId>(Scene&)> which) {
    return [which](Scene& s) { s.e.selection().set_selection(which(s)); };
}

}  // namespace

TEST(EngineEditCommands, TransformsThroughTheInteractionRoad) {
    const EditCase cases[] = {
        {"MOVE pre-selected by typed base and relative displacement",
         select([](Scene& s) {
             return std::vector{s.line, s.circle};
         }),
         "MOVE",
         {text("0,0"), text("@10,5")},
         "ok",
         [](const Scene& s, const json& r) {
             EXPECT_EQ(r["message"], "MOVE 完成: 2 个对象");
             // Base (0, 0) and "@10,5" give the displacement (10, 5), so the line's end goes from
             // (10, 0) to (20, 5).
             EXPECT_EQ(s.get<Line>(s.line).start, (Point3D{10, 5, 0}));
             EXPECT_EQ(s.get<Line>(s.line).end, (Point3D{20, 5, 0}));
             EXPECT_EQ(s.get<Circle>(s.circle).center, (Point3D{40, 5, 0}));
             EXPECT_EQ(s.get<Arc>(s.arc).center, (Point3D{60, 0, 0}));  // not selected
         }},
        {"M alias, picked by a click, confirmed by Enter, two clicks",
         {},
         "M",
         {click(5, 0.5), text(""), click(100, 100), click(103, 104)},
         "ok",
         [](const Scene& s, const json&) {
             // The pick at (5, 0.5) is half a unit off the line and still takes it. The two clicks
             // differ by (3, 4), which moves the end from (10, 0) to (13, 4).
             EXPECT_EQ(s.get<Line>(s.line).end, (Point3D{13, 4, 0}));
         }},
        {"COPY by a window inside the command and done",
         {},
         "COPY",
         {window(-1, -6, 36, 6), text("done"), text("0,0"), text("0,-50")},
         "ok",
         [](const Scene& s, const json& r) {
             EXPECT_EQ(r["message"], "COPY 完成: 2 个对象");
             // The window reaches x = 36 and so holds the line and the circle (25 to 35) but not
             // the arc at 60: 4 entities and 2 copies make 6.
             EXPECT_EQ(entity_count(s.e.document()), 6u);
             EXPECT_EQ(s.get<Line>(s.line).start, (Point3D{0, 0, 0}));  // the source stays
         }},
        {"ROTATE 90 typed turns points and arc angles",
         select([](Scene& s) {
             return std::vector{s.line, s.arc, s.text};
         }),
         "ROTATE",
         {text("0,0"), text("90")},
         "ok",
         [](const Scene& s, const json& r) {
             EXPECT_EQ(r["message"], "ROTATE 完成: 3 个对象");
             // A quarter turn goes through sine and cosine, whose rounding can leave a tiny x
             // instead of 0; hence a tolerance here where MOVE compares exactly.
             EXPECT_NEAR(s.get<Line>(s.line).end.x, 0, 1e-12);
             EXPECT_NEAR(s.get<Line>(s.line).end.y, 10, 1e-12);
             const Arc& a = s.get<Arc>(s.arc);
             EXPECT_NEAR(a.center.y, 60, 1e-12);
             // A turned arc must have its centre moved and its angles shifted by the same amount:
             // the centre (60, 0) goes to (0, 60), and the span 0 to pi/2 becomes pi/2 to pi.
             EXPECT_TRUE(same_angle(a.start_angle, kPi / 2));
             EXPECT_TRUE(same_angle(a.end_angle, kPi));
             EXPECT_TRUE(same_angle(s.get<TextEntity>(s.text).rotation, kPi / 2));
         }},
        {"ROTATE by a click at the polar angle",
         select([](Scene& s) { return std::vector{s.line}; }),
         "ROTATE",
         {text("0,0"), text("-5,0")},
         "ok",
         [](const Scene& s, const json&) { EXPECT_NEAR(s.get<Line>(s.line).end.x, -10, 1e-12); }},
        {"SCALE 2 typed grows radius and text height",
         select([](Scene& s) {
             return std::vector{s.circle, s.text};
         }),
         "SC",
         {text("0,0"), text("2")},
         "ok",
         [](const Scene& s, const json&) {
             // The base is the origin, so the centre moves away from it as the size grows: x 30 to
             // 60, radius 5 to 10, text height 2.5 to 5.
             EXPECT_EQ(s.get<Circle>(s.circle).center, (Point3D{60, 0, 0}));
             EXPECT_EQ(s.get<Circle>(s.circle).radius, 10);
             EXPECT_EQ(s.get<TextEntity>(s.text).height, 5);
         }},
        {"SCALE -1 turns an arc half round, still counter-clockwise",
         select([](Scene& s) { return std::vector{s.arc}; }),
         "SCALE",
         {text("60,0"), text("-1")},
         "ok",
         [](const Scene& s, const json&) {
             // A factor of -1 about the arc's own centre is a half turn. The radius must stay
             // positive, and the sign shows as pi added to both angles.
             const Arc& a = s.get<Arc>(s.arc);
             EXPECT_EQ(a.radius, 4);
             EXPECT_TRUE(same_angle(a.start_angle, kPi));
             EXPECT_TRUE(same_angle(a.end_angle, 1.5 * kPi));
         }},
        {"SCALE refuses a zero factor and waits for another",
         select([](Scene& s) { return std::vector{s.circle}; }),
         "SCALE",
         {text("30,0"), text("0"), text("0.5")},
         "ok",
         [](const Scene& s, const json&) { EXPECT_EQ(s.get<Circle>(s.circle).radius, 2.5); }},
        {"MIRROR an arc about a vertical line through its centre",
         select([](Scene& s) { return std::vector{s.arc}; }),
         "MIRROR",
         {text("60,0"), text("60,10")},
         "ok",
         [](const Scene& s, const json& r) {
             EXPECT_EQ(r["message"], "MIRROR 完成: 1 个对象");
             // Checked first, because the lines below take the last entity in drawing order to be
             // the new copy; MIRROR keeps its source here.
             ASSERT_EQ(entity_count(s.e.document()), 5u);
             const Arc& m = entity_get<Arc>(*collect_entities_in_order(s.e.document()).back());
             EXPECT_EQ(m.radius, 4);
             // Mirroring about a vertical line sends an angle t to pi - t, so 0 becomes pi and
             // pi/2 stays. Start and end must change places, or the arc would cover the other
             // three quarters of the circle.
             EXPECT_TRUE(same_angle(m.start_angle, kPi / 2));
             EXPECT_TRUE(same_angle(m.end_angle, kPi));
         }},
    };
    // Each case gets its own Scene, so a failing one leaves no selection or running command to the
    // next.
    for (const EditCase& c : cases) run_case(c);
}

TEST(EngineEditCommands, ModifyCommandsThroughTheInteractionRoad) {
    const EditCase cases[] = {
        {"OVERKILL over a pre-selection and an object picked after it",
         [](Scene& s) {
             // A copy of the line and of the circle; only the pre-selected copy goes at first,
             // the picked circle's copy joins by the pick.
             const EntityId twin = add(s.e, new_line({0, 0, 0}, {10, 0, 0}));
             add(s.e, new_circle({30, 0, 0}, 5));
             // Selects the line and its twin but not the second circle, so the command starts with
             // one true pair of duplicates.
             s.e.selection().set_selection({s.line, twin});
         },
         "OVERKILL",
         {click(30, 0.5), text("")},
         "ok",
         [](const Scene& s, const json&) {
             // Of two equal lines the one drawn first survives, so ids held elsewhere stay good.
             // The count goes from 6 to 5.
             EXPECT_NE(get_entity(s.e.document(), s.line), nullptr);
             // The picked circle has no twin among what was chosen: both circles stay.
             EXPECT_EQ(entity_count(s.e.document()), 5u);
         }},
        {"STRETCH moves a pre-selection whole",
         select([](Scene& s) {
             return std::vector{s.circle, s.arc};
         }),
         "STRETCH",
         {right(), text("0,0"), text("@2,3")},
         "ok",
         [](const Scene& s, const json&) {
             // No crossing window was given, so there are no single points to stretch: each
             // selected entity moves as a whole by (2, 3).
             EXPECT_EQ(s.get<Circle>(s.circle).center, (Point3D{32, 3, 0}));
             EXPECT_EQ(s.get<Arc>(s.arc).center, (Point3D{62, 3, 0}));
             EXPECT_EQ(s.get<Line>(s.line).end, (Point3D{10, 0, 0}));
         }},
        {"ERASE with a pre-selection erases within the start",
         select([](Scene& s) { return std::vector{s.circle}; }),
         "ERASE",
         {},
         "ok",
         [](const Scene& s, const json&) {
             EXPECT_EQ(get_entity(s.e.document(), s.circle), nullptr);
             // The selection must not keep the id of an entity that is gone.
             EXPECT_TRUE(s.e.selection().selection().empty());
         }},
        {"E, a click and a right click",
         {},
         "E",
         {click(30, 5.5), right()},
         "ok",
         [](const Scene& s, const json& r) {
             // The click is at distance 5.5 from the centre of a circle of radius 5, so it hits
             // the outline from outside.
             EXPECT_EQ(r["message"], "ERASE 完成: 删除 1 个对象");
             EXPECT_EQ(get_entity(s.e.document(), s.circle), nullptr);
         }},
        {"EXPLODE a closed polyline into lines",
         [](Scene& s) {
             // The polyline is added here, before the snapshot, so the undo must bring it back and
             // not remove it.
             s.e.selection().set_selection(
                 {add(s.e, new_polyline({{0, 50, 0}, {5, 50, 0}, {5, 55, 0}}, true))});
         },
         "EXPLODE",
         {text("")},
         "ok",
         [](const Scene& s, const json& r) {
             EXPECT_EQ(r["message"], "EXPLODE 完成: 生成 3 个对象");
             // Closing the three vertices gives a third segment. The polyline goes and three lines
             // come: 5 - 1 + 3 = 7.
             EXPECT_EQ(entity_count(s.e.document()), 7u);
         }},
        {"ALIGN a line onto a longer, turned target",
         select([](Scene& s) { return std::vector{s.line}; }),
         "AL",
         {text("0,0"), text("10,0"), text("5,5"), text("5,25")},
         "ok",
         [](const Scene& s, const json& r) {
             // The source points are 10 apart and the targets 20, in a direction turned by 90
             // degrees. The line's end landing on (5, 25) shows that it was scaled by 2 as well as
             // moved and turned.
             EXPECT_EQ(r["action"], "completed");
             EXPECT_NEAR(s.get<Line>(s.line).start.x, 5, 1e-12);
             EXPECT_NEAR(s.get<Line>(s.line).end.x, 5, 1e-12);
             EXPECT_NEAR(s.get<Line>(s.line).end.y, 25, 1e-12);
         }},
        {"DRAWORDER B puts the selection first, the last selected first",
         select([](Scene& s) {
             return std::vector{s.arc, s.text};
         }),
         "DRAWORDER",
         {text("B")},
         "ok",
         [](const Scene& s, const json&) {
             // The front of draw_order is what is drawn first, underneath the rest. The selected
             // arc and text arrive there in reverse, while line and circle keep their order.
             const auto& order = s.e.document().draw_order;
             EXPECT_EQ(order, (std::vector<EntityId>{s.text, s.arc, s.line, s.circle}));
         }},
        {"DRAWORDER above a reference picked after the option",
         select([](Scene& s) { return std::vector{s.line}; }),
         "DRAWORDER",
         {text("A"), click(34.5, 0)},
         "ok",
         [](const Scene& s, const json&) {
             // The click at x = 34.5 is just inside the circle's outline and makes the circle the
             // reference. The line goes directly after it, not to the end of the list.
             EXPECT_EQ(s.e.document().draw_order,
                       (std::vector<EntityId>{s.circle, s.line, s.arc, s.text}));
         }},
        {"MATCHPROP copies the source's layer and colour onto two targets, ended by a right click",
         [](Scene& s) {
             s.e.layers().create_layer("RED");
             // The source gets its layer and colour before the first snapshot, so undoing
             // MATCHPROP must leave them on the line.
             s.e.history().edit([&](Document& doc) {
                 auto& l = entity_get<Line>(*get_entity(doc, s.line));
                 l.props.layer = doc.layers.get("RED")->id;
                 l.props.color = Color::aci(1);
             });
         },
         "MATCHPROP",
         {click(5, 0), click(35, 0), click(64, 0), right()},
         "ok",
         [](const Scene& s, const json&) {
             // Entities refer to a layer by its id, so the name is looked up first. The first
             // click chose the line as source; the two after it chose the circle and the arc as
             // targets.
             const auto red = s.e.document().layers.get("RED")->id;
             EXPECT_EQ(s.get<Circle>(s.circle).props.layer, red);
             EXPECT_EQ(s.get<Circle>(s.circle).props.color, Color::aci(1));
             EXPECT_EQ(s.get<Arc>(s.arc).props.layer, red);
         }},
        {"STRETCH moves exactly the points inside the crossing window",
         {},
         "STRETCH",
         {window(8, -1, 12, 1, true), right(), text("10,0"), text("@3,4")},
         "ok",
         [](const Scene& s, const json& r) {
             EXPECT_EQ(r["message"], "STRETCH 完成: 1 个对象");
             // The window covers x from 8 to 12 and so holds the line's end at 10 but not its
             // start at 0. The end alone moves by (3, 4).
             EXPECT_EQ(s.get<Line>(s.line).start, (Point3D{0, 0, 0}));
             EXPECT_EQ(s.get<Line>(s.line).end, (Point3D{13, 4, 0}));
         }},
        {"ARRAY rectangular: 3 rows, 4 columns",
         select([](Scene& s) { return std::vector{s.circle}; }),
         "ARRAY R",
         {text("3, 4, 10, 20")},
         "completed",
         [](const Scene& s, const json&) {
             // 3 rows by 4 columns make 12 places, and the source fills one, which leaves 11
             // copies.
             EXPECT_EQ(entity_count(s.e.document()), 4u + 11u);
             const auto all = collect_entities_in_order(s.e.document());
             // The third number is the spacing of the rows and the fourth that of the columns: the
             // last copy is at x = 30 + 3 * 20 = 90 and y = 2 * 10 = 20.
             EXPECT_EQ(entity_get<Circle>(*all.back()).center, (Point3D{90, 20, 0}));
         }},
        {"ARRAY polar with turned items, picked by a click",
         {},
         "ARRAY",
         {click(10, 1), text("P"), text("4, 6.283185307179586, 0, 0, Y")},
         "completed",
         [](const Scene& s, const json&) {
             const auto all = collect_entities_in_order(s.e.document());
             // The four items include the source, so three copies join the four entities. The
             // assertion also guards the index below.
             ASSERT_EQ(all.size(), 7u);
             // Copies follow the scene at indexes 4, 5 and 6, a quarter turn apart. Index 5 is the
             // half turn, which carries the line's end from (10, 0) to (-10, 0).
             const Line& half = entity_get<Line>(*all[5]);
             EXPECT_NEAR(half.end.x, -10, 1e-12);
             EXPECT_NEAR(half.end.y, 0, 1e-12);
         }},
        {"ARRAY polar without turning still places copies round the centre",
         select([](Scene& s) { return std::vector{s.circle}; }),
         "ARRAY P",
         {text("2, 3.141592653589793, 0, 0")},
         "completed",
         [](const Scene& s, const json&) {
             const Circle& c =
                 entity_get<Circle>(*collect_entities_in_order(s.e.document()).back());
             // The angle is divided by the number of items: pi over 2 items is a step of pi/2,
             // which takes the centre from (30, 0) to (0, 30) and not to (-30, 0).
             EXPECT_NEAR(c.center.x, 0, 1e-12);
             EXPECT_NEAR(c.center.y, 30, 1e-12);
         }},
    };
    for (const EditCase& c : cases) run_case(c);
}

TEST(EngineEditCommands, SelectionStepsPickWithoutSnapping) {
    Scene s;
    // Running snaps are switched on so that the null snap below comes from the kind of step and
    // not from snaps being off.
    s.e.sysvars().set_osmode(1 | 2 | 4);
    json r = j(s.e.commands().begin_command("MOVE"));
    EXPECT_EQ(r["selectsObjects"], true);
    EXPECT_EQ(r["prompt"], "MOVE: 选择对象（点击添加，右键/Enter 确认）: ");
    // Near the line's end, where an end-point snap would pull the click to (10, 0).
    r = j(s.e.commands().click(9.7, 0.2, false));
    EXPECT_TRUE(r["snap"].is_null());
    EXPECT_EQ(r["prompt"], "MOVE: 已选 1 个（继续点击添加，右键/Enter 指定基点）: ");
    r = j(s.e.commands().right_click(0, 0));
    // The flag drops as soon as the command wants a point, which tells the page that the next
    // click is a place and no longer a pick.
    EXPECT_EQ(r["selectsObjects"], false);
    EXPECT_EQ(r["prompt"], "MOVE: 指定基点: ");
}

// The page ends a step with Enter after a window only when the reply says so; it cannot tell by
// the prompt's words, which follow the interface language.
TEST(EngineEditCommands, WindowEndsStepIsSentWithThePromptInEitherLanguage) {
    // A command, the inputs that lead to the step in question, and whether a window at that step
    // also ends it.
    struct Case {
        const char* word;
        std::vector<std::string> before;  // typed before the step looked at
        bool ends;
    };
    const std::vector<Case> cases = {
        {"MOVE", {}, true},
        {"COPY", {}, true},
        {"ROTATE", {}, true},
        {"SCALE", {}, true},
        {"MIRROR", {}, true},
        {"ERASE", {}, true},
        {"EXPLODE", {}, true},
        {"STRETCH", {}, true},
        {"JOIN", {}, false},
        {"OFFSET", {}, false},
        {"LIST", {}, false},
        {"LINE", {}, false},
        {"BLOCK", {"door", "0,0"}, false},  // its prompt says Enter ends the step
    };
    for (const char* language : {"zh-CN", "en"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.word);
            // A new engine for each pair of word and language, so neither a running command nor a
            // language setting carries over.
            Scene s;
            s.e.commands().set_language(language);
            json r = j(s.e.commands().begin_command(c.word));
            for (const auto& text : c.before) r = j(s.e.commands().enter_text(text));
            // Asserted by name, since reading an absent key with [] would quietly insert a null.
            ASSERT_TRUE(r.contains("windowEndsStep"));
            EXPECT_EQ(r["windowEndsStep"], c.ends);
            // The state query has to agree with the reply, for a caller that asks later instead of
            // keeping the last answer.
            EXPECT_EQ(j(s.e.commands().command_state())["windowEndsStep"], c.ends);
            s.e.commands().cancel_command();
        }
    }
    // Once the objects are taken the next step is a point: a window there is no answer.
    Scene s;
    // The window takes the line while MOVE is choosing objects, and the empty text confirms it,
    // which brings the command to its base point.
    j(s.e.commands().begin_command("MOVE"));
    j(s.e.selection().select_window(-1, -1, 11, 1, false));
    EXPECT_EQ(j(s.e.commands().enter_text(""))["windowEndsStep"], false);
}

// JOIN goes on picking after the first object: those clicks must not snap to a shared end, where
// they would pick the neighbour.
TEST(EngineEditCommands, JoinKeepsPickingWithoutSnapping) {
    Scene s;
    s.e.sysvars().set_osmode(1);
    // Starts where the scene's line ends, so the point (10, 0) belongs to both lines and a pick
    // exactly there could take either.
    add(s.e, new_line({10, 0, 0}, {10, 10, 0}));
    j(s.e.commands().begin_command("JOIN"));
    json r = j(s.e.commands().click(5, 0, false));
    // JOIN must still report a selecting step after its first pick; the free pick below depends on
    // it.
    EXPECT_EQ(r["selectsObjects"], true);
    // Near (10, 0), the end both lines share; the pick lands on the second line.
    r = j(s.e.commands().click(10.2, 0.3, false));
    EXPECT_TRUE(r["snap"].is_null());
    // Unsnapped, the click is 0.2 from the second line and about 0.36 from the first, so the
    // second is nearer. A count of 2 shows that a new object joined and the first was not hit
    // again.
    EXPECT_EQ(r["prompt"], "JOIN: 已选 2 个（继续点击添加，右键/Enter 合并）: ");
}

// Objects selected before JOIN were ignored: Enter answered "至少选择 2 个对象".
TEST(EngineEditCommands, JoinTakesThePreselection) {
    Scene s;
    // Shares the point (10, 0) with the scene's line, which lets the two join into one polyline.
    const EntityId next = add(s.e, new_line({10, 0, 0}, {10, 10, 0}));
    s.e.selection().set_selection({s.line, next});
    j(s.e.commands().begin_command("JOIN"));
    // The empty text is the first input after the start, so both objects it joins must have come
    // from the selection made before.
    const json r = j(s.e.commands().enter_text(""));
    EXPECT_EQ(r["message"], "JOIN: 合并成功，2 个对象合并为 1 条多段线") << r;
    EXPECT_EQ(get_entity(s.e.document(), next), nullptr);
}

// SPLINEDIT's Delete acts on a picked control point, but picking one moved the command to a step
// whose prompt offered no options, so D never reached it.
TEST(EngineEditCommands, SplineditDeletesThePickedControlPoint) {
    CadEngine e;
    const EntityId id =
        add(e, new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}, {40, 0, 0}}, 3));
    j(e.commands().begin_command("SPLINEDIT"));
    j(e.commands().click(0, 0, false));
    // The first click chose the spline; this one lies on its third control point.
    const json picked = j(e.commands().click(20, 0, false));
    EXPECT_FALSE(picked["options"].empty()) << picked;
    const json r = j(e.commands().enter_text("D"));
    EXPECT_NE(r["status"], "error") << r;
    // Five points less one leaves 4, the fewest a spline of degree 3 can have. The id must still
    // name the same spline.
    EXPECT_EQ(entity_get<Spline>(*get_entity(e.document(), id)).control_points.size(), 4u);
}

TEST(EngineEditCommands, RefusalsAndEndings) {
    Scene s;
    // MOVE with nothing picked keeps waiting on a right click; ROTATE gives up.
    s.e.commands().begin_command("MOVE");
    EXPECT_EQ(j(s.e.commands().right_click(0, 0))["status"], "ignored");
    EXPECT_EQ(j(s.e.commands().command_state())["command"], "MOVE");
    // Begun while MOVE is still waiting: the new command takes its place without a cancel.
    s.e.commands().begin_command("ROTATE");
    EXPECT_EQ(j(s.e.commands().right_click(0, 0))["status"], "cancelled");
    EXPECT_EQ(j(s.e.commands().command_state())["status"], "idle");
    // ERASE and EXPLODE with nothing selected say so and keep running.
    s.e.commands().begin_command("ERASE");
    EXPECT_EQ(j(s.e.commands().enter_text(""))["message"], "ERASE: 未选择对象");
    // An empty answer is refused, not taken as the end, so the user can go on and pick something.
    EXPECT_EQ(j(s.e.commands().command_state())["command"], "ERASE");
    // ALIGN with coincident source points.
    s.e.selection().set_selection({s.line});
    s.e.commands().begin_command("ALIGN");
    // Two equal source points give no direction to turn from. The first three replies are not
    // looked at; the refusal is expected once the fourth point completes the pairs.
    for (const char* p : {"3,3", "3,3", "0,0"}) s.e.commands().enter_text(p);
    EXPECT_EQ(j(s.e.commands().enter_text("1,1"))["message"], "无效输入: 源点重合，无法对齐");
    // ARRAY's path type ends the command with its message.
    s.e.commands().cancel_command();
    s.e.commands().begin_command("ARRAY");
    s.e.commands().click(5, 0, false);
    json r = j(s.e.commands().enter_text("PA"));
    EXPECT_EQ(r["status"], "error");
    // Unlike the refusals above, this error ends the command, so a caller must not take an error
    // status to mean that the command still runs.
    EXPECT_EQ(j(s.e.commands().command_state())["status"], "idle");
    // A locked layer keeps its entities from ERASE.
    s.e.layers().create_layer("LOCKED");
    s.e.layers().set_layer_property("LOCKED", "locked", "1");
    const EntityId kept = add(s.e, new_line({0, 90, 0}, {1, 90, 0}), "LOCKED");
    s.e.selection().set_selection({kept});
    // A locked entity is passed over, not treated as an error: the command completes and counts 0.
    EXPECT_EQ(j(s.e.commands().begin_command("ERASE"))["message"], "ERASE 完成: 删除 0 个对象");
    EXPECT_NE(get_entity(s.e.document(), kept), nullptr);
}

TEST(EngineEditCommands, UndoAndRedoWordsStepTheHistory) {
    Scene s;  // four steps: one per entity
    // The number belongs to the command word and the history steps at once: 4 entities less 2
    // steps leave 2.
    json r = j(s.e.commands().begin_command("UNDO 2"));
    EXPECT_EQ(r["count"], 2);
    EXPECT_EQ(entity_count(s.e.document()), 2u);
    r = j(s.e.commands().begin_command("U"));
    EXPECT_EQ(r["message"], "Undoing last operation...");
    EXPECT_EQ(entity_count(s.e.document()), 1u);
    r = j(s.e.commands().begin_command("REDO 5"));
    // Three steps were taken back in all, so a request for 5 redoes 3 and reports the number done,
    // not the number asked for.
    EXPECT_EQ(r["count"], 3);
    EXPECT_EQ(r["canRedo"], false);
    EXPECT_EQ(entity_count(s.e.document()), 4u);
    EXPECT_EQ(j(s.e.commands().begin_command("REDO"))["message"], "Nothing to redo");
}

TEST(EngineEditCommands, GroupCreatesListsAndEdits) {
    Scene s;
    s.e.selection().set_selection({s.line, s.circle});
    // The ids can be handed over in the command text itself after "sel:", which leaves the name as
    // the next input.
    s.e.commands().begin_command("GROUP sel:" + s.line.to_string() + "," + s.circle.to_string());
    json r = j(s.e.commands().enter_text("A"));
    EXPECT_EQ(r["action"], "completed");
    EXPECT_EQ(s.e.document().groups.at("A").entity_ids, (std::vector<EntityId>{s.line, s.circle}));

    s.e.commands().begin_command("G");
    s.e.commands().enter_text("N");
    s.e.commands().enter_text("b");
    EXPECT_EQ(j(s.e.commands().enter_text(""))["message"], "请选择至少一个对象");
    // This pick measures the distance to the centre of the line's box, (5, 0), and not to the
    // line. Its limit leaves out 3.1 and takes in 3.0, as the next click shows.
    EXPECT_EQ(j(s.e.commands().click(5, 3.1, false))["message"], "未命中对象");
    s.e.commands().click(5, 3.0, false);  // 3.0 from the line's box centre
    EXPECT_EQ(j(s.e.commands().enter_text("C"))["action"], "completed");
    EXPECT_EQ(s.e.document().groups.at("b").entity_ids, (std::vector<EntityId>{s.line}));

    s.e.commands().begin_command("GROUP");
    s.e.commands().enter_text("N");
    s.e.commands().enter_text("A");
    s.e.commands().click(5, 0, false);
    // A name already in use is refused when the group is to be created, after the picks were made.
    EXPECT_EQ(j(s.e.commands().enter_text("C"))["message"], "编组 'A' 已存在");

    s.e.commands().begin_command("GROUP");
    // Also shows that the refused second "A" did no harm: the group still has its 2 objects and
    // not the one picked just before.
    EXPECT_EQ(j(s.e.commands().enter_text("L"))["message"],
              "GROUP LIST:\nA  (2 对象)\nb  (1 对象)");
    s.e.commands().begin_command("GROUP");
    s.e.commands().enter_text("D");
    EXPECT_EQ(j(s.e.commands().enter_text("Z"))["message"], "未找到编组: Z");
}

TEST(EngineEditCommands, DirectModifyOperationsAreOneUndoStepEach) {
    Scene s;
    // Taken after the scene is built, so the undo loop at the end must stop exactly here and not
    // go on into the steps that added the entities.
    const Snapshot before = scene_snapshot(s.e);
    EXPECT_EQ(j(s.e.modify().modify_move(s.ids({s.line}), 0, 0, 1, 1))["count"], 1);
    // The ids come as plain text with commas here, which is read as well as the JSON array of the
    // other calls.
    EXPECT_EQ(j(s.e.modify().modify_copy(s.line.to_string() + "," + s.circle.to_string(), 0, 0, 0,
                                         100))["count"],
              2);
    // The angle is given in degrees, while the arc stores radians: 180 takes the start angle from
    // 0 to pi.
    EXPECT_EQ(j(s.e.modify().modify_rotate(s.ids({s.arc}), 60, 0, 180))["command"], "ROTATE");
    EXPECT_TRUE(same_angle(s.get<Arc>(s.arc).start_angle, kPi));
    // A zero factor would shrink the circle to a point. It is refused and must leave no undo step,
    // or the loop of seven below would end too early.
    EXPECT_EQ(j(s.e.modify().modify_scale(s.ids({s.circle}), 30, 0, 0))["status"], "error");
    EXPECT_EQ(j(s.e.modify().modify_scale(s.ids({s.circle}), 30, 0, 3))["count"], 1);
    EXPECT_EQ(s.get<Circle>(s.circle).radius, 15);
    EXPECT_EQ(j(s.e.modify().modify_mirror(s.ids({s.text}), 0, 0, 1, 0, false))["count"], 1);
    // Without a copy the text itself is mirrored: the same entity, changed.
    ASSERT_NE(get_entity(s.e.document(), s.text), nullptr);
    // The axis runs along x, so the y of 20 changes sign.
    EXPECT_EQ(entity_get<TextEntity>(*get_entity(s.e.document(), s.text)).position.y, -20);
    // Corners in either order span the same box.
    EXPECT_EQ(j(s.e.modify().modify_stretch(s.ids({s.line}), 12, 2, 10, 0, 5, 0))["count"], 1);
    EXPECT_EQ(s.get<Line>(s.line).end.x, 16);
    EXPECT_EQ(j(s.e.modify().modify_draworder(s.ids({s.line}), "sideways", ""))["message"],
              "未知操作: sideways");
    EXPECT_EQ(j(s.e.modify().modify_draworder(s.ids({s.line}), "above", ""))["message"],
              "缺少参照实体");
    EXPECT_EQ(j(s.e.modify().modify_draworder(s.ids({s.line}), "front", ""))["count"], 1);
    // The back of draw_order is drawn last and so lies on top, which is what "front" asks for.
    EXPECT_EQ(s.e.document().draw_order.back(), s.line);
    EXPECT_EQ(j(s.e.modify().modify_matchprop("", s.ids({s.line})))["message"], "缺少源实体");
    // Seven calls succeeded: move, copy, rotate, scale, mirror, stretch and the last draw order.
    // If a refused call had left a step, seven undos would not reach the first snapshot.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(j(s.e.history().undo())["status"], "ok") << i;
    EXPECT_EQ(scene_snapshot(s.e), before);
}

// The page's lists of ids are read without a JSON document when they are plain arrays of
// strings; any other JSON goes through the full reader and gives the same ids.
TEST(EngineEditCommands, IdListsReadAlikeHoweverWritten) {
    Scene s;
    const std::string line = s.line.to_string(), circle = s.circle.to_string();
    const struct {
        std::string text;
        int count;
    } cases[] = {
        {"[]", 0},
        {"[\"" + line + "\",\"" + circle + "\"]", 2},
        {" [\n  \"" + line + "\" ,\t\"" + circle + "\"\r\n] ", 2},
        {"[\"{" + line + "}\", \"urn:uuid:" + circle + "\"]", 2},
        // An escape, a number among the strings and a word that is no id.
        {"[\"\\u00" + std::to_string(static_cast<int>(line[0]) / 16) +
             std::string(1, "0123456789abcdef"[line[0] % 16]) + line.substr(1) + "\"]",
         1},
        {"[7, \"" + line + "\", \"not an id\"]", 1},
        // Not JSON: nothing.
        {"[\"" + line + "\"", 0},
        {"[\"" + line + "\"] trailing", 0},
        {"[\"" + line + "\",]", 0},
    };
    for (const auto& c : cases) {
        // Moving by nothing lets all rows share one scene: the count tells how many ids were read,
        // and the entities stay where they are.
        const json r = j(s.e.modify().modify_move(c.text, 0, 0, 0, 0));
        // The default of -1 matches no row, so a reply without a count fails the comparison and
        // does not throw.
        EXPECT_EQ(r.value("count", -1), c.count) << c.text << " -> " << r.dump();
    }
}

TEST(EngineEditCommands, EditedDrawingReadsBackInEzdxf) {
    Scene s;
    Polyline bent = new_polyline({{0, -20, 0}, {10, -20, 0}, {10, -10, 0}}, false);
    // One bulge per vertex. The two signs make arcs that curve to opposite sides, so a mirror that
    // forgot to flip them would show; the last is 0 because an open polyline has no segment after
    // its last vertex.
    bent.bulges = {0.5, -0.25, 0};
    add(s.e, bent);
    add(s.e, new_ellipse({40, -20, 0}, {6, 2, 0}, 0.5));
    // Everything mirrored (kept), the copies turned, then scaled through a negative factor.
    s.e.commands().begin_command("MIRROR");
    // Sent while MIRROR is choosing objects, so the window feeds the command. It covers the six
    // entities: the scene's four, the polyline and the ellipse.
    s.e.selection().select_window(-100, -100, 100, 100, true);
    // The empty text ends the selection, then two points give a mirror line at 45 degrees. It
    // sends (x, y) to (y + 40, x - 40), so the circle's centre (30, 0) is copied to (40, -10).
    for (const char* in : {"", "0,-40", "1,-39"}) s.e.commands().enter_text(in);
    s.e.selection().select_window(-100, -100, 100, 100,
                                  true);  // no command runs: the engine selects
    s.e.commands().begin_command("ROTATE");
    s.e.commands().enter_text("5,5");
    s.e.commands().enter_text("30");
    // No new selection is made: SCALE works on the one that ROTATE left standing, and the 12
    // objects in its message prove that it is still complete.
    s.e.commands().begin_command("SCALE");
    s.e.commands().enter_text("0,0");
    EXPECT_EQ(j(s.e.commands().enter_text("-1.5"))["message"], "SCALE 完成: 12 个对象");
    ASSERT_EQ(entity_count(s.e.document()), 12u);
    // The document goes along with the text, so the check can hold what ezdxf read against the
    // drawing it came from; 0 is the result wanted.
    EXPECT_EQ(cad::dxf::ezdxf::run_ezdxf_check(s.e.files().save_dxf_to_string(), s.e.document(),
                                               "edited"),
              0);
}
