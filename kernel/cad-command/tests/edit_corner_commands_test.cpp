// FILLET, CHAMFER, PEDIT, SPLINEDIT and OVERKILL driven through the command interface: prompts,
// options, messages and the edits they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cad/cmd/command.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/geom/spline.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

// Puts the line in the z = 0 plane and returns the id it is stored under, so a test can find the
// same object again after a command has edited it.
EntityId line(Document& doc, double x1, double y1, double x2, double y2) {
    return add_entity(doc, new_line({x1, y1, 0}, {x2, y2, 0}));
}
// Vertices are taken by value and moved into the new entity. `closed` decides whether the last
// vertex joins back to the first, which gives a square four corners to cut instead of two.
EntityId polyline(Document& doc, std::vector<Point3D> v, bool closed) {
    return add_entity(doc, new_polyline(std::move(v), closed));
}
// Reads an entity as a concrete type. The lookup result is dereferenced unchecked, so the id must
// still exist: for objects a command may have removed, the tests call get_entity and check for
// null instead. The result is a reference into the document, so a value that has to outlive a
// later edit must be copied.
template <typename T>
const T& as(const Document& doc, const EntityId& id) {
    return entity_get<T>(*get_entity(doc, id));
}

}  // namespace

// Two 10-long lines meet at a right angle in (10, 0), so the distance from the corner to each
// tangent point equals the radius, and the expected ends can be read straight off it.
TEST(FilletCommand, RadiusOptionsAndOneFillet) {
    Document doc = new_document();
    const auto h = line(doc, 0, 0, 10, 0), v = line(doc, 10, 0, 10, 10);
    auto f = make("F");
    ASSERT_TRUE(f);
    EXPECT_EQ(english(f->prompt()), "Select first object or [Polyline/Radius/Trim/mUltiple]:");
    EXPECT_EQ(f->prompt()->options,
              (std::vector<std::string>{"Polyline", "Radius", "Trim", "mUltiple"}));
    // A bare number at the main prompt is taken as the radius, without going through the Radius
    // option, and moves on to picking the first line.
    EXPECT_EQ(f->on_text("2", doc).kind, Kind::Continue);
    EXPECT_EQ(english(f->prompt()), "Select first line:");
    // A click that hits nothing is Unhandled and leaves the step alone: the next click is still
    // taken as the first line.
    EXPECT_EQ(click(*f, doc, 50, 50).kind, Kind::Unhandled);
    EXPECT_EQ(click(*f, doc, 5, 0).kind, Kind::Continue);
    EXPECT_EQ(english(f->prompt()), "Select second line:");
    const auto r = click(*f, doc, 10, 5);
    EXPECT_EQ(r.kind, Kind::Created);
    EXPECT_EQ(f->status(), CommandStatus::Completed);
    // With radius 2 the horizontal line is cut back from x = 10 to 8 and the vertical one now
    // starts at y = 2. The third entity counted below is the fillet itself.
    EXPECT_NEAR(as<Line>(doc, h).end.x, 8, 1e-9);
    EXPECT_NEAR(as<Line>(doc, v).start.y, 2, 1e-9);
    EXPECT_EQ(doc.entities.size(), 3u);

    // A radius too large answers the error and keeps asking for the second object.
    Document big = new_document();
    // Radius 30 needs 30 units of each line at this right angle, but only 10 exist. The refusal
    // must leave both lines as they were and add nothing, hence the count of 2 at the end.
    line(big, 0, 0, 10, 0);
    line(big, 10, 0, 10, 10);
    auto g = make("FILLET");
    g->on_text("R", big);
    EXPECT_TRUE(g->prompt()->expects_value);
    g->on_number(30, big);
    click(*g, big, 5, 0);
    EXPECT_EQ(click(*g, big, 10, 5), CommandResult::error(msg(MsgId::kCornerRadiusTooLarge)));
    EXPECT_EQ(english(g->prompt()), "Select second line:");
    EXPECT_EQ(big.entities.size(), 2u);
}

