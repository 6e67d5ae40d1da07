// A hatch's boundary paths as its file (or its pick) gave them follow the hatch through the
// similarity maps of move, rotate, scale, copy and mirror, so that its arcs are saved as arcs.
#pragma once

#include "cad/core/document.h"
#include "cad/core/hatch_as_read.h"
#include "cad/edit/transform.h"

#include <optional>
#include <vector>

namespace cad::edit {

// Maps every point, direction, radius and angle of the paths; false (and `kept` left partly
// changed) when a value cannot be read or an arc has no sense flag for a mirror to turn.
bool map_hatch_paths(core::HatchAsRead& kept, const PlaneMap& map);

// Stretches the paths as STRETCH stretches records, by `d` for what lies in the box lo–hi: a
// line's or polyline's points in it move; an arc with both ends in it moves whole, one with one
// end in it keeps its other end and its included angle and stays an arc. Answers the hatch's
// loops flattened from the stretched paths (`changed` tells whether anything moved), or none
// (and `kept` left partly changed) when an edge cannot follow: an elliptic arc with one end in
// the box, a value that cannot be read.
std::optional<std::vector<std::vector<core::Point3D>>> stretch_hatch_paths(core::HatchAsRead& kept,
                                                                           std::size_t loop_count,
                                                                           Point2D lo, Point2D hi,
                                                                           Point2D d,
                                                                           bool& changed);

// Gives the hatch `to`, already mapped, the paths of the hatch `from` mapped alike (the same
// hatch for an edit in place, the source for a copy); nothing when `from` has none or they
// cannot be mapped, and the hatch is then saved by its polygons.
void carry_hatch_paths(core::Document& doc, const core::EntityId& from, const core::EntityId& to,
                       const PlaneMap& map);

}  // namespace cad::edit
