// CIRCLE, ARC, DONUT and ELLIPSE driven through the command interface.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

// Whether the arc passes through the point's direction from its centre.
bool arc_covers(const Arc& a, double x, double y) {
    // fmod keeps the sign of its first argument, so a negative remainder is shifted into the range
    // from 0 to 2π. An arc from 3π/2 to π/2 gives -π and so a sweep of π. A full turn would come
    // out as 0, so this suits partial arcs only.
    const double two_pi = 2 * std::numbers::pi;
    double sweep = std::fmod(a.end_angle - a.start_angle, two_pi);
    if (sweep < 0) sweep += two_pi;
    // The point's angle is measured from the start of the arc and brought into the same range,
    // which leaves one comparison even when the arc crosses angle 0. The distance from the centre
    // is not looked at; callers check the radius separately.
    double at = std::fmod(std::atan2(y - a.center.y, x - a.center.x) - a.start_angle, two_pi);
    if (at < 0) at += two_pi;
    return at <= sweep;
}

}  // namespace

TEST(CircleCommand, RadiusByPointOrNumber) {
    Document doc = new_document();
    auto c = make("CIRCLE");
    // Before a centre exists a number is refused, and the command stays at its first step, so the
    // next click still sets the centre.
    EXPECT_EQ(c->on_number(5, doc), CommandResult::error("请先指定圆心"));
    click(*c, doc, 1, 1);
    auto p = c->prompt();
    EXPECT_EQ(p->message, "指定半径或键入数值 [直径(D)]");
    EXPECT_EQ(p->options, std::vector<std::string>{"直径(D)"});
    EXPECT_TRUE(p->expects_value && p->requires_point);
    // Both refusals leave the centre in place and the radius step open; the same command goes on
    // to make its circle below.
    EXPECT_EQ(click(*c, doc, 1, 1), CommandResult::error("半径不能为零"));
    EXPECT_EQ(c->on_number(0, doc), CommandResult::error("半径必须为正数"));
    // A move only updates the preview, which runs from the centre to the cursor.
    c->on_input(CommandInput::move(4, 5), doc);
    EXPECT_EQ(c->preview(), (CommandPreview{{{1, 1}, {4, 5}}, true, PreviewType::Circle}));
    EXPECT_EQ(created<Circle>(doc, c->on_number(5, doc)).radius, 5);

    auto by_click = make("CIRCLE");
    click(*by_click, doc, 0, 0);
    // The click gives the radius by its distance from the centre: hypot(3, 4) = 5.
    EXPECT_EQ(created<Circle>(doc, click(*by_click, doc, 3, 4)).radius, 5);
}

// CIRCLE by the two ends of a diameter or by three points on it, chosen before the first point.
TEST(CircleCommand, TwoAndThreePoints) {
    Document doc = new_document();
    auto two = make("CIRCLE");
    EXPECT_EQ(two->prompt()->options,
              (std::vector<std::string>{"三点(3P)", "两点(2P)", "切点、切点、半径(T)"}));
    EXPECT_EQ(two->on_text("2p", doc).kind, Kind::Continue);
    EXPECT_EQ(two->prompt()->message, "指定直径的第一个端点");
    click(*two, doc, 0, 0);
    // The mode words work only before the first point; after it the choice is fixed.
    EXPECT_EQ(two->on_text("3P", doc), CommandResult::unhandled());
    EXPECT_EQ(click(*two, doc, 0, 0), CommandResult::error("点不能重合"));
    // The ends (0,0) and (6,8) are 10 apart, so the radius is 5 and the centre is their midpoint
    // (3,4).
    const Circle& by_two = created<Circle>(doc, click(*two, doc, 6, 8));
    EXPECT_EQ(by_two.center, (Point3D{3, 4, 0}));
    EXPECT_EQ(by_two.radius, 5);

    auto three = make("CIRCLE");
    three->on_text("3P", doc);
    click(*three, doc, 5, 0);
    click(*three, doc, -5, 0);
    // The refused point is dropped while the first two are kept, so the next click is tried as the
    // third point again.
    EXPECT_EQ(click(*three, doc, 0, 0), CommandResult::error("三点共线，无法确定圆"));
    const Circle& by_three = created<Circle>(doc, click(*three, doc, 0, 5));
    EXPECT_NEAR(by_three.center.x, 0, 1e-12);
    EXPECT_NEAR(by_three.center.y, 0, 1e-12);
    EXPECT_NEAR(by_three.radius, 5, 1e-12);
}