TEST(FilletCommand, PolylineAndMultiple) {
    Document doc = new_document();
    // A closed square has four corners, and each is replaced by two vertices, so 4 becomes 8. The
    // same object is edited under its own id, which is why the answer is a Message and not
    // Created.
    const auto sq = polyline(doc, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true);
    auto f = make("FILLET");
    f->on_text("r", doc);
    f->on_number(1, doc);
    // From the first-line step the polyline option is only at the main prompt: start again.
    auto p = make("FILLET");
    p->on_text("P", doc);
    EXPECT_EQ(english(p->prompt()), "Select polyline:");
    EXPECT_EQ(click(*p, doc, 5, 0).kind, Kind::Message);
    EXPECT_EQ(p->status(), CommandStatus::Completed);
    EXPECT_EQ(as<Polyline>(doc, sq).vertices.size(), 8u);

    // Two separate corners, 20 units apart in y, so that the clicks for one pair cannot land on
    // the other.
    Document two = new_document();
    line(two, 0, 0, 10, 0);
    line(two, 10, 0, 10, 10);
    line(two, 0, 20, 10, 20);
    line(two, 10, 20, 10, 30);
    auto m = make("FILLET");
    m->on_text("M", two);
    click(*m, two, 5, 0);
    // In multiple mode a finished pair answers Continue where a single fillet answers Created, and
    // the command stays open for the next pair.
    EXPECT_EQ(click(*m, two, 10, 5).kind, Kind::Continue);
    EXPECT_NE(m->status(), CommandStatus::Completed);
    click(*m, two, 5, 20);
    click(*m, two, 10, 25);
    // Four lines plus one new entity for each of the two corners.
    EXPECT_EQ(two.entities.size(), 6u);
}

// Covers both ways of sizing a chamfer, two distances or a distance and an angle, then leaving by
// right click, then cutting a whole polyline.
TEST(ChamferCommand, PromptsMethodsAndAngle) {
    Document doc = new_document();
    const auto a = line(doc, 0, 0, 10, 0), b = line(doc, 10, 0, 10, 10);
    auto c = make("CHA");
    EXPECT_EQ(english(c->prompt()),
              "Select first line or [Polyline/Distance/Angle/Trim/mMethod] <D1=1.000 D2=1.000>: ");
    c->on_text("M", doc);
    EXPECT_EQ(
        english(c->prompt()),
        "Select first line or [Polyline/Distance/Angle/Trim/mMethod] <D1=1.000 Angle=45.000>: ");
    // The second M switches back to the two-distance method, so the Angle option that follows has
    // to select the angle method by itself. It asks for the length along the first line, then for
    // the angle.
    c->on_text("M", doc);
    c->on_text("A", doc);
    c->on_text("2", doc);
    EXPECT_EQ(english(c->prompt()), "Specify chamfer angle (degrees):");
    c->on_text("30", doc);
    EXPECT_EQ(english(c->prompt()), "Select first line:");
    click(*c, doc, 5, 0);
    const auto r = click(*c, doc, 10, 5);
    ASSERT_EQ(r.kind, Kind::Created);
    EXPECT_EQ(c->created_id(), r.id);
    // The cut runs from the first picked line to the second. It starts 2 back from the corner, at
    // x = 8, and meets the vertical line at 2 * tan(30°), about 1.155. Both lines are trimmed to
    // exactly those points, so the three pieces stay connected.
    const Line& cut = as<Line>(doc, r.id);
    EXPECT_NEAR(cut.start.x, 8, 1e-9);
    EXPECT_NEAR(cut.end.y, 2 * std::tan(30 * 3.14159265358979323846 / 180), 1e-9);
    EXPECT_NEAR(as<Line>(doc, a).end.x, 8, 1e-9);
    EXPECT_NEAR(as<Line>(doc, b).start.y, cut.end.y, 1e-9);
    EXPECT_EQ(c->status(), CommandStatus::Completed);

    auto rc = make("CHAMFER");
    // Right click acts as Enter at the main prompt and accepts the shown sizes. With nothing
    // picked at the next step, a second right click has nothing to accept and cancels.
    EXPECT_EQ(rc->on_input(CommandInput::right_click(0, 0), doc).kind, Kind::Continue);
    EXPECT_EQ(english(rc->prompt()), "Select first line:");
    EXPECT_EQ(rc->on_input(CommandInput::right_click(0, 0), doc).kind, Kind::Cancelled);
    EXPECT_EQ(rc->status(), CommandStatus::Cancelled);

    // Placed at y = 20 to 30, clear of the lines chamfered above, so the click at (5, 20) can only
    // mean the square's bottom edge. Four corners become eight vertices.
    const auto sq = polyline(doc, {{0, 20, 0}, {10, 20, 0}, {10, 30, 0}, {0, 30, 0}}, true);
    auto p = make("CHAMFER");
    p->on_text("P", doc);
    click(*p, doc, 5, 20);
    EXPECT_EQ(as<Polyline>(doc, sq).vertices.size(), 8u);
}

