// B-spline splitting and extension keep the curve and a consistent knot vector; offsets lie at
// the asked distance from their source, checked by sampling.
#include <cmath>

#include <gtest/gtest.h>

#include "cad/geom/curve.h"
#include "cad/geom/offset.h"
#include "geom_fixture.h"

namespace cad::geom {
namespace {

using core::Point3D;
using testing::P;

// Six control points of degree 3 need 6 + 3 + 1 = 10 knots. The four equal knots at each end clamp
// the curve to its first and last points, and the uneven inner knots 1 and 2.5 give spans of
// unequal length over the range 0 to 4.
core::Spline sample_spline(bool rational) {
    core::Spline s = core::new_spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2), P(9, 9), P(12, 4)}, 3);
    s.knots = {0, 0, 0, 0, 1, 2.5, 4, 4, 4, 4};
    // One weight per control point; unequal weights make the curve truly rational, so code that
    // ignores them gives different points.
    if (rational) s.weights = {1, 2, 0.5, 1, 3, 1};
    return s;
}

void expect_consistent(const BSpline& b) {
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_EQ(b.knots.size(), b.points.size() + static_cast<std::size_t>(b.degree) + 1);
    ASSERT_EQ(b.weights.size(), b.points.size());
    // Equal neighbours are allowed, since clamped ends and inserted knots repeat values; only a
    // decrease fails.
    for (std::size_t i = 1; i < b.knots.size(); ++i) EXPECT_LE(b.knots[i - 1], b.knots[i]);
}

TEST(BSplineSplit, PiecesRetraceTheCurve) {
    for (bool rational : {false, true}) {
        const auto b = bspline_of(sample_spline(rational));
        ASSERT_TRUE(b);
        // 1.7 falls inside the span from 1 to 2.5 rather than on a knot, so the cut cannot simply
        // reuse an existing knot.
        const auto [left, right] = split_bspline(*b, 1.7);
        expect_consistent(left);
        expect_consistent(right);
        for (int i = 0; i <= 50; ++i) {
            // The pieces keep the source's parameters, so the same u is asked of both curves. The
            // left samples end at 1.7 and the right ones start there, which checks the cut point
            // from both sides.
            const double u = 1.7 * i / 50.0;
            const Point3D p = b->point(u), q = left.point(u);
            EXPECT_NEAR(p.x, q.x, 1e-9);
            EXPECT_NEAR(p.y, q.y, 1e-9);
            const double v = 1.7 + (4.0 - 1.7) * i / 50.0;
            const Point3D r = b->point(v), s = right.point(v);
            EXPECT_NEAR(r.x, s.x, 1e-9);
            EXPECT_NEAR(r.y, s.y, 1e-9);
        }
    }
}

TEST(BSplineExtend, StraightTailAlongTheEndTangentKeepsTheCurve) {
    const auto b = bspline_of(sample_spline(true));
    ASSERT_TRUE(b);
    const Point3D end = b->point(b->hi());
    const Point3D d = b->derivative(b->hi());
    const double len = std::hypot(d.x, d.y);
    // The target lies 3 units past the end along the unit tangent. Dividing by len needs a nonzero
    // end derivative, which holds because the last two control points differ.
    const Point3D to{end.x + d.x / len * 3.0, end.y + d.y / len * 3.0, 0.0};
    const BSpline e = extend_bspline_straight(*b, to, false);
    expect_consistent(e);
    for (int i = 0; i <= 40; ++i) {
        // The extended curve must match at unchanged parameters over the old range; the tail takes
        // up the range from b->hi() to e.hi().
        const double u = b->lo() + (b->hi() - b->lo()) * i / 40.0;
        EXPECT_NEAR(e.point(u).x, b->point(u).x, 1e-9);
        EXPECT_NEAR(e.point(u).y, b->point(u).y, 1e-9);
    }
    EXPECT_NEAR(e.point(e.hi()).x, to.x, 1e-9);
    EXPECT_NEAR(e.point(e.hi()).y, to.y, 1e-9);
    // Every point of the tail lies on the tangent line.
    for (int i = 1; i < 10; ++i) {
        const Point3D q = e.point(b->hi() + (e.hi() - b->hi()) * i / 10.0);
        // The cross product is the distance from the tangent line times len, so the tolerance is
        // scaled by len too.
        EXPECT_NEAR((q.x - end.x) * d.y - (q.y - end.y) * d.x, 0.0, 1e-9 * len);
    }
    // With true the extension goes before the start. This target is off the start tangent, so only
    // the new start and the old one, still found at b->lo(), are checked.
    const BSpline s = extend_bspline_straight(*b, P(-2, -1), true);
    expect_consistent(s);
    EXPECT_NEAR(s.point(s.lo()).x, -2.0, 1e-12);
    EXPECT_NEAR(s.point(b->lo()).x, 0.0, 1e-9);
}

