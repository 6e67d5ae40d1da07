// Intersection candidates between nearby entities: the supported pairs, their point order, and
// the limits (segments, sweeps, aperture).
#include <algorithm>

#include <gtest/gtest.h>

#include "snap_fixture.h"

namespace cad::snap {
namespace {

using namespace cad::snap::testing;
using K = SnapKind;

// Entities placed together in one drawing, the cursor position, and the intersection points
// expected.
struct PairCase {
    const char* name;
    std::vector<core::Entity> entities;
    core::Point2D position;
    std::vector<core::Point2D> want;
    bool ordered;  // the order does not depend on which entity the index lists first
};

// Angles are given in degrees and the sweep runs counterclockwise, so 270 to 90 passes through 0
// and covers the right half.
core::Entity arc(double cx, double cy, double r, double a0, double a1) {
    return core::new_arc(pt(cx, cy), r, deg(a0), deg(a1));
}
core::Entity line(double x1, double y1, double x2, double y2) {
    return core::new_line(pt(x1, y1), pt(x2, y2));
}
core::Entity circle(double cx, double cy, double r) { return core::new_circle(pt(cx, cy), r); }

// Circles of radius 5 with centres 8 apart meet at x = 4 and y = ±√(25-16) = ±3, and the arc cases
// pick from these two points by sweep. The line y = 3 meets the circle at x = ±4, and the arc from
// 0 to 90 keeps (4,3). A touching line gives its point twice, while touching circles give theirs
// once. In the aperture case the crossing is √200, about 14.1, from the cursor and is dropped.
std::vector<PairCase> pair_cases() {
    return {
        {"line-line crossing", {line(-5, 0, 5, 0), line(0, -5, 0, 5)}, {1, 1}, {{0, 0}}, true},
        {"line-line parallel", {line(0, 0, 10, 0), line(0, 1, 10, 1)}, {5, 0.5}, {}, true},
        {"line-line segments that do not reach",
         {line(0, 0, 1, 0), line(2, -1, 2, 1)},
         {1.5, 0},
         {},
         true},
        {"line-line meeting at a shared end",
         {line(0, 0, 10, 0), line(10, 0, 10, 10)},
         {9, 1},
         {{10, 0}},
         true},
        {"line-circle: the + root first",
         {line(-10, 0, 10, 0), circle(0, 0, 5)},
         {0, 1},
         {{5, 0}, {-5, 0}},
         true},
        {"line-circle: a touching line twice",
         {line(-10, 5, 10, 5), circle(0, 0, 5)},
         {0, 4},
         {{0, 5}, {0, 5}},
         true},
        {"line-circle: roots outside the segment",
         {line(-3, 0, 3, 0), circle(0, 0, 5)},
         {0, 1},
         {},
         true},
        {"line-arc: only points inside the sweep",
         {line(-10, 3, 10, 3), arc(0, 0, 5, 0, 90)},
         {0, 3},
         {{4, 3}},
         true},
        {"circle-circle: two points",
         {circle(0, 0, 5), circle(8, 0, 5)},
         {4, 0},
         {{4, 3}, {4, -3}},
         false},
        {"circle-circle: touching", {circle(0, 0, 5), circle(10, 0, 5)}, {5, 1}, {{5, 0}}, true},
        {"circle-circle: apart", {circle(0, 0, 5), circle(20, 0, 5)}, {10, 0}, {}, true},
        {"circle-circle: one inside the other",
         {circle(0, 0, 10), circle(1, 0, 2)},
         {3, 0},
         {},
         true},
        {"circle-circle: concentric", {circle(0, 0, 5), circle(0, 0, 5)}, {5, 0}, {}, true},
        {"arc-circle", {arc(0, 0, 5, 0, 90), circle(8, 0, 5)}, {4, 0}, {{4, 3}}, true},
        {"arc-arc across zero degrees",
         {arc(0, 0, 5, 270, 90), arc(8, 0, 5, 90, 270)},
         {4, 0},
         {{4, 3}, {4, -3}},
         false},
        {"arc-arc outside one sweep",
         {arc(0, 0, 5, 90, 270), arc(8, 0, 5, 90, 270)},
         {4, 0},
         {},
         true},
        {"polyline-line",
         {core::new_polyline({pt(-1, -5), pt(-1, 5), pt(5, 5)}, false), line(-5, 0, 5, 0)},
         {0, 0},
         {{-1, 0}},
         true},
        {"crossing beyond the aperture",
         {line(-50, 0, 50, 0), line(0, -50, 0, 50)},
         {10, 10},
         {},
         true},
        {"kinds without spans take part in nothing",
         {line(-5, 0, 5, 0), core::new_text(pt(0, 0), "A", 1)},
         {0, 0},
         {},
         true},
    };
}

// Orders by x and then by y. The y part is needed because the two-point cases have equal x: (4,-3)
// has to sort before (4,3).
bool before(core::Point2D a, core::Point2D b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

TEST(SnapIntersections, Pairs) {
    for (auto& c : pair_cases()) {
        SCOPED_TRACE(c.name);
        Drawing d;
        for (auto& e : c.entities) d.add(e);
        SnapState state;
        // Collects the nearby entities for this position; intersections are looked for among
        // these.
        read_snap_settings(state, c.position.x, c.position.y, d.doc);
        const auto got = snap_candidates(state, c.position, only({K::Intersection}));
        std::vector<Expect> want;
        for (auto p : c.want) want.push_back({K::Intersection, p.x, p.y});
        // Where the order of points depends on which entity comes first in the index, both lists
        // are sorted alike before they are compared. Otherwise the order of generation is checked
        // as well.
        if (c.ordered) {
            expect_candidates(got, want);
        } else {
            // Sorts a copy, leaving the candidates as they were generated.
            auto sorted = got;
            std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
                return before({a.x, a.y}, {b.x, b.y});
            });
            std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
                return before({a.x, a.y}, {b.x, b.y});
            });
            expect_candidates(sorted, want);
        }
        for (const auto& g : got) {
            // An intersection belongs to two entities but carries one id, that of the entity
            // listed first in state.nearby. The loop does nothing for cases that expect no points.
            EXPECT_EQ(g.entity_id, core::entity_id(state.nearby[0]));
            // 1.2 is the weight of an intersection, so it ranks behind an end point at the same
            // distance and ahead of a midpoint.
            EXPECT_DOUBLE_EQ(g.score, g.distance * 1.2);
        }
    }
}

// Two lines share the corner (10,0), which is therefore both an end point of each and their
// intersection.
TEST(SnapIntersections, ComeAfterSingleEntityPointsAndWinOverEndpointsAtTheSamePlace) {
    Drawing d;
    d.line(0, 0, 10, 0);
    d.line(10, 0, 10, 10);
    SnapState state;
    read_snap_settings(state, 9, 1, d.doc);
    const auto all = snap_candidates(state, {9, 1}, SnapModes::fixed_set());
    // Stops the test here if nothing was found, since back() on an empty vector is undefined.
    ASSERT_FALSE(all.empty());
    // The pairs are worked out after the points of single entities, so the intersection closes the
    // unranked list.
    EXPECT_EQ(all.back().kind, K::Intersection);
    // At the shared corner an end point scores d·1, the intersection d·1.2.
    const auto best = query_snap_point(state, {9, 1}, SnapModes::fixed_set());
    ASSERT_TRUE(best);
    // The corner is √2 from the cursor: about 1.41 as an end point against 1.70 as an
    // intersection, and the lower score is chosen.
    EXPECT_EQ(best->kind, K::Endpoint);
}

}  // namespace
}  // namespace cad::snap
