// A hatch's boundary paths as its file wrote them, so that saving a drawing whose hatches nobody
// touched writes back their edges (lines, arcs, ellipses, splines) and path flags instead of the
// polygons the kernel fills, and keeps the loops its hatch style leaves out.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cad/core/geometry.h"

namespace cad::core {

struct HatchPathAsRead {
    std::int32_t flags = 0;  // group 92
    // The path's pairs after its flags up to its source objects (97 and the 330s).
    std::vector<std::pair<std::int16_t, std::string>> pairs;
    // The loop of the hatch that the path gave, -1 when its hatch style leaves it out.
    std::int32_t loop = -1;

    bool operator==(const HatchPathAsRead&) const = default;
};

struct HatchAsRead {
    // The hatch's loops when it was read: while they are unchanged, so are its paths.
    std::vector<std::vector<Point3D>> boundaries;
    std::vector<HatchPathAsRead> paths;

    bool operator==(const HatchAsRead&) const = default;
};

}  // namespace cad::core