TEST(BSplineOf, UnclampedKnotsBecomeTheSameClampedCurve) {
    core::Spline s = core::new_spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2), P(9, 9)}, 2);
    // With degree 2 the curve is defined from knots[2] = 2 to knots[5] = 5 only.
    s.knots = {0, 1, 2, 3, 4, 5, 6, 7};
    const auto b = bspline_of(s);
    ASSERT_TRUE(b);
    expect_consistent(*b);
    // Clamping makes the first degree + 1 = 3 knots equal.
    EXPECT_EQ(b->knots.front(), b->knots[2]);
    // Reference: de Boor on the raw unclamped data at u = 3.5 (span 3, degree 2).
    auto lerp = [](Point3D a, Point3D c, double t) {
        return Point3D{a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t, 0};
    };
    const auto& cp = s.control_points;
    const double u = 3.5;
    // The blend factors are 1.5 / 2 = 0.75 and 0.5 / 2 = 0.25, giving (4.25, -1) and (5.75,
    // -1.75); the last step halves between them to (5, -1.375).
    Point3D d1 = lerp(cp[1], cp[2], (u - 2) / 2), d2 = lerp(cp[2], cp[3], (u - 3) / 2);
    const Point3D want = lerp(d1, d2, (u - 3) / 1);
    EXPECT_NEAR(b->point(u).x, want.x, 1e-12);
    EXPECT_NEAR(b->point(u).y, want.y, 1e-12);
}

// A closed spline on an unclamped knot vector holds one period of a periodic curve: the curve
// runs round the whole period and closes, through the points ezdxf's closed uniform B-spline of
// the same control points passes; open, clamped or already repeating splines stay as they are.
TEST(BSplineOf, ClosedUnclampedSplineRunsRoundItsPeriod) {
    core::Spline s = core::new_spline({P(200, 0), P(240, 0), P(240, 40), P(200, 40)}, 3);
    s.knots = {0, 1, 2, 3, 4, 5, 6, 7};
    s.closure_flags = 1;
    const auto b = bspline_of(s);
    ASSERT_TRUE(b);
    expect_consistent(*b);
    // Read as an open curve, these knots would cover just the span from 3 to 4; wrapped, the range
    // runs from 3 to 7.
    EXPECT_NEAR(b->hi() - b->lo(), 4, 1e-12) << "four spans, one per control point";
    const Point3D first = b->point(b->lo()), last = b->point(b->hi());
    EXPECT_NEAR(std::hypot(first.x - last.x, first.y - last.y), 0, 1e-9);
    // At a knot a uniform cubic is (A + 4B + C) / 6 of three successive control points: at 3, x =
    // (200 + 4 * 240 + 240) / 6 = 233.33. At 5 the third point is the first control point again,
    // so the wrap is tested.
    const Point3D want[] = {{233.33333333333331, 6.666666666666666, 0},
                            {238.3333333333333, 20, 0},
                            {206.66666666666663, 33.33333333333333, 0},
                            {220, 1.6666666666666665, 0}};
    const double at[] = {3, 3.5, 5, 6.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(b->point(at[i]).x, want[i].x, 1e-9) << at[i];
        EXPECT_NEAR(b->point(at[i]).y, want[i].y, 1e-9) << at[i];
    }

    core::Spline open = s;
    open.closure_flags = 0;
    core::Spline clamped = s;
    clamped.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    core::Spline repeating = s;
    // Repeating the first three points, as many as the degree, already closes the curve; the 7
    // points then need 7 + 3 + 1 = 11 knots.
    for (int i = 0; i < 3; ++i) repeating.control_points.push_back(s.control_points[i]);
    repeating.knots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const core::Spline* as_is : {&open, &clamped, &repeating})
        EXPECT_FALSE(wrapped_periodic_spline(*as_is));
}

