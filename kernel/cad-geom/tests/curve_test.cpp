// Curves from records: meeting points (exact cases by table, curved cases checked against a
// dense sampled search), lengths against sampled sums, nearest points and parts.
#include <cmath>

#include <gtest/gtest.h>

#include "cad/geom/curve.h"
#include "geom_fixture.h"

namespace cad::geom {
namespace {

using core::Entity;
using core::Point3D;
using testing::circle;
using testing::line;
using testing::P;

// Checks curves made from drawing records: where they meet, how long they are, which parts can be
// taken from them and which parameter lies nearest a point. Small builders turn bare numbers into
// entities, curve() turns an entity into a Curve, and the tests compare its answers with values
// worked out by hand or with dense sampling. The sampling helpers use only point(), lo() and hi(),
// so they check the other methods independently.
constexpr double kDeg = kPi / 180.0;

Entity arc(double x, double y, double r, double a0, double a1) {
    return core::new_arc(P(x, y), r, a0 * kDeg, a1 * kDeg);
}
// ax and ay give the end of the major axis relative to the centre, and ratio scales the minor axis
// from it. The parameters s and e are in radians and default to the whole ellipse.
Entity ellipse(double x, double y, double ax, double ay, double ratio, double s = 0.0,
               double e = kTau) {
    core::Ellipse el = core::new_ellipse(P(x, y), P(ax, ay), ratio);
    el.start_param = s;
    el.end_param = e;
    return el;
}
Entity polyline(std::vector<Point3D> v, std::vector<double> bulges, bool closed) {
    core::Polyline p = core::new_polyline(std::move(v), closed);
    p.bulges = std::move(bulges);
    return p;
}
Entity spline(std::vector<Point3D> cps, std::uint32_t degree) {
    return core::new_spline(std::move(cps), degree);
}

Curve curve(const Entity& e) {
    auto c = Curve::of(e);
    EXPECT_TRUE(c.has_value());
    return *c;
}

struct MeetCase {
    const char* name;
    Entity a, b;
    std::vector<core::Point2D> want;  // in the order of a's parameter
};

TEST(CurveIntersections, ExactCasesByTable) {
    // The expected points can be worked by hand. Two circles of radius 5 with centres 8 apart meet
    // at x = 4, y = ±3, and the upper point comes first because a runs counterclockwise from angle
    // 0. A bulge of 1 from (-1, 0) to (1, 0) is a counterclockwise half circle, so it passes below
    // the chord through (0, -1). The line y = 3 meets the full circle at x = ±4, but the arc from
    // 0 to 90 degrees keeps only x = 4.
    const std::vector<MeetCase> cases = {
        {"line-line crossing", line(-5, 0, 5, 0), line(0, -5, 0, 5), {{0, 0}}},
        {"line-line apart", line(0, 0, 1, 0), line(2, -1, 2, 1), {}},
        {"line-circle two points", line(-10, 0, 10, 0), circle(0, 0, 5), {{-5, 0}, {5, 0}}},
        {"line touching a circle counts once", line(-10, 5, 10, 5), circle(0, 0, 5), {{0, 5}}},
        {"line-arc keeps the sweep", line(-10, 3, 10, 3), arc(0, 0, 5, 0, 90), {{4, 3}}},
        {"circle-circle", circle(0, 0, 5), circle(8, 0, 5), {{4, 3}, {4, -3}}},
        {"ray from its origin only",
         Entity{core::new_ray(P(0, 0), P(1, 0))},
         line(-3, -1, -3, 1),
         {}},
        {"xline both ways",
         Entity{core::new_xline(P(0, 0), P(1, 0))},
         circle(0, 0, 2),
         {{-2, 0}, {2, 0}}},
        {"bulged polyline piece",
         polyline({P(-1, 0), P(1, 0)}, {1.0}, false),
         line(0, -5, 0, 5),
         {{0, -1}}},
        {"closed polyline closing piece",
         polyline({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, {}, true),
         line(-1, 2, 1, 2),
         {{0, 2}}},
        {"line-ellipse exact", line(-10, 0, 10, 0), ellipse(0, 0, 4, 0, 0.5), {{-4, 0}, {4, 0}}},
        {"line-elliptical arc", line(0, -10, 0, 10), ellipse(0, 0, 4, 0, 0.5, 0.0, kPi), {{0, 2}}},
    };
    for (const auto& c : cases) {
        const Curve a = curve(c.a), b = curve(c.b);
        const auto ts = a.intersections(b);
        // Stops the test on a wrong count, since the loop below indexes want by the positions in
        // ts.
        ASSERT_EQ(ts.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < ts.size(); ++i) {
            EXPECT_NEAR(a.point(ts[i]).x, c.want[i].x, 1e-9) << c.name;
            EXPECT_NEAR(a.point(ts[i]).y, c.want[i].y, 1e-9) << c.name;
        }
    }
}

// Meeting points found by brute force: the sample pairs where the distance between the curves
// drops below a coarse threshold, refined by nothing but finer sampling.
std::vector<core::Point2D> sampled_meetings(const Curve& a, const Curve& b) {
    const int n = 4000;
    std::vector<core::Point2D> pb;
    for (int j = 0; j <= n; ++j) pb.push_back(b.point(b.lo() + (b.hi() - b.lo()) * j / n));
    std::vector<core::Point2D> out;
    double prev_d = kInf;
    core::Point2D prev_p{};
    bool falling = false;
    for (int i = 0; i <= n; ++i) {
        const core::Point2D p = a.point(a.lo() + (a.hi() - a.lo()) * i / n);
        double d = kInf;
        for (const auto& q : pb) d = std::min(d, dist(p, q));
        // A meeting shows as a local minimum: the distance was falling, now rises, and the sample
        // before was within 0.02 of b. Recording only the turning point gives one entry for each
        // approach, however many samples lie under the threshold.
        if (d > prev_d && falling && prev_d < 0.02) out.push_back(prev_p);
        falling = d < prev_d;
        prev_d = d;
        prev_p = p;
    }
    // A curve that ends while still approaching b has no later sample to show the turn, so its
    // last point is recorded here.
    if (falling && prev_d < 0.02) out.push_back(prev_p);
    return out;
}

TEST(CurveIntersections, CurvedPairsAgreeWithASampledSearch) {
    const std::vector<std::pair<Entity, Entity>> pairs = {
        {ellipse(0, 0, 5, 0, 0.6), circle(3, 1, 2.5)},
        {ellipse(1, 1, 3, 3, 0.4), ellipse(0, 0, 4, -1, 0.7)},
        {spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2)}, 3), line(0, 1, 8, 1)},
        {spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2)}, 3), arc(4, 0, 3, 0, 180)},
        {polyline({P(-4, 0), P(0, 0), P(4, 0)}, {0.6, -1.2}, false), ellipse(0, 0, 3, 0, 0.5)},
    };
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const Curve a = curve(pairs[k].first), b = curve(pairs[k].second);
        const auto ts = a.intersections(b);
        const auto want = sampled_meetings(a, b);
        ASSERT_EQ(ts.size(), want.size()) << "pair " << k;
        for (std::size_t i = 0; i < ts.size(); ++i) {
            const core::Point2D p = a.point(ts[i]);
            // Two limits do different work. The tight one demands that the point, which is on a by
            // construction, also lies on b; the loose one only matches it to the right sampled
            // meeting, whose accuracy is that of the sampling. Both lists follow a's parameter, so
            // equal indexes belong together.
            EXPECT_LT(b.distance(p), 1e-8) << "pair " << k;
            EXPECT_LT(dist(p, want[i]), 0.02) << "pair " << k;
        }
    }
}