// CIRCLE T: the circle of a typed radius touching two picked objects, on the side of the clicks.
TEST(CircleCommand, TangentTangentRadius) {
    struct Case {
        const char* what;
        std::vector<Entity> objects;
        Point2D first_pick, second_pick;
        double radius;
        std::optional<Point2D> centre;  // none: no such circle
    };
    // For the line and circle case: the new centre lies 2 above the line and 3 + 2 = 5 from
    // (10,0), so its x is off by √(25 - 4) = √21. The first click at x = 5 selects the left
    // solution, 10 - √21, about 5.42.
    const double r21 = std::sqrt(21.0);
    const std::vector<Case> cases = {
        {"corner of two lines",
         {new_line({0, 0, 0}, {10, 0, 0}), new_line({0, 0, 0}, {0, 10, 0})},
         {5, 0},
         {0, 5},
         2,
         Point2D{2, 2}},
        {"other quadrant by the clicks",
         {new_line({-10, 0, 0}, {10, 0, 0}), new_line({0, -10, 0}, {0, 10, 0})},
         {-5, 0},
         {0, -5},
         2,
         Point2D{-2, -2}},
        {"line and circle, near the clicks",
         {new_line({0, 0, 0}, {20, 0, 0}), new_circle({10, 0, 0}, 3)},
         {5, 0},
         {10, 3},
         2,
         Point2D{10 - r21, 2}},
        {"two circles touched outside",
         {new_circle({0, 0, 0}, 1), new_circle({6, 0, 0}, 1)},
         {1, 0},
         {5, 0},
         2,
         Point2D{3, 0}},
        {"arc taken as its whole circle",
         {new_line({0, 5, 0}, {10, 5, 0}), new_arc({0, 0, 0}, 1, 0, 0.5)},
         {3, 5},
         {0, 1},
         2,
         Point2D{0, 3}},
        {"parallel lines too far apart",
         {new_line({0, 0, 0}, {10, 0, 0}), new_line({0, 10, 0}, {10, 10, 0})},
         {5, 0},
         {5, 10},
         2,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = new_document();
        for (const Entity& e : c.objects) add_entity(doc, e);
        auto circle = make("CIRCLE");
        EXPECT_EQ(circle->on_text("t", doc).kind, Kind::Continue);
        EXPECT_EQ(circle->prompt()->message, "指定对象与圆的第一个切点");
        EXPECT_TRUE(circle->prompt()->selects_objects);
        // A click that finds no object is refused without using up the first tangent pick.
        EXPECT_EQ(click(*circle, doc, 50, 50), CommandResult::error("请选择直线、圆弧或圆"));
        click(*circle, doc, c.first_pick.x, c.first_pick.y);
        EXPECT_EQ(circle->prompt()->message, "指定对象与圆的第二个切点");
        click(*circle, doc, c.second_pick.x, c.second_pick.y);
        EXPECT_EQ(circle->prompt()->message, "指定圆的半径");
        EXPECT_EQ(circle->on_number(0, doc), CommandResult::error("半径必须为正数"));
        const CommandResult r = circle->on_number(c.radius, doc);
        if (!c.centre) {
            EXPECT_EQ(r, CommandResult::error("圆不存在"));
            // There is no new entity to look at in this case, so the checks below must be skipped.
            continue;
        }
        const Circle& made = created<Circle>(doc, r);
        EXPECT_NEAR(made.center.x, c.centre->x, 1e-9);
        EXPECT_NEAR(made.center.y, c.centre->y, 1e-9);
        // The typed radius must come through exactly; only the computed centre gets a tolerance.
        EXPECT_EQ(made.radius, c.radius);
    }
}

// ELLIPSE by the two ends of its major axis (A) rather than its centre (C, the start).
TEST(EllipseCommand, ByAxisEnds) {
    Document doc = new_document();
    auto el = make("ELLIPSE");
    EXPECT_EQ(el->on_text("A", doc).kind, Kind::Continue);
    // Until the first click the two modes can be switched back and forth; "a" then selects the
    // axis ends again.
    EXPECT_EQ(el->on_text("C", doc).kind, Kind::Continue);
    EXPECT_EQ(el->prompt()->message, "指定椭圆中心");
    el->on_text("a", doc);
    click(*el, doc, 0, 0);
    EXPECT_EQ(el->on_text("C", doc), CommandResult::unhandled());
    click(*el, doc, 10, 0);
    // The ends (0,0) and (10,0) put the centre at (5,0). The major axis is stored as a vector from
    // that centre, and the typed 2 is half the minor axis: 2/5 = 0.4.
    const Ellipse& e = created<Ellipse>(doc, el->on_number(2, doc));
    EXPECT_EQ(e.center, (Point3D{5, 0, 0}));
    EXPECT_EQ(e.major_axis, (Point3D{5, 0, 0}));
    EXPECT_DOUBLE_EQ(e.radius_ratio, 0.4);
}

TEST(ArcCommand, ThreePointsPassThroughTheSecondPick) {
    struct Case {
        Point2D s, e, q;
    };
    // The clicks go start, end, then a point on the way. In the three quarters row the short way
    // from (1,0) to (0,1) misses (-1,0), so the arc has to take the long way round.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, 1}},   // upper half
        {{0, 0}, {2, 0}, {1, -1}},  // lower half
        {{2, 0}, {0, 0}, {1, 1}},
        {{1, 0}, {0, 1}, {-1, 0}},  // three quarters
        {{1, 0}, {0, 1}, {0.7071067811865476, 0.7071067811865476}},
    };
    for (const auto& c : cases) {
        Document doc = new_document();
        auto arc = make("ARC");
        click(*arc, doc, c.s.x, c.s.y);
        click(*arc, doc, c.e.x, c.e.y);
        const Arc& a = created<Arc>(doc, click(*arc, doc, c.q.x, c.q.y));
        EXPECT_TRUE(arc_covers(a, c.q.x, c.q.y)) << c.q.x << "," << c.q.y;
        EXPECT_NEAR(std::hypot(c.s.x - a.center.x, c.s.y - a.center.y), a.radius, 1e-12);
    }
    // The example (0,0), (2,0), (1,1): centre (1,0), radius 1, the upper half.
    Document doc = new_document();
    // The end clicked second, (2,0), lies at angle 0 and the first at π. The arc is stored
    // counterclockwise, so its start is not the first click here.
    auto arc = make("ARC");
    click(*arc, doc, 0, 0);
    click(*arc, doc, 2, 0);
    const Arc& a = created<Arc>(doc, click(*arc, doc, 1, 1));
    EXPECT_NEAR(a.center.x, 1, 1e-12);
    EXPECT_NEAR(a.radius, 1, 1e-12);
    EXPECT_NEAR(a.start_angle, 0, 1e-12);
    EXPECT_NEAR(a.end_angle, std::numbers::pi, 1e-12);
}

