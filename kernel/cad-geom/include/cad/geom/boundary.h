// Hatch boundaries: the closed region around a picked point, found over every curve of the
// drawing (lines, arcs, circles, ellipses, bulged polylines, splines), with its islands, and
// the loops of selected closed objects.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/geom/primitives.h"

namespace cad::geom {

using Loop = std::vector<Point2D>;

// Which closed shapes inside the boundary are left open. Normal: every nested shape, filled
// and left open in turn; Outer: only the shapes directly inside the boundary; Ignore: none.
enum class IslandStyle { Normal, Outer, Ignore };

// A loop as a closed polyline: its vertices and the bulge of the segment each one starts (0 for
// a straight one, else the tangent of a quarter of the arc's angle, positive counter-clockwise).
struct BulgeLoop {
    std::vector<Point2D> vertices;
    std::vector<double> bulges;
};

struct BoundaryResult {
    Loop outer;
    std::vector<Loop> islands;
    // The same loops (the outer one first, then the islands) with the arcs of circles they run
    // along (arcs, circles, bulged polyline segments) kept whole rather than in straight steps.
    std::vector<BulgeLoop> arc_loops;
    // The objects whose curves make up the loops, in store order of first use.
    std::vector<core::EntityId> sources;
};

struct BoundaryOptions {
    IslandStyle islands = IslandStyle::Normal;
    // When not empty, only these objects bound the region (a boundary set).
    std::vector<core::EntityId> boundary_set;
    // More straight pieces than this across the drawing are refused (TooManyObjects).
    std::size_t max_pieces = 400000;
};

enum class BoundaryFailure { NoBoundary, TooManyObjects };

struct BoundarySearch {
    std::optional<BoundaryResult> result;
    BoundaryFailure failure = BoundaryFailure::NoBoundary;
};

// The smallest closed region around (x, y) bounded by the visible curves of the drawing: curves
// are cut where they cross or touch, pieces hanging free are dropped and the faces of what is
// left are traced; the smallest face holding the point is the outer loop, and the shapes lying
// free inside it are its islands by `options.islands`.
BoundarySearch find_hatch_boundary(const core::Document& doc, double x, double y,
                                   const BoundaryOptions& options = {});

// The loops of the closed objects among `ids` (closed polylines, circles, whole ellipses, closed
// splines), nested shapes kept by `style` (the outermost shapes always kept). Open objects give
// no loop. `arcs`, when given, gets the same loops with their arcs whole (circles, bulges).
std::vector<Loop> loops_of_objects(const core::Document& doc,
                                   const std::vector<core::EntityId>& ids,
                                   IslandStyle style = IslandStyle::Normal,
                                   std::vector<BulgeLoop>* arcs = nullptr);

// A curve record as a chain of straight pieces: arcs and ellipses in steps of at most 5
// degrees, splines sampled densely; closed curves repeat their first point at the end. Empty
// for records that are not bounded curves.
std::vector<Point2D> curve_points(const core::Entity& entity);

// Twice the signed area (positive counter-clockwise).
double loop_area2(const Loop& loop);

}  // namespace cad::geom
