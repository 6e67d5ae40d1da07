// A hatch's boundary loops as edges rather than points: straight runs, circular and elliptic arcs
// (bulges included) and spline edges as their fine points, read from the paths a file or a pick
// gave, so that a drawer can cut the curves as finely as its view needs.
#pragma once

#include <cstdint>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/core/hatch_as_read.h"

namespace cad::geom {

// One edge of a loop. A run of points goes straight from one to the next; an arc is the points
// centre + major·cos(a) + minor·sin(a), minor being the major axis turned a quarter counter-
// clockwise and scaled by the ratio, for a from `start` through the signed `sweep` (radians).
struct LoopEdge {
    bool arc = false;
    std::vector<core::Point2D> points;
    core::Point2D center;
    core::Point2D major;
    double ratio = 1.0;
    double start = 0.0;
    double sweep = 0.0;
    // The straight pieces the file readers flatten the arc into.
    int pieces = 24;

    core::Point2D front() const;
    core::Point2D back() const;
    void reverse();
};

using LoopEdges = std::vector<LoopEdge>;

// The edges of each loop of the hatch, by loop index (`loop_count` of them); a loop the paths do
// not give, or give with an edge that cannot be read, is empty (its points stand for it).
std::vector<LoopEdges> hatch_loop_edges(const core::HatchAsRead& kept, std::size_t loop_count);

// The edges carried through the plane map a block reference places its members by: straight runs
// as their points, arcs as the exact (elliptic, where the map stretches one way more than the
// other) arcs they become, ratio at most 1. False, and nothing changed, for a map that flattens
// the plane.
bool map_loop_edges(std::vector<LoopEdges>& loops, const core::Matrix4& map);

// A loop's points as the readers flatten its edges; empty when it has none.
std::vector<core::Point3D> loop_points(const LoopEdges& loop);

// The edges of the hatch's loops while its kept paths still describe them, else none.
std::vector<LoopEdges> hatch_loop_edges(const core::Document& doc, const core::EntityId& id,
                                        const core::Hatch& hatch);

}  // namespace cad::geom