TEST(PeditCommand, OptionsTable) {
    // Each option applied to a pre-selected polyline (selected first, then the option), and the
    // same option chosen first and then applied by a click. (A click before any option applies
    // the default, closing.)
    struct Case {
        // Text typed at the prompt, followed by the state expected of the polyline afterwards.
        // `curved` means that at least one bulge is not zero.
        const char* option;
        std::size_t vertices;
        bool closed;
        bool curved;
    };
    // The source polyline is open with vertices (0,0), (5,0), (10,0), (10,5). S gives 3 because
    // (5,0) lies on the straight run between its neighbours and is dropped. S is simplify, so the
    // spline option needs its whole word. F bends the segments through bulges and keeps the four
    // vertices, while SPLINE adds vertices and leaves every segment straight.
    const Case cases[] = {
        {"C", 4, true, false},  {"O", 4, false, false},       {"S", 3, false, false},
        {"F", 4, false, true},  {"SPLINE", 25, false, false}, {"D", 4, false, false},
        {"R", 4, false, false},
    };
    for (const Case& c : cases) {
        // A fresh document and command for each pass, as the options change the polyline in place
        // and would otherwise build on each other.
        for (bool pick_first : {true, false}) {
            SCOPED_TRACE(std::string(c.option) + (pick_first ? " picked first" : " option first"));
            Document doc = new_document();
            const auto id = polyline(doc, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 5, 0}}, false);
            auto pe = make("PE");
            ASSERT_TRUE(pe);
            if (pick_first) {
                // The "sel:" argument stands for a selection made before the command started. With
                // one present, the option runs at once and reports how many polylines it changed.
                EXPECT_TRUE(pe->apply_arguments("sel:" + id.to_string()));
                EXPECT_EQ(pe->on_text(c.option, doc),
                          CommandResult::message("PEDIT: 已应用到 1 条多段线"));
            } else {
                // With nothing selected the option is only remembered, and the click on the first
                // segment applies it. The command then stays open for more picks.
                EXPECT_EQ(pe->on_text(c.option, doc).kind, Kind::Message);
                EXPECT_EQ(click(*pe, doc, 2, 0).kind, Kind::Continue);
            }
            const Polyline& pl = as<Polyline>(doc, id);
            EXPECT_EQ(pl.vertices.size(), c.vertices);
            EXPECT_EQ(pl.closed, c.closed);
            bool curved = false;
            for (double b : pl.bulges) curved = curved || b != 0.0;
            EXPECT_EQ(curved, c.curved);
            // Reversing changes neither the count nor the flags, so only the first vertex,
            // formerly the last, proves that it happened.
            if (std::string(c.option) == "R") {
                EXPECT_EQ(pl.vertices.front(), (Point3D{10, 5, 0}));
            }
        }
    }
}

