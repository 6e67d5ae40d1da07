// Lengthen, offset copies and break over the curve kinds: sizes by delta, percent and total,
// prolonged and cut-back ends, break points on and off the curve, closed curves.
#include <cmath>

#include "cad/edit/curve_edit.h"
#include "edit_fixture.h"

namespace cad::edit {
namespace {

using namespace testing;
using core::Point2D;
using LM = LengthenMode;

// Curve::of is dereferenced unchecked, so pass only entities that have a curve.
double length_of(const Entity& e) { return geom::Curve::of(e)->length(); }

TEST(Lengthen, LinesAndArcs) {
    Drawing d;
    const EntityId l = d.line(0, 0, 10, 0);
    // Each edit changes the stored line, so the checks build on one another: 50 percent of 10
    // moves the end to x = 5.
    EXPECT_TRUE(lengthen_entity(d.doc, l, LM::Percent, 50, true));
    expect_point(d.as<core::Line>(l).end, 5, 0);
    EXPECT_TRUE(lengthen_entity(d.doc, l, LM::Delta, 3, false));
    // With the flag false the start moves instead; the line is now 8 long, exactly what the delta
    // of -8 below would take away.
    expect_point(d.as<core::Line>(l).start, -3, 0);
    EXPECT_FALSE(lengthen_entity(d.doc, l, LM::Total, 0, true));
    EXPECT_FALSE(lengthen_entity(d.doc, l, LM::Delta, -8, true));  // nothing left
    const EntityId z = d.add(core::new_line({0, 0, 0}, {0, 0, 5}));
    EXPECT_FALSE(lengthen_entity(d.doc, z, LM::Delta, 1, true));
    const EntityId a = d.add(core::new_arc(P(0, 0), 2, 0.0, 1.0));
    // For an arc the amount is an angle in radians: as a length on radius 2, 0.5 would end at
    // 1.25, not 1.5.
    EXPECT_TRUE(lengthen_entity(d.doc, a, LM::Delta, 0.5, true));
    EXPECT_DOUBLE_EQ(d.as<core::Arc>(a).end_angle, 1.5);
    // A total of 7.0 exceeds a full turn (about 6.283) and is refused; exactly 2 pi is still
    // allowed, measured back from the fixed end.
    EXPECT_FALSE(lengthen_entity(d.doc, a, LM::Total, 7.0, true));
    EXPECT_TRUE(lengthen_entity(d.doc, a, LM::Total, 2.0 * kPi, false));
    EXPECT_DOUBLE_EQ(d.as<core::Arc>(a).start_angle, 1.5 - 2.0 * kPi);
}

TEST(Lengthen, PolylinesChangeOnlyTheirEndPiece) {
    Drawing d;
    core::Polyline pl = core::new_polyline({P(0, 0), P(4, 0), P(4, 3)}, false);
    const EntityId p = d.add(pl);
    EXPECT_TRUE(lengthen_entity(d.doc, p, LM::Delta, 2, true));
    const auto& a = d.as<core::Polyline>(p);
    expect_point(a.vertices[0], 0, 0);
    expect_point(a.vertices[1], 4, 0);
    // The last piece grows from 3 to 5, so the run is now 9 long.
    expect_point(a.vertices[2], 4, 5);
    // Cut back past a vertex: the run ends inside the first piece.
    EXPECT_TRUE(lengthen_entity(d.doc, p, LM::Total, 3, true));
    const auto& b = d.as<core::Polyline>(p);
    // A total of 3 ends within the first piece, which is 4 long, so the corner at (4, 0) has to go
    // as well.
    ASSERT_EQ(b.vertices.size(), 2u);
    expect_point(b.vertices[1], 3, 0);
    // A bulged end piece grows round its own circle.
    core::Polyline arc_end = core::new_polyline({P(-4, 0), P(0, 0), P(2, 2)}, false);
    arc_end.bulges = {0.0, std::tan(kPi / 8.0)};  // a quarter turn about (0, 2)
    const EntityId q = d.add(arc_end);
    const double before = length_of(arc_end);
    EXPECT_TRUE(lengthen_entity(d.doc, q, LM::Delta, kPi, true));  // another quarter turn
    const auto& c = d.as<core::Polyline>(q);
    // On radius 2 a quarter turn is pi long. The piece now turns by pi about (0, 2), which puts
    // its end at (0, 4) and makes its bulge tan(pi / 4) = 1.
    expect_point(c.vertices[2], 0, 4, 1e-12);
    EXPECT_NEAR(c.bulges[1], 1.0, 1e-12);
    EXPECT_NEAR(length_of(d.get(q)), before + kPi, 1e-9);
    // A closed polyline has no free end to move.
    EXPECT_FALSE(lengthen_entity(
        d.doc, d.add(core::new_polyline({P(0, 0), P(1, 0), P(1, 1)}, true)), LM::Delta, 1, true));
}

TEST(Lengthen, EllipticalArcsAndSplinesByLength) {
    Drawing d;
    core::Ellipse el = core::new_ellipse(P(0, 0), P(4, 0), 0.5);
    el.end_param = kPi / 2.0;
    const EntityId e = d.add(el);
    const double before = length_of(el);
    EXPECT_TRUE(lengthen_entity(d.doc, e, LM::Delta, 1.5, true));
    EXPECT_NEAR(length_of(d.get(e)), before + 1.5, 1e-9);
    // The original goes first because it is now the shorter curve and must lie on the lengthened
    // one.
    expect_on(el, d.get(e));
    EXPECT_TRUE(lengthen_entity(d.doc, e, LM::Percent, 50, false));
    // The percentage applies to the length after the first edit, not to the original length.
    EXPECT_NEAR(length_of(d.get(e)), (before + 1.5) / 2.0, 1e-9);
    const Entity s = core::new_spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2)}, 3);
    const EntityId sid = d.add(s);
    const double sl = length_of(s);
    EXPECT_TRUE(lengthen_entity(d.doc, sid, LM::Delta, 2.0, false));
    EXPECT_NEAR(length_of(d.get(sid)), sl + 2.0, 1e-6);
    expect_on(s, d.get(sid), 1e-9);
    const auto& sp = d.as<core::Spline>(sid);
    EXPECT_EQ(sp.knots.size(), sp.control_points.size() + sp.degree + 1);
    // This cuts the opposite end, from sl + 2 down to half the original length.
    EXPECT_TRUE(lengthen_entity(d.doc, sid, LM::Total, sl / 2.0, true));
    EXPECT_NEAR(length_of(d.get(sid)), sl / 2.0, 1e-6);
    EXPECT_FALSE(lengthen_entity(d.doc, d.add(core::new_circle(P(0, 0), 1)), LM::Delta, 1, true));
}

