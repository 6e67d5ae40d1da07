// POLYLINE, RECTANGLE, POLYGON, SPLINE and REVISIONCLOUD driven through the command interface.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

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

TEST(PolylineCommand, DoubleClickAndRightClickFinish) {
    Document doc = new_document();
    auto pl = make("POLYLINE");
    EXPECT_EQ(pl->prompt()->message, "指定起点");
    click(*pl, doc, 0, 0);
    EXPECT_EQ(click(*pl, doc, 0, 0), CommandResult::error("至少需要两个顶点"));
    click(*pl, doc, 5, 0);
    EXPECT_EQ(pl->prompt()->message, "指定下一个顶点（已 2 个点，双击完成）");
    pl->on_input(CommandInput::move(5, 5), doc);
    EXPECT_EQ(pl->preview()->points.size(), 3u);
    const Polyline& two = created<Polyline>(doc, click(*pl, doc, 5, 0));
    EXPECT_EQ(two.vertices.size(), 2u);
    EXPECT_FALSE(two.closed);

    auto right = make("PL");
    click(*right, doc, 0, 0);
    click(*right, doc, 1, 0);
    click(*right, doc, 1, 1);
    EXPECT_EQ(created<Polyline>(doc, right->on_input(CommandInput::right_click(9, 9), doc))
                  .vertices.size(),
              3u);
}

TEST(RectangleCommand, FourCornersClosed) {
    Document doc = new_document();
    auto rect = make("REC");
    click(*rect, doc, 1, 1);
    EXPECT_EQ(click(*rect, doc, 1, 1), CommandResult::error("对角点不能与第一个角点重合"));
    rect->on_input(CommandInput::move(3, 2), doc);
    EXPECT_EQ(rect->preview()->preview_type, PreviewType::Rectangle);
    const Polyline& r = created<Polyline>(doc, click(*rect, doc, 4, 3));
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.vertices, (std::vector<Point3D>{{1, 1, 0}, {4, 1, 0}, {4, 3, 0}, {1, 3, 0}}));

    auto flat_one = make("RECTANGLE");
    click(*flat_one, doc, 0, 0);
    EXPECT_EQ(click(*flat_one, doc, 5, 0).kind, Kind::Created);  // zero height is accepted
}

TEST(PolygonCommand, SidesRadiusAndStartAngle) {
    Document doc = new_document();
    auto pol = make("POLYGON");
    EXPECT_EQ(pol->prompt()->message, "指定中心点（6 边形）");
    EXPECT_EQ(pol->on_number(2.5, doc), CommandResult::error("边数必须为整数"));
    click(*pol, doc, 0, 0);
    EXPECT_EQ(pol->on_text("S2", doc), CommandResult::error("边数必须 ≥ 3"));
    EXPECT_EQ(pol->on_text("S5", doc).kind, Kind::Continue);
    EXPECT_EQ(pol->on_text("x", doc), CommandResult::unhandled());
    const Polyline& clicked = created<Polyline>(doc, click(*pol, doc, 0, 2));
    EXPECT_EQ(clicked.vertices.size(), 5u);
    EXPECT_NEAR(clicked.vertices[0].x, 2, 1e-12);  // first vertex at angle 0 whatever the click
    EXPECT_NEAR(clicked.vertices[0].y, 0, 1e-12);

    auto typed = make("POLYGON");
    EXPECT_EQ(typed->on_text("SIDES 12", doc).kind, Kind::Continue);
    click(*typed, doc, 0, 0);
    typed->on_input(CommandInput::move(0, 5), doc);
    const Polyline& toward = created<Polyline>(doc, typed->on_number(2, doc));
    EXPECT_EQ(toward.vertices.size(), 12u);
    EXPECT_NEAR(toward.vertices[0].y, 2, 1e-12);  // turned toward the cursor

    auto eight = make("POLYGON");
    EXPECT_TRUE(eight->apply_arguments("8"));
    EXPECT_EQ(eight->prompt()->message, "指定中心点（8 边形）");
    EXPECT_FALSE(eight->apply_arguments("x"));
    EXPECT_FALSE(eight->apply_arguments("99999999999"));
    EXPECT_EQ(eight->prompt()->message, "指定中心点（8 边形）");
}

