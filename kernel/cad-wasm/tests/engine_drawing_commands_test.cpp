// The drawing and annotation commands driven through the engine as the page drives them (clicks,
// typed text, right clicks, pointer moves): what each draws, what each refuses, and undo and redo
// of each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_inputs.h"

using cad::wasm::CadEngine;
using nlohmann::json;
using namespace cad::core;
using namespace engine_test;

namespace {

// The checks go from reply to document: the reply to a command's last input carries an entity id,
// the stored record is fetched by it, and geometry is read from there. Rows of the case tables
// each run on a fresh engine, so entity counts and undo history belong to that row alone. A
// completed command must end idle and survive undo and redo, while a refused input must leave the
// command waiting with nothing drawn. The tests after the tables cover sequences that a single row
// cannot express, such as cancelling midway or changing the layer before the finish.
template <typename T>
const T& entity(const CadEngine& e, const json& reply) {
    // The reply must hold the id of an entity still in the document, because the parsed id and the
    // lookup are both dereferenced directly. Call this before an undo removes the entity.
    return entity_get<T>(
        *get_entity(e.document(), *parse_entity_id(reply["entityId"].get<std::string>())));
}

// Whether the counter-clockwise arc passes through the direction of the point from its centre.
bool arc_covers(const Arc& a, double x, double y) {
    // fmod keeps the sign of its dividend, so a negative difference is lifted by one turn: start
    // 3π/2 and end π/2 differ by -π, which becomes a sweep of π.
    double sweep = std::fmod(a.end_angle - a.start_angle, 2 * kPi);
    if (sweep < 0) sweep += 2 * kPi;
    // Measuring the direction from the start angle spares a special case for arcs that cross angle
    // zero. With start 3π/2 and a point straight to the right of the centre, atan2 gives 0 and
    // this becomes π/2, inside a sweep of π.
    double at = std::fmod(std::atan2(y - a.center.y, x - a.center.x) - a.start_angle, 2 * kPi);
    if (at < 0) at += 2 * kPi;
    // The small tolerance keeps a point lying on the arc's end from being lost to rounding. Angles
    // a whole turn apart give a sweep of zero, so this helper suits partial arcs.
    return at <= sweep + 1e-12;
}

}  // namespace

