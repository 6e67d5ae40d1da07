// Small builders the curve, hatch and spline tests share: plane points and the plainest records
// made from bare coordinates.
#pragma once

#include "cad/core/entity.h"

namespace cad::geom::testing {

inline core::Point3D P(double x, double y) { return {x, y, 0.0}; }

inline core::Entity line(double x1, double y1, double x2, double y2) {
    return core::new_line(P(x1, y1), P(x2, y2));
}

inline core::Entity circle(double x, double y, double r) { return core::new_circle(P(x, y), r); }

}  // namespace cad::geom::testing
