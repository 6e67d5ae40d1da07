// Fillet and chamfer between two objects and at the corners of a polyline: tangency of every
// fillet arc, chamfer distances, refusals that leave the drawing unchanged.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/edit/corner.h"
#include "cad/geom/curve.h"
#include "cad/geom/primitives.h"
#include "edit_fixture.h"

using namespace cad::edit;
using namespace cad::edit::testing;
using cad::core::Arc;
using cad::core::Circle;
using cad::core::Line;
using cad::core::Point2D;
using cad::core::Polyline;

namespace {

constexpr double kTol = 1e-9;

Point2D at(const cad::geom::ArcSpan& s, double a) { return s.at(a); }

// The arc touches the curve at one of its ends, tangentially: the end lies on the curve and the
// arc's radius there is perpendicular to the curve.
void expect_tangent(const Arc& arc, const cad::core::Entity& curve) {
    const auto cv = cad::geom::Curve::of(curve);
    ASSERT_TRUE(cv);
    const auto span = cad::geom::arc_span(arc);
    const Point2D c{arc.center.x, arc.center.y};
    bool touched = false;
    for (Point2D end : {at(span, span.start), at(span, span.start + span.sweep)}) {
        if (cv->distance(end) > kTol) continue;
        touched = true;
        const Point2D tangent = cv->derivative(cv->nearest_param(end));
        const double len = std::hypot(tangent.x, tangent.y);
        const double radial =
            ((end.x - c.x) * tangent.x + (end.y - c.y) * tangent.y) / (len * arc.radius);
        EXPECT_NEAR(radial, 0.0, kTol) << "not tangent at (" << end.x << ", " << end.y << ")";
    }
    EXPECT_TRUE(touched) << "the arc does not reach the curve";
}

const Arc& only_arc(const Drawing& d, const CornerResult& r) {
    const auto& ids = std::get<std::vector<cad::core::EntityId>>(r);
    EXPECT_EQ(ids.size(), 1u);
    return d.as<Arc>(ids.at(0));
}

}  // namespace

TEST(Fillet, LineLineTrimsBothAndTheArcTouchesEach) {
    for (bool swapped : {false, true}) {
        Drawing d;
        const auto h = d.line(0, 0, 10, 0), v = d.line(5, -5, 5, 5);
        const auto r = swapped ? fillet_entities(d.doc, v, h, 1.0, {5, 4}, {1, 0})
                               : fillet_entities(d.doc, h, v, 1.0, {1, 0}, {5, 4});
        ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r)) << swapped;
        const Arc& arc = only_arc(d, r);
        expect_point(arc.center, 4, 1);
        EXPECT_NEAR(arc.radius, 1.0, kTol);
        // Counter-clockwise from the bottom to the right whichever object came first.
        EXPECT_NEAR(std::remainder(arc.start_angle + kPi / 2, 2 * kPi), 0.0, kTol);
        EXPECT_NEAR(std::remainder(arc.end_angle, 2 * kPi), 0.0, kTol);
        expect_point(d.as<Line>(h).start, 0, 0);
        expect_point(d.as<Line>(h).end, 4, 0);
        expect_point(d.as<Line>(v).start, 5, 1);
        expect_point(d.as<Line>(v).end, 5, 5);
        expect_tangent(arc, d.get(h));
        expect_tangent(arc, d.get(v));
        EXPECT_EQ(cad::core::entity_props(d.get(arc.props.id)).layer, d.red_layer);
    }
}