// The smallest distance from p to the source curve, by dense sampling.
double sampled_distance(const Curve& c, core::Point2D p) {
    // Starting from infinity lets the first sample win. Sampling can only overstate the true
    // distance, by little with 20000 steps.
    double best = kInf;
    const int n = 20000;
    for (int i = 0; i <= n; ++i)
        best = std::min(best, dist(c.point(c.lo() + (c.hi() - c.lo()) * i / n), p));
    return best;
}

TEST(Offset, EveryCurveKindLiesAtTheDistance) {
    core::Polyline zig = core::new_polyline({P(0, 0), P(4, 0), P(6, 3), P(10, 3)}, false);
    // One bulge for each of the three segments; the middle one is an arc of 4 * atan(0.5), about
    // 106 degrees.
    zig.bulges = {0.0, 0.5, 0.0};
    core::Ellipse el = core::new_ellipse(P(0, 0), P(5, 0), 0.5);
    const std::vector<core::Entity> sources = {
        core::new_line(P(0, 0), P(10, 0)), core::new_arc(P(0, 0), 5, 0.2, 2.5), zig, el,
        core::new_spline({P(0, 0), P(3, 2), P(6, 1), P(9, 3), P(12, 2)}, 3)};
    for (double d : {0.4, 1.0}) {
        for (const auto& src : sources) {
            const Curve sc = *Curve::of(src);
            // The side point (3, 8) lies above or outside all five sources, so one point serves
            // for each.
            const auto off = offset_curve(src, d, {3, 8});
            ASSERT_TRUE(off);
            const Curve oc = *Curve::of(*off);
            for (int i = 1; i < 40; ++i) {
                const auto p = oc.point(oc.lo() + (oc.hi() - oc.lo()) * i / 40.0);
                // The distance has no sign, so this would pass on either side; the next test
                // checks the sides.
                EXPECT_NEAR(sampled_distance(sc, p), d, 2e-4) << core::entity_kind_name(src);
            }
        }
    }
}

TEST(Offset, SidesCirclesAndClosedPolylines) {
    // A side point on the line itself offsets to the right.
    const auto right = offset_curve(core::new_line(P(0, 0), P(10, 0)), 2, {5, 0});
    // The line runs towards +x, so its right is -y.
    EXPECT_DOUBLE_EQ(core::entity_get<core::Line>(*right).start.y, -2.0);
    EXPECT_DOUBLE_EQ(
        core::entity_get<core::Circle>(*offset_curve(core::new_circle(P(0, 0), 5), 2, {9, 0}))
            .radius,
        7.0);
    EXPECT_DOUBLE_EQ(
        core::entity_get<core::Circle>(*offset_curve(core::new_circle(P(0, 0), 5), 2, {1, 0}))
            .radius,
        3.0);
    // Inward past the centre there is no offset at all.
    EXPECT_FALSE(offset_curve(core::new_circle(P(0, 0), 5), 6, {1, 0}));
    core::Polyline sq = core::new_polyline({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, true);
    sq.vertex_widths = {{P(0, 0), 0, 0.5, 0.5}, {}, {}, {}};
    const auto out = core::entity_get<core::Polyline>(*offset_curve(sq, 1, {-3, 2}));
    EXPECT_TRUE(out.closed);
    ASSERT_EQ(out.vertices.size(), 4u);
    // Both edges at a corner move out by 1, so (0, 0) goes to (-1, -1) and (4, 4) to (5, 5), with
    // the vertex order kept.
    EXPECT_NEAR(out.vertices[0].x, -1.0, 1e-12);
    EXPECT_NEAR(out.vertices[0].y, -1.0, 1e-12);
    EXPECT_NEAR(out.vertices[2].x, 5.0, 1e-12);
    EXPECT_NEAR(out.vertices[2].y, 5.0, 1e-12);
    EXPECT_DOUBLE_EQ(out.vertex_widths[0].start_width, 0.5);
    // A side point inside the square turns the same distance inward: (0, 0) goes to (1, 1) and (4,
    // 4) to (3, 3).
    const auto in = core::entity_get<core::Polyline>(*offset_curve(sq, 1, {2, 2}));
    EXPECT_NEAR(in.vertices[0].x, 1.0, 1e-12);
    EXPECT_NEAR(in.vertices[2].y, 3.0, 1e-12);
}

}  // namespace
}  // namespace cad::geom