double sampled_length(const Curve& c) {
    // Chords fall slightly short of a curved length, so the sum is only compared to within a
    // millionth of the length.
    const int n = 200000;
    double sum = 0.0;
    core::Point2D prev = c.point(c.lo());
    for (int i = 1; i <= n; ++i) {
        const core::Point2D p = c.point(c.lo() + (c.hi() - c.lo()) * i / n);
        sum += dist(prev, p);
        prev = p;
    }
    return sum;
}

TEST(CurveLength, MatchesClosedFormsAndSampledSums) {
    // A quarter of a circle of radius 2 is 2 · π/2 = π. In the next check a bulge of 1 over a
    // chord of 2 is a half circle of radius 1, also π, and the straight piece adds 2. The closed
    // triangle adds its closing side, √8.
    EXPECT_NEAR(curve(arc(0, 0, 2, 0, 90)).length(), kPi, 1e-12);
    EXPECT_NEAR(curve(polyline({P(0, 0), P(2, 0), P(2, 2)}, {1.0, 0.0}, false)).length(), kPi + 2.0,
                1e-12);
    EXPECT_NEAR(curve(polyline({P(0, 0), P(2, 0), P(2, 2)}, {}, true)).length(),
                4.0 + std::sqrt(8.0), 1e-12);
    for (const Entity& e : {ellipse(0, 0, 5, 2, 0.3), ellipse(0, 0, 5, 0, 0.5, 0.3, 2.0),
                            spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2), P(9, 9)}, 3)}) {
        const Curve c = curve(e);
        EXPECT_NEAR(c.length(), sampled_length(c), 1e-6 * c.length());
    }
}