TEST(Offset, CopiesKeepTheHeaderAndSkipWhatCannotBeOffset) {
    Drawing d;
    const EntityId l = d.line(0, 0, 10, 0);
    const EntityId c = d.add(core::new_circle(P(0, 0), 1));
    const EntityId t = d.add(core::new_text(P(0, 0), "x", 1));
    // The side point lies above the line, so the copy runs along y = 2. It is also inside the unit
    // circle, where 1 - 2 leaves no radius. Entities without a copy are left out of the result and
    // do not fail the call.
    const auto made = offset_entity(d.doc, {l, c, t}, 2.0, {0.5, 0.5});
    ASSERT_EQ(made.size(), 1u);  // the circle would vanish inwards, the text is no curve
    d.expect_header_kept(made[0], l);
    expect_point(d.as<core::Line>(made[0]).start, 0, 2);
}

// One row of the break table. Without a second point the break is at the first alone. An empty
// error means success, so empty pieces then mean that nothing is left; with an error set, the
// pieces are not looked at.
struct BreakCase {
    const char* name;
    Entity target;
    Point2D first;
    std::optional<Point2D> second;
    std::vector<std::pair<Point2D, Point2D>> pieces;  // end points of each piece
    std::string error;
};

// Returns an end point of the curve, or for an unbounded end the point 10 parameter units from the
// other end. A ray from (2, 0) towards -x thus reports (-8, 0). At least one end must be finite.
Point2D curve_end(const Entity& e, bool start) {
    const auto cv = geom::Curve::of(e);
    const double t = start ? cv->lo() : cv->hi();
    return cv->point(std::isfinite(t) ? t : (start ? cv->hi() - 10.0 : cv->lo() + 10.0));
}