// One command object is taken through the width question, the vertex submenu and the exit. The
// steps depend on each other: the inserted vertex is checked for the width set earlier.
TEST(PeditCommand, WidthSelectionVertexEditingAndExit) {
    Document doc = new_document();
    const auto a = polyline(doc, {{0, 0, 0}, {10, 0, 0}}, false);
    const auto b = polyline(doc, {{0, 5, 0}, {10, 5, 0}, {10, 10, 0}}, false);
    auto pe = make("PEDIT");
    EXPECT_EQ(pe->prompt()->message,
              "PEDIT [C]: 选择多段线；选项 [闭合(C)/打开(O)/合并(J)/宽度(W)/简化(S)/退出(X)]: ");
    // The order matters: `b` is listed last, so it is the polyline that vertex editing opens
    // further down.
    EXPECT_TRUE(pe->apply_arguments("sel:" + a.to_string() + "," + b.to_string()));
    EXPECT_EQ(pe->on_text("W", doc).kind, Kind::Continue);
    EXPECT_EQ(pe->prompt()->message, "指定统一线宽:");
    // Both refusals leave the width question open, so the valid 0.5 can follow without choosing W
    // again.
    EXPECT_EQ(pe->on_text("abc", doc), CommandResult::error("请输入线宽数值"));
    EXPECT_EQ(pe->on_number(-1, doc), CommandResult::error("线宽不能为负"));
    EXPECT_EQ(pe->on_number(0.5, doc),
              CommandResult::message("PEDIT Width=0.5000 已应用到 2 条多段线"));
    // Widths are stored per vertex, so the three-vertex polyline holds three records.
    EXPECT_EQ(as<Polyline>(doc, b).vertex_widths.size(), 3u);
    // An option must be typed as its key or its whole word; a cut-off word such as CLOS is not
    // matched to CLOSE.
    EXPECT_EQ(pe->on_text("CLOS", doc).kind, Kind::Unhandled);

    // Edit vertex on the last picked polyline: next, insert, move, delete.
    EXPECT_EQ(pe->on_text("E", doc).kind, Kind::Continue);
    EXPECT_EQ(pe->prompt()->message,
              "PEDIT 编辑顶点 1/3: [下一个(N)/上一个(P)/插入(I)/移动(M)/删除(D)/退出(X)]: ");
    // Moves from vertex 1 to vertex 2, at (10, 5). Insertion goes after the current vertex, so
    // (10, 7) lands at index 2, between (10, 5) and (10, 10), and takes on the 0.5 width.
    pe->on_text("N", doc);
    pe->on_text("I", doc);
    EXPECT_EQ(pe->prompt()->message, "指定新顶点的位置:");
    click(*pe, doc, 10, 7);
    EXPECT_EQ(as<Polyline>(doc, b).vertices.size(), 4u);
    EXPECT_EQ(as<Polyline>(doc, b).vertices[2], (Point3D{10, 7, 0}));
    EXPECT_EQ(as<Polyline>(doc, b).vertex_widths[2].start_width, 0.5);
    // The move acts on the vertex just inserted, which shows that insertion makes the new vertex
    // the current one.
    pe->on_text("M", doc);
    click(*pe, doc, 11, 7);
    EXPECT_EQ(as<Polyline>(doc, b).vertices[2].x, 11);
    pe->on_text("D", doc);
    EXPECT_EQ(as<Polyline>(doc, b).vertices.size(), 3u);
    // Here X leaves only the vertex submenu and the main options return. Enter at the main prompt
    // is what ends the command.
    pe->on_text("X", doc);
    EXPECT_EQ(pe->prompt()->options, (std::vector<std::string>{"C", "O", "J", "W", "S", "X"}));

    EXPECT_EQ(pe->on_text("", doc).kind, Kind::Created);
    EXPECT_EQ(pe->status(), CommandStatus::Completed);
}

TEST(PeditCommand, LinetypeGenerationOnAndOff) {
    Document doc = new_document();
    const auto a = polyline(doc, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, false);
    const auto b = polyline(doc, {{0, 20, 0}, {10, 20, 0}, {10, 25, 0}}, false);
    auto pe = make("PEDIT");
    // Picked first: the answer applies to it at once.
    click(*pe, doc, 5, 0);
    EXPECT_EQ(pe->on_text("L", doc).kind, Kind::Continue);
    EXPECT_EQ(pe->prompt()->options, (std::vector<std::string>{"ON", "OFF"}));
    // A wrong answer keeps the ON/OFF question open, and case does not matter in the right one.
    // Only the picked polyline changes, so `b` serves as the control.
    EXPECT_EQ(pe->on_text("maybe", doc), CommandResult::error("PEDIT: 请输入 ON 或 OFF"));
    EXPECT_EQ(pe->on_text("on", doc), CommandResult::message("PEDIT: 已应用到 1 条多段线"));
    EXPECT_TRUE(as<Polyline>(doc, a).linetype_generation);
    EXPECT_FALSE(as<Polyline>(doc, b).linetype_generation);

    // Option first: each polyline clicked next takes it.
    auto pe2 = make("PEDIT");
    pe2->on_text("LTYPE", doc);
    // This command has no selection yet, so the answer is held until a click. `a` was switched on
    // above, which makes the change to off visible.
    EXPECT_EQ(pe2->on_text("OFF", doc).kind, Kind::Message);
    click(*pe2, doc, 5, 0);
    EXPECT_FALSE(as<Polyline>(doc, a).linetype_generation);
    // Enter at the question changes nothing.
    pe2->on_text("L", doc);
    EXPECT_EQ(pe2->on_text("", doc).kind, Kind::Continue);
    EXPECT_FALSE(as<Polyline>(doc, a).linetype_generation);
}