TEST(CurveParts, KeepBulgesWidthsAndRunThroughTheSeam) {
    core::Polyline pl = core::new_polyline({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, true);
    pl.bulges = {0.0, 1.0, 0.0, 0.0};
    pl.vertex_widths = {{P(0, 0), 0.0, 1.0, 3.0}, {P(4, 0), 1.0, 0.5, 0.5}, {}, {}};
    const Curve c = curve(pl);
    ASSERT_TRUE(c.closed());
    // From the middle of the first piece, round through the seam, to the middle of the last.
    const auto part = c.part(0.5, 3.5 + 0.0);
    ASSERT_TRUE(part);
    const auto& out = core::entity_get<core::Polyline>(*part);
    EXPECT_FALSE(out.closed);
    ASSERT_EQ(out.vertices.size(), 5u);
    EXPECT_NEAR(out.vertices[0].x, 2.0, 1e-12);
    EXPECT_NEAR(out.bulges[1], 1.0, 1e-12);                     // the half circle stays whole
    EXPECT_NEAR(out.vertex_widths[0].start_width, 2.0, 1e-12);  // halfway from 1 to 3
    EXPECT_NEAR(out.vertex_widths[0].end_width, 3.0, 1e-12);
    // Half of the half-circle piece is a quarter: bulge tan(π/8).
    const auto half = c.part(1.0, 1.5);
    EXPECT_NEAR(core::entity_get<core::Polyline>(*half).bulges[0], std::tan(kPi / 8.0), 1e-12);
    // An end above 4, the number of pieces, carries on past the seam: from (0, 2) through the
    // first vertex (0, 0) to (2, 0).
    const auto wrap = c.part(3.5, 4.5);
    ASSERT_TRUE(wrap);
    const auto& w = core::entity_get<core::Polyline>(*wrap);
    ASSERT_EQ(w.vertices.size(), 3u);
    EXPECT_NEAR(w.vertices[1].x, 0.0, 1e-12);
    EXPECT_NEAR(w.vertices[2].x, 2.0, 1e-12);
    // A range this short counts as empty and gives no part, not a degenerate one.
    EXPECT_FALSE(c.part(1.0, 1.0 + 1e-13).has_value());
}

TEST(CurveParts, NearestParamOnEveryKind) {
    const std::vector<std::pair<Entity, core::Point2D>> cases = {
        {line(0, 0, 10, 0), {3, 4}},
        {arc(0, 0, 5, 0, 90), {10, 10}},
        {ellipse(0, 0, 5, 0, 0.5), {1, 7}},
        {spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2)}, 3), {4, 4}},
    };
    for (const auto& [e, q] : cases) {
        const Curve c = curve(e);
        const double t = c.nearest_param(q);
        double best = kInf;
        for (int i = 0; i <= 100000; ++i)
            best = std::min(best, dist(c.point(c.lo() + (c.hi() - c.lo()) * i / 100000), q));
        // Distances are compared, not parameters, because the sampled best sits on a grid and its
        // parameter can differ from the exact one. For the arc the nearest point is at 45 degrees,
        // √200 - 5 ≈ 9.142 away.
        EXPECT_NEAR(dist(c.point(t), q), best, 1e-6);
    }
}

TEST(BulgeOfSweep, HalfAndQuarterTurnsAreExact) {
    // Exact equality is meant: tan(π/4) computed in doubles may miss 1 by a rounding step, and the
    // half turn has to give 1 itself. A quarter turn is tan(π/8) = √2 - 1.
    EXPECT_EQ(bulge_of_sweep(kPi), 1.0);
    EXPECT_EQ(bulge_of_sweep(-kPi), -1.0);
    EXPECT_NEAR(bulge_of_sweep(kPi / 2.0), std::sqrt(2.0) - 1.0, 1e-15);
}

}  // namespace
}  // namespace cad::geom