// Twenty million sides once ran the page out of memory on the first pointer move.
TEST(PolygonCommand, HugeSideCountsAreRefusedBeforeAnyVertexIsBuilt) {
    Document doc = new_document();
    auto pol = make("POLYGON");
    click(*pol, doc, 0, 0);
    EXPECT_EQ(pol->on_text("S20000000", doc), CommandResult::error("边数不能超过 1024"));
    EXPECT_EQ(pol->on_text("S4294967295", doc), CommandResult::error("边数不能超过 1024"));
    EXPECT_EQ(pol->on_text("S1024", doc).kind, Kind::Continue);
    pol->on_input(CommandInput::move(1, 0), doc);
    EXPECT_EQ(pol->preview()->points.size(), 1024u);
    EXPECT_FALSE(pol->apply_arguments("1025"));

    auto kept = make("POLYGON");
    EXPECT_FALSE(kept->apply_arguments("20000000"));
    EXPECT_EQ(kept->prompt()->message, "指定中心点（6 边形）");
}

// The side count typed at the centre prompt or after S, and the polygon inscribed in the radius
// (a vertex on it) or circumscribed about it (an edge's midpoint on it).
TEST(PolygonCommand, SidesFirstAndInscribedOrCircumscribed) {
    Document doc = new_document();
    auto pol = make("POLYGON");
    EXPECT_EQ(pol->on_number(5, doc).kind, Kind::Continue);
    EXPECT_EQ(pol->prompt()->message, "指定中心点（5 边形）");
    click(*pol, doc, 0, 0);
    EXPECT_EQ(pol->prompt()->options, (std::vector<std::string>{"边数(S)", "内接(I)", "外切(C)"}));
    EXPECT_EQ(pol->on_text("s", doc).kind, Kind::Continue);
    EXPECT_TRUE(pol->prompt()->requires_input);
    EXPECT_EQ(pol->on_number(4, doc).kind, Kind::Continue);
    EXPECT_EQ(pol->on_text("C", doc).kind, Kind::Continue);
    const Polyline& square = created<Polyline>(doc, click(*pol, doc, 10, 0));
    ASSERT_EQ(square.vertices.size(), 4u);
    // About a circle of radius 10: the corners lie at 10·√2, the edge x = 10 passes the click.
    EXPECT_NEAR(square.vertices[0].x, 10, 1e-9);
    EXPECT_NEAR(square.vertices[0].y, 10, 1e-9);
    EXPECT_NEAR(square.vertices[3].x, 10, 1e-9);
    EXPECT_NEAR(square.vertices[3].y, -10, 1e-9);

    auto inscribed = make("POLYGON");
    inscribed->on_number(4, doc);
    click(*inscribed, doc, 0, 0);
    inscribed->on_text("C", doc);
    inscribed->on_text("I", doc);
    const Polyline& diamond = created<Polyline>(doc, click(*inscribed, doc, 10, 0));
    EXPECT_NEAR(diamond.vertices[0].x, 10, 1e-12);
    EXPECT_NEAR(diamond.vertices[0].y, 0, 1e-12);
}

TEST(SplineCommand, NeedsDegreePlusOnePoints) {
    Document doc = new_document();
    auto spl = make("SPLINE");
    EXPECT_EQ(spl->prompt()->message, "指定起点（3 阶样条）");
    click(*spl, doc, 0, 0);
    click(*spl, doc, 1, 1);
    click(*spl, doc, 2, 0);
    EXPECT_EQ(spl->prompt()->message, "指定下一个控制点（已 3 个点，至少 4 个，双击完成）");
    EXPECT_EQ(spl->on_input(CommandInput::right_click(0, 0), doc),
              CommandResult::error("至少需要 4 个控制点（3 阶样条）"));
    EXPECT_EQ(click(*spl, doc, 2, 0), CommandResult::error("至少需要 4 个控制点（3 阶样条）"));
    click(*spl, doc, 3, 1);
    const Spline& s = created<Spline>(doc, click(*spl, doc, 3, 1));
    EXPECT_EQ(s.control_points.size(), 4u);
    EXPECT_EQ(s.degree, 3u);
}

// Enter and a right click end a point chain: with enough points they draw it, with one point or
// none they end the command with nothing drawn.
TEST(PointChainCommands, EnterAndRightClickEndTheChain) {
    struct Case {
        const char* command;
        int points;
        bool right_click;
        CommandResult::Kind kind;
        CommandStatus status;
    };
    const Case cases[] = {
        {"POLYLINE", 0, false, Kind::Cancelled, CommandStatus::Cancelled},
        {"POLYLINE", 1, true, Kind::Cancelled, CommandStatus::Cancelled},
        {"POLYLINE", 3, false, Kind::Created, CommandStatus::Completed},
        {"POLYLINE", 2, true, Kind::Created, CommandStatus::Completed},
        {"SPLINE", 0, true, Kind::Cancelled, CommandStatus::Cancelled},
        {"SPLINE", 4, false, Kind::Created, CommandStatus::Completed},
        {"SPLINE", 2, false, Kind::Error, CommandStatus::Running},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.points));
        Document doc = new_document();
        auto cmd = make(c.command);
        for (int i = 0; i < c.points; ++i) click(*cmd, doc, i, i % 2);
        const CommandResult r = c.right_click ? cmd->on_input(CommandInput::right_click(9, 9), doc)
                                              : cmd->on_text("", doc);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(cmd->status(), c.status);
        EXPECT_EQ(entity_count(doc), c.kind == Kind::Created ? 1u : 0u);
    }
}