// Every pairing of kinds, picked so that a fillet of radius 1 fits: the arc is tangent to both
// and each trimmed object ends where the arc begins.
TEST(Fillet, TangentForEveryPairOfKinds) {
    struct Case {
        const char* name;
        std::function<cad::core::EntityId(Drawing&)> first, second;
        Point2D p1, p2;
    };
    auto line = [](double a, double b, double c, double e) {
        return [=](Drawing& d) { return d.line(a, b, c, e); };
    };
    auto arc = [](double cx, double cy, double r, double a0, double a1) {
        return [=](Drawing& d) { return d.add(cad::core::new_arc(P(cx, cy), r, a0, a1)); };
    };
    auto circle = [](double cx, double cy, double r) {
        return [=](Drawing& d) { return d.add(cad::core::new_circle(P(cx, cy), r)); };
    };
    const Case cases[] = {
        {"oblique lines", line(0, 0, 10, 0), line(2, -3, 8, 6), {1, 0}, {7, 4.5}},
        {"lines meeting only when extended", line(0, 0, 4, 0), line(6, 1, 6, 8), {1, 0}, {6, 6}},
        {"line and arc", line(-10, 0, 10, 0), arc(0, 4, 3, kPi / 2, 3 * kPi / 2), {-6, 0}, {-3, 4}},
        {"line and crossing arc", line(-10, 0, 10, 0), arc(0, 0, 5, 0.0, kPi), {8, 0}, {3, 4}},
        {"arc and arc", arc(0, 0, 5, 0.0, kPi), arc(8, 0, 5, 0.0, kPi), {-3, 4}, {11, 4}},
        {"line and circle", line(-10, 0, 10, 0), circle(0, 5, 3), {-6, 0}, {-3, 5}},
        {"circle and circle", circle(0, 0, 3), circle(7, 0, 3), {0, 3}, {7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const auto a = c.first(d), b = c.second(d);
        const auto r = fillet_entities(d.doc, a, b, 1.0, c.p1, c.p2);
        ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r))
            << std::get<CornerEditError>(r).message();
        const Arc& fillet = only_arc(d, r);
        EXPECT_NEAR(fillet.radius, 1.0, kTol);
        expect_tangent(fillet, d.get(a));
        expect_tangent(fillet, d.get(b));
        const auto span = cad::geom::arc_span(fillet);
        EXPECT_LT(span.sweep, kPi + 1e-9);
    }
}

TEST(Fillet, ZeroRadiusSquaresTheCorner) {
    Drawing d;
    const auto h = d.line(0, 0, 10, 0), v = d.line(5, -5, 5, 5);
    const auto r = fillet_entities(d.doc, h, v, 0.0, {1, 0}, {5, 4});
    ASSERT_TRUE(std::get<std::vector<cad::core::EntityId>>(r).empty());
    expect_point(d.as<Line>(h).end, 5, 0);
    expect_point(d.as<Line>(v).start, 5, 0);
    // Lines short of each other are lengthened to meet; a negative radius works like zero.
    Drawing e;
    const auto a = e.line(0, 0, 4, 0), b = e.line(5, 1, 5, 5);
    ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(
        fillet_entities(e.doc, a, b, -2.0, {1, 0}, {5, 4})));
    expect_point(e.as<Line>(a).end, 5, 0);
    expect_point(e.as<Line>(b).start, 5, 0);
}

TEST(Fillet, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        double radius;
        CornerEditError::Kind kind;
    };
    for (const Case& c : {Case{"too large", 20.0, CornerEditError::Kind::RadiusTooLarge},
                          Case{"locked", 1.0, CornerEditError::Kind::LockedLayer}}) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const auto h = d.line(0, 0, 10, 0), v = d.line(10, 0, 10, 10);
        if (c.kind == CornerEditError::Kind::LockedLayer)
            d.doc.layers.entries.at("Parts").record.locked = true;
        const auto before = d.doc.entities.size();
        const Line h0 = d.as<Line>(h), v0 = d.as<Line>(v);
        const auto r = fillet_entities(d.doc, h, v, c.radius, {5, 0}, {10, 5});
        ASSERT_TRUE(std::holds_alternative<CornerEditError>(r));
        EXPECT_EQ(std::get<CornerEditError>(r).kind, c.kind);
        EXPECT_EQ(d.doc.entities.size(), before);
        EXPECT_EQ(d.as<Line>(h), h0);
        EXPECT_EQ(d.as<Line>(v), v0);
    }
    Drawing d;
    const auto a = d.line(0, 0, 10, 0), b = d.line(0, 1, 10, 1);
    EXPECT_EQ(
        std::get<CornerEditError>(fillet_entities(d.doc, a, b, 1.0, {1, 0}, {1, 1})).message(),
        "Lines are parallel");
    EXPECT_EQ(CornerEditError{CornerEditError::Kind::RadiusTooLarge}.message(),
              "Radius is too large");
}

TEST(Fillet, SegmentsOfPolylines) {
    // Two adjacent segments of one polyline: the corner becomes an arc inside it.
    Drawing d;
    const auto pl = d.add(cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 10)}, false));
    ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(
        fillet_entities(d.doc, pl, pl, 2.0, {5, 0}, {10, 5})));
    const Polyline& rounded = d.as<Polyline>(pl);
    ASSERT_EQ(rounded.vertices.size(), 4u);
    expect_point(rounded.vertices[1], 8, 0);
    expect_point(rounded.vertices[2], 10, 2);
    EXPECT_NEAR(rounded.bulges[1], std::tan(kPi / 8), kTol);

    // An open polyline's end segment and a line: the line joins the polyline through the arc.
    Drawing e;
    const auto p = e.add(cad::core::new_polyline({P(0, 5), P(0, 0), P(8, 0)}, false));
    const auto l = e.line(10, 2, 10, 10);
    const auto r = fillet_entities(e.doc, p, l, 1.0, {4, 0}, {10, 6});
    ASSERT_TRUE(std::get<std::vector<cad::core::EntityId>>(r).empty());
    EXPECT_FALSE(e.has(l));
    const Polyline& joined = e.as<Polyline>(p);
    ASSERT_EQ(joined.vertices.size(), 5u);
    expect_point(joined.vertices[2], 9, 0);
    expect_point(joined.vertices[3], 10, 1);
    expect_point(joined.vertices[4], 10, 10);
    EXPECT_NEAR(joined.bulges[2], std::tan(kPi / 8), kTol);
}