// The two touching lines meet opposite ends of the polyline, so the chain has to grow both
// forwards and backwards. The line at (50, 50) touches nothing and must survive.
TEST(PeditCommand, JoinChainsTouchingObjects) {
    Document doc = new_document();
    const auto pl = polyline(doc, {{0, 0, 0}, {10, 0, 0}}, false);
    line(doc, 10, 0, 10, 10);
    line(doc, 0, 0, -5, 0);
    line(doc, 50, 50, 60, 60);
    auto pe = make("PEDIT");
    EXPECT_TRUE(pe->apply_arguments("sel:" + pl.to_string()));
    EXPECT_EQ(pe->on_text("J", doc), CommandResult::message("PEDIT: 已应用到 1 条多段线"));
    // The joined result does not keep the source's id. Of four objects, two remain: the merged one
    // and the far line.
    EXPECT_FALSE(get_entity(doc, pl));
    EXPECT_EQ(doc.entities.size(), 2u);
}

TEST(SpliniditCommand, PickMoveDegreeAndOptions) {
    Document doc = new_document();
    const auto id =
        add_entity(doc, new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}, 3));
    auto se = make("SPLINEDIT");
    EXPECT_EQ(se->prompt()->message, "选择样条曲线: ");
    // A miss keeps asking for a spline. The next click, (11, 11), is well above the curve, which
    // is only about 4.8 high near x = 10, but about 1.4 from the control point (10, 10).
    click(*se, doc, 100, 100);
    EXPECT_EQ(se->prompt()->message, "选择样条曲线: ");
    click(*se, doc, 11, 11);
    EXPECT_EQ(se->prompt()->options.size(), 6u);
    // Picking the spline does not pick a control point, even when the click was near one, so
    // deletion has nothing to act on yet.
    EXPECT_EQ(se->on_text("D", doc), CommandResult::message("请先选择要删除的控制点"));
    // A degree needs at least one more control point than its own value: 4 needs 5 and there are
    // 4. Degree 7 fails earlier, on the 2 to 6 range, whatever the point count.
    EXPECT_EQ(se->on_text("O4", doc),
              CommandResult::error(
                  "Invalid input: 控制点数量不足：阶数 4 需要至少 5 个控制点（当前 4 个）"));
    EXPECT_EQ(se->on_text("O7", doc),
              CommandResult::error("Invalid input: 阶数必须在 2 到 6 之间"));
    // Lower case, a space and a plus sign are all accepted before the degree. A minus sign is not
    // read as a number, so O-3 gets the usage hint and not the range error.
    EXPECT_EQ(se->on_text("o +2", doc), CommandResult::message("阶数已设为 2"));
    EXPECT_EQ(se->on_text("O-3", doc), CommandResult::message("请输入阶数 O<2-6>，例如 O3"));
    // A full option label counts as its key in brackets, so this is the same as typing F.
    EXPECT_EQ(se->on_text("拟合(F)", doc),
              CommandResult::error("SPLINEDIT Fit: 该样条没有拟合数据"));
    EXPECT_EQ(se->on_text("Q", doc),
              CommandResult::error("SPLINEDIT: 未知选项 'Q'. 可用: A/D/O/W/C/OPEN/R/J/F/P/K/U/X"));
    // About 1.4 from the control point (20, 0), which this click selects; the next click gives its
    // new place.
    click(*se, doc, 21, 1);
    EXPECT_EQ(se->prompt()->message, "指定控制点的新位置: ");
    click(*se, doc, 20, -5);
    EXPECT_EQ(as<Spline>(doc, id).control_points[2], (Point3D{20, -5, 0}));
    // Add keeps the curve; close makes the ends meet.
    EXPECT_EQ(se->on_text("A", doc).kind, Kind::Continue);
    click(*se, doc, 15, 0);
    EXPECT_EQ(as<Spline>(doc, id).control_points.size(), 5u);
    EXPECT_EQ(se->on_text("闭合(C)", doc).kind, Kind::Continue);
    // Fetched again after the edits. A spline needs control points + degree + 1 knots, so closing
    // has to rebuild both lists together.
    const Spline& closed = as<Spline>(doc, id);
    EXPECT_EQ(closed.knots.size(), closed.control_points.size() + closed.degree + 1);
    EXPECT_EQ(se->on_text("X", doc).kind, Kind::Created);
    EXPECT_EQ(se->status(), CommandStatus::Completed);
}

