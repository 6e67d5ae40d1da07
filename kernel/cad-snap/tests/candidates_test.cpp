// Snap candidates of single entities by kind and mode, the aperture and pre-selection limits,
// and the ranking.
#include <gtest/gtest.h>

#include "cad/core/change_journal.h"
#include "cad/core/layer.h"
#include "cad/core/new_document.h"
#include "snap_fixture.h"

namespace cad::snap {
namespace {

using namespace cad::snap::testing;
using K = SnapKind;

// One entity, the cursor position, the modes switched on, and the candidates that must come out.
struct EntityCase {
    const char* name;
    core::Entity entity;
    core::Point2D position;
    SnapModes modes;
    std::vector<Expect> want;  // in generation order
};

// A bulge belongs to the segment that starts at the vertex of the same index; the default empty
// list means straight segments.
core::Polyline polyline(std::vector<core::Point3D> v, bool closed,
                        std::vector<double> bulges = {}) {
    core::Polyline pl = core::new_polyline(std::move(v), closed);
    pl.bulges = std::move(bulges);
    return pl;
}

// The order inside these sets does not matter. The order checked is that of the want lists.
const SnapModes kLineModes =
    only({K::Endpoint, K::Midpoint, K::Perpendicular, K::Nearest, K::Extension});
const SnapModes kCircleModes = only({K::Center, K::Quadrant, K::Nearest, K::Tangent});
const SnapModes kPolyModes = only({K::Endpoint, K::Midpoint, K::Nearest, K::Node});

std::vector<EntityCase> entity_cases() {
    // For the tangents from (10,0) to a circle of radius 5: the cosine at the centre is 5/10, so
    // the touching points lie at plus and minus 60 degrees, at (2.5, ±2.5·√3). The arc from 0 to
    // 90 degrees keeps the upper one.
    const double r3 = std::sqrt(3.0);
    // Some expected values by hand: the nearest point from (4,1) is that vector scaled to length
    // 5, giving 20/√17 and 5/√17. On the closing segment from (10,10) to (0,0) the foot of (9,4)
    // has both coordinates (9+4)/2 = 6.5. A bulge of 1 is a half circle, here about (5,0) with
    // radius 5, and running counterclockwise from (0,0) it passes below, through (5,-5).
    return {
        {"line inside the segment",
         core::new_line(pt(0, 0), pt(10, 0)),
         {3, 1},
         kLineModes,
         {{K::Endpoint, 0, 0},
          {K::Endpoint, 10, 0},
          {K::Midpoint, 5, 0},
          {K::Perpendicular, 3, 0},
          {K::Nearest, 3, 0}}},
        {"line: foot clamped to the end, extension beyond it",
         core::new_line(pt(0, 0), pt(10, 0)),
         {13, 1},
         kLineModes,
         {{K::Endpoint, 10, 0},
          {K::Midpoint, 5, 0},
          {K::Perpendicular, 10, 0},
          {K::Nearest, 10, 0},
          {K::Extension, 13, 0}}},
        {"line extension before the start",
         core::new_line(pt(0, 0), pt(10, 0)),
         {-4, 2},
         only({K::Extension}),
         {{K::Extension, -4, 0}}},
        {"line extension beyond its range",
         core::new_line(pt(0, 0), pt(10, 0)),
         {16, 1},
         only({K::Extension}),
         {}},
        {"line point exactly at the aperture",
         core::new_line(pt(0, 0), pt(100, 0)),
         {50, 12},
         only({K::Nearest}),
         {{K::Nearest, 50, 0}}},
        {"line point beyond the aperture",
         core::new_line(pt(0, 0), pt(100, 0)),
         {50, 12.001},
         only({K::Nearest}),
         {}},
        {"degenerate line offers only its points",
         core::new_line(pt(1, 1), pt(1, 1)),
         {2, 2},
         kLineModes,
         {{K::Endpoint, 1, 1}, {K::Endpoint, 1, 1}, {K::Midpoint, 1, 1}}},
        {"circle from inside: no tangent",
         core::new_circle(pt(0, 0), 5),
         {4, 1},
         kCircleModes,
         {{K::Center, 0, 0},
          {K::Quadrant, 5, 0},
          {K::Quadrant, 0, 5},
          {K::Quadrant, -5, 0},
          {K::Quadrant, 0, -5},
          {K::Nearest, 20 / std::sqrt(17.0), 5 / std::sqrt(17.0)}}},
        {"circle at its centre: no nearest",
         core::new_circle(pt(0, 0), 5),
         {0, 0},
         kCircleModes,
         {{K::Center, 0, 0},
          {K::Quadrant, 5, 0},
          {K::Quadrant, 0, 5},
          {K::Quadrant, -5, 0},
          {K::Quadrant, 0, -5}}},
        {"circle from outside: two tangents, + first",
         core::new_circle(pt(0, 0), 5),
         {10, 0},
         kCircleModes,
         {{K::Center, 0, 0},
          {K::Quadrant, 5, 0},
          {K::Quadrant, 0, 5},
          {K::Quadrant, 0, -5},
          {K::Nearest, 5, 0},
          {K::Tangent, 2.5, 2.5 * r3},
          {K::Tangent, 2.5, -2.5 * r3}}},
        {"arc from 350 to 10 degrees: midpoint at 0",
         core::new_arc(pt(0, 0), 10, deg(350), deg(10)),
         {10, 0.5},
         only({K::Center, K::Endpoint, K::Midpoint}),
         {{K::Center, 0, 0},
          {K::Endpoint, 10 * std::cos(deg(350)), 10 * std::sin(deg(350))},
          {K::Endpoint, 10 * std::cos(deg(10)), 10 * std::sin(deg(10))},
          {K::Midpoint, 10, 0}}},
        {"arc keeps only tangents inside its sweep",
         core::new_arc(pt(0, 0), 5, 0, deg(90)),
         {10, 0},
         only({K::Tangent}),
         {{K::Tangent, 2.5, 2.5 * r3}}},
        {"arc angles beyond a turn are the same arc",
         core::new_arc(pt(0, 0), 5, deg(360 + 90), deg(360 + 180)),
         {0, 6},
         only({K::Endpoint, K::Midpoint}),
         {{K::Endpoint, 0, 5},
          {K::Endpoint, -5, 0},
          {K::Midpoint, -5 / std::sqrt(2.0), 5 / std::sqrt(2.0)}}},
        {"open polyline",
         polyline({pt(0, 0), pt(10, 0), pt(10, 10)}, false),
         {9, 4},
         kPolyModes,
         {{K::Endpoint, 0, 0},
          {K::Endpoint, 10, 0},
          {K::Endpoint, 10, 10},
          {K::Midpoint, 5, 0},
          {K::Midpoint, 10, 5},
          {K::Nearest, 9, 0},
          {K::Nearest, 10, 4},
          {K::Node, 0, 0},
          {K::Node, 10, 0},
          {K::Node, 10, 10}}},
        {"closed polyline: its closing segment offers midpoint and nearest too",
         polyline({pt(0, 0), pt(10, 0), pt(10, 10)}, true),
         {9, 4},
         only({K::Midpoint, K::Nearest}),
         {{K::Midpoint, 5, 0},
          {K::Midpoint, 10, 5},
          {K::Midpoint, 5, 5},
          {K::Nearest, 9, 0},
          {K::Nearest, 10, 4},
          {K::Nearest, 6.5, 6.5}}},
        {"bulged polyline segment: midpoint and nearest on the arc",
         polyline({pt(0, 0), pt(10, 0)}, false, {1.0}),
         {5, -4},
         only({K::Midpoint, K::Nearest}),
         {{K::Midpoint, 5, -5}, {K::Nearest, 5, -5}}},
        {"point offers its node",
         core::new_point(pt(3, 4)),
         {0, 0},
         only({K::Node}),
         {{K::Node, 3, 4}}},
        {"block reference offers its insertion point",
         core::new_block_entity("B", pt(1, 1), {}),
         {0, 0},
         only({K::Insertion}),
         {{K::Insertion, 1, 1}}},
        {"kinds without snap points offer nothing",
         core::new_text(pt(0, 0), "A", 2.5),
         {0, 0},
         kLineModes,
         {}},
    };
}

TEST(SnapCandidates, ByEntityKindAndMode) {
    for (auto& c : entity_cases()) {
        SCOPED_TRACE(c.name);
        // A fresh drawing for each case keeps entities of earlier cases out of the candidates.
        Drawing d;
        d.add(c.entity);
        // Order counts as well as content, so a change in the order of generation fails here even
        // if the same points are found.
        expect_candidates(candidates_at(d.doc, c.position.x, c.position.y, c.modes), c.want);
    }
}

// Fixes the weights by kind: 1 for end points, 2 for midpoints, 1.5 for centres, 2.5 for quadrants
// and 4 for nearest. A lower score is better.
TEST(SnapCandidates, ScoresAreDistanceTimesWeight) {
    Drawing d;
    d.line(0, 0, 8, 0);
    d.circle(20, 0, 1);
    // From (4,3) both ends of the first line are 5 away, a 3-4-5 triangle, and the midpoint (4,0)
    // is 3 away. The circle adds nothing, as its kinds are not switched on here.
    const auto got = candidates_at(d.doc, 4, 3, only({K::Endpoint, K::Midpoint}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[0].distance, 5.0);
    EXPECT_DOUBLE_EQ(got[0].score, 5.0);
    EXPECT_DOUBLE_EQ(got[2].distance, 3.0);
    EXPECT_DOUBLE_EQ(got[2].score, 6.0);

    const auto circle = candidates_at(d.doc, 20, 2, only({K::Center, K::Quadrant, K::Nearest}));
    // One centre, four quadrants and one nearest point. The line's nearest point (8,0) is about
    // 12.17 from the cursor, just beyond the aperture, so it does not make a seventh.
    ASSERT_EQ(circle.size(), 6u);
    EXPECT_DOUBLE_EQ(circle[0].score, 2.0 * 1.5);
    // The first quadrant is (21,0), which is 1 across and 2 down from the cursor.
    EXPECT_DOUBLE_EQ(circle[1].score, std::hypot(1.0, 2.0) * 2.5);
    // The nearest point is (20,1), 1 unit below the cursor.
    EXPECT_DOUBLE_EQ(circle[5].score, 1.0 * 4.0);
}

TEST(SnapRanking, EndpointBeatsNearerMidpointAndTiesKeepGenerationOrder) {
    Drawing d;
    const auto id = d.line(0, 0, 8, 0);
    SnapState state;
    // Must run before the query: it fills state.nearby, from which the candidates are made, for
    // this cursor position.
    read_snap_settings(state, 4, 3, d.doc);
    // End points 5 away score 5, the midpoint 3 away scores 6; of the two equal end points the
    // start, generated first, wins.
    auto best = query_snap_point(state, {4, 3}, SnapModes::fixed_set());
    ASSERT_TRUE(best);
    EXPECT_EQ(best->kind, K::Endpoint);
    EXPECT_EQ(best->x, 0.0);
    EXPECT_EQ(best->entity_id, id);

    auto ranked = snap_candidates(state, {4, 3}, SnapModes::fixed_set());
    // Ranking sorts the list in place. The two end points with equal scores have to stay in the
    // order they were generated, ahead of the midpoint with its higher score.
    rank_candidates(ranked);
    expect_candidates(ranked, {{K::Endpoint, 0, 0}, {K::Endpoint, 8, 0}, {K::Midpoint, 4, 0}});
}

// The nearest part of the line is 20 units away, so no candidate survives and the query returns an
// empty optional rather than a far point.
TEST(SnapRanking, NothingWithinTheApertureIsNoSnap) {
    Drawing d;
    d.line(0, 0, 100, 0);
    SnapState state;
    read_snap_settings(state, 50, 20, d.doc);
    EXPECT_FALSE(query_snap_point(state, {50, 20}, SnapModes::fixed_set()));
}

TEST(SnapCandidates, NoModesNoCandidates) {
    Drawing d;
    d.line(0, 0, 10, 0);
    // The cursor sits exactly on an end point, so the empty mode set is the sole reason for an
    // empty result.
    EXPECT_TRUE(candidates_at(d.doc, 0, 0, SnapModes::from_osmode(0)).empty());
}

// Four lines are left out, each for one reason: too far away, hidden itself, on a layer that is
// off, on a frozen layer. Three of them start at (0,0), close to the cursor, so distance cannot
// explain their absence.
TEST(SnapNearby, OnlyShownEntitiesInsideTheSearchSquare) {
    Drawing d;
    const auto near = d.line(0, 0, 10, 0);
    d.line(100, 100, 110, 100);  // outside the square
    core::Line hidden = core::new_line(pt(0, 0), pt(0, 10));
    hidden.props.visible = false;
    d.add(hidden);

    core::Layer off;
    off.id = core::LayerId::random();
    off.name = "off";
    off.visible = false;
    // The copy takes over visible = false, which is reset below so that being frozen is the one
    // thing that hides its entities.
    core::Layer frozen = off;
    frozen.id = core::LayerId::random();
    frozen.name = "frozen";
    frozen.visible = true;
    frozen.frozen = true;
    d.doc.layers.insert_or_replace(off);
    d.doc.layers.insert_or_replace(frozen);
    // Both layers must be in the document before lines refer to their ids.
    for (const core::Layer* layer : {&off, &frozen}) {
        core::Line l = core::new_line(pt(0, 0), pt(5, 5));
        l.props.layer = layer->id;
        d.add(l);
    }

    SnapState state;
    read_snap_settings(state, 1, 1, d.doc);
    ASSERT_EQ(state.nearby.size(), 1u);
    // The count alone would not tell which line was kept, so the id is compared too.
    EXPECT_EQ(core::entity_id(state.nearby[0]), near);
}

// Checks each single bit and then sums: 33 is 32 + 1, and 4133 is 4096 + 32 + 4 + 1. The row with
// 1024, 2048 and 8192 shows that bits without a snap kind set nothing.
TEST(SnapSettings, OsmodeBits) {
    struct Row {
        std::int64_t osmode;
        std::vector<K> on;
    };
    const std::vector<Row> rows = {
        {0, {}},
        {1, {K::Endpoint}},
        {2, {K::Midpoint}},
        {4, {K::Center}},
        {8, {K::Node}},
        {16, {K::Quadrant}},
        {32, {K::Intersection}},
        {64, {K::Insertion}},
        {128, {K::Perpendicular}},
        {256, {K::Tangent}},
        {512, {K::Nearest}},
        {4096, {K::Extension}},
        {1024 | 2048 | 8192, {}},
        {33, {K::Endpoint, K::Intersection}},
        {4133, {K::Endpoint, K::Center, K::Intersection, K::Extension}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.osmode);
        // Built with set() alone, so the expected value does not depend on the bit table under
        // test.
        SnapModes want;
        for (K k : row.on) want.set(k);
        EXPECT_EQ(SnapModes::from_osmode(row.osmode), want);
    }
    EXPECT_EQ(SnapModes::fixed_set(),
              only({K::Endpoint, K::Midpoint, K::Center, K::Intersection, K::Quadrant, K::Node}));
}

// The steps share one state and build on each other: later checks rely on the values that earlier
// reads left behind, so their order matters.
TEST(SnapSettings, ReadFromTheSystemVariables) {
    core::Document doc = core::new_document();
    SnapState state;
    read_snap_settings(state, 0, 0, doc);
    // A new document starts with the end point and intersection modes, the two bits of 33.
    EXPECT_EQ(state.modes, SnapModes::from_osmode(33));
    EXPECT_EQ(state.polar_angle, 90.0);
    EXPECT_FALSE(state.polar_on);
    EXPECT_TRUE(state.otrack_on);  // AUTOSNAP 63 has bit 16

    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int("POLARMODE", 1);
    // 47 is 63 without bit 16, so nothing but the object tracking bit changes.
    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int("AUTOSNAP", 47);
    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int(
        "POLARANG", 30);  // typed as a whole number
    read_snap_settings(state, 0, 0, doc);
    EXPECT_TRUE(state.polar_on);
    EXPECT_FALSE(state.otrack_on);
    EXPECT_EQ(state.polar_angle, 30.0);

    // OTRACKMODE overrides AUTOSNAP; 0 also forgets the acquired points.
    state.acquired = {{1, 1, K::Endpoint}};
    // AUTOSNAP is still 47 here, with its tracking bit off, so tracking can come on only through
    // this variable.
    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int("OTRACKMODE", 1);
    read_snap_settings(state, 0, 0, doc);
    EXPECT_TRUE(state.otrack_on);
    // Switching tracking on keeps the points already acquired; switching it off below drops them.
    EXPECT_EQ(state.acquired.size(), 1u);
    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int("OTRACKMODE", 0);
    read_snap_settings(state, 0, 0, doc);
    EXPECT_FALSE(state.otrack_on);
    EXPECT_TRUE(state.acquired.empty());

    // An angle of 0 or less, or absent variables, leave the earlier values.
    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_real("POLARANG", 0.0);
    core::edit_member<&core::Document::sys_vars>(doc).values.erase("OSMODE");
    // A value that differs from the document's default, so a silent reset to 33 would be noticed.
    state.modes = only({K::Tangent});
    read_snap_settings(state, 0, 0, doc);
    EXPECT_EQ(state.polar_angle, 30.0);
    EXPECT_EQ(state.modes, only({K::Tangent}));
    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_real("POLARANG", -15.0);
    read_snap_settings(state, 0, 0, doc);
    // 30 was read from the earlier setting; both 0 and -15 have been passed over since.
    EXPECT_EQ(state.polar_angle, 30.0);
}

// The names are compared exactly, including the inner capital of the two-word one.
TEST(SnapKinds, NamesInKindOrder) {
    EXPECT_EQ(snap_kind_name(K::Endpoint), "endpoint");
    EXPECT_EQ(snap_kind_name(K::Extension), "extension");
    EXPECT_EQ(snap_kind_name(K::ApparentIntersection), "apparentIntersection");
}

}  // namespace
}  // namespace cad::snap