TEST(Fillet, ArcSegmentOfAPolylineKeepsItsCircle) {
    // The last segment turns a quarter left round (10, 10) to (20, 10). A line right of it cuts
    // the segment back; a line crossing its circle past its end draws it on round the circle.
    struct Case {
        Point2D line_from, line_to, pick_arc, pick_line, centre;
        double radius;
    };
    const double up = 10 + std::sqrt(40.0);  // where a circle of 11 round (10, 10) meets x = 19
    for (const Case& c : {Case{{25, -5}, {25, 30}, {19, 6}, {25, 4}, {22, 5}, 3},
                          Case{{18, 12}, {18, 30}, {19.5, 8}, {18, 25}, {19, up}, 1}})
        for (bool reversed : {false, true}) {
            // Reversed, the arc is the first segment and turns clockwise: its start moves.
            SCOPED_TRACE(::testing::Message() << c.centre.y << (reversed ? " reversed" : ""));
            Drawing d;
            Polyline pl = reversed ? cad::core::new_polyline({P(20, 10), P(10, 0), P(0, 0)}, false)
                                   : cad::core::new_polyline({P(0, 0), P(10, 0), P(20, 10)}, false);
            pl.bulges = reversed ? std::vector<double>{-std::tan(kPi / 8), 0.0}
                                 : std::vector<double>{0.0, std::tan(kPi / 8)};
            const auto p = d.add(pl);
            const auto l = d.line(c.line_from.x, c.line_from.y, c.line_to.x, c.line_to.y);
            const double radius = c.radius;
            const auto r = fillet_entities(d.doc, p, l, radius, c.pick_arc, c.pick_line);
            ASSERT_TRUE(std::get<std::vector<cad::core::EntityId>>(r).empty());
            EXPECT_FALSE(d.has(l));
            // The line joins the polyline, which runs on from its filleted end (turned round
            // when that end was its first): the segment, now ending where the fillet touches
            // it, keeps its circle; the fillet (the radius from the line and 10 + the radius
            // from the segment's centre) follows; the kept part of the line ends it.
            const Polyline& after = d.as<Polyline>(p);
            ASSERT_EQ(after.vertices.size(), 5u);
            expect_point(after.vertices[1], 10, 0);
            auto span_at = [&](std::size_t k) {
                return cad::geom::bulge_span({after.vertices[k].x, after.vertices[k].y},
                                             {after.vertices[k + 1].x, after.vertices[k + 1].y},
                                             after.bulges[k]);
            };
            const auto segment = span_at(1);
            EXPECT_NEAR(segment.center.x, 10, kTol);
            EXPECT_NEAR(segment.center.y, 10, kTol);
            EXPECT_NEAR(segment.radius, 10, kTol);
            EXPECT_GT(after.bulges[1], 0.0);
            const auto fillet = span_at(2);
            EXPECT_NEAR(fillet.radius, radius, 1e-7);
            EXPECT_NEAR(fillet.center.x, c.centre.x, 1e-7);
            EXPECT_NEAR(fillet.center.y, c.centre.y, 1e-7);
            EXPECT_NEAR(after.bulges[3], 0.0, kTol);
            EXPECT_NEAR(after.vertices[3].x, c.line_from.x, kTol);
            const double far_y = c.pick_line.y > after.vertices[3].y
                                     ? std::max(c.line_from.y, c.line_to.y)
                                     : std::min(c.line_from.y, c.line_to.y);
            expect_point(after.vertices[4], c.line_from.x, far_y);
        }
}

