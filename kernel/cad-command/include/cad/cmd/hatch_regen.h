// Keeping associative hatches on the objects that bound them after an edit.
#pragma once

#include <cstddef>
#include <vector>

#include "cad/core/ids.h"
#include "cad/geom/boundary.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// While the hatch `id` keeps the loops it was just given, a save writes each loop that runs
// along arcs as a polyline path with bulges, as a file would give it, rather than as the straight
// steps the hatch is filled by. `arcs` are `loops` with their arcs whole, in the hatch's order;
// loops of fewer than three points, which the hatch leaves out, are passed over. Nothing is kept
// when no loop has an arc.
void keep_arc_paths(cad::core::Document& doc, const cad::core::EntityId& id,
                    const std::vector<cad::geom::Loop>& loops,
                    const std::vector<cad::geom::BulgeLoop>& arcs);

// The associative hatches one of whose boundary objects is among `changed` and that were not
// changed themselves, in id order.
std::vector<cad::core::EntityId> hatches_to_follow(const cad::core::Document& doc,
                                                   const std::vector<cad::core::EntityId>& changed);

// Refits those hatches to their boundary objects as they are now: closed objects give their
// loops again; pieces of lines and arcs are searched again around a point inside the old region.
// A hatch whose boundary object is gone, or whose region can no longer be found, keeps its loops
// and stops being associative.
void follow_hatch_boundaries(cad::core::Document& doc, const std::vector<cad::core::EntityId>& due);

}  // namespace cad::cmd