TEST(EngineDrawingCommands, DrawAndUndo) {
    struct Case {
        const char* command;
        std::vector<In> inputs;
        std::size_t added;  // entities the command adds
        // The number of undo calls made, and then of redo calls. After the undos the drawing must
        // be empty and the history used up.
        std::size_t steps;  // undo steps they take
        // Receives the reply to the row's last input, so the input that finishes a command must
        // itself report an entityId. After two rings, the DO row reads the second one this way.
        std::function<void(const CadEngine&, const json&)> check;
    };
    // Short names such as C, DO and SPL stand beside the full ones, and some rows pass an argument
    // with the name, as "POLYGON 8" does. What a typed number means depends on the step: at
    // CIRCLE's radius "D10" gives 5 and "10" gives 10.
    const Case cases[] = {
        {"CIRCLE",
         {text("5,5"), text("D10")},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_EQ(entity<Circle>(e, r).radius, 5); }},
        {"C",
         {text("5,5"), text("10")},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_EQ(entity<Circle>(e, r).radius, 10); }},
        {"CIRCLE",
         {click(0, 0), click(3, 4)},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_EQ(entity<Circle>(e, r).radius, 5); }},
        {"ARC",
         {click(0, 0), click(2, 0), click(1, 1)},
         1,
         1,
         [](auto& e, auto& r) {
             // The inputs are start, end and a point to pass through. (0,0), (2,0) and (1,1) all
             // lie 1 away from (1,0), which gives the centre and the radius.
             const Arc& a = entity<Arc>(e, r);
             EXPECT_NEAR(a.center.x, 1, 1e-12);
             EXPECT_NEAR(a.center.y, 0, 1e-12);
             EXPECT_NEAR(a.radius, 1, 1e-12);
             EXPECT_TRUE(arc_covers(a, 1, 1));  // through the second pick: the upper half
             // Both halves of the circle share this centre and radius, so only the two coverage
             // checks together tell which half was drawn.
             EXPECT_FALSE(arc_covers(a, 1, -1));
         }},
        {"A",
         {text("0,0"), text("2,0"), text("1,-1")},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_TRUE(arc_covers(entity<Arc>(e, r), 1, -1)); }},
        {"ARC",
         {click(0, 0), click(2, 0), text("1")},
         1,
         1,
         [](auto& e, auto& r) {
             // The ends are 2 apart, so 1 is the smallest radius that can reach both. It must be
             // accepted, while 0.9 is refused in the table of refusals.
             const Arc& a = entity<Arc>(e, r);
             EXPECT_NEAR(a.center.x, 1, 1e-12);  // r = d/2: the centre on the chord
             EXPECT_NEAR(a.center.y, 0, 1e-12);
         }},
        {"ARC",
         {text("center"), click(0, 0), click(2, 0), click(0, 2)},
         1,
         1,
         [](auto& e, auto& r) {
             // After the centre option the clicks are centre, start and end. (2,0) and (0,2) both
             // lie 2 from the centre, at angles 0 and π/2, so the result is a quarter circle.
             const Arc& a = entity<Arc>(e, r);
             EXPECT_EQ(a.radius, 2);
             EXPECT_NEAR(a.start_angle, 0, 1e-12);
             EXPECT_NEAR(a.end_angle, kPi / 2, 1e-12);
         }},
        {"ARC",
         {text("E"), click(2, 0), click(0, 0), click(1, 1)},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_TRUE(arc_covers(entity<Arc>(e, r), 1, 1)); }},
        // A ring is one closed polyline of two half circles on the middle radius, as wide as the
        // band.
        {"DONUT",
         {text("2"), text("4"), click(0, 0), right()},
         1,
         1,
         [](auto& e, auto& r) {
             // The typed values are diameters: 2 and 4 give radii 1 and 2, so the middle radius is
             // 1.5 and the vertices sit at x -1.5 and 1.5.
             EXPECT_EQ(entity<Polyline>(e, r).vertices,
                       (std::vector<Point3D>{{-1.5, 0, 0}, {1.5, 0, 0}}));
             // The width is the difference of the radii, 2 - 1 = 1.
             EXPECT_EQ(entity<Polyline>(e, r).vertex_widths[0].start_width, 1);
         }},
        // The second centre lies far beyond the snap aperture of the first ring's ends.
        {"DO",
         {text("2"), text("4"), click(0, 0), click(1000, 0), text("")},
         2,
         2,
         [](auto& e, auto& r) { EXPECT_EQ(entity<Polyline>(e, r).vertices[1].x, 1001.5); }},
        {"DONUT",
         {text("0"), text("4"), click(0, 0), text("完成")},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_EQ(entity<Polyline>(e, r).vertex_widths[1].end_width, 2); }},
        {"DONUT",
         {click(3, 4), text("10"), click(1, 1), text("c")},
         1,
         1,  // inner 5 from the click
         [](auto& e, auto& r) {
             // A click at a diameter prompt counts as its distance from the origin, so (3,4) gives
             // 5. With outer diameter 10 the radii are 2.5 and 5, the middle radius is 3.75 and
             // the band is 2.5 wide.
             const Polyline& ring = entity<Polyline>(e, r);
             EXPECT_EQ(ring.vertices[0].x, 1 - 3.75);
             EXPECT_EQ(ring.vertex_widths[0].start_width, 2.5);
         }},
        {"ELLIPSE",
         {click(0, 0), click(4, 0), text("2")},
         1,
         1,
         [](auto& e, auto& r) {
             // The major axis is stored as a vector from the centre, and the typed 2 is the other
             // radius, so the ratio is 2 / 4.
             EXPECT_EQ(entity<Ellipse>(e, r).major_axis, (Point3D{4, 0, 0}));
             EXPECT_EQ(entity<Ellipse>(e, r).radius_ratio, 0.5);
             EXPECT_NEAR(entity<Ellipse>(e, r).end_param, 2 * kPi, 1e-15);
         }},
        {"EL",
         {click(0, 0), move(0, 9), text("3"), click(6, 0)},
         1,
         1,
         [](auto& e, auto& r) {
             // The typed 3 has no direction of its own, so it takes that of the pointer at (0,9).
             // The click at (6,0) then gives the other radius 6 and a ratio of 6 / 3 = 2: the axis
             // given first stays the major one even when it is the shorter.
             EXPECT_NEAR(entity<Ellipse>(e, r).major_axis.y, 3, 1e-12);  // toward the pointer
             EXPECT_NEAR(entity<Ellipse>(e, r).radius_ratio, 2, 1e-12);
         }},
        {"POLYLINE",
         {click(0, 0), click(5, 0), click(5, 0)},
         1,
         1,  // a double click finishes
         [](auto& e, auto& r) {
             // The repeated click ends the path and is not stored as a third vertex.
             EXPECT_EQ(entity<Polyline>(e, r).vertices,
                       (std::vector<Point3D>{{0, 0, 0}, {5, 0, 0}}));
             EXPECT_FALSE(entity<Polyline>(e, r).closed);
         }},
        {"PL",
         {click(0, 0), text("5,0"), text("@0,5"), right()},
         1,
         1,
         [](auto& e, auto& r) {
             // The @ coordinate counts from the last point, so 0,5 added to (5,0) gives (5,5).
             EXPECT_EQ(entity<Polyline>(e, r).vertices.back(), (Point3D{5, 5, 0}));
         }},
        {"RECTANGLE",
         {click(1, 1), text("4,3")},
         1,
         1,
         [](auto& e, auto& r) {
             // The closed flag supplies the fourth side, so the first corner is not repeated at
             // the end of the list.
             EXPECT_TRUE(entity<Polyline>(e, r).closed);
             EXPECT_EQ(entity<Polyline>(e, r).vertices,
                       (std::vector<Point3D>{{1, 1, 0}, {4, 1, 0}, {4, 3, 0}, {1, 3, 0}}));
         }},
        {"POLYGON",
         {click(0, 0), text("S5"), click(0, 2)},
         1,
         1,
         [](auto& e, auto& r) {
             // S5 only sets the number of sides; the click at (0,2) then gives radius 2. The first
             // vertex is at (2,0), not under the click.
             const Polyline& p = entity<Polyline>(e, r);
             EXPECT_EQ(p.vertices.size(), 5u);
             EXPECT_NEAR(p.vertices[0].x, 2, 1e-12);  // a clicked radius keeps angle 0
             EXPECT_NEAR(p.vertices[0].y, 0, 1e-12);
         }},
        {"POLYGON 8",
         {click(0, 0), move(0, 5), text("2")},
         1,
         1,
         [](auto& e, auto& r) {
             // The 8 given with the command name replaces the S option. The pointer at (0,5) lends
             // only its direction, so the typed radius 2 puts the first vertex at (0,2).
             const Polyline& p = entity<Polyline>(e, r);
             EXPECT_EQ(p.vertices.size(), 8u);
             EXPECT_NEAR(p.vertices[0].y, 2, 1e-12);  // a typed radius turns toward the pointer
         }},
        {"POLYGON x",
         {click(0, 0), text("1")},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_EQ(entity<Polyline>(e, r).vertices.size(), 6u); }},
        {"SPLINE",
         {click(0, 0), click(1, 1), click(2, 0), right(), click(3, 1), click(3, 1)},
         1,
         1,
         [](auto& e, auto& r) {
             // The right click after three points is refused, since four are needed, but the
             // points are kept. The fourth click and its repeat then finish the curve with four
             // control points, not five.
             EXPECT_EQ(entity<Spline>(e, r).control_points.size(), 4u);
             EXPECT_EQ(entity<Spline>(e, r).degree, 3u);
         }},
        {"SPL",
         {click(0, 0), click(1, 1), click(2, 0), click(3, 1), click(4, 0), right()},
         1,
         1,
         [](auto& e, auto& r) { EXPECT_EQ(entity<Spline>(e, r).control_points.size(), 5u); }},
        {"XLINE",
         {click(0, 0), click(10, 0)},
         1,
         1,
         [](auto& e, auto& r) {
             // The direction is the plain difference of the two points and is not scaled to unit
             // length.
             EXPECT_EQ(entity<XLine>(e, r).direction, (Point3D{10, 0, 0}));
         }},
        {"RAY",
         {click(1, 1), text("@0,2")},
         1,
         1,
         [](auto& e, auto& r) {
             // @0,2 from (1,1) means the through point (1,3), and subtracting the start gives
             // (0,2) back.
             EXPECT_EQ(entity<Ray>(e, r).direction, (Point3D{0, 2, 0}));
         }},
        {"POINT",
         {text("7,8")},
         1,
         1,
         [](auto& e, auto& r) {
             EXPECT_EQ(entity<PointEntity>(e, r).location, (Point3D{7, 8, 0}));
         }},
        {"LEADER",
         {click(0, 0), right(), text("Note")},
         1,
         1,
         [](auto& e, auto& r) {
             // With a single point clicked, the right click supplies the leader's other end
             // itself, here 15 units to the right, and the command goes on to take the text.
             const MLeaderEntity& m = entity<MLeaderEntity>(e, r);
             EXPECT_EQ(mleader_text_content(m.content)->text, "Note");
             EXPECT_EQ(m.leaders.at(0).vertices.back(), (Point3D{15, 0, 0}));
         }},
        {"TOLERANCE",
         {text("⊥;0.05;A"), click(1, 1)},
         1,
         1,
         [](auto& e, auto& r) {
             // The text is one line split at semicolons, with the symbol first and the datum last.
             EXPECT_EQ(entity<ToleranceEntity>(e, r).geom_char, "⊥");
             EXPECT_EQ(entity<ToleranceEntity>(e, r).datum_refs, std::vector<std::string>{"A"});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        CadEngine e;
        const json done = drive(e, c.command, c.inputs);
        // Fatal checks, because the row's check dereferences the entity named in this reply and
        // would have nothing to read after a failed command.
        ASSERT_EQ(done["status"], "ok") << done.dump();
        ASSERT_EQ(done["action"], "completed") << done.dump();
        EXPECT_EQ(json::parse(e.commands().command_state())["status"], "idle");
        ASSERT_EQ(e.drawing().entity_count(), c.added);
        c.check(e, done);

        // Redo adds the record back under its id; the store gives it a new handle.
        auto record = [&] {
            json j = json::parse(e.drawing().entity_json(done["entityId"]));
            j.erase("handle");
            return j;
        };
        // Taken before the undo, while the id still finds the entity. Comparing the whole record
        // after redo also covers fields that the row's own check does not read.
        const json before = record();
        for (std::size_t i = 0; i < c.steps; ++i) e.history().undo();
        EXPECT_EQ(e.drawing().entity_count(), 0u);
        // An extra step recorded by the command would still be waiting here, even if the drawing
        // were already empty.
        EXPECT_FALSE(e.history().can_undo());
        for (std::size_t i = 0; i < c.steps; ++i) e.history().redo();
        EXPECT_EQ(e.drawing().entity_count(), c.added);
        EXPECT_EQ(record(), before);
    }
}