TEST(Fillet, TwoPolylinesAtTheirEndsBecomeOne) {
    // The first runs down and right to (8, 0), the second up from (10, 2); either may run the
    // other way: the result runs through the first to its filleted end and on through the
    // second, the ends joined by the arc (radius 1) or meeting at the corner (radius 0).
    for (double radius : {1.0, 0.0})
        for (bool flip_first : {false, true})
            for (bool flip_second : {false, true}) {
                SCOPED_TRACE(::testing::Message() << radius << flip_first << flip_second);
                Drawing d;
                Polyline a = cad::core::new_polyline({P(0, 5), P(0, 0), P(8, 0)}, false);
                Polyline b = cad::core::new_polyline({P(10, 2), P(10, 10), P(20, 10)}, false);
                a.vertex_widths = {{{}, 0, 0.5, 0.5}, {{}, 0, 0.5, 0.5}, {}};
                if (flip_first) std::reverse(a.vertices.begin(), a.vertices.end());
                if (flip_second) std::reverse(b.vertices.begin(), b.vertices.end());
                if (flip_first) a.vertex_widths = {{{}, 0, 0.5, 0.5}, {{}, 0, 0.5, 0.5}, {}};
                const auto ida = d.add(a), idb = d.add(b);
                const auto r = fillet_entities(d.doc, ida, idb, radius, {4, 0}, {10, 6});
                ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r));
                EXPECT_TRUE(std::get<std::vector<cad::core::EntityId>>(r).empty());
                EXPECT_FALSE(d.has(idb));
                const Polyline& j = d.as<Polyline>(ida);
                std::vector<Point2D> want = {{0, 5}, {0, 0}, {9, 0}, {10, 1}, {10, 10}, {20, 10}};
                if (radius == 0.0) want = {{0, 5}, {0, 0}, {10, 0}, {10, 10}, {20, 10}};
                ASSERT_EQ(j.vertices.size(), want.size());
                for (std::size_t i = 0; i < want.size(); ++i)
                    expect_point(j.vertices[i], want[i].x, want[i].y);
                // The arc turns left from the first's end to the second's.
                for (std::size_t i = 0; i < want.size(); ++i) {
                    const bool arc = radius > 0 && i == 2;
                    EXPECT_NEAR(j.bulges[i], arc ? std::tan(kPi / 8) : 0.0, kTol) << i;
                }
                ASSERT_EQ(j.vertex_widths.size(), want.size());
                EXPECT_EQ(cad::core::entity_props(j).layer, d.red_layer);
            }
}

TEST(Fillet, InsideAPolylineNextToAnArcSegment) {
    // A straight run to (10, 0), then a half circle turning right round (15, 0) to (20, 0): the
    // vertex at (10, 0) is a right-angle corner. The fillet circle of radius 1 sits on y = 1 and
    // 6 from (15, 0).
    for (bool arc_first : {false, true}) {
        SCOPED_TRACE(arc_first);
        Drawing d;
        Polyline pl = cad::core::new_polyline({P(0, 0), P(10, 0), P(20, 0)}, false);
        pl.bulges = {0.0, -1.0, 0.0};
        const auto id = d.add(pl);
        const Point2D on_line{5, 0}, on_arc{15, 5};
        const auto r = arc_first ? fillet_entities(d.doc, id, id, 1.0, on_arc, on_line)
                                 : fillet_entities(d.doc, id, id, 1.0, on_line, on_arc);
        ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r));
        const Polyline& out = d.as<Polyline>(id);
        ASSERT_EQ(out.vertices.size(), 4u);
        const double cx = 15 - std::sqrt(35.0);
        expect_point(out.vertices[1], cx, 0);
        const Point2D t2{15 + 5 * (cx - 15) / 6, 5.0 / 6};
        expect_point(out.vertices[2], t2.x, t2.y);
        // The fillet turns left by the angle between its two radii; the rest of the half circle
        // keeps its centre and turns right.
        const double sweep = std::acos(((0.0) * (t2.x - cx) + (-1.0) * (t2.y - 1)));
        EXPECT_NEAR(out.bulges[1], std::tan(sweep / 4), kTol);
        const auto rest = cad::geom::bulge_span({t2.x, t2.y}, {20, 0}, out.bulges[2]);
        EXPECT_LT(out.bulges[2], 0.0);
        EXPECT_NEAR(rest.center.x, 15, 1e-9);
        EXPECT_NEAR(rest.center.y, 0, 1e-9);
        EXPECT_NEAR(rest.radius, 5, 1e-9);
        // A radius that cannot fit on the segments changes nothing.
        Drawing e;
        const auto small = e.add(pl);
        const auto big = fillet_entities(e.doc, small, small, 30.0, on_line, on_arc);
        ASSERT_TRUE(std::holds_alternative<CornerEditError>(big));
        EXPECT_EQ(e.as<Polyline>(small).vertices, pl.vertices);
        EXPECT_EQ(e.as<Polyline>(small).bulges, pl.bulges);
    }
}

