// Trim and extend over every curve kind: which piece goes, what the kept pieces are, edge mode,
// tangent and missing boundaries, closed curves, and the errors of extend.
#include <cmath>

#include "cad/edit/curve_edit.h"
#include "edit_fixture.h"

namespace cad::edit {
namespace {

using namespace testing;
using core::Point2D;

// The pick chooses the piece to remove and need not lie on the target: several cases pick half a
// unit above the line.
struct TrimCase {
    const char* name;
    Entity target;
    std::vector<Entity> boundaries;
    Point2D pick;
    bool edge = false;
    // The kept pieces by their end points (curve start and end), in order; none: untouched.
    std::vector<std::pair<Point2D, Point2D>> kept;
};

// Being closed, the polyline has a fourth segment from the last vertex back to the first. The
// third one, from (10, 10) to (0, 10), is both an arc and wider than the others, so a shifted list
// of bulges or widths would show.
core::Polyline square_with_widths() {
    core::Polyline pl = core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    pl.bulges = {0.0, 0.0, 0.5, 0.0};
    pl.vertex_widths = {
        {P(0, 0), 0, 1, 1}, {P(10, 0), 0, 1, 1}, {P(10, 10), 0.5, 2, 2}, {P(0, 10), 0, 1, 1}};
    return pl;
}

std::vector<TrimCase> trim_cases() {
    const Entity l10 = core::new_line(P(0, 0), P(10, 0));
    const Entity cut3 = core::new_line(P(3, -5), P(3, 5)), cut7 = core::new_line(P(7, -5), P(7, 5));
    core::Ellipse el = core::new_ellipse(P(0, 0), P(4, 0), 0.5);
    // Kept ends follow the piece's own direction. The circle of radius 5 is cut at (3, 4) and (3,
    // -4); picking (5, 0) drops the short right arc, and the rest runs counter-clockwise from the
    // upper cut to the lower. The circle about (4, 2) only touches the line, at (4, 0), and the
    // arc boundary about (5, 0) meets it at 3 and 7 with its own end points.
    return {
        {"between two crossings only the middle goes",
         l10,
         {cut3, cut7},
         {5, 0.5},
         false,
         {{{0, 0}, {3, 0}}, {{7, 0}, {10, 0}}}},
        {"past the last crossing only the end goes",
         l10,
         {cut3, cut7},
         {9, 0.5},
         false,
         {{{0, 0}, {7, 0}}}},
        {"before the first crossing only the start goes",
         l10,
         {cut3, cut7},
         {1, 0.5},
         false,
         {{{3, 0}, {10, 0}}}},
        {"no crossing leaves it", l10, {core::new_line(P(20, -5), P(20, 5))}, {5, 0}, false, {}},
        {"a short boundary cuts only in edge mode",
         l10,
         {core::new_line(P(5, 1), P(5, 3))},
         {8, 0},
         false,
         {}},
        {"edge mode extends the boundary",
         l10,
         {core::new_line(P(5, 1), P(5, 3))},
         {8, 0},
         true,
         {{{0, 0}, {5, 0}}}},
        {"a tangent circle cuts at its touching point",
         l10,
         {core::new_circle(P(4, 2), 2)},
         {8, 0},
         false,
         {{{0, 0}, {4, 0}}}},
        {"circle between two lines keeps the far arc",
         core::new_circle(P(0, 0), 5),
         {core::new_line(P(3, -9), P(3, 9))},
         {5, 0},
         false,
         {{{3, 4}, {3, -4}}}},
        {"arc",
         core::new_arc(P(0, 0), 5, 0.0, kPi),
         {core::new_line(P(0, 0), P(0, 9))},
         {-4, 3},
         false,
         {{{5, 0}, {0, 5}}}},
        {"whole ellipse",
         el,
         {core::new_line(P(0, -9), P(0, 9))},
         {4, 0},
         false,
         {{{0, 2}, {0, -2}}}},
        {"ray keeps its far side",
         core::new_ray(P(0, 0), P(1, 0)),
         {cut3},
         {1, 0},
         false,
         {{{3, 0}, {13, 0}}}},
        {"construction line becomes a ray",
         core::new_xline(P(0, 0), P(1, 0)),
         {cut3},
         {9, 0},
         false,
         {{{3, 0}, {-7, 0}}}},
        {"a boundary of another kind: an arc",
         l10,
         {core::new_arc(P(5, 0), 2, 0.0, kPi)},
         {5, 1},
         false,
         {{{0, 0}, {3, 0}}, {{7, 0}, {10, 0}}}},
    };
}

Point2D end_point(const Entity& e, bool start) {
    const auto cv = geom::Curve::of(e);
    if (!std::isfinite(start ? cv->lo() : cv->hi())) {
        // Rays: a point 10 units along from the finite end.
        const double t = std::isfinite(cv->lo()) ? cv->lo() + 10.0 : cv->hi() - 10.0;
        return cv->point(t);
    }
    return cv->point(start ? cv->lo() : cv->hi());
}

TEST(Trim, TableOfCurveKinds) {
    for (const auto& c : trim_cases()) {
        Drawing d;
        const EntityId target = d.add(c.target);
        std::vector<EntityId> edges;
        for (const auto& b : c.boundaries) edges.push_back(d.add(b));
        // The handle has to be read before the trim, since it is compared afterwards with that of
        // the pieces.
        const auto handle = core::entity_handle(d.doc, target);
        const auto made = trim_entity(d.doc, edges, {target}, c.pick, c.edge);
        // The counts have to agree before the loop, which uses one index for both lists. An
        // untouched target gives an empty list, so its loop doesn't run.
        ASSERT_EQ(made.size(), c.kept.size()) << c.name;
        // The target is changed, not replaced: it keeps its id and handle as the first piece.
        EXPECT_EQ(d.has(target), !c.kept.empty() || made.empty()) << c.name;
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Entity& piece = d.get(made[i]);
            expect_point(end_point(piece, true), c.kept[i].first.x, c.kept[i].first.y, 1e-9);
            expect_point(end_point(piece, false), c.kept[i].second.x, c.kept[i].second.y, 1e-9);
            expect_on(piece, c.target);
        }
        if (!made.empty()) d.expect_pieces_of(made, target, handle);
    }
}

TEST(Trim, ClosedPolylineOpensAtTheCutsKeepingBulgesAndWidths) {
    Drawing d;
    const EntityId pl = d.add(square_with_widths());
    const EntityId edge = d.line(5, -5, 5, 20);
    // The bottom-left half is picked: the kept run goes from the bottom cut round the right side
    // and the arc-topped edge to the top cut.
    const auto made = trim_entity(d.doc, {edge}, {pl}, {1, 0}, false);
    ASSERT_EQ(made.size(), 1u);
    const auto& out = d.as<core::Polyline>(made[0]);
    EXPECT_FALSE(out.closed);
    ASSERT_EQ(out.vertices.size(), 4u);
    expect_point(out.vertices[0], 5, 0);
    expect_point(out.vertices[1], 10, 0);
    expect_point(out.vertices[2], 10, 10);
    // The top edge is an arc of bulge 0.5; it is cut where the line x = 5 crosses it.
    const auto src = geom::Curve::of(square_with_widths());
    expect_on(d.get(made[0]), square_with_widths());
    EXPECT_NEAR(out.vertices[3].x, 5.0, 1e-9);
    // The cut halves the arc. A bulge is the tangent of a quarter of the included angle, so half
    // of this arc has a bulge of about 0.236, not 0.25; the test only requires it to lie between
    // zero and the old value.
    EXPECT_GT(out.bulges[2], 0.0);
    EXPECT_LT(out.bulges[2], 0.5);
    // This segment still begins at its old vertex, so its start width stays 2; only its far end
    // was cut.
    EXPECT_DOUBLE_EQ(out.vertex_widths[2].start_width, 2.0);
    const double kept = geom::Curve::of(d.get(made[0]))->length();
    // The curve's parameter counts segments, so 2 to 3 is the top arc. Half of it remains, plus 5
    // units of the bottom edge and the 10 of the right side.
    EXPECT_NEAR(kept, src->length(2.0, 3.0) / 2.0 + 15.0, 1e-6);
    // One crossing of a closed curve trims nothing.
    const EntityId c = d.add(core::new_circle(P(50, 0), 5));
    // The boundary starts at the circle's centre and meets it only at (55, 0). A single cut
    // doesn't divide a closed curve into two pieces, so there is nothing to choose between.
    EXPECT_TRUE(trim_entity(d.doc, {d.line(50, 0, 60, 0)}, {c}, {45, 0}, false).empty());
}

TEST(Trim, SplinePieceIsExactAndLockedLayersStay) {
    Drawing d;
    const Entity s = core::new_spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2)}, 3);
    const EntityId sid = d.add(s);
    // The pick lies before the first crossing with y = 1, so only the start goes and the rest
    // stays in one piece, although the spline crosses that line again further on.
    const auto made = trim_entity(d.doc, {d.line(0, 1, 8, 1)}, {sid}, {0.2, 0.1}, false);
    ASSERT_EQ(made.size(), 1u);
    expect_on(d.get(made[0]), s, 1e-9);
    const auto& sp = d.as<core::Spline>(made[0]);
    // A spline needs this knot count to be valid; a cut that adds control points has to add knots
    // to match.
    EXPECT_EQ(sp.knots.size(), sp.control_points.size() + sp.degree + 1);
    core::Layer locked = core::new_layer("L");
    locked.locked = true;
    d.doc.layers.insert(locked);
    const EntityId l = d.line(0, 0, 10, 0);
    core::entity_props(*core::get_entity(d.doc, l)).layer = locked.id;
    // The boundary does cross the line at (5, 0), so the empty result is due to the locked layer
    // alone.
    EXPECT_TRUE(trim_entity(d.doc, {d.line(5, -1, 5, 1)}, {l}, {1, 0}, false).empty());
}

