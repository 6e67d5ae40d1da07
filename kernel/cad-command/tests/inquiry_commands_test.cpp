// DIVIDE, MEASURE, MEASUREGEOM, AREA and LIST driven through the command interface.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/core/block_operations.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/geom/curve.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;

namespace {

// Drives the dividing, measuring, area and listing commands through typed text, clicks and
// argument strings, and compares the answers with exact messages or numbers worked out by hand.
// The document is handed in with the input, while the command object keeps its step, selection and
// running total, so the order of calls within a test matters. What DIVIDE and MEASURE draw is
// found by position: it follows the earlier entities in the draw order.
EntityId put(Document& doc, Entity e) { return add_entity(doc, std::move(e)); }

// The Point entities added after `before` entities, in drawing order.
std::vector<Point2D> new_points(const Document& doc, std::size_t before) {
    std::vector<Point2D> out;
    for (std::size_t i = before; i < doc.draw_order.size(); ++i) {
        if (const auto* p = entity_if<PointEntity>(get_entity(doc, doc.draw_order[i]))) {
            out.push_back({p->location.x, p->location.y});
        }
    }
    return out;
}

// Takes a command from selection to answer in one call. The command object dies on return, so
// tests that look at its prompt or status make their own.
CommandResult run(Document& doc, const char* word, const EntityId& id, const std::string& value) {
    auto c = make(word);
    EXPECT_TRUE(c->apply_arguments("sel:" + id.to_string()));
    return c->on_text(value, doc);
}

// The point at arc length s along a curve, by summing a fine chord polygon: an outside check of
// the walk that DIVIDE and MEASURE make.
Point2D sampled_point_at(const Entity& e, double s) {
    const auto curve = cad::geom::Curve::of(e);
    // Steps are equal in the curve's parameter, not in length, so the chords have to be added up.
    // Their sum falls slightly short of the true length; this many steps keep the gap far below
    // 1e-6.
    const int n = 400000;
    Point2D prev = curve->point(curve->lo());
    double walked = 0.0;
    for (int i = 1; i <= n; ++i) {
        const Point2D p = curve->point(curve->lo() + (curve->hi() - curve->lo()) * i / n);
        const double step = std::hypot(p.x - prev.x, p.y - prev.y);
        if (walked + step >= s) {
            const double t = (s - walked) / step;
            return {prev.x + (p.x - prev.x) * t, prev.y + (p.y - prev.y) * t};
        }
        walked += step;
        prev = p;
    }
    return prev;
}

// Uses the same step count as sampled_point_at, so a fraction of this length is measured on the
// very polygon that the other function walks.
double sampled_length(const Entity& e) {
    const auto curve = cad::geom::Curve::of(e);
    const int n = 400000;
    Point2D prev = curve->point(curve->lo());
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        const Point2D p = curve->point(curve->lo() + (curve->hi() - curve->lo()) * i / n);
        sum += std::hypot(p.x - prev.x, p.y - prev.y);
        prev = p;
    }
    return sum;
}

Polyline bulged_path() {
    // A half circle below (0,0)-(2,0), then straight up to (2,3): length π + 3.
    Polyline pl = new_polyline({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}}, false);
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180°, and a positive one
    // turns counter-clockwise, which puts this arc below the x axis. Entry i shapes the segment
    // leaving vertex i.
    pl.bulges = {1.0, 0.0};
    return pl;
}

}  // namespace

