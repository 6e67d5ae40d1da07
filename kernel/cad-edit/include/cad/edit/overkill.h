// Removing duplicate geometry: of two lines with the same ends (either way round), or of a line
// lying on another, and of two equal circles, one goes.
#pragma once

#include <vector>

#include "cad/core/document.h"
#include "cad/core/ids.h"

namespace cad::edit {

// The entities of `ids` (in that order) that duplicate or lie on another of them within
// `tolerance`: of two lines with equal ends, or two circles with equal centres and radii, the
// later one; of a line lying on another, the one lying on it. Entities on locked layers are never
// listed, though they still count as the copy that stays. The document is not changed.
std::vector<core::EntityId> find_overkill(const core::Document& doc,
                                          const std::vector<core::EntityId>& ids, double tolerance);

// Removes what find_overkill lists; answers the removed ids.
std::vector<core::EntityId> overkill_entities(core::Document& doc,
                                              const std::vector<core::EntityId>& ids,
                                              double tolerance);

}  // namespace cad::edit
