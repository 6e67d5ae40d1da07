// What the modify commands share to gather their objects: window and crossing selection, the
// "sel:" pre-selection text, an ordered set of ids, and the upkeep after geometry was edited.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "cad/core/ids.h"
#include "cad/core/ordered_id_set.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// Shown entities whose box lies wholly inside the rectangle (edges included), or, for a
// crossing window, whose box meets it; in drawing order. A NaN corner coordinate takes the other
// corner's value.
std::vector<cad::core::EntityId> entities_in_window(const cad::core::Document& doc, double x1,
                                                    double y1, double x2, double y2, bool crossing);

// The entities that block definitions hold: drawn through references only, never picked.
std::unordered_set<cad::core::EntityId, cad::core::UuidHash> block_member_set(
    const cad::core::Document& doc);

// Appends the id unless the set holds it; answers whether it was appended.
inline bool add_unique(cad::core::OrderedIdSet& ids, const cad::core::EntityId& id) {
    return ids.insert(id);
}

// Reads ids separated by spaces, commas or semicolons (after an optional leading "sel:") into
// the selection, skipping pieces that are no id and ids already held; answers whether one was
// appended. The ids are not checked against any drawing.
bool add_selection_from_arguments(std::string_view text, cad::core::OrderedIdSet& selection);

// Adds the pre-selection (each id once, as the engine's selection holds them) to a command's
// selection; answers whether one was added. Into an empty selection the list is taken as it is,
// and the set's index is made only if a pick asks by id later: a whole drawing's edit never does.
bool add_preselection(cad::core::OrderedIdSet& selection,
                      const std::vector<cad::core::EntityId>& ids);

// After entities' geometry changed: associative dimensions are brought up to date. Hatches
// built on them are refitted by the edit's scope when its step is done.
void after_geometry_edit(cad::core::Document& doc, const std::vector<cad::core::EntityId>& ids);

// An id that names no entity, for the answers that only say a command finished.
cad::core::EntityId finished_marker();

}  // namespace cad::cmd