struct ExtendCase {
    const char* name;
    Entity target;
    std::vector<Entity> boundaries;
    bool at_start;
    bool edge;
    Point2D want_end;  // the moved end
};

TEST(Extend, TableOfCurveKinds) {
    core::Polyline bent = core::new_polyline({P(0, 0), P(4, 0), P(6, 2)}, false);
    core::Ellipse half = core::new_ellipse(P(0, 0), P(4, 0), 0.5);
    half.end_param = kPi / 2.0;
    // An end moves along its own curve to the nearest crossing ahead: x = 8 on the circle, not 12.
    // A crossing at the end itself doesn't count, or the line ending on x = 4 would stay there
    // instead of reaching 6. The bent polyline goes on along its last segment at 45 degrees from
    // (6, 2) to (14, 10), and the elliptical arc from (0, 2) round to (-4, 0).
    const std::vector<ExtendCase> cases = {
        {"line end",
         core::new_line(P(0, 0), P(4, 0)),
         {core::new_line(P(9, -5), P(9, 5))},
         false,
         false,
         {9, 0}},
        {"line start",
         core::new_line(P(0, 0), P(4, 0)),
         {core::new_line(P(-3, -5), P(-3, 5))},
         true,
         false,
         {-3, 0}},
        {"end already on a boundary goes on to the next",
         core::new_line(P(0, 0), P(4, 0)),
         {core::new_line(P(4, -5), P(4, 5)), core::new_line(P(6, -5), P(6, 5))},
         false,
         false,
         {6, 0}},
        {"edge mode meets a short boundary's line",
         core::new_line(P(0, 0), P(4, 0)),
         {core::new_line(P(8, 1), P(8, 5))},
         false,
         true,
         {8, 0}},
        {"to a circle",
         core::new_line(P(0, 0), P(4, 0)),
         {core::new_circle(P(10, 0), 2)},
         false,
         false,
         {8, 0}},
        {"polyline straight end",
         bent,
         {core::new_line(P(0, 10), P(20, 10))},
         false,
         false,
         {14, 10}},
        {"elliptical arc along its ellipse",
         half,
         {core::new_line(P(-9, 0), P(0, 0))},
         false,
         false,
         {-4, 0}},
        {"ray backwards from its origin",
         core::new_ray(P(0, 0), P(1, 0)),
         {core::new_line(P(-7, -5), P(-7, 5))},
         true,
         false,
         {-7, 0}},
    };
    for (const auto& c : cases) {
        Drawing d;
        const EntityId t = d.add(c.target);
        std::vector<EntityId> edges;
        for (const auto& b : c.boundaries) edges.push_back(d.add(b));
        const auto err = extend_entity(d.doc, t, edges, c.at_start, c.edge);
        // Success is an empty result, so the error's text is read only when the assert fails.
        ASSERT_FALSE(err) << c.name << ": " << err->message();
        const auto cv = geom::Curve::of(d.get(t));
        const Point2D got = cv->point(c.at_start ? cv->lo() : cv->hi());
        expect_point(got, c.want_end.x, c.want_end.y, 1e-9);
        // The order is the reverse of that in the trim test: here the old curve has to lie on the
        // new one, since extending may add to it but not bend it.
        expect_on(c.target, d.get(t));
        EXPECT_EQ(core::entity_props(d.get(t)).color, core::Color::aci(1)) << c.name;
    }
}