TEST(DivideMeasure, PlacesPointsAtEqualArcLengthsOnEveryCurveKind) {
    const double h = std::sqrt(0.5);
    Ellipse ellipse = new_ellipse({0, 0, 0}, {2, 0, 0}, 0.5);
    Spline bezier = new_spline({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, 3);
    // Clamped knots make the cubic a single Bézier segment. At t = 0.5 it gives ((0+3+9+4)/8,
    // (0+6+6+0)/8) = (2, 1.5), the middle by length too because the curve is symmetric.
    bezier.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    struct Case {
        const char* name;
        Entity entity;
        const char* word;
        const char* value;
        std::vector<Point2D> expected;
        double tolerance;
    };
    // DIVIDE by n gives n - 1 points on an open curve and on the closed square, but n on the
    // circle and the whole ellipse, beginning at 0°. MEASURE drops the remainder: 4 on a line of
    // length 10 gives points at 4 and 8, so (2.4, 3.2) and (4.8, 6.4). On the bulged path π/2 fits
    // three times into π + 3 ≈ 6.14, the last time π/2 up the straight segment.
    const std::vector<Case> cases = {
        {"line divide 3", new_line({0, 0, 0}, {9, 0, 0}), "DIVIDE", "3", {{3, 0}, {6, 0}}, 1e-9},
        {"line divide 2.5 counts 3",
         new_line({0, 0, 0}, {0, 9, 0}),
         "DIVIDE",
         "2.5",
         {{0, 3}, {0, 6}},
         1e-9},
        {"line measure 4",
         new_line({0, 0, 0}, {6, 8, 0}),
         "MEASURE",
         "4",
         {{2.4, 3.2}, {4.8, 6.4}},
         1e-9},
        {"circle divide 4 starts at 0°",
         new_circle({1, 1, 0}, 2),
         "DIVIDE",
         "4",
         {{3, 1}, {1, 3}, {-1, 1}, {1, -1}},
         1e-9},
        {"arc divide 4",
         new_arc({0, 0, 0}, 1, 0, kPi),
         "DIVIDE",
         "4",
         {{h, h}, {0, 1}, {-h, h}},
         1e-9},
        {"arc across 0° divide 2",
         new_arc({0, 0, 0}, 2, 1.5 * kPi, 0.5 * kPi),
         "DIVIDE",
         "2",
         {{2, 0}},
         1e-9},
        {"bulged polyline measure π/2",
         bulged_path(),
         "MEASURE",
         "1.5707963267948966",
         {{1, -1}, {2, 0}, {2, kPi / 2}},
         1e-9},
        {"closed square divide 4 skips the start",
         new_polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true),
         "DIVIDE",
         "4",
         {{1, 0}, {1, 1}, {0, 1}},
         1e-9},
        {"whole ellipse divide 4",
         ellipse,
         "DIVIDE",
         "4",
         {{2, 0}, {0, 1}, {-2, 0}, {0, -1}},
         1e-9},
        {"symmetric spline divide 2", bezier, "DIVIDE", "2", {{2, 1.5}}, 1e-9},
    };
    for (const Case& c : cases) {
        Document doc = new_document();
        const EntityId id = put(doc, c.entity);
        const std::size_t before = doc.draw_order.size();
        const CommandResult r = run(doc, c.word, id, c.value);
        ASSERT_EQ(r.kind, CommandResult::Kind::Created) << c.name << ": " << r.text;
        const auto pts = new_points(doc, before);
        // Has to stop the test on a mismatch, because the loop below indexes `expected` by
        // position in pts.
        ASSERT_EQ(pts.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_NEAR(pts[i].x, c.expected[i].x, c.tolerance) << c.name << " #" << i;
            EXPECT_NEAR(pts[i].y, c.expected[i].y, c.tolerance) << c.name << " #" << i;
        }
        EXPECT_EQ(r.id, doc.draw_order.back()) << c.name;  // the last point is the answer
    }
}

TEST(DivideMeasure, AgreesWithSampledArcLengthOnEllipticalArcsAndSplines) {
    // Equal parameter steps do not give equal lengths on either curve: the ellipse is cut to the
    // range 0.3 to 4.0, and the spline has an off-centre inner knot at 0.4. Dividing the parameter
    // evenly would miss the expected points.
    Ellipse arc = new_ellipse({1, 2, 0}, {3, 1, 0}, 0.4);
    arc.start_param = 0.3;
    arc.end_param = 4.0;
    Spline sp = new_spline({{0, 0, 0}, {1, 3, 0}, {4, 3, 0}, {5, -1, 0}, {8, 0, 0}}, 3);
    sp.knots = {0, 0, 0, 0, 0.4, 1, 1, 1, 1};
    for (const Entity& e : {Entity{arc}, Entity{sp}}) {
        Document doc = new_document();
        const EntityId id = put(doc, e);
        ASSERT_EQ(run(doc, "DIVIDE", id, "5").kind, CommandResult::Kind::Created);
        const auto pts = new_points(doc, 1);
        ASSERT_EQ(pts.size(), 4u);
        const double length = sampled_length(e);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            // Point i stands at (i + 1)/5 of the length, from 1/5 to 4/5, so neither end of the
            // curve gets a point.
            const Point2D want = sampled_point_at(e, length * static_cast<double>(i + 1) / 5);
            EXPECT_NEAR(pts[i].x, want.x, 1e-6) << entity_kind_name(e) << " #" << i;
            EXPECT_NEAR(pts[i].y, want.y, 1e-6) << entity_kind_name(e) << " #" << i;
        }
    }
}

