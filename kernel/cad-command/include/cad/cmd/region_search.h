// The closed boundary around a point, for REGION: the smallest closed polyline holding the point
// and the closed polylines lying wholly inside it as its islands.
#pragma once

#include <optional>
#include <vector>

#include "cad/core/document.h"

namespace cad::cmd {

struct RegionLoops {
    std::vector<cad::core::Point2D> outer;                 // in its polyline's vertex order
    std::vector<std::vector<cad::core::Point2D>> islands;  // likewise, in store order
};

// Candidates are the closed polylines with at least 3 vertices, in store order, taken as the
// polygons of their vertices (arc segments count as straight). The outer boundary is the one
// holding (x, y) by the even-odd rule with the smallest absolute area, the first on equal areas;
// none holds it: no result. Every other candidate whose vertices all lie inside the outer
// boundary and none of whose edges properly crosses one of the outer boundary's is an island.
std::optional<RegionLoops> find_region_at_point(const cad::core::Document& doc, double x, double y);

}  // namespace cad::cmd