TEST(ArcCommand, RefusalsAndModes) {
    Document doc = new_document();
    auto arc = make("ARC");
    EXPECT_TRUE(arc->prompt()->requires_input);
    EXPECT_EQ(arc->on_number(1, doc), CommandResult::error("当前步骤不接受数值"));
    click(*arc, doc, 0, 0);
    EXPECT_EQ(arc->on_text("c", doc), CommandResult::unhandled());  // only before the first point
    EXPECT_EQ(click(*arc, doc, 0, 0), CommandResult::error("终点不能与起点重合"));
    click(*arc, doc, 2, 0);
    // The error keeps both ends, so a radius can still be typed in place of the third point.
    EXPECT_EQ(click(*arc, doc, 4, 0), CommandResult::error("三点共线，无法创建圆弧"));
    // An arc through two points 2 apart needs a radius of at least half that distance, so 0.9 is
    // refused. Exactly 1 is allowed and puts the centre at the midpoint (1,0).
    EXPECT_EQ(arc->on_number(0.9, doc),
              CommandResult::error("半径过小（两点距离 2.000，半径需 ≥ 1.000）"));
    const Arc& half = created<Arc>(doc, arc->on_number(1, doc));
    EXPECT_NEAR(half.center.x, 1, 1e-12);
    EXPECT_NEAR(half.center.y, 0, 1e-12);

    auto centered = make("ARC");
    // The mode word is trimmed and read in either case.
    EXPECT_EQ(centered->on_text(" Center ", doc).kind, Kind::Continue);
    EXPECT_EQ(centered->prompt()->message, "指定圆心");
    click(*centered, doc, 0, 0);
    EXPECT_EQ(click(*centered, doc, 0, 0), CommandResult::error("起点不能与圆心重合"));
    click(*centered, doc, 2, 0);
    centered->on_input(CommandInput::move(0, 3), doc);
    EXPECT_EQ(centered->preview(),
              (CommandPreview{{{0, 0}, {2, 0}, {0, 3}}, false, PreviewType::Arc}));
    // The last click gives only a direction: it is 3 away from the centre, but the radius stays at
    // the 2 set by the start point.
    const Arc& quarter = created<Arc>(doc, click(*centered, doc, 0, 3));
    EXPECT_EQ(quarter.radius, 2);
    EXPECT_NEAR(quarter.end_angle, std::numbers::pi / 2, 1e-12);

    auto by_end = make("ARC");
    by_end->on_text("e", doc);
    EXPECT_EQ(by_end->prompt()->message, "指定端点");
}