// A refused input must cost the user nothing: the command stays at its step, ready for another
// answer, and neither the drawing nor the undo history changes.
TEST(EngineDrawingCommands, RefusalsKeepTheStep) {
    struct Case {
        const char* command;
        std::vector<In> inputs;
        // Stated per row because some inputs are answered with "ok" and a hint, such as a DONUT
        // click that gives no diameter, while others are errors.
        const char* status;   // of the last reply
        const char* message;  // of the last reply
        // Some prompts count the points held so far. POLYLINE still says 1 after a second click on
        // the same spot, which shows that the click was not stored.
        const char* prompt;   // of the command, still running
    };
    // The two rows with a too small ARC radius use different chords, so the numbers in the message
    // must be worked out: 2 needs at least 1 and 3 needs at least 1.5. SPLINE is refused for both
    // ways of finishing, the right click and the repeated click.
    const Case cases[] = {
        {"CIRCLE",
         {click(0, 0), text("0")},
         "error",
         "半径必须为正数",
         "指定半径或键入数值 [直径(D)]"},
        {"CIRCLE",
         {click(0, 0), click(0, 0)},
         "error",
         "半径不能为零",
         "指定半径或键入数值 [直径(D)]"},
        {"ARC",
         {click(0, 0), click(2, 0), click(4, 0)},
         "error",
         "三点共线，无法创建圆弧",
         "指定方向点或键入半径"},
        {"ARC",
         {click(0, 0), click(2, 0), text("0.9")},
         "error",
         "半径过小（两点距离 2.000，半径需 ≥ 1.000）",
         "指定方向点或键入半径"},
        {"ARC",
         {click(0, 0), click(3, 0), text("1")},
         "error",
         "半径过小（两点距离 3.000，半径需 ≥ 1.500）",
         "指定方向点或键入半径"},
        {"ARC",
         {click(0, 0), click(2, 0), text("-1")},
         "error",
         "半径必须为正数",
         "指定方向点或键入半径"},
        {"ARC", {click(0, 0), click(0, 0)}, "error", "终点不能与起点重合", "指定终点"},
        {"ARC", {text("C"), click(0, 0), click(0, 0)}, "error", "起点不能与圆心重合", "指定起点"},
        {"DONUT", {text("-1")}, "error", "直径不能为负", "指定圆环内径:"},
        {"DONUT", {click(0, 0)}, "ok", "请键入直径数值", "指定圆环内径:"},
        {"DONUT", {text("2"), text("2")}, "error", "外径必须大于内径", "指定圆环外径:"},
        {"DONUT", {text("0"), text("0")}, "error", "外径必须为正", "指定圆环外径:"},
        {"DONUT",
         {text("2"), text("4"), text("")},
         "ok",
         "请先放置至少一个圆环",
         "指定圆环中心点:"},
        {"DONUT", {text("2"), text("4"), text("3")}, "ok", "请指定中心点", "指定圆环中心点:"},
        {"DONUT", {text("2"), text("4"), text("x")}, "error", "无效输入", "指定圆环中心点:"},
        {"ELLIPSE", {click(1, 1), click(1, 1)}, "error", "主轴端点不能与中心重合", "指定主轴端点"},
        {"ELLIPSE",
         {click(0, 0), click(4, 0), text("-1")},
         "error",
         "数值必须为正",
         "指定另一轴半径或键入数值"},
        {"ELLIPSE",
         {click(0, 0), click(4, 0), click(0, 0)},
         "error",
         "短轴半径不能为零",
         "指定另一轴半径或键入数值"},
        {"POLYLINE",
         {click(0, 0), click(0, 0)},
         "error",
         "至少需要两个顶点",
         "指定下一个顶点（已 1 个点，双击完成）"},
        {"RECTANGLE",
         {click(1, 1), click(1, 1)},
         "error",
         "对角点不能与第一个角点重合",
         "指定对角点"},
        {"POLYGON",
         {click(0, 0), text("S2")},
         "error",
         "边数必须 ≥ 3",
         "指定半径或键入数值 [边数(S)/内接(I)/外切(C)]"},
        {"POLYGON",
         {click(0, 0), click(0, 0)},
         "error",
         "半径不能为零",
         "指定半径或键入数值 [边数(S)/内接(I)/外切(C)]"},
        {"POLYGON",
         {click(0, 0), text("0")},
         "error",
         "半径必须为正数",
         "指定半径或键入数值 [边数(S)/内接(I)/外切(C)]"},
        {"SPLINE",
         {click(0, 0), click(1, 1), click(2, 0), right()},
         "error",
         "至少需要 4 个控制点（3 阶样条）",
         "指定下一个控制点（已 3 个点，至少 4 个，双击完成）"},
        {"SPLINE",
         {click(0, 0), click(1, 1), click(2, 0), click(2, 0)},
         "error",
         "至少需要 4 个控制点（3 阶样条）",
         "指定下一个控制点（已 3 个点，至少 4 个，双击完成）"},
        {"XLINE", {click(1, 1), text("1,1")}, "error", "方向点不能与起点重合", "指定方向点"},
        {"RAY", {click(1, 1), click(1, 1)}, "error", "方向点不能与起点重合", "指定通过点"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // No language is set, so the expected texts are those of the Chinese interface.
        CadEngine e;
        const json r = drive(e, c.command, c.inputs);
        EXPECT_EQ(r["status"], c.status) << r.dump();
        EXPECT_EQ(r["message"], c.message) << r.dump();
        // The reply tells how the input was answered; the state, read afterwards, shows what the
        // command is waiting for now.
        const json state = json::parse(e.commands().command_state());
        EXPECT_EQ(state["status"], "active");
        EXPECT_EQ(state["prompt"], c.prompt);
        EXPECT_EQ(e.drawing().entity_count(), 0u);
        // A refusal must not leave an empty step behind, or the user's next undo would appear to
        // do nothing.
        EXPECT_FALSE(e.history().can_undo());
    }
}

// S and its number may be typed as one word in either case. The command then returns to the radius
// prompt, so the number typed next is a radius and not another count.
TEST(EngineDrawingCommands, PolygonSidesByTypedS) {
    CadEngine e;
    drive(e, "POLYGON", {click(0, 0)});
    const json sides = json::parse(e.commands().enter_text("s12"));
    EXPECT_EQ(sides["action"], "redraw");
    EXPECT_EQ(sides["prompt"], "指定半径或键入数值 [边数(S)/内接(I)/外切(C)]");
    const json done = json::parse(e.commands().enter_text("3"));
    // Twelve vertices show that the 3 was taken as the radius and left the side count alone.
    EXPECT_EQ(entity<Polyline>(e, done).vertices.size(), 12u);
}

// Cancelling ends the command but does not take back rings already placed, since each is in the
// drawing as soon as its centre is given.
TEST(EngineDrawingCommands, CancelledDonutKeepsItsRings) {
    CadEngine e;
    drive(e, "DONUT", {text("1"), text("2"), click(0, 0), click(5, 0)});
    EXPECT_EQ(json::parse(e.commands().command_state())["prompt"],
              "指定圆环中心点或 [完成]（已放置 2）:");
    EXPECT_EQ(json::parse(e.commands().cancel_command())["status"], "cancelled");
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    // Both rings were one run: one undo takes them back together.
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 0u);
}

