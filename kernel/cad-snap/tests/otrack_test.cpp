// Object and polar tracking: acquiring points, the pull of alignment lines and their crossings,
// the contest with the snap point, and the lines the page draws.
#include <gtest/gtest.h>
#include "cad/core/change_journal.h"

#include "cad/snap/otrack.h"
#include "snap_fixture.h"

namespace cad::snap {
namespace {

using namespace cad::snap::testing;
using K = SnapKind;

// Compares each coordinate to within 1e-9, because points projected onto turned lines carry
// rounding error. Both checks are EXPECT, so a wrong x does not hide a wrong y.
void expect_point(core::Point2D got, double x, double y) {
    EXPECT_NEAR(got.x, x, 1e-9);
    EXPECT_NEAR(got.y, y, 1e-9);
}

TEST(Acquire, KeepsTheTwoLatestDistinctPointsButNoExtension) {
    SnapState s;
    acquire(s, {0, 0}, K::Endpoint);
    // Off by 5e-10 on each axis, this counts as the point already held. The Extension after it is
    // refused, so one entry is left.
    acquire(s, {5e-10, -5e-10}, K::Midpoint);  // the same point
    acquire(s, {7, 7}, K::Extension);
    ASSERT_EQ(s.acquired.size(), 1u);
    acquire(s, {1, 1}, K::Center);
    acquire(s, {2, 2}, K::Node);
    // The list keeps two points, oldest first: adding (2, 2) pushes out (0, 0).
    EXPECT_EQ(s.acquired, (std::vector<AcquiredPoint>{{1, 1, K::Center}, {2, 2, K::Node}}));
}

// Each test gets an empty drawing and a new state. Within one test the state lives on between
// moves, so a point acquired by one move can pull in the next.
struct Tracking : ::testing::Test {
    Drawing d;
    SnapState state;
    TrackResult move(double x, double y) { return track_cursor(state, {x, y}, d.doc); }
};

// The horizontal of (0, 0) and the vertical of (10, 5) cross at (10, 0). The cursor is 0.5 from
// either line and about 0.71 from the crossing, yet the crossing is taken although a single line
// is nearer.
TEST_F(Tracking, TheCrossingOfTwoPointsLinesWinsOverSingleAlignments) {
    state.acquired = {{0, 0, K::Endpoint}, {10, 5, K::Endpoint}};
    const auto r = move(10.5, 0.5);
    ASSERT_TRUE(r.tracking);
    EXPECT_EQ(r.tracking->source, TrackSource::Crossing);
    expect_point(r.effective, 10, 0);
    EXPECT_FALSE(r.snap);
}

// With a step of 90 degrees a polar line lies on the horizontal of (0, 0), so both are 1.5 from
// the cursor and the horizontal is the one reported. At (3, 2.5) the nearest line is 2.5 away,
// which is out of reach, and the cursor stays where it is.
TEST_F(Tracking, HorizontalBeforePolarAtEqualOffsetAndOnlyWithinTolerance) {
    core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_int("POLARMODE", 1);
    core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_real("POLARANG", 90.0);
    state.acquired = {{0, 0, K::Endpoint}};
    auto r = move(3, 1.5);
    ASSERT_TRUE(r.tracking);
    EXPECT_EQ(r.tracking->source, TrackSource::Horizontal);
    expect_point(r.effective, 3, 0);

    r = move(3, 2.5);
    EXPECT_FALSE(r.tracking);
    expect_point(r.effective, 3, 2.5);
}

// At (5, 5.5) the horizontal and vertical are 5.5 and 5 away, too far to pull, so only the
// 45-degree line can. It passes about 0.35 from the cursor, whose foot on it is ((5 + 5.5) / 2,
// the same) = (5.25, 5.25).
TEST_F(Tracking, PolarLinePullsOnlyWithPolarOn) {
    core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_real("POLARANG", 45.0);
    state.acquired = {{0, 0, K::Endpoint}};
    EXPECT_FALSE(move(5, 5.5).tracking);

    core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_int("POLARMODE", 1);
    const auto r = move(5, 5.5);
    ASSERT_TRUE(r.tracking);
    EXPECT_EQ(r.tracking->source, TrackSource::Polar);
    EXPECT_EQ(r.tracking->angle, 45.0);
    expect_point(r.effective, 5.25, 5.25);
}

TEST_F(Tracking, SnapPointWinsWhenNearerOrAtEqualDistance) {
    d.add(core::new_point(pt(5, 1)));
    struct Row {
        double cursor_y;
        double want_y;
    };
    // The horizontal of (0, 0) offers (5, 0); the node is at (5, 1). Within 0.5 of the node (on
    // its marker, half the aperture) the node wins whatever the tracking offers.
    state.aperture = 1.0;
    // Distances to node and line are 0.2 and 0.8, then 0.5 and 0.5, then 0.8 and 0.2. The node
    // takes the first two rows, the tie included, and the line the last.
    for (Row row : {Row{0.8, 1.0}, Row{0.5, 1.0}, Row{0.2, 0.0}}) {
        SCOPED_TRACE(row.cursor_y);
        // Set again for every row, because a move that snaps to the node also acquires it, and the
        // node's own lines would then compete in the next row.
        state.acquired = {{0, 0, K::Endpoint}};
        const auto r = move(5, row.cursor_y);
        ASSERT_TRUE(r.snap);
        expect_point(r.effective, 5, row.want_y);
        // The snap is reported even when tracking wins; snap_chosen tells which of the two gave
        // the effective point.
        EXPECT_EQ(r.snap_chosen, row.want_y == 1.0);
    }
}

TEST_F(Tracking, TheLinesOfThePointJustSnappedDoNotPullTheCursorOffIt) {
    d.line(0, 0, 10, 0);
    // The cursor is 0.2 from the endpoint's horizontal but about 0.36 from the endpoint itself, so
    // by distance alone the new line would win.
    const auto r = move(10.3, 0.2);
    ASSERT_TRUE(r.snap);
    EXPECT_EQ(r.snap->kind, K::Endpoint);
    EXPECT_TRUE(r.snap_chosen);
    expect_point(r.effective, 10, 0);
    EXPECT_EQ(state.acquired, (std::vector<AcquiredPoint>{{10, 0, K::Endpoint}}));

    // Moving on along the line, that point's horizontal now pulls.
    const auto later = move(30, 0.4);
    EXPECT_FALSE(later.snap);
    expect_point(later.effective, 30, 0);
}

// Inside the aperture of the point it snaps to, but off that point's marker, the cursor tracks
// from it: tracking works close to an acquired point too.
TEST_F(Tracking, TracksFromTheSnappedPointOffItsMarker) {
    d.line(0, 0, 10, 0);
    // Called for its effect on the state only.
    move(10.3, 0.2);  // acquires (10, 0)
    // The endpoint is about 8 away and still reported as the snap, while its vertical x = 10 is
    // 0.5 away and gives (10, 8).
    const auto r = move(10.5, 8.0);
    ASSERT_TRUE(r.snap);
    EXPECT_EQ(r.snap->kind, K::Endpoint);
    ASSERT_TRUE(r.tracking);
    EXPECT_FALSE(r.snap_chosen);
    expect_point(r.effective, 10, 8);
}

TEST_F(Tracking, PointsAreAcquiredWhileTrackingIsOffButDoNotPull) {
    core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_int("AUTOSNAP", 0);
    d.add(core::new_point(pt(0, 0)));
    d.add(core::new_point(pt(100, 0)));
    d.add(core::new_point(pt(200, 0)));
    move(0.5, 0.5);
    move(100.5, 0.5);
    EXPECT_EQ(state.acquired.size(), 2u);
    // Both acquired points have y = 0 as their horizontal, only 0.5 from this cursor, so it would
    // pull if tracking were on.
    const auto r = move(50, 0.5);
    EXPECT_FALSE(r.tracking);
    expect_point(r.effective, 50, 0.5);
    // A third distinct point drops the first.
    move(200.5, 0.5);
    EXPECT_EQ(state.acquired, (std::vector<AcquiredPoint>{{100, 0, K::Node}, {200, 0, K::Node}}));
}

TEST_F(Tracking, ResolveAnswersTheEffectivePointAndTheSnap) {
    const auto id = d.line(0, 0, 10, 0);
    auto r = resolve_tracking_point(state, 0.5, 0.5, d.doc);
    expect_point(r.effective, 0, 0);
    ASSERT_TRUE(r.snap);
    EXPECT_EQ(r.snap->kind, K::Endpoint);
    EXPECT_EQ(r.snap->entity_id, id);
    // The first call has acquired (0, 0), but its horizontal and vertical are 50 away. The cursor
    // lies on its 45-degree diagonal, which has no pull because polar tracking was not turned on.
    r = resolve_tracking_point(state, 50, 50, d.doc);
    EXPECT_FALSE(r.snap);
    expect_point(r.effective, 50, 50);
}

TEST(TrackingLines, HorizontalVerticalAndPolarPerAcquiredPoint) {
    SnapState s;
    EXPECT_TRUE(tracking_lines(s).empty());
    s.acquired = {{1, 2, K::Endpoint}};
    const auto two = tracking_lines(s);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].alignment, Alignment::Horizontal);
    EXPECT_EQ(two[1].alignment, Alignment::Vertical);
    s.polar_on = true;
    struct Row {
        double angle;
        std::size_t polar_lines;
    };
    // The count is 360 divided by the step, rounded up: 360 / 7 = 51.4 gives 52. A step of 0.05
    // gives 3600 lines, as a step of 0.1 would, not 7200; a step over 360 leaves one line.
    for (Row row : {Row{45.0, 8}, Row{7.0, 52}, Row{22.5, 16}, Row{0.05, 3600}, Row{400.0, 1}}) {
        SCOPED_TRACE(row.angle);
        s.polar_angle = row.angle;
        EXPECT_EQ(tracking_lines(s).size(), 2u + row.polar_lines);
    }
    s.acquired.push_back({5, 5, K::Center});
    s.polar_angle = 90.0;
    // Polar lines are added to the horizontal and vertical, not merged with them: two points, each
    // with 2 + 360 / 90 lines.
    EXPECT_EQ(tracking_lines(s).size(), 2u * (2u + 4u));
}

}  // namespace
}  // namespace cad::snap