TEST(DivideMeasure, RefusalsKeepTheStep) {
    Document doc = new_document();
    const EntityId line = put(doc, new_line({0, 0, 0}, {10, 0, 0}));
    const EntityId text = put(doc, new_text({0, 0, 0}, "x", 1));
    const EntityId dot = put(doc, new_line({5, 5, 0}, {5, 5, 0}));
    struct Case {
        const char* word;
        EntityId id;
        const char* value;
        const char* error;
    };
    // 1.4 rounds to one segment, below the minimum of two, whereas 2.5 rounds up to 3 in an
    // earlier test. A spacing of 12 is too long for the line of 10, which is a different refusal
    // from zero or negative.
    const std::vector<Case> cases = {
        {"DIVIDE", line, "1.4", "DIVIDE 段数至少为 2"},
        {"DIVIDE", line, "abc", "请输入数值"},
        {"DIVIDE", text, "3", "不支持的对象类型"},
        {"DIVIDE", dot, "3", "曲线长度为零"},
        {"MEASURE", line, "12", "间距大于曲线长度"},
        {"MEASURE", line, "0", "MEASURE 间距必须为正"},
        {"MEASURE", line, "-3", "MEASURE 间距必须为正"},
    };
    for (const Case& c : cases) {
        auto cmd = make(c.word);
        ASSERT_TRUE(cmd->apply_arguments("sel:" + c.id.to_string()));
        EXPECT_EQ(cmd->on_text(c.value, doc), CommandResult::error(c.error)) << c.value;
        EXPECT_EQ(cmd->status(), CommandStatus::Active);
        EXPECT_EQ(cmd->prompt()->message,
                  std::string(c.word) == "DIVIDE" ? "输入线段数目:" : "指定分段长度:");
    }
    EXPECT_EQ(doc.draw_order.size(), 3u);

    // Picking: only curves, within 4 units of their box.
    auto d = make("DIVIDE");
    EXPECT_EQ(d->prompt()->message, "选择要DIVIDE的对象:");
    EXPECT_EQ(d->on_number(3, doc), CommandResult::message("请先选择对象"));
    EXPECT_EQ(d->on_input(CommandInput::point(5, 20), doc),
              CommandResult::message("请选择 Line/Arc/Circle/PL/Spline"));
    // One unit above the line is near enough to pick it, where 20 units was not. Four segments
    // then need three points, at 2.5, 5 and 7.5.
    EXPECT_EQ(d->on_input(CommandInput::point(9, 1), doc).kind, CommandResult::Kind::Continue);
    EXPECT_EQ(d->on_text("4", doc).kind, CommandResult::Kind::Created);
    EXPECT_EQ(new_points(doc, 3).size(), 3u);
}

TEST(DivideMeasure, BlocksAlignWithTheCurveOrNot) {
    // An empty answer takes the default, which is to align, and N declines. Two segments of the
    // line to (4,4) mean one insertion at (2,2), where the direction is 45°, so the rotation is
    // π/4 or 0.
    for (const bool aligned : {true, false}) {
        Document doc = new_document();
        put_block_definition(doc, "MARK", {}, {0, 0, 0});
        const EntityId id = put(doc, new_line({0, 0, 0}, {4, 4, 0}));
        auto c = make("DIVIDE");
        ASSERT_TRUE(c->apply_arguments(id.to_string()));
        EXPECT_EQ(c->on_text("B", doc).kind, CommandResult::Kind::Continue);
        EXPECT_EQ(c->prompt()->message, "输入要插入的块名:");
        EXPECT_EQ(c->on_text("NOPE", doc), CommandResult::error("块不存在: NOPE"));
        EXPECT_EQ(c->on_text("MARK", doc).kind, CommandResult::Kind::Continue);
        EXPECT_EQ(c->on_text(aligned ? "" : "N", doc).kind, CommandResult::Kind::Continue);
        ASSERT_EQ(c->on_text("2", doc).kind, CommandResult::Kind::Created);
        const auto* ref = entity_if<BlockEntity>(get_entity(doc, doc.draw_order.back()));
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->name, "MARK");
        EXPECT_NEAR(ref->insert_point.x, 2, 1e-12);
        EXPECT_NEAR(ref->insert_point.y, 2, 1e-12);
        EXPECT_NEAR(ref->rotation, aligned ? kPi / 4 : 0.0, 1e-12);
    }
}