// A change of the current layer between the last ring and the finish must not give the last ring
// a second undo step: undo then takes back the layer change, then whole rings.
TEST(EngineDrawingCommands, DonutFinishAddsNoUndoStep) {
    CadEngine e;
    // Created before the ring, so whatever this puts in the history lies beneath the two steps
    // undone below.
    e.layers().create_layer("walls");
    drive(e, "DONUT", {text("1"), text("2"), click(0, 0)});
    // The command is still waiting for another centre here, so the layer changes between the last
    // ring and the finish.
    e.layers().set_current_layer("walls");
    EXPECT_EQ(json::parse(e.commands().enter_text(""))["action"], "completed");
    e.history().undo();  // the layer change
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    e.history().undo();  // the ring
    // This count is the one that decides. Had the finish recorded a step of its own, the two undos
    // would have taken back that step and the layer change, and the ring would still be here.
    EXPECT_EQ(e.drawing().entity_count(), 0u);
}

// Enter on the keyboard is the right click's key: a path that the right click finishes is
// finished by Enter too, never thrown away; with too little to build, Enter still ends the command.
TEST(EngineDrawingCommands, EnterFinishesWhatTheRightClickFinishes) {
    struct Case {
        const char* command;
        std::vector<In> inputs;
        std::size_t entities;  // after Enter
    };
    // The inputs stop short of finishing, so the Enter sent in the loop is what ends each command.
    // One point makes no path, so that row must end idle with nothing drawn.
    const Case cases[] = {
        {"MULTILINE", {click(0, 0), click(10, 0), click(10, 10)}, 1},
        {"MLINE", {click(0, 0), click(10, 0)}, 1},
        {"MULTILINE", {click(0, 0)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.inputs.size()));
        CadEngine e;
        drive(e, c.command, c.inputs);
        (void)e.commands().enter_text("");
        EXPECT_EQ(e.drawing().entity_count(), c.entities);
        EXPECT_EQ(json::parse(e.commands().command_state())["status"], "idle");
        // Nothing was drawn, so there is no path to undo.
        if (c.entities == 0) continue;
        e.history().undo();
        EXPECT_EQ(e.drawing().entity_count(), 0u) << "the path is one undo step";
    }
}