TEST(Break, TableOfCurveKinds) {
    core::Polyline closed = core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    core::Polyline open = core::new_polyline({P(0, 0), P(10, 0), P(10, 10)}, false);
    // A bulge of 0.5 on a chord of 10 dips 0.5 * 5 = 2.5 below it, so (5, -2.5) is the lowest
    // point of the arc.
    open.bulges = {0.5, 0.0};
    core::Ellipse el = core::new_ellipse(P(0, 0), P(4, 0), 0.5);
    const Entity l10 = core::new_line(P(0, 0), P(10, 0));
    // Pieces are listed in the order the break returns them, each from start to end. On an open
    // curve the two points may come in either order, as in the line cut at 7 and then 2. On a
    // closed one the order picks the part removed: the circle loses the quarter counterclockwise
    // from (5, 0) to (0, 5) and keeps the other three.
    const std::vector<BreakCase> cases = {
        {"line at a point 1e-4 off", l10, {5, 1e-4}, {}, {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}}, ""},
        {"line at a point 0.01 off", l10, {5, 0.01}, {}, {}, "PointNotOnEntity"},
        {"line at its end keeps only the whole line", l10, {10, 0}, {}, {{{0, 0}, {10, 0}}}, ""},
        {"line between", l10, {7, 0}, Point2D{2, 0}, {{{0, 0}, {2, 0}}, {{7, 0}, {10, 0}}}, ""},
        {"line between its ends leaves nothing", l10, {0, 0}, Point2D{10, 0}, {}, ""},
        {"line between equal points splits it",
         l10,
         {4, 0},
         Point2D{4, 0},
         {{{0, 0}, {4, 0}}, {{4, 0}, {10, 0}}},
         ""},
        {"circle at a point",
         core::new_circle(P(0, 0), 5),
         {5, 0},
         {},
         {},
         "UnsupportedEntityType(\"CIRCLE\")"},
        {"circle between keeps the arc from the second to the first",
         core::new_circle(P(0, 0), 5),
         {5, 0},
         Point2D{0, 5},
         {{{0, 5}, {5, 0}}},
         ""},
        {"arc between",
         core::new_arc(P(0, 0), 5, 0.0, kPi),
         {0, 5},
         Point2D{3, 4},
         {{{5, 0}, {3, 4}}, {{0, 5}, {-5, 0}}},
         ""},
        {"closed polyline at a point opens there", closed, {0, 5}, {}, {{{0, 5}, {0, 5}}}, ""},
        {"closed polyline between", closed, {5, 0}, Point2D{10, 5}, {{{10, 5}, {5, 0}}}, ""},
        {"open polyline on its bulged piece",
         open,
         {5, -2.5},
         {},
         {{{0, 0}, {5, -2.5}}, {{5, -2.5}, {10, 10}}},
         ""},
        {"whole ellipse at a point", el, {4, 0}, {}, {}, "UnsupportedEntityType(\"Ellipse\")"},
        {"whole ellipse between", el, {4, 0}, Point2D{0, 2}, {{{0, 2}, {4, 0}}}, ""},
        {"construction line into two rays",
         core::new_xline(P(0, 0), P(1, 0)),
         {2, 0},
         {},
         {{{2, 0}, {-8, 0}}, {{2, 0}, {12, 0}}},
         ""},
        {"text",
         core::new_text(P(0, 0), "x", 1),
         {0, 0},
         {},
         {},
         "UnsupportedEntityType(\"Text\")"},
    };
    for (const auto& c : cases) {
        Drawing d;
        const EntityId id = d.add(c.target);
        // Read before the break, since the pieces are later checked against the original's handle.
        const auto handle = core::entity_handle(d.doc, id);
        auto got = apply_break(d.doc, id, c.first, c.second);
        if (!c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<core::BreakError>(got)) << c.name;
            EXPECT_EQ(std::get<core::BreakError>(got).message(), c.error) << c.name;
            // A refused break must leave the original in the drawing.
            EXPECT_TRUE(d.has(id)) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<EntityId>>(got)) << c.name;
        const auto& ids = std::get<std::vector<EntityId>>(got);
        ASSERT_EQ(ids.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Entity& piece = d.get(ids[i]);
            expect_point(curve_end(piece, true), c.pieces[i].first.x, c.pieces[i].first.y, 1e-4);
            expect_point(curve_end(piece, false), c.pieces[i].second.x, c.pieces[i].second.y, 1e-4);
            // Matching ends are not enough: a straight chord would have them too, so the piece
            // must also lie on the original.
            expect_on(piece, c.target, 1e-4);
        }
        d.expect_pieces_of(ids, id, handle);
    }
}

