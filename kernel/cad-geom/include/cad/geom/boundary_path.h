// Hatch boundary paths flattened into loops of points: straight and bulged polyline segments,
// circular and elliptic arc edges, and edges joined head to tail. The DXF and DWG readers share
// it, so that a drawing loads to the same loops from either file.
#pragma once

#include <vector>

#include "cad/core/geometry.h"

namespace cad::geom {

// Adds a point to the loop unless it repeats the last one.
void push_loop_point(std::vector<core::Point3D>& loop, double x, double y);

// A circular (ratio 1, major axis (r, 0)) or elliptic arc edge about (cx, cy) from `start` through
// `sweep` radians (brought into (0, 2π]); a clockwise edge stores its angles mirrored and runs
// clockwise from -start.
void push_arc_edge(std::vector<core::Point3D>& loop, double cx, double cy, double mx, double my,
                   double ratio, double start, double sweep, bool ccw);

// The segment from a towards b with a bulge: a, then the intermediate points of its arc.
void push_bulge_segment(std::vector<core::Point3D>& loop, const core::Point3D& a,
                        const core::Point3D& b, double bulge);

// A polyline path's loop: its vertices with the bulge of each segment, closed or open.
std::vector<core::Point3D> bulge_path_loop(const std::vector<core::Point3D>& vertices,
                                           const std::vector<double>& bulges, bool closed);

// Adds one edge's points to the loop. Edges are not always given head to tail: one that meets the
// loop by its end is turned round, and when the second edge meets the first only at that one's
// start, the first is turned round.
void join_edge(std::vector<core::Point3D>& loop, std::vector<core::Point3D>& piece, bool second);

}  // namespace cad::geom
