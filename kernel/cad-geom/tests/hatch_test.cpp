// Hatch boundaries found around picked points over every kind of curve, island styles, loops of
// selected objects, and the pattern lines cut from the built-in patterns.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/geom/boundary.h"
#include "cad/geom/hatch_pattern.h"
#include "geom_fixture.h"

namespace cad::geom {
namespace {

using core::Entity;
using core::Point3D;
using testing::circle;
using testing::line;
using testing::P;

// Checks hatching from both sides: finding the region around a picked point, and filling loops
// with pattern lines. The boundary tests put entities into a Document, run the search and compare
// areas, island counts and source ids, so the start vertex and direction of a loop do not matter.
// The pattern tests look up a named pattern, scale it, clip it to loops and examine the segments
// that result. Expected numbers come from plain geometry, with looser limits where curves are
// involved.
Entity rect(double x0, double y0, double x1, double y1) {
    return core::new_polyline({P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)}, true);
}

// loop_area2 gives twice the area with a sign for the direction, so the sign is dropped and the
// value halved.
double area(const Loop& loop) { return std::fabs(loop_area2(loop)) / 2.0; }

// One row of the table: what to draw, where to pick and what must be found. The tolerance applies
// to the outer area and to the islands' total alike, and without an outer_area the island fields
// and the tolerance are not read.
struct BoundaryCase {
    const char* name;
    std::vector<Entity> entities;
    Point2D pick;
    IslandStyle style;
    std::optional<double> outer_area;  // none: no boundary
    std::size_t islands;
    double island_area;  // of all islands together
    double tolerance;
};

std::vector<BoundaryCase> boundary_cases() {
    const double pi = kPi;
    core::Polyline bulged = core::new_polyline({P(0, 0), P(10, 0)}, true);
    // Two points joined by two half circles make a full circle of radius 5 around (5, 0), hence
    // 25π.
    bulged.bulges = {1.0, 1.0};
    // Degree 2 on three points is a parabola, and the area under it is two thirds of the control
    // triangle: 2/3 · 50 = 100/3.
    core::Spline spline = core::new_spline({P(0, 0), P(5, 10), P(10, 0)}, 2);
    core::Arc upper = core::new_arc(P(0, 0), 5, 0, pi);
    // Several rows differ only in the pick or the style. The overlapping rectangles share 5 by 6 =
    // 30, which leaves 70 on the other side. The circle that touches a side is no island but
    // becomes part of the outer loop, so its 9π comes off the 100. For three nested circles Normal
    // reports both inner ones, 36π + 9π = 45π, Outer only the nearer one, 36π, and Ignore none.
    // The gap of 0.01 must not be bridged, and the line that ends inside the rectangle must not
    // change its area.
    return {
        {"nested rectangles, between",
         {rect(0, 0, 10, 10), rect(3, 3, 7, 7)},
         {1, 1},
         IslandStyle::Normal,
         100.0,
         1,
         16.0,
         1e-9},
        {"nested rectangles, inside the inner",
         {rect(0, 0, 10, 10), rect(3, 3, 7, 7)},
         {5, 5},
         IslandStyle::Normal,
         16.0,
         0,
         0.0,
         1e-9},
        {"four lines end to end",
         {line(0, 0, 4, 0), line(4, 0, 4, 3), line(4, 3, 0, 3), line(0, 3, 0, 0)},
         {1, 1},
         IslandStyle::Normal,
         12.0,
         0,
         0.0,
         1e-9},
        {"gap at one corner",
         {line(0, 0, 4, 0), line(4, 0, 4, 3), line(4, 3, 0, 3), line(0, 3, 0, 0.01)},
         {1, 1},
         IslandStyle::Normal,
         std::nullopt,
         0,
         0.0,
         0.0},
        {"lines crossing past the corners",
         {line(-1, 0, 5, 0), line(4, -1, 4, 4), line(5, 3, -1, 3), line(0, 4, 0, -1)},
         {1, 1},
         IslandStyle::Normal,
         12.0,
         0,
         0.0,
         1e-9},
        {"circle alone", {circle(0, 0, 5)}, {1, 0}, IslandStyle::Normal, 25 * pi, 0, 0.0, 0.1},
        {"overlapping rectangles, the shared part",
         {rect(0, 0, 10, 10), rect(5, 2, 15, 8)},
         {7, 5},
         IslandStyle::Normal,
         30.0,
         0,
         0.0,
         1e-9},
        {"overlapping rectangles, one side",
         {rect(0, 0, 10, 10), rect(5, 2, 15, 8)},
         {2, 5},
         IslandStyle::Normal,
         70.0,
         0,
         0.0,
         1e-9},
        {"circle touching the side it sits on",
         {rect(0, 0, 10, 10), circle(5, 3, 3)},
         {1, 8},
         IslandStyle::Normal,
         100 - 9 * pi,
         0,
         0.0,
         0.1},
        {"three nested circles, normal",
         {circle(0, 0, 10), circle(0, 0, 6), circle(0, 0, 3)},
         {8, 0},
         IslandStyle::Normal,
         100 * pi,
         2,
         45 * pi,
         0.5},
        {"three nested circles, outer",
         {circle(0, 0, 10), circle(0, 0, 6), circle(0, 0, 3)},
         {8, 0},
         IslandStyle::Outer,
         100 * pi,
         1,
         36 * pi,
         0.5},
        {"three nested circles, ignore",
         {circle(0, 0, 10), circle(0, 0, 6), circle(0, 0, 3)},
         {8, 0},
         IslandStyle::Ignore,
         100 * pi,
         0,
         0.0,
         0.5},
        {"bulged polyline", {bulged}, {5, 1}, IslandStyle::Normal, 25 * pi, 0, 0.0, 0.1},
        {"ellipse",
         {core::new_ellipse(P(0, 0), P(10, 0), 0.5)},
         {1, 1},
         IslandStyle::Normal,
         50 * pi,
         0,
         0.0,
         0.2},
        {"spline closed by a line",
         {spline, line(10, 0, 0, 0)},
         {5, 1},
         IslandStyle::Normal,
         100.0 / 3.0,
         0,
         0.0,
         0.05},
        {"arc closed by a line",
         {upper, line(-5, 0, 5, 0)},
         {0, 1},
         IslandStyle::Normal,
         12.5 * pi,
         0,
         0.0,
         0.05},
        {"line hanging into the region",
         {rect(0, 0, 10, 10), line(5, 5, 20, 5)},
         {2, 2},
         IslandStyle::Normal,
         100.0,
         0,
         0.0,
         1e-9},
        {"point outside everything",
         {rect(0, 0, 10, 10)},
         {20, 20},
         IslandStyle::Normal,
         std::nullopt,
         0,
         0.0,
         0.0},
    };
}

TEST(HatchBoundary, TableOfShapes) {
    for (const BoundaryCase& c : boundary_cases()) {
        SCOPED_TRACE(c.name);
        core::Document doc;
        for (const Entity& e : c.entities) core::add_entity(doc, e);
        BoundaryOptions options;
        options.islands = c.style;
        const BoundarySearch found = find_hatch_boundary(doc, c.pick.x, c.pick.y, options);
        // Both must be present or both absent. Stopping here on a mismatch means that
        // *c.outer_area below has a value whenever a result was found.
        ASSERT_EQ(found.result.has_value(), c.outer_area.has_value());
        if (!found.result) {
            // Having no result is not enough: the reason must be a missing boundary, not the limit
            // on objects.
            EXPECT_EQ(found.failure, BoundaryFailure::NoBoundary);
            continue;
        }
        EXPECT_NEAR(area(found.result->outer), *c.outer_area, c.tolerance);
        ASSERT_EQ(found.result->islands.size(), c.islands);
        double islands = 0.0;
        for (const Loop& l : found.result->islands) islands += area(l);
        EXPECT_NEAR(islands, c.island_area, c.tolerance);
        EXPECT_FALSE(found.result->sources.empty());
    }
}

TEST(HatchBoundary, SourcesAreTheBoundingObjectsOnly) {
    core::Document doc;
    const auto outer = core::add_entity(doc, rect(0, 0, 10, 10));
    const auto island = core::add_entity(doc, rect(3, 3, 7, 7));
    core::add_entity(doc, rect(20, 20, 30, 30));
    const auto found = find_hatch_boundary(doc, 1, 1);
    ASSERT_TRUE(found.result);
    // The comparison covers order as well as content: the outer object comes first, then the
    // island. The far rectangle must not appear although it is in the document.
    EXPECT_EQ(found.result->sources, (std::vector<core::EntityId>{outer, island}));
}

TEST(HatchBoundary, BoundarySetLimitsTheObjects) {
    core::Document doc;
    const auto big = core::add_entity(doc, rect(0, 0, 10, 10));
    core::add_entity(doc, rect(3, 3, 7, 7));
    BoundaryOptions options;
    // The same drawing and pick give the inner rectangle, area 16, when every object counts. With
    // the set holding only the big one, the inner is neither the boundary nor an island.
    options.boundary_set = {big};
    const auto found = find_hatch_boundary(doc, 5, 5, options);
    ASSERT_TRUE(found.result);
    EXPECT_NEAR(area(found.result->outer), 100.0, 1e-9);
    EXPECT_TRUE(found.result->islands.empty());
}

TEST(HatchBoundary, TooManyPiecesIsRefused) {
    core::Document doc;
    for (int i = 0; i < 50; ++i) core::add_entity(doc, circle(i * 3.0, 0, 1));
    BoundaryOptions options;
    // Over 50 circles this limit works out at 20 pieces each, fewer than the search needs for
    // them, so it must give up with its own failure code.
    options.max_pieces = 1000;
    const auto found = find_hatch_boundary(doc, 0, 0, options);
    EXPECT_FALSE(found.result);
    EXPECT_EQ(found.failure, BoundaryFailure::TooManyObjects);
}

TEST(HatchBoundary, LoopsOfSelectedObjectsByIslandStyle) {
    core::Document doc;
    std::vector<core::EntityId> ids = {
        core::add_entity(doc, circle(0, 0, 10)), core::add_entity(doc, circle(0, 0, 6)),
        core::add_entity(doc, circle(0, 0, 3)), core::add_entity(doc, line(0, 0, 50, 50))};
    // The open line encloses nothing and adds no loop under any style, so the counts 3, 2 and 1
    // come from the circles alone.
    EXPECT_EQ(loops_of_objects(doc, ids, IslandStyle::Normal).size(), 3u);
    EXPECT_EQ(loops_of_objects(doc, ids, IslandStyle::Outer).size(), 2u);
    EXPECT_EQ(loops_of_objects(doc, ids, IslandStyle::Ignore).size(), 1u);
}

// ---- Patterns ----

std::vector<Loop> square(double x0, double y0, double x1, double y1) {
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

double length(const Segment& s) { return dist(s.a, s.b); }

TEST(HatchPattern, BuiltInPatternsByName) {
    struct Case {
        const char* name;
        // The number of line families, each a set of parallel lines. SOLID is a known pattern with
        // none, so its lookup must succeed with an empty list, whereas an unknown name gives no
        // list at all. The mixed case in the table shows that lookup ignores case.
        std::size_t families;
    } cases[] = {{"SOLID", 0},  {"ansi31", 1}, {"ANSI32", 1}, {"ANSI33", 1},
                 {"ANSI34", 1}, {"ANSI37", 2}, {"ANSI38", 2}, {"Net", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = hatch_pattern_lines(c.name);
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->size(), c.families);
    }
    EXPECT_FALSE(hatch_pattern_lines("NO-SUCH-PATTERN"));
    const auto ansi31 = *hatch_pattern_lines("ANSI31");
    EXPECT_NEAR(ansi31[0].angle, kPi / 4, 1e-12);
    EXPECT_NEAR(std::hypot(ansi31[0].offset_x, ansi31[0].offset_y), 0.125, 1e-12);
}

TEST(HatchPattern, ScaleAngleAndCross) {
    // The angle is added to the pattern's own, π/4 + π/4 = π/2, and the cross option adds a second
    // family a quarter turn further on. Scale 2 doubles the spacing from 0.125 to 0.25.
    const auto lines = *scaled_pattern_lines("ANSI31", 2.0, kPi / 4, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].angle, kPi / 2, 1e-12);
    EXPECT_NEAR(lines[1].angle, kPi, 1e-12);
    // The step to the next line runs straight across the family at the scaled spacing.
    for (const auto& d : lines) {
        EXPECT_NEAR(std::hypot(d.offset_x, d.offset_y), 0.25, 1e-12);
        // The dot product of the step with the line's direction is zero only if the step is
        // perpendicular; the length alone would also accept a slanted step with the wrong spacing.
        EXPECT_NEAR(d.offset_x * std::cos(d.angle) + d.offset_y * std::sin(d.angle), 0.0, 1e-12);
    }
    const auto dashed = *scaled_pattern_lines("ANSI34", 4.0, 0.0);
    // At scale 4 the pair 1.0 and -0.5 stands for a dash of 0.25 and a gap of 0.125 in the
    // unscaled pattern; a negative entry is a gap.
    EXPECT_EQ(dashed[0].dash_offsets, (std::vector<double>{1.0, -0.5}));
}

TEST(HatchPattern, Ansi31FarFromTheBasePoint) {
    const auto fill = pattern_fill(square(2, 0, 3, 1), *hatch_pattern_lines("ANSI31"));
    ASSERT_FALSE(fill.too_dense);
    // Over this square x - y runs from 1 to 3, which is 0.707 to 2.121 across the lines. The
    // multiples of 0.125 in that range go from 6 · 0.125 = 0.75 to 16 · 0.125 = 2.0, eleven in
    // all.
    ASSERT_EQ(fill.pieces.size(), 11u);
    for (std::size_t i = 0; i < fill.pieces.size(); ++i) {
        const Segment& s = fill.pieces[i];
        // On the lines x − y = e·√2 for e = 2.0, 1.875, … 0.75 and ending on the square's sides.
        EXPECT_NEAR((s.a.x - s.a.y) / std::sqrt(2.0), 2.0 - 0.125 * static_cast<double>(i), 1e-9);
        // Equal x - y at both ends keeps the segment at 45 degrees on a single line.
        EXPECT_NEAR(s.b.x - s.b.y, s.a.x - s.a.y, 1e-9);
        for (Point2D p : {s.a, s.b}) {
            const bool on_side = std::fabs(p.x - 2) < 1e-9 || std::fabs(p.x - 3) < 1e-9 ||
                                 std::fabs(p.y) < 1e-9 || std::fabs(p.y - 1) < 1e-9;
            EXPECT_TRUE(on_side);
        }
    }
}

TEST(HatchPattern, IslandsStayEmpty) {
    // Sides at halves keep the whole-number pattern lines off the edges, so no line runs along a
    // side and the count is definite.
    std::vector<Loop> loops = square(0.5, 0.5, 10.5, 10.5);
    loops.push_back(square(4.5, 4.5, 6.5, 6.5)[0]);
    const auto fill = pattern_fill(loops, *scaled_pattern_lines("ANSI38", 4.0, 0.0));
    // Lines at 1, 2, … 10 in each direction; those at 5 and 6 are cut in two by the island.
    std::size_t at_five = 0;
    for (const Segment& s : fill.pieces) {
        // Clipped pieces end on the island's sides, so the midpoint is tested: it would lie inside
        // if a piece crossed the island.
        EXPECT_FALSE(inside_loops({loops[1]}, {(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2}));
        if (std::fabs(s.a.y - 5) < 1e-9 && std::fabs(s.b.y - 5) < 1e-9) {
            ++at_five;
            // The row at y = 5 runs from 0.5 to 4.5 and again from 6.5 to 10.5, two pieces of
            // length 4.
            EXPECT_NEAR(length(s), 4.0, 1e-9);
        }
    }
    EXPECT_EQ(at_five, 2u);
    // In each direction ten lines give ten pieces, and the two that the island cuts give one more
    // each: 2 · 12 = 24.
    EXPECT_EQ(fill.pieces.size(), 2u * (10 + 2));
}

TEST(HatchPattern, DashesCoverTwoThirdsOfAnsi34) {
    const auto loops = square(0.05, 0.05, 9.95, 9.95);
    const auto whole = pattern_fill(loops, *hatch_pattern_lines("ANSI31"));
    const auto dashed = pattern_fill(loops, *hatch_pattern_lines("ANSI34"));
    double a = 0, b = 0;
    for (const Segment& s : whole.pieces) a += length(s);
    for (const Segment& s : dashed.pieces) {
        // A dash may be shorter where the square's side cuts it, but never longer than the
        // pattern's 0.25.
        EXPECT_LE(length(s), 0.25 + 1e-9);
        b += length(s);
    }
    // A dash of 0.25 in a period of 0.375 covers two thirds. Dashes cut at the border shift the
    // ratio a little, which the 0.01 allows for.
    EXPECT_NEAR(b / a, 2.0 / 3.0, 0.01);
}

TEST(HatchPattern, TooDenseFillsAreRefusedNotHung) {
    // The spacing shrinks to 1.25e-7 across a diagonal of about 1414, which would mean some ten
    // billion lines. The fill must report this and return no pieces, not a partial set.
    const auto fill =
        pattern_fill(square(0, 0, 1000, 1000), *scaled_pattern_lines("ANSI31", 1e-6, 0));
    EXPECT_TRUE(fill.too_dense);
    EXPECT_TRUE(fill.pieces.empty());
    // Dashes too small for the pieces they would make are refused the same way.
    const auto dots = pattern_fill(square(0, 0, 100, 100), *scaled_pattern_lines("DASH", 1e-3, 0));
    EXPECT_TRUE(dots.too_dense);
}

TEST(HatchPattern, HatchRecordUsesItsOwnDefinitionsAsStored) {
    core::Hatch h = core::new_hatch("ANSI31", {{P(0, 0), P(1, 0), P(1, 1), P(0, 1)}});
    h.pattern_scale = 2.0;
    // Without stored lines the built-in pattern is scaled by the hatch.
    const auto built = hatch_fill_segments(h);
    EXPECT_EQ(
        built.pieces.size(),
        pattern_fill(square(0, 0, 1, 1), *scaled_pattern_lines("ANSI31", 2.0, 0)).pieces.size());
    // Stored lines are already scaled, as files keep them: the scale is not applied again.
    h.pattern_defs = *scaled_pattern_lines("ANSI31", 0.5, 0);
    EXPECT_EQ(hatch_fill_segments(h).pieces.size(),
              pattern_fill(square(0, 0, 1, 1), h.pattern_defs).pieces.size());
    // A solid fill has no pattern lines, so no segments come back even though the boundary is a
    // valid one.
    core::Hatch solid = core::new_hatch("SOLID", h.boundaries);
    EXPECT_TRUE(hatch_fill_segments(solid).pieces.empty());
}

}  // namespace
}  // namespace cad::geom

