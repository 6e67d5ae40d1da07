// Keeping associative hatches on the objects that bound them after an edit.
#pragma once

#include <cstddef>
#include <vector>

#include "cad/core/ids.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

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