TEST(Chamfer, ArcsAreMeasuredAlongTheirCircles) {
    // The same corner as above, cut 1 back along the line and 1 on round the half circle.
    const double a = kPi - 0.2;  // 1 along a circle of radius 5 from the angle pi, turning right
    const Point2D on_circle{15 + 5 * std::cos(a), 5 * std::sin(a)};
    {
        Drawing d;
        Polyline pl = cad::core::new_polyline({P(0, 0), P(10, 0), P(20, 0)}, false);
        pl.bulges = {0.0, -1.0, 0.0};
        const auto id = d.add(pl);
        const auto r =
            chamfer_entities(d.doc, id, id, 1.0, 1.0, true, Point2D{5, 0}, Point2D{15, 5});
        ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r));
        const Polyline& out = d.as<Polyline>(id);
        ASSERT_EQ(out.vertices.size(), 4u);
        expect_point(out.vertices[1], 9, 0);
        expect_point(out.vertices[2], on_circle.x, on_circle.y);
        EXPECT_EQ(out.bulges[1], 0.0);
        EXPECT_NEAR(out.bulges[2], -std::tan(a / 4), kTol);
    }
    {
        // A line and an arc entity, no picks: the corner is where the arc ends on the line.
        Drawing d;
        const auto l = d.line(0, 0, 10, 0);
        const auto arc = d.add(cad::core::new_arc(P(15, 0), 5, kPi / 2, kPi));
        const auto r = chamfer_entities(d.doc, l, arc, 2.0, 1.0, true);
        ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r));
        const auto& ids = std::get<std::vector<cad::core::EntityId>>(r);
        ASSERT_EQ(ids.size(), 1u);
        expect_point(d.as<Line>(ids[0]).start, 8, 0);
        expect_point(d.as<Line>(ids[0]).end, on_circle.x, on_circle.y);
        expect_point(d.as<Line>(l).end, 8, 0);
        EXPECT_NEAR(d.as<Arc>(arc).start_angle, kPi / 2, kTol);
        EXPECT_NEAR(d.as<Arc>(arc).end_angle, a, kTol);
        // A circle has no end to cut back.
        const auto c = d.add(cad::core::new_circle(P(30, 0), 2));
        const auto refused = chamfer_entities(d.doc, l, c, 1.0, 1.0, true);
        EXPECT_EQ(std::get<CornerEditError>(refused).message(), "Unsupported: Circle");
    }
}

TEST(FilletPolyline, RoundsEveryStraightCornerTangentially) {
    Drawing d;
    const auto sq = d.add(cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true));
    EXPECT_EQ(std::get<std::size_t>(fillet_polyline(d.doc, sq, 1.0)), 4u);
    const Polyline& p = d.as<Polyline>(sq);
    ASSERT_EQ(p.vertices.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(p.bulges[i], i % 2 == 0 ? std::tan(kPi / 8) : 0.0, kTol) << i;
    // Rounding again changes nothing: the corners now border arcs.
    EXPECT_EQ(std::get<std::size_t>(fillet_polyline(d.doc, sq, 1.0)), 0u);

    // A corner of 60 degrees: the tangent points lie r / tan(30°) from it, and the arc leaves each
    // straight segment along its direction.
    Drawing t;
    const double h = 10 * std::sqrt(3.0) / 2;
    const auto tri = t.add(cad::core::new_polyline({P(0, 0), P(10, 0), P(5, h)}, true));
    EXPECT_EQ(std::get<std::size_t>(fillet_polyline(t.doc, tri, 1.0)), 3u);
    const Polyline& r = t.as<Polyline>(tri);
    ASSERT_EQ(r.vertices.size(), 6u);
    expect_point(r.vertices[1], 1 / std::tan(kPi / 6), 0);
    const auto spans = cad::geom::polyline_spans(r);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto* arc = std::get_if<cad::geom::ArcSpan>(&spans[i]);
        if (!arc) continue;
        EXPECT_NEAR(arc->radius, 1.0, kTol);
        const auto& in = std::get<cad::geom::Segment>(spans[(i + spans.size() - 1) % spans.size()]);
        const Point2D dir{in.b.x - in.a.x, in.b.y - in.a.y};
        EXPECT_NEAR((in.b.x - arc->center.x) * dir.x + (in.b.y - arc->center.y) * dir.y, 0.0, 1e-8);
    }
}