TEST(Extend, ArcsPolylineArcsAndSplinesStayOnTheirCourse) {
    Drawing d;
    const EntityId a = d.add(core::new_arc(P(0, 0), 5, 0.0, kPi / 4.0));
    // The line meets the circle at about 36.9 and 143.1 degrees. The first lies within the arc
    // already, so the end at 45 degrees has to go on to the second.
    ASSERT_FALSE(extend_entity(d.doc, a, {d.line(-9, 3, 9, 3)}, false, false));
    // Counter-clockwise from 45° the line y = 3 is next met at 180° - asin(3/5).
    EXPECT_NEAR(d.as<core::Arc>(a).end_angle, kPi - std::asin(3.0 / 5.0), 1e-12);
    const EntityId b = d.add(core::new_arc(P(0, 0), 5, kPi / 2.0, kPi));
    // Moving the start goes clockwise, from 90 degrees back to about 36.9, where the height is 5
    // sin = 3. The end angle has to stay exactly as it was.
    ASSERT_FALSE(extend_entity(d.doc, b, {d.line(-9, 3, 9, 3)}, true, false));
    EXPECT_NEAR(std::sin(d.as<core::Arc>(b).start_angle) * 5.0, 3.0, 1e-12);
    EXPECT_EQ(d.as<core::Arc>(b).end_angle, kPi);
    // A polyline ending in a quarter arc goes on round the same circle.
    core::Polyline pl = core::new_polyline({P(-10, 0), P(0, 0), P(5, 5)}, false);
    pl.bulges = {0.0, std::tan(kPi / 8.0)};  // a quarter turn about (0, 5)
    const EntityId p = d.add(pl);
    // The circle about (0, 5) has radius 5 and meets y = 8 at x = 4 and x = -4. Going
    // counter-clockwise from (5, 5), the first is (4, 8). The last vertex moves there, and its
    // segment's bulge has to grow with it to keep the same circle.
    ASSERT_FALSE(extend_entity(d.doc, p, {d.line(-20, 8, 20, 8)}, false, false));
    const auto& out = d.as<core::Polyline>(p);
    expect_point(out.vertices[2], 4, 8, 1e-9);
    expect_on(pl, d.get(p));
    // A spline gains a straight tail along its end tangent; the curve before it is unchanged.
    const Entity s = core::new_spline({P(0, 0), P(2, 5), P(5, -3), P(8, 0)}, 3);
    const EntityId sid = d.add(s);
    // The last control leg runs from (5, -3) to (8, 0), so the tail climbs at 45 degrees until it
    // meets x = 12.
    ASSERT_FALSE(extend_entity(d.doc, sid, {d.line(12, -20, 12, 20)}, false, false));
    const auto& sp = d.as<core::Spline>(sid);
    EXPECT_EQ(sp.knots.size(), sp.control_points.size() + sp.degree + 1);
    expect_on(s, d.get(sid), 1e-9);
    const auto cv = geom::Curve::of(d.get(sid));
    EXPECT_NEAR(cv->point(cv->hi()).x, 12.0, 1e-9);
}

