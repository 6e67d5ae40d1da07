// The points a dimension's standard file record derives from the dimension's own values: the
// direction its radius is drawn in, the origin of an ordinate, whether its text was moved.
#pragma once

#include <cmath>

#include "cad/core/entity.h"

namespace cad::core {

// The direction a radius is drawn in, as a unit vector in the plane: towards the text, else
// the definition point, else +x.
inline Point3D dimension_radius_direction(const DimensionEntity& e, const Point3D& center) {
    for (const Point3D* p : {&e.text_position, &e.definition_point}) {
        const double dx = p->x - center.x, dy = p->y - center.y;
        const double length = std::hypot(dx, dy);
        if (length > 1e-12) return {dx * (1.0 / length), dy * (1.0 / length), 0.0};
    }
    return {1.0, 0.0, 0.0};
}

// The text stands where the user put it rather than where the dimension places it.
inline bool dimension_text_placed_by_user(const DimensionEntity& e) {
    if (e.overrides && e.overrides->values.count("TEXTPOS_X") != 0) return true;
    const Point3D d = e.text_position, p = e.definition_point;
    return std::hypot(d.x - p.x, d.y - p.y) > 1e-9;
}

// The origin an ordinate measures from: the definition point, unless it is the leader's end
// (the drawing's origin then).
inline Point3D dimension_ordinate_origin(const DimensionEntity& e, const DimOrdinate& o) {
    const Point3D d = e.definition_point;
    if (std::hypot(d.x - o.leader_end.x, d.y - o.leader_end.y) <= 1e-9) return {0, 0, d.z};
    return d;
}

}  // namespace cad::core