TEST(FilletPolyline, KeepsOtherBulgesAndWidthsAndSkipsCornersThatDoNotFit) {
    Drawing d;
    Polyline pl =
        cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 1), P(20, 1), P(20, 10)}, false);
    pl.bulges = {0, 0, 0, 1, 0};
    for (std::size_t i = 0; i < 5; ++i)
        pl.vertex_widths.push_back({pl.vertices[i], pl.bulges[i], 0.25, 0.25});
    const auto id = d.add(pl);
    // (10,0) and (10,1) are 1 apart: radius 2 fits neither; at (20,1) the half circle leaves
    // along the straight segment's own direction: no corner.
    EXPECT_EQ(std::get<std::size_t>(fillet_polyline(d.doc, id, 2.0)), 0u);
    EXPECT_EQ(d.as<Polyline>(id), entity_get<Polyline>(d.get(id)));
    EXPECT_EQ(std::get<std::size_t>(fillet_polyline(d.doc, id, 0.4)), 2u);
    const Polyline& out = d.as<Polyline>(id);
    ASSERT_EQ(out.vertices.size(), 7u);
    EXPECT_EQ(out.bulges.back(), 0.0);
    EXPECT_NEAR(out.bulges[5], 1.0, 0.0);
    ASSERT_EQ(out.vertex_widths.size(), 7u);
    for (const auto& w : out.vertex_widths) EXPECT_EQ(w.start_width, 0.25);
}

TEST(FilletPolyline, CornersNextToArcsAreRoundedToo) {
    // A closed shape: straight along the bottom, a half circle turning right from (10, 0) to
    // (20, 0) (a corner at each end of it: the circle meets the straight sides at right angles),
    // then up and back. Every corner is rounded, the half circle keeps its centre.
    Drawing d;
    Polyline pl =
        cad::core::new_polyline({P(0, 0), P(10, 0), P(20, 0), P(30, 0), P(30, 20), P(0, 20)}, true);
    pl.bulges = {0, -1, 0, 0, 0, 0};
    const auto id = d.add(pl);
    EXPECT_EQ(std::get<std::size_t>(fillet_polyline(d.doc, id, 1.0)), 6u);
    const Polyline& out = d.as<Polyline>(id);
    ASSERT_EQ(out.vertices.size(), 12u);
    // Every vertex is now smooth: each segment leaves along the direction the last one arrived
    // (a bulge b turns the start and end tangents 2·atan(b) off the chord).
    const std::size_t n = out.vertices.size();
    auto chord = [&](std::size_t i) {
        const auto& a = out.vertices[i];
        const auto& b = out.vertices[(i + 1) % n];
        return std::atan2(b.y - a.y, b.x - a.x);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t prev = (i + n - 1) % n;
        const double arrive = chord(prev) + 2 * std::atan(out.bulges[prev]);
        const double leave = chord(i) - 2 * std::atan(out.bulges[i]);
        EXPECT_NEAR(std::remainder(leave - arrive, 2 * kPi), 0.0, 1e-7) << i;
    }
    int half_circle = 0;
    for (const auto& span : cad::geom::polyline_spans(out)) {
        const auto* arc = std::get_if<cad::geom::ArcSpan>(&span);
        if (!arc || std::fabs(arc->radius - 5) > 1e-9) continue;
        ++half_circle;
        EXPECT_NEAR(arc->center.x, 15, 1e-9);
        EXPECT_NEAR(arc->center.y, 0, 1e-9);
    }
    EXPECT_EQ(half_circle, 1);
    // Again: nothing left to round.
    EXPECT_EQ(std::get<std::size_t>(fillet_polyline(d.doc, id, 1.0)), 0u);
}

TEST(Chamfer, CutsBackByEachDistance) {
    struct Case {
        const char* name;
        double x1, y1, x2, y2, x3, y3, x4, y4;
        double d1, d2;
        Point2D a, b;          // the chamfer line
        Point2D keep1, keep2;  // the moved ends of the two lines
    };
    const Case cases[] = {
        {"corner", 0, 0, 10, 0, 10, 0, 10, 10, 2, 2, {8, 0}, {10, 2}, {8, 0}, {10, 2}},
        {"unequal", 0, 0, 10, 0, 10, 0, 10, 10, 1, 3, {9, 0}, {10, 3}, {9, 0}, {10, 3}},
        {"lines short of the corner", 0, 0, 4, 0, 5, 1, 5, 5, 1, 1, {4, 0}, {5, 1}, {4, 0}, {5, 1}},
        {"crossing lines keep their end points' sides",
         0,
         0,
         10,
         0,
         5,
         -5,
         5,
         5,
         1,
         1,
         {6, 0},
         {5, 1},
         {6, 0},
         {5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const auto l1 = d.line(c.x1, c.y1, c.x2, c.y2), l2 = d.line(c.x3, c.y3, c.x4, c.y4);
        const auto r = chamfer_entities(d.doc, l1, l2, c.d1, c.d2, true);
        ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r));
        const Line& cut = d.as<Line>(std::get<std::vector<cad::core::EntityId>>(r).at(0));
        expect_point(cut.start, c.a.x, c.a.y);
        expect_point(cut.end, c.b.x, c.b.y);
        const Line& a = d.as<Line>(l1);
        const Line& b = d.as<Line>(l2);
        EXPECT_TRUE(std::hypot(a.start.x - c.keep1.x, a.start.y - c.keep1.y) < kTol ||
                    std::hypot(a.end.x - c.keep1.x, a.end.y - c.keep1.y) < kTol);
        EXPECT_TRUE(std::hypot(b.start.x - c.keep2.x, b.start.y - c.keep2.y) < kTol ||
                    std::hypot(b.end.x - c.keep2.x, b.end.y - c.keep2.y) < kTol);
    }
}

