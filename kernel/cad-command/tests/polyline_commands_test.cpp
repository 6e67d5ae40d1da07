// POLYLINE, RECTANGLE, POLYGON and SPLINE driven through the command interface.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

CommandResult click(Command& c, Document& doc, double x, double y) {
    return c.on_input(CommandInput::point(x, y), doc);
}

template <typename T>
const T& created(const Document& doc, const CommandResult& r) {
    EXPECT_EQ(r.kind, Kind::Created);
    return std::get<T>(*get_entity(doc, r.id));
}

}  // namespace

TEST(PolylineCommand, DoubleClickAndRightClickFinish) {
    Document doc = new_document();
    auto pl = make("POLYLINE");
    EXPECT_EQ(pl->prompt()->message, "指定起点");
    click(*pl, doc, 0, 0);
    EXPECT_EQ(click(*pl, doc, 0, 0), CommandResult::error("至少需要两个顶点"));
    EXPECT_EQ(pl->on_input(CommandInput::right_click(0, 0), doc), CommandResult::error("至少需要两个顶点"));
    click(*pl, doc, 5, 0);
    EXPECT_EQ(pl->prompt()->message, "指定下一个顶点（已 2 个点，双击完成）");
    pl->on_input(CommandInput::move(5, 5), doc);
    EXPECT_EQ(pl->preview()->points.size(), 3u);
    EXPECT_EQ(pl->on_text("", doc), CommandResult::unhandled());
    const Polyline& two = created<Polyline>(doc, click(*pl, doc, 5, 0));
    EXPECT_EQ(two.vertices.size(), 2u);
    EXPECT_FALSE(two.closed);

    auto right = make("PL");
    click(*right, doc, 0, 0);
    click(*right, doc, 1, 0);
    click(*right, doc, 1, 1);
    EXPECT_EQ(created<Polyline>(doc, right->on_input(CommandInput::right_click(9, 9), doc)).vertices.size(),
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
    EXPECT_EQ(pol->on_number(3, doc), CommandResult::error("请先指定中心点"));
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

TEST(SplineCommand, NeedsDegreePlusOnePoints) {
    Document doc = new_document();
    auto spl = make("SPLINE");
    EXPECT_EQ(spl->prompt()->message, "指定起点（3 阶样条）");
    EXPECT_EQ(spl->on_input(CommandInput::right_click(0, 0), doc), CommandResult::error("至少需要一个控制点"));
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