TEST(MeasureGeom, AnswersOneMeasurement) {
    struct Case {
        const char* option;
        std::vector<Point2D> clicks;
        std::string message;
    };
    Document doc = new_document();
    put(doc, new_circle({100, 100, 0}, 2));
    put(doc, new_arc({200, 100, 0}, 3, 0, 1));
    // The first angle click is the vertex, and the angle is unsigned: arms to (1,0) and (0,-1)
    // give 90, not 270, and an arm to (-1,-0.1) gives 180 - 5.7106 = 174.2894. An arc reports no
    // diameter. At radius 2 the circumference and the area are both 4π, hence 12.5664 twice.
    const std::vector<Case> cases = {
        {"D", {{0, 0}, {3, 4}}, "距离 = 5.0000  ΔX=3.0000  ΔY=4.0000  角度=53.13°"},
        {"角度", {{0, 0}, {1, 0}, {0, -1}}, "角度 = 90.0000°"},
        {"N", {{0, 0}, {1, 0}, {-1, -0.1}}, "角度 = 174.2894°"},
        {"R", {{100, 101}}, "半径 = 2.0000  直径 = 4.0000"},
        {"radius", {{201, 101}}, "半径 = 3.0000"},
        {"A", {{100, 100}}, "面积 = 12.5664"},
        {"Q", {{100, 102}}, "Circle:  长度 = 12.5664  半径 = 2.0000  面积 = 12.5664"},
    };
    for (const Case& c : cases) {
        auto m = make("MEASUREGEOM");
        // A click before a type is chosen is answered but not kept; otherwise it would become the
        // first point of the measurement that follows.
        EXPECT_EQ(m->on_input(CommandInput::point(0, 0), doc),
                  CommandResult::message("请先选择测量类型"));
        EXPECT_EQ(m->on_text(c.option, doc).kind, CommandResult::Kind::Continue) << c.option;
        CommandResult r;
        for (const Point2D& p : c.clicks) r = m->on_input(CommandInput::point(p.x, p.y), doc);
        EXPECT_EQ(r, CommandResult::message(c.message)) << c.option;
        EXPECT_EQ(m->status(), CommandStatus::Completed);
    }
    auto m = make("MEASUREGEOM");
    EXPECT_EQ(m->on_text("Q?", doc), CommandResult::error("未知选项"));
    m->on_text("R", doc);
    EXPECT_EQ(m->on_input(CommandInput::point(500, 500), doc),
              CommandResult::message("请选择圆或圆弧"));
    EXPECT_EQ(m->status(), CommandStatus::Active);
}

TEST(Area, AddsSubtractsAndMeasuresBulgedOutlines) {
    Document doc = new_document();
    const EntityId big = put(doc, new_circle({0, 0, 0}, 2));
    const EntityId small = put(doc, new_circle({50, 0, 0}, 1));
    Polyline square = new_polyline({{100, 0, 0}, {102, 0, 0}, {102, 2, 0}, {100, 2, 0}}, true);
    square.bulges = {0, 1, 0, 0};  // the right edge bows out by a half circle
    const EntityId bulged = put(doc, square);
    const EntityId open = put(doc, new_line({200, 0, 0}, {201, 0, 0}));

    auto a = make("AREA");
    EXPECT_EQ(a->prompt()->message,
              "AREA [对象]: 选择对象或 [加(A)/减(S)/对象(O)/完成] 累计=0.0000:");
    // The square gives 4 and the half circle of radius 1 adds π/2. No mode is chosen yet, but this
    // area still enters the total reported after A and S.
    EXPECT_EQ(a->on_input(CommandInput::point(101, 1), doc),
              CommandResult::message(fmt::format("面积 = {:.6f}", 4 + kPi / 2)));
    EXPECT_EQ(a->on_text("A", doc), CommandResult::message("AREA: 加模式"));
    a->on_input(CommandInput::point(0, 0), doc);
    EXPECT_EQ(a->on_text("S", doc), CommandResult::message("AREA: 减模式"));
    // Subtracting the small circle shows a signed -π. The total holds the bulged square, plus 4π
    // from the click at the origin, minus this π, which makes three objects.
    EXPECT_EQ(a->on_input(CommandInput::point(50, 0), doc),
              CommandResult::message(fmt::format("本次 {:+.6f}  累计 = {:.6f}  (3 个对象)", -kPi,
                                                 4 + kPi / 2 + 4 * kPi - kPi)));
    EXPECT_EQ(a->on_input(CommandInput::point(200.5, 0), doc),
              CommandResult::message("AREA: 需圆/闭合多段线/填充/遮罩/椭圆"));
    EXPECT_EQ(a->on_input(CommandInput::point(900, 900), doc),
              CommandResult::message("未命中可测面积对象"));
    // A polygon of picked points counts like an object.
    EXPECT_EQ(a->on_text("P", doc).kind, CommandResult::Kind::Message);
    // The right triangle has area 4·3/2 = 6, taken off because S is still in force. The misses
    // above were not counted, so this is object four.
    for (const Point2D p : {Point2D{0, 0}, Point2D{4, 0}, Point2D{0, 3}}) {
        a->on_input(CommandInput::point(p.x, p.y), doc);
    }
    EXPECT_EQ(a->on_text("", doc).text, fmt::format("本次 {:+.6f}  累计 = {:.6f}  (4 个对象)", -6.0,
                                                    4 + kPi / 2 + 3 * kPi - 6));
    // Going back to object mode clears the total, as the prompt and the closing message then show.
    EXPECT_EQ(a->on_text("O", doc), CommandResult::message("AREA: 对象模式"));
    EXPECT_EQ(a->prompt()->message,
              "AREA [对象]: 选择对象或 [加(A)/减(S)/对象(O)/完成] 累计=0.0000:");
    EXPECT_EQ(a->on_text("完成", doc), CommandResult::message("AREA 完成: 累计 = 0.000000"));
    EXPECT_EQ(a->status(), CommandStatus::Completed);

    // A pre-selection is measured in Add mode at the first click.
    auto pre = make("AREA");
    ASSERT_TRUE(pre->apply_arguments("sel:" + big.to_string() + "," + small.to_string() + ";" +
                                     open.to_string()));
    // This click hits nothing, so the reply concerns the last pre-selected entity, the open line,
    // which has no area. The circles before it were added: 4π + π = 5π in two measurements.
    EXPECT_EQ(pre->on_input(CommandInput::point(900, 900), doc),
              CommandResult::message("AREA: 需圆/闭合多段线/填充/遮罩/椭圆"));
    EXPECT_EQ(pre->on_input(CommandInput::right_click(0, 0), doc),
              CommandResult::message(fmt::format("AREA 完成: 累计 = {:.6f} (2 次)", 5 * kPi)));
    (void)bulged;
}

