// Small plane-geometry steps shared by the drawing commands.
#pragma once

#include <cmath>

#include "cad/core/geometry.h"

namespace cad::cmd {

// Two points closer than this coincide.
inline constexpr double kCoincident = 1e-10;

inline cad::core::Point3D flat(const cad::core::Point2D& p) { return {p.x, p.y, 0.0}; }

inline double distance(const cad::core::Point2D& a, const cad::core::Point2D& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

inline double angle_to(const cad::core::Point2D& from, const cad::core::Point2D& to) {
    return std::atan2(to.y - from.y, to.x - from.x);
}

}  // namespace cad::cmd