namespace cad::geom {
namespace {

TEST(HatchBoundary, BigDrawingsAreSearchedInGrowingWindows) {
    core::Document doc;
    // The frame is 101 by 101 and holds 2500 unit squares with gaps of 1 between them. Its sides
    // are far from most picks, so a search confined to the pick's neighbourhood cannot find it.
    core::add_entity(
        doc, core::new_polyline({{-1, -1, 0}, {100, -1, 0}, {100, 100, 0}, {-1, 100, 0}}, true));
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 50; ++j) {
            const double x = i * 2.0, y = j * 2.0;
            core::add_entity(
                doc, core::new_polyline(
                         {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}}, true));
        }
    }
    // A long line crossing the far squares still cuts the region it passes through.
    core::add_entity(doc, core::new_line({-1, 99.5, 0}, {100, 99.5, 0}));
    const auto small = find_hatch_boundary(doc, 40.5, 40.5);
    ASSERT_TRUE(small.result);
    // The pick is inside the square from 40 to 41, whose area is 1, so neighbours and frame must
    // not matter.
    EXPECT_NEAR(std::fabs(loop_area2(small.result->outer)) / 2, 1.0, 1e-9);
    const auto band = find_hatch_boundary(doc, 50, 99.8);
    ASSERT_TRUE(band.result);
    // The band lies between the line at y = 99.5 and the frame's top at 100, across the full width
    // of 101. Its ends are far from the pick at x = 50, so the line has to be followed all the way
    // to both sides.
    EXPECT_NEAR(std::fabs(loop_area2(band.result->outer)) / 2, 101 * 0.5, 1e-9);
    const auto between = find_hatch_boundary(doc, 1.5, 1.5);
    ASSERT_TRUE(between.result);
    // The pick falls in a gap, so the region is bounded by the frame and the long line, and the
    // squares become its islands. A search that stopped at too small a window would report far
    // fewer than the 2500 drawn.
    EXPECT_GT(between.result->islands.size(), 2000u);
}

}  // namespace
}  // namespace cad::geom