TEST(DonutCommand, RingsUntilFinished) {
    Document doc = new_document();
    auto donut = make("DONUT");
    EXPECT_EQ(donut->on_number(-1, doc), CommandResult::error("直径不能为负"));
    // The first click only marks where measuring starts; the second one gives the diameter as the
    // distance between them.
    EXPECT_EQ(click(*donut, doc, 0, 0), CommandResult::message("请键入直径数值"));
    EXPECT_EQ(click(*donut, doc, 3, 4).kind, Kind::Continue);  // inner diameter 5
    // The outer diameter must be strictly larger, so a value equal to the inner 5 is refused and
    // the step stays open.
    EXPECT_EQ(donut->on_number(5, doc), CommandResult::error("外径必须大于内径"));
    donut->on_number(10, doc);
    EXPECT_EQ(donut->prompt()->message, "指定圆环中心点:");
    // With no ring placed, neither Enter nor a right click ends the command; a right click does so
    // for the second donut below.
    EXPECT_EQ(donut->on_text("", doc), CommandResult::message("请先放置至少一个圆环"));
    EXPECT_EQ(donut->on_input(CommandInput::right_click(0, 0), doc), CommandResult::unhandled());
    EXPECT_EQ(donut->on_number(3, doc), CommandResult::message("请指定中心点"));
    click(*donut, doc, 0, 0);
    click(*donut, doc, 20, 0);
    EXPECT_EQ(entity_count(doc), 2u);  // one filled ring each
    EXPECT_EQ(donut->prompt()->message, "指定圆环中心点或 [完成]（已放置 2）:");
    EXPECT_EQ(donut->on_text("x", doc), CommandResult::error("无效输入"));
    // The finishing word reports the last ring placed, the one around (20,0); its vertices lie at
    // 20 ± 3.75.
    auto done = donut->on_text("完成", doc);
    const Polyline& ring = created<Polyline>(doc, done);
    EXPECT_TRUE(ring.closed);
    // Inner diameter 5, outer 10: the middle radius 3.75, the band 2.5 wide.
    EXPECT_EQ(ring.vertices, (std::vector<Point3D>{{16.25, 0, 0}, {23.75, 0, 0}}));
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle and the two
    // segments close the ring.
    EXPECT_EQ(ring.bulges, (std::vector<double>{1, 1}));
    ASSERT_EQ(ring.vertex_widths.size(), 2u);
    for (const auto& v : ring.vertex_widths) {
        EXPECT_EQ(v.start_width, 2.5);
        EXPECT_EQ(v.end_width, 2.5);
    }
    EXPECT_EQ(donut->status(), CommandStatus::Completed);

    auto single = make("DONUT");
    // Zero is a valid inner diameter; only negative ones are refused.
    single->on_number(0, doc);
    single->on_number(4, doc);
    click(*single, doc, 50, 50);
    EXPECT_EQ(entity_count(doc), 3u);
    auto disc = single->on_input(CommandInput::right_click(0, 0), doc);
    ASSERT_EQ(disc.kind, Kind::Created);
    // Inner 0: a filled disc, the band reaching the centre.
    EXPECT_EQ(created<Polyline>(doc, disc).vertices.front().x, 49);
    // The band is (4 - 0) / 2 = 2 wide around a middle radius of 1, which covers everything from
    // the centre out to 2 and puts the first vertex at 50 - 1 = 49.
    EXPECT_EQ(created<Polyline>(doc, disc).vertex_widths.front().start_width, 4 / 2.0);
}

TEST(EllipseCommand, AxesByPointsAndNumbers) {
    Document doc = new_document();
    auto e = make("ELLIPSE");
    EXPECT_EQ(e->on_number(1, doc), CommandResult::error("当前步骤不接受数值"));
    click(*e, doc, 1, 1);
    EXPECT_EQ(click(*e, doc, 1, 1), CommandResult::error("主轴端点不能与中心重合"));
    click(*e, doc, 5, 1);
    EXPECT_EQ(e->on_number(-2, doc), CommandResult::error("数值必须为正"));
    // The major axis runs 4 from the centre (1,1) to (5,1), so a typed 2 gives the ratio 2/4.
    const Ellipse& el = created<Ellipse>(doc, e->on_number(2, doc));
    EXPECT_EQ(el.major_axis, (Point3D{4, 0, 0}));
    EXPECT_EQ(el.radius_ratio, 0.5);

    auto typed = make("ELLIPSE");
    click(*typed, doc, 0, 0);
    // The cursor gives the direction for the typed length: 3 along the way to (0,9) puts the major
    // end at (0,3).
    typed->on_input(CommandInput::move(0, 9), doc);
    typed->on_number(3, doc);  // the major end toward the cursor
    // The click is 6 from the centre, so the ratio is 6/3 = 2.
    const Ellipse& up = created<Ellipse>(doc, click(*typed, doc, 6, 0));
    EXPECT_NEAR(up.major_axis.y, 3, 1e-12);
    EXPECT_NEAR(up.radius_ratio, 2, 1e-12);  // not limited to 1
}
