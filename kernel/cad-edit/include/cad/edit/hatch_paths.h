// A hatch's boundary paths as its file (or its pick) gave them follow the hatch through the
// similarity maps of move, rotate, scale, copy and mirror, so that its arcs are saved as arcs.
#pragma once

#include "cad/core/document.h"
#include "cad/core/hatch_as_read.h"
#include "cad/edit/transform.h"

namespace cad::edit {

// Maps every point, direction, radius and angle of the paths; false (and `kept` left partly
// changed) when a value cannot be read or an arc has no sense flag for a mirror to turn.
bool map_hatch_paths(core::HatchAsRead& kept, const PlaneMap& map);

// Gives the hatch `to`, already mapped, the paths of the hatch `from` mapped alike (the same
// hatch for an edit in place, the source for a copy); nothing when `from` has none or they
// cannot be mapped, and the hatch is then saved by its polygons.
void carry_hatch_paths(core::Document& doc, const core::EntityId& from, const core::EntityId& to,
                       const PlaneMap& map);

}  // namespace cad::edit