TEST(Chamfer, PicksTrimFlagAndRefusals) {
    // Picks choose the kept parts of crossing lines.
    Drawing d;
    const auto h = d.line(0, 0, 10, 0), v = d.line(5, -5, 5, 5);
    ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(
        chamfer_entities(d.doc, h, v, 1, 2, true, Point2D{1, 0}, Point2D{5, -4})));
    expect_point(d.as<Line>(h).end, 4, 0);
    expect_point(d.as<Line>(v).end, 5, -2);

    // Without trimming only the chamfer line is added.
    Drawing e;
    const auto a = e.line(0, 0, 10, 0), b = e.line(10, 0, 10, 10);
    const Line a0 = e.as<Line>(a);
    ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(
        chamfer_entities(e.doc, a, b, 2, 2, false)));
    EXPECT_EQ(e.as<Line>(a), a0);
    EXPECT_EQ(e.doc.entities.size(), 3u);

    using K = CornerEditError::Kind;
    Drawing f;
    const auto x = f.line(0, 0, 10, 0), y = f.line(10, 0, 10, 10), z = f.line(0, 1, 10, 1);
    const auto c = f.add(cad::core::new_circle(P(0, 0), 1));
    const auto size = f.doc.entities.size();
    EXPECT_EQ(std::get<CornerEditError>(chamfer_entities(f.doc, x, y, -1, 1, true)).kind,
              K::InvalidDistance);
    EXPECT_EQ(std::get<CornerEditError>(chamfer_entities(f.doc, x, y, 11, 1, true)).kind,
              K::InvalidDistance);
    EXPECT_EQ(std::get<CornerEditError>(chamfer_entities(f.doc, x, z, 1, 1, true)).message(),
              "Lines are parallel");
    EXPECT_EQ(std::get<CornerEditError>(chamfer_entities(f.doc, x, c, 1, 1, true)).message(),
              "Unsupported: Circle");
    EXPECT_EQ(std::get<CornerEditError>(
                  chamfer_entities(f.doc, x, cad::core::EntityId::random(), 1, 1, true))
                  .message(),
              "Entity not found");
    EXPECT_EQ(f.doc.entities.size(), size);
}

TEST(ChamferPolyline, ClosedSquareBecomesAnOctagonKeepingWidths) {
    Drawing d;
    Polyline sq = cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true);
    for (const auto& v : sq.vertices) sq.vertex_widths.push_back({v, 0.0, 0.5, 0.5});
    const auto id = d.add(sq);
    EXPECT_EQ(std::get<std::size_t>(chamfer_polyline(d.doc, id, 1, 1)), 4u);
    const Polyline& p = d.as<Polyline>(id);
    ASSERT_EQ(p.vertices.size(), 8u);
    expect_point(p.vertices[0], 0, 1);
    expect_point(p.vertices[1], 1, 0);
    expect_point(p.vertices[2], 9, 0);
    expect_point(p.vertices[3], 10, 1);
    ASSERT_EQ(p.vertex_widths.size(), 8u);
    for (const auto& w : p.vertex_widths) EXPECT_EQ(w.end_width, 0.5);
    EXPECT_EQ(std::get<CornerEditError>(chamfer_polyline(d.doc, id, -1, 1)).kind,
              CornerEditError::Kind::InvalidDistance);
    // An open polyline keeps its ends.
    const auto open = d.add(cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 10)}, false));
    EXPECT_EQ(std::get<std::size_t>(chamfer_polyline(d.doc, open, 2, 3)), 1u);
    const Polyline& o = d.as<Polyline>(open);
    ASSERT_EQ(o.vertices.size(), 4u);
    expect_point(o.vertices[1], 8, 0);
    expect_point(o.vertices[2], 10, 3);
}