namespace {

// Points of the spline's curve at evenly spread parameters.
std::vector<Point3D> samples(const Spline& s, int n = 40) {
    const auto c = cad::geom::bspline_of(s);
    std::vector<Point3D> out;
    for (int i = 0; i <= n; ++i) out.push_back(c->point(c->lo() + (c->hi() - c->lo()) * i / n));
    return out;
}

// The largest distance from a point of `a` to the nearest point of the dense curve `b`.
double farthest(const std::vector<Point3D>& a, const Spline& b) {
    const auto dense = samples(b, 4000);
    double worst = 0;
    for (const Point3D& p : a) {
        double best = 1e300;
        for (const Point3D& q : dense) best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        worst = std::max(worst, best);
    }
    return worst;
}

// The two rules a B-spline's knots must meet: the right count for its control points and degree,
// and no knot smaller than the one before.
bool valid_knots(const Spline& s) {
    return s.knots.size() == s.control_points.size() + s.degree + 1 &&
           std::is_sorted(s.knots.begin(), s.knots.end());
}

}  // namespace

TEST(SpliniditCommand, JoinKnotUndoFitAndConvert) {
    Document doc = new_document();
    const auto id =
        add_entity(doc, new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}, 3));
    // The second curve is quadratic and runs backwards: it ends where the first ends.
    const auto other = add_entity(doc, new_spline({{60, 0, 0}, {45, -10, 0}, {30, 10, 0}}, 2));
    // Sampled before the join, since it rewrites the first spline and removes the second.
    const auto before = samples(as<Spline>(doc, id));
    const auto before_other = samples(as<Spline>(doc, other));
    auto se = make("SPLINEDIT");
    click(*se, doc, 1, 1);
    // Picking a spline is not an edit, so there is nothing to undo yet.
    EXPECT_EQ(se->on_text("U", doc), CommandResult::message("SPLINEDIT: 没有可放弃的修改"));
    EXPECT_EQ(se->on_text("J", doc).kind, Kind::Continue);
    EXPECT_EQ(se->prompt()->message, "选择要合并到源的样条曲线: ");
    EXPECT_EQ(se->on_input(CommandInput::point(59, 1), doc),
              CommandResult::message("已合并 1 条样条曲线"));
    EXPECT_FALSE(get_entity(doc, other));
    // A copy, not a reference: the knot and undo checks below compare the edited spline with this
    // state.
    const Spline joined = as<Spline>(doc, id);
    // The result takes the higher of the two degrees, so the quadratic has to be raised to 3
    // without changing its shape, as well as reversed to run on from (30, 10) to (60, 0).
    EXPECT_EQ(joined.degree, 3u);
    EXPECT_TRUE(valid_knots(joined));
    // Both curves lie on the joined one, which runs from the first's start to the second's.
    EXPECT_LT(farthest(before, joined), 1e-6);
    EXPECT_LT(farthest(before_other, joined), 1e-6);
    EXPECT_EQ(joined.control_points.front(), (Point3D{0, 0, 0}));
    EXPECT_EQ(joined.control_points.back(), (Point3D{60, 0, 0}));

    // A knot keeps the curve; undo gives the record back.
    EXPECT_EQ(se->on_text("K", doc).kind, Kind::Continue);
    // Close to (15, 5), the middle of the first curve. One new knot brings exactly one new control
    // point and leaves the shape alone.
    click(*se, doc, 15, 4);
    EXPECT_EQ(as<Spline>(doc, id).control_points.size(), joined.control_points.size() + 1);
    EXPECT_LT(farthest(samples(joined), as<Spline>(doc, id)), 1e-6);
    // Takes back just the knot. The join before it stays, as the record must equal `joined` in
    // full.
    EXPECT_EQ(se->on_text("U", doc).kind, Kind::Continue);
    EXPECT_EQ(as<Spline>(doc, id), joined);

    // Convert: a polyline through the curve, the spline gone.
    EXPECT_EQ(se->on_text("P", doc).kind, Kind::Continue);
    // The allowed range is 1 to 99, and a refusal keeps the question open for the 4 that follows.
    EXPECT_EQ(se->on_number(0, doc),
              CommandResult::error("Invalid input: 精度必须在 1 到 99 之间"));
    const CommandResult made = se->on_number(4, doc);
    ASSERT_EQ(made.kind, Kind::Created);
    EXPECT_FALSE(get_entity(doc, id));
    const Polyline& pl = as<Polyline>(doc, made.id);
    EXPECT_EQ(pl.vertices.front(), (Point3D{0, 0, 0}));
    EXPECT_NEAR(pl.vertices.back().x, 60, 1e-9);
    for (const Point3D& v : pl.vertices) EXPECT_LT(farthest({v}, joined), 1e-6);
    EXPECT_EQ(se->status(), CommandStatus::Completed);
}

