// Offset curves: the curve at a constant distance from a line, ray, construction line, circle,
// arc, ellipse, polyline or spline, on the side of a given point.
#pragma once

#include <optional>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::geom {

// The offset of the record by `distance` (its absolute value) towards `side`, carrying the
// record's header (id included: callers give the copy its own). Lines, rays and construction
// lines stay straight; circles and arcs keep their centre; a polyline's pieces are offset to one
// side together and joined at their corners (lines extended or cut back to meet, a straight
// link where they cannot meet), keeping bulge directions, widths and closure; ellipses and
// splines, whose offsets are no conics or splines, become polylines of arc pieces through points
// of the exact offset. None when the distance is zero, the record is not a curve, or the offset
// vanishes (an inward offset at or past a circle's radius).
std::optional<core::Entity> offset_curve(const core::Entity& entity, double distance,
                                         core::Point2D side);

}  // namespace cad::geom
