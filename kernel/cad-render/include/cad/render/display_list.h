// The display list the page draws from, in its three forms: JSON text, the binary "CDB1" list
// built from items, and the compact "CDB2" list written straight from the entity records. All three
// list the same items in the same order: the drawing's entities in draw order, block members and
// hidden entities left out, block references replaced by what they show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cad/core/document.h"
#include "cad/render/binary_display_list.h"
#include "cad/render/drawing_context.h"
#include "cad/render/entity_json.h"

namespace cad::render {

// Whether the drawing's block references expand past the budget of one list, so that the lists
// show only what fits; found by a walk that builds no item.
bool expansion_exceeds_budget(const core::Document& doc);
// The same over `references`, which must hold every block reference of the drawing (such as
// those its reader found), in any order and with ids no longer stored among them: only the
// references cost anything, so this spares the walk over every entity.
bool expansion_exceeds_budget(const core::Document& doc,
                              const std::vector<core::EntityId>& references);

// Hands every item of the list to the sink, in order.
void collect_display_items(const DrawingContext& ctx, ItemSink& sink);

// `size_hint`: the expected length of the text, such as the length of the last list.
std::string display_list_json(const core::Document& doc, std::size_t size_hint = 0);
// `json_hint`: the expected length of the JSON block, such as that of the last list.
BinaryDisplayList display_list_binary(const core::Document& doc, std::size_t json_hint = 0);
// The compact list "CDB2"; `json_hint` sizes its items' JSON.
BinaryDisplayList display_list_binary_fast(const core::Document& doc, std::size_t json_hint = 0);

// The items of the changed entities for a display-list delta. `ids` must be sorted by their id
// text. Fills "removed" and "upserted" and writes the whole reply. Those of `placed` (entities
// filed again, or moved in the drawing order and so shown already: the flag; among `ids`) are
// shown again where the drawing order puts them: "before" maps each to the id of the entity it
// goes before, and those after which nothing else is listed come last in drawing order (null in
// "before" for one shown already).
std::string display_delta_json(const core::Document& doc, const std::vector<core::EntityId>& ids,
                               std::uint64_t version,
                               const std::vector<std::pair<core::EntityId, bool>>& placed = {});
std::string full_resync_json(std::uint64_t version);
std::string empty_delta_json(std::uint64_t version);

}  // namespace cad::render