TEST(Extend, ErrorsAndTheirTexts) {
    Drawing d;
    const EntityId l = d.line(0, 0, 4, 0);
    const EntityId far = d.line(9, 1, 9, 5);
    // The line would reach x = 9 at y = 0, but the boundary only spans y from 1 to 5. Without edge
    // mode that is no crossing.
    EXPECT_EQ(extend_entity(d.doc, l, {far}, false, false)->message(), "NoIntersection");
    EXPECT_EQ(extend_entity(d.doc, EntityId::random(), {far}, false, false)->message(),
              "EntityNotFound");
    const EntityId c = d.add(core::new_circle(P(0, 0), 1));
    // A circle has no end to move, and neither does the closed polyline below. The kind is part of
    // the message and is compared letter by letter, including its case.
    EXPECT_EQ(extend_entity(d.doc, c, {far}, false, false)->message(),
              "UnsupportedEntityType(\"Circle\")");
    const EntityId table = d.add(core::new_table(0, 0, 1, 1));
    EXPECT_EQ(extend_entity(d.doc, table, {far}, false, false)->message(),
              "UnsupportedEntityType(\"TABLE\")");
    const EntityId pt = d.add(core::new_point(P(3, 3)));
    // The point does exist in the drawing but offers no curve to extend to, so it is reported like
    // an absent boundary.
    EXPECT_EQ(extend_entity(d.doc, l, {pt}, false, false)->message(), "BoundaryNotFound");
    core::Polyline closed = core::new_polyline({P(0, 0), P(1, 0), P(1, 1)}, true);
    EXPECT_EQ(extend_entity(d.doc, d.add(closed), {far}, false, false)->message(),
              "UnsupportedEntityType(\"Polyline\")");
    // The line was the target of two failed calls; a refused extension has to leave its record as
    // it was.
    expect_point(d.as<core::Line>(l).end, 4, 0);
}

}  // namespace
}  // namespace cad::edit
