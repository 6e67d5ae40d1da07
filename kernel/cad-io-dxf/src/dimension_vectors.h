// Plane vectors for drawing and writing dimensions, and the direction a radius is drawn in.
#pragma once

#include <cmath>

#include "cad/core/dimension_points.h"
#include "cad/core/entity.h"

namespace cad::dxf::detail::dim {

// Lengths and measurements below this are taken as zero.
inline constexpr double kTiny = 1e-12;

struct V {
    double x = 0, y = 0;
    V operator+(V o) const { return {x + o.x, y + o.y}; }
    V operator-(V o) const { return {x - o.x, y - o.y}; }
    V operator*(double k) const { return {x * k, y * k}; }
};
inline V v2(const cad::core::Point3D& p) { return {p.x, p.y}; }
inline double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
inline double len(V a) { return std::hypot(a.x, a.y); }
inline V unit(double angle) { return {std::cos(angle), std::sin(angle)}; }
inline V perp(V a) { return {-a.y, a.x}; }
inline double angle_of(V a) { return std::atan2(a.y, a.x); }

// The direction a radius is drawn in: towards the text, else the definition point, else +x.
inline V radius_direction(const cad::core::DimensionEntity& e, V center) {
    return v2(cad::core::dimension_radius_direction(e, {center.x, center.y, 0.0}));
}

}  // namespace cad::dxf::detail::dim