TEST(CornerPick, NearestOfTheKindsEachEditTakes) {
    Drawing d;
    const auto line = d.line(0, 1, 10, 1);
    const auto pl = d.add(cad::core::new_polyline({P(0, 0.5), P(10, 0.5)}, false));
    const auto circle = d.add(cad::core::new_circle(P(5, 0), 0.1));
    EXPECT_EQ(pick_chamfer_object(d.doc, {5, 0.6}), pl);
    EXPECT_EQ(pick_chamfer_object(d.doc, {5, 6}), line);
    EXPECT_FALSE(pick_chamfer_object(d.doc, {5, 6.1}));
    EXPECT_EQ(pick_fillet_object(d.doc, {5, 0}), circle);
    EXPECT_EQ(pick_chamfer_object(d.doc, {5, 0}), pl);
}

// A line or an arc filleted with an open polyline's end segment joins the polyline: the polyline
// keeps its id and header whichever was picked first, the fillet is a bulge segment, the other
// object is erased, and undoing the one step gives the drawing back exactly.
TEST(Fillet, LineOrArcJoinsAnOpenPolyline) {
    const double cx = 20 - std::sqrt(120.0);  // the fillet centre (cx, 1) 11 from (20, 2)
    struct Case {
        const char* name;
        bool arc, polyline_first;
        Point2D pick;
        std::vector<Point2D> want;
        std::vector<double> bulge_signs;  // per segment: +1 left, -1 right, 0 straight
    };
    const std::vector<Point2D> with_line{{0, 5}, {0, 0}, {9, 0}, {10, 1}, {10, 10}};
    const std::vector<Point2D> with_arc{
        {0, 5}, {0, 0}, {cx, 0}, {20 + 10 / 11.0 * (cx - 20), 2 - 10 / 11.0}, {20, 12}};
    const Case cases[] = {
        {"polyline then line", false, true, {10, 6}, with_line, {0, 0, 1, 0}},
        {"line then polyline", false, false, {10, 6}, with_line, {0, 0, 1, 0}},
        {"polyline then arc", true, true, {12.929, 9.071}, with_arc, {0, 0, 1, -1}},
        {"arc then polyline", true, false, {12.929, 9.071}, with_arc, {0, 0, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const auto p = d.add(cad::core::new_polyline({P(0, 5), P(0, 0), P(8, 0)}, false));
        const auto other =
            c.arc ? d.add(cad::core::new_arc(P(20, 2), 10, kPi / 2, kPi)) : d.line(10, 2, 10, 10);
        const cad::core::Document before = d.doc;
        cad::core::ChangeJournal journal(d.doc);
        CornerResult r;
        {
            cad::core::ScopedJournal scope(d.doc, journal);
            r = c.polyline_first ? fillet_entities(d.doc, p, other, 1.0, {4, 0}, c.pick)
                                 : fillet_entities(d.doc, other, p, 1.0, c.pick, {4, 0});
        }
        const cad::core::UndoStep step = journal.finish(d.doc);
        ASSERT_TRUE(std::holds_alternative<std::vector<cad::core::EntityId>>(r))
            << std::get<CornerEditError>(r).message();
        EXPECT_TRUE(std::get<std::vector<cad::core::EntityId>>(r).empty());
        EXPECT_FALSE(d.has(other));
        const Polyline& j = d.as<Polyline>(p);
        EXPECT_EQ(cad::core::entity_props(j).layer, d.red_layer);
        ASSERT_EQ(j.vertices.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i)
            expect_point(j.vertices[i], c.want[i].x, c.want[i].y, 1e-9);
        for (std::size_t i = 0; i < c.bulge_signs.size(); ++i) {
            const double b = j.bulges[i];
            EXPECT_EQ(b > 1e-12 ? 1 : b < -1e-12 ? -1 : 0, c.bulge_signs[i]) << i;
        }
        // The fillet segment turns by the right angle and, for the arc, the rest keeps its circle.
        const auto fillet = cad::geom::bulge_span({j.vertices[2].x, j.vertices[2].y},
                                                  {j.vertices[3].x, j.vertices[3].y}, j.bulges[2]);
        EXPECT_NEAR(fillet.radius, 1.0, 1e-9);
        if (c.arc) {
            const auto rest =
                cad::geom::bulge_span({j.vertices[3].x, j.vertices[3].y},
                                      {j.vertices[4].x, j.vertices[4].y}, j.bulges[3]);
            EXPECT_NEAR(rest.center.x, 20, 1e-9);
            EXPECT_NEAR(rest.center.y, 2, 1e-9);
            EXPECT_NEAR(rest.radius, 10, 1e-9);
        }
        cad::core::undo_step(d.doc, step);
        EXPECT_TRUE(d.doc == before);
    }
}