// A turns POLYLINE to tangent arcs and L back to lines; U takes back a vertex and C closes.
TEST(PolylineCommand, ArcsLinesUndoAndClose) {
    Document doc = new_document();
    auto pl = make("POLYLINE");
    click(*pl, doc, 0, 0);
    click(*pl, doc, 10, 0);
    EXPECT_EQ(pl->prompt()->options, (std::vector<std::string>{"圆弧(A)", "闭合(C)", "放弃(U)"}));
    EXPECT_EQ(pl->on_text("a", doc).kind, Kind::Continue);
    click(*pl, doc, 20, 10);  // a quarter turn to the left, leaving along +x
    click(*pl, doc, 99, 99);
    EXPECT_EQ(pl->on_text("U", doc).kind, Kind::Continue);
    EXPECT_EQ(pl->on_text("L", doc).kind, Kind::Continue);
    click(*pl, doc, 20, 20);  // straight on along +y
    const Polyline& p = created<Polyline>(doc, pl->on_text("C", doc));
    EXPECT_TRUE(p.closed);
    ASSERT_EQ(p.vertices.size(), 4u);
    ASSERT_EQ(p.bulges.size(), 4u);
    EXPECT_EQ(p.bulges[0], 0.0);
    EXPECT_NEAR(p.bulges[1], std::tan(std::numbers::pi / 8), 1e-12);
    EXPECT_EQ(p.bulges[2], 0.0);
    EXPECT_EQ(p.bulges[3], 0.0);
}

// A typed arc length must be a real, finite length: one too large for a number or spelled as
// infinity is refused and the length offered stays.
TEST(RevisionCloudCommand, ArcLengthMustBeFinite) {
    Document doc = new_document();
    auto rc = make("REVISIONCLOUD");
    EXPECT_EQ(rc->on_text("A", doc).kind, Kind::Continue);
    const std::string offered = rc->prompt()->message;
    for (const char* typed : {"1e999", "-1e999", "inf", "nan"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(rc->on_text(typed, doc).kind, Kind::Error);
        EXPECT_EQ(rc->prompt()->message, offered);
    }
    EXPECT_EQ(rc->on_text("2", doc).kind, Kind::Continue);
    rc->on_text("A", doc);
    EXPECT_NE(rc->prompt()->message, offered);
}

// A cloud whose sides need more arcs than the limit is refused with the count before any arc is
// made; a side past the numbers a drawing holds once took the command into an endless loop.
TEST(RevisionCloudCommand, APathOfTooManyArcsIsRefusedBeforeAnyIsMade) {
    struct Case {
        const char* name;
        const char* arc_length;
        std::vector<std::pair<double, double>> points;
        CommandResult answer;
    };
    const Case cases[] = {
        {"a side past the numbers a drawing holds",
         "1",
         {{-1e308, 0}, {1e308, 0}},
         CommandResult::error("修订云线的边长超出图形可保存的数值范围，未作更改")},
        {"a long side at the shortest arc",
         "0.001",
         {{0, 0}, {1e6, 0}},
         CommandResult::error("修订云线将生成 2e+09 段圆弧，超过上限 100000，未作更改")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = new_document();
        auto rc = make("REVISIONCLOUD");
        rc->on_text("A", doc);
        rc->on_text(c.arc_length, doc);
        for (const auto& [x, y] : c.points) click(*rc, doc, x, y);
        EXPECT_EQ(rc->on_text("", doc), c.answer);
        EXPECT_EQ(entity_count(doc), 0u);
    }
    // Within the limit the cloud is made: 200 arcs out and 200 back.
    Document doc = new_document();
    auto rc = make("REVISIONCLOUD");
    rc->on_text("A", doc);
    rc->on_text("0.5", doc);
    click(*rc, doc, 0, 0);
    click(*rc, doc, 100, 0);
    EXPECT_EQ(created<Polyline>(doc, rc->on_text("", doc)).vertices.size(), 401u);
}