TEST(SpliniditCommand, FitDropsTheFitPointsAndKeepsTheCurve) {
    Document doc = new_document();
    // The fit points are set by hand on a local copy, which also keeps the original control points
    // for comparison. All three lie on the curve; (15, 5) is its midpoint.
    Spline s = new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}, 3);
    s.fit_points = {{0, 0, 0}, {15, 5, 0}, {30, 10, 0}};
    const auto id = add_entity(doc, Entity{s});
    auto se = make("SPLINEDIT");
    click(*se, doc, 1, 1);
    EXPECT_EQ(se->on_text("F", doc), CommandResult::message("SPLINEDIT: 已删除拟合数据"));
    EXPECT_TRUE(as<Spline>(doc, id).fit_points.empty());
    EXPECT_EQ(as<Spline>(doc, id).control_points, s.control_points);
    // Undo must restore the whole record, including fit points that had no effect on the control
    // points.
    EXPECT_EQ(se->on_text("U", doc).kind, Kind::Continue);
    EXPECT_EQ(as<Spline>(doc, id).fit_points.size(), 3u);
}

TEST(OverkillCommand, ToleranceAndWholeDrawing) {
    Document doc = new_document();
    auto ok = make("OVERKILL");
    EXPECT_EQ(ok->prompt()->message, "OVERKILL: 选择对象或 [容差(T)]（回车=全部，容差=0.0001）:");
    // An empty drawing gives a message but does not end the command, so the same object can go on
    // to the tolerance checks.
    EXPECT_EQ(ok->on_text("", doc), CommandResult::message("OVERKILL: 无对象"));
    EXPECT_EQ(ok->on_text("0.5", doc), CommandResult::message("容差已设为 0.5"));
    EXPECT_EQ(ok->on_text("T", doc).kind, Kind::Continue);
    // A negative number and plain text are both refused while the tolerance question stays open.
    // After a valid value the main prompt is back, which is why "zz" gets a different error.
    EXPECT_EQ(ok->on_number(-1, doc), CommandResult::error("容差不能为负"));
    EXPECT_EQ(ok->on_text("x", doc), CommandResult::error("请输入数值容差"));
    ok->on_number(0.0001, doc);
    EXPECT_EQ(ok->on_text("zz", doc), CommandResult::error("无效输入（回车执行 / T=容差）"));
    line(doc, 0, 0, 10, 0);
    // The same segment drawn in the opposite direction must still count as a duplicate.
    const auto twin = line(doc, 10, 0, 0, 0);
    add_entity(doc, new_circle({5, 5, 0}, 2));
    // The radii differ by 0.00005, inside the 0.0001 tolerance. In both pairs it is the later
    // object that goes and the earlier one that stays.
    const auto c2 = add_entity(doc, new_circle({5, 5, 0}, 2.00005));
    EXPECT_EQ(ok->on_text("", doc), CommandResult::message("OVERKILL: 已删除 2 个重复对象"));
    EXPECT_FALSE(get_entity(doc, twin));
    EXPECT_FALSE(get_entity(doc, c2));
    EXPECT_EQ(ok->status(), CommandStatus::Completed);
}