TEST(Break, ClosedPolylineKeepsWidthsAndEveryPiece) {
    Drawing d;
    core::Polyline pl = core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    pl.bulges = {0.0, 0.3, 0.0, 0.0};
    pl.vertex_widths = {
        {P(0, 0), 0, 1, 1}, {P(10, 0), 0.3, 2, 2}, {P(10, 10), 0, 3, 3}, {P(0, 10), 0, 4, 4}};
    const EntityId id = d.add(pl);
    const double whole = length_of(pl);
    // The point is the middle of the closing segment from (0, 10) to (0, 0). If the break returned
    // an error, std::get would throw and fail the test.
    const auto pieces = std::get<std::vector<Entity>>(break_entity_at(d.doc, id, {0, 5}));
    ASSERT_EQ(pieces.size(), 1u);
    const auto& out = core::entity_get<core::Polyline>(pieces[0]);
    EXPECT_FALSE(out.closed);
    EXPECT_NEAR(length_of(pieces[0]), whole, 1e-9);
    // The run is (0, 5), (0, 0), (10, 0), (10, 10), (0, 10), (0, 5): four corners plus the break
    // point at both ends. Segment 0 is half of the closing one with width 4, and segment 2 is the
    // bulged side with width 2.
    ASSERT_EQ(out.vertices.size(), 6u);
    EXPECT_NEAR(out.bulges[2], 0.3, 1e-15);
    EXPECT_DOUBLE_EQ(out.vertex_widths[0].start_width, 4.0);
    EXPECT_DOUBLE_EQ(out.vertex_widths[2].start_width, 2.0);
}

TEST(Break, SplinesSplitExactly) {
    Drawing d;
    const Entity s = core::new_spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2)}, 3);
    const EntityId id = d.add(s);
    const auto cv = geom::Curve::of(s);
    const Point2D mid = cv->point((cv->lo() + cv->hi()) / 2.0);
    // A point 0.3 beside the spline is still accepted, though 0.01 was too far for the line in the
    // table; (4, 20) is refused.
    const auto at = std::get<std::vector<Entity>>(break_entity_at(d.doc, id, {mid.x + 0.3, mid.y}));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(length_of(at[0]) + length_of(at[1]), cv->length(), 1e-6);
    for (const auto& p : at) expect_on(p, s, 1e-9);
    EXPECT_EQ(std::get<core::BreakError>(break_entity_at(d.doc, id, {4, 20})).message(),
              "PointNotOnEntity");
    const auto between = std::get<std::vector<Entity>>(
        break_entity_between(d.doc, id, cv->point(0.3), cv->point(0.6)));
    // Both points are inside the curve, so a piece remains on each side of the gap.
    ASSERT_EQ(between.size(), 2u);
    for (const auto& p : between) expect_on(p, s, 1e-9);
}

}  // namespace
}  // namespace cad::edit