TEST(List, ReportsTheChosenEntities) {
    Document doc = new_document();
    const EntityId circle = put(doc, new_circle({0, 0, 0}, 1));
    Polyline half = new_polyline({{10, 0, 0}, {12, 0, 0}}, false);
    // Bulge 1 over a chord of 2 is a half circle of radius 1, hence the length 3.1416 in the
    // listing.
    half.bulges = {1.0};
    const EntityId arcish = put(doc, half);
    const EntityId table = put(doc, new_table(50, 50, 1, 1));
    const EntityId gone = EntityId::random();

    auto l = make("LIST");
    EXPECT_EQ(l->on_text("", doc), CommandResult::message("LIST: 未选择对象"));
    EXPECT_EQ(l->on_input(CommandInput::point(0.5, 0.5), doc).kind, CommandResult::Kind::Continue);
    l->on_input(CommandInput::point(0.5, 0.5), doc);  // twice, listed once
    EXPECT_EQ(l->on_input(CommandInput::point(20, 20), doc).kind, CommandResult::Kind::Continue);
    EXPECT_EQ(l->prompt()->message, "LIST: 已选 1（回车列出）:");
    // Arguments add to the picked circle instead of replacing it. The report keeps the order of
    // selection: circle, polyline, table, and last the id that is not in the document.
    ASSERT_TRUE(l->apply_arguments("sel:" + arcish.to_string() + " " + table.to_string() + " " +
                                   gone.to_string()));
    const CommandResult r = l->on_text("", doc);
    EXPECT_EQ(l->status(), CommandStatus::Completed);
    const std::string layer = "  图层: 0\n  颜色: ByLayer\n  线型: ByLayer\n";
    const std::string circle_block =
        "LIST " + circle.to_string() + "\n  类型: Circle\n" + layer +
        "  圆心: (0.0000,0.0000)  半径: 1.0000  面积: 3.1416  周长: 6.2832";
    // A bulged segment counts with its arc length, not its chord.
    const std::string polyline_block = "LIST " + arcish.to_string() + "\n  类型: Polyline\n" +
                                       layer + "  顶点数: 2  闭合: 否  长度: 3.1416  宽度数据: 无";
    // A find result of 0 ties this text to the start of the report. It stops at the opening
    // bracket of the table's box, so those numbers are not checked.
    EXPECT_EQ(r.text.find(circle_block + "\n---\n" + polyline_block + "\n---\nLIST " +
                          table.to_string() + "\n  类型: TABLE\n" + layer + "  包围盒: ("),
              0u)
        << r.text;
    EXPECT_TRUE(r.text.ends_with("\n---\nLIST " + gone.to_string() + ": (不存在)")) << r.text;
}
