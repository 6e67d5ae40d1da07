// Gathering the objects of modify commands: window selection through the spatial index, the
// pre-selection text, and the upkeep of hatches and dimensions after an edit.
#include "cad/cmd/selection.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <tsl/robin_set.h>

#include "cad/cmd/dimension_regen.h"
#include "cad/core/document.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/reference_extents.h"

namespace cad::cmd {

using namespace cad::core;

std::vector<EntityId> entities_in_window(const Document& doc, double x1, double y1, double x2,
                                         double y2, bool crossing) {
    if (std::isnan(x1)) x1 = x2;
    if (std::isnan(x2)) x2 = x1;
    if (std::isnan(y1)) y1 = y2;
    if (std::isnan(y2)) y2 = y1;
    const double lo_x = std::min(x1, x2), hi_x = std::max(x1, x2);
    const double lo_y = std::min(y1, y2), hi_y = std::max(y1, y2);
    const std::vector<const Entity*> found = entities_in_rect(doc, lo_x, lo_y, hi_x, hi_y);
    tsl::robin_set<EntityId, UuidHash> hit;
    hit.reserve(found.size());
    const auto members = block_member_set(doc);
    for (const Entity* e : found) {
        if (!entity_props(*e).visible || members.count(entity_id(*e))) continue;
        const Bounds b = entity_index_box(doc, *e);
        if (crossing ||
            (b.min_x >= lo_x && b.max_x <= hi_x && b.min_y >= lo_y && b.max_y <= hi_y)) {
            hit.insert(entity_id(*e));
        }
    }
    std::vector<EntityId> ids;
    ids.reserve(hit.size());
    if (hit.size() * 8 < doc.draw_order.size()) {
        // A small window: sorting its few hits by place costs less than walking the drawing.
        std::vector<std::pair<std::size_t, EntityId>> placed;
        placed.reserve(hit.size());
        for (const EntityId& id : hit) {
            if (const auto place = doc.draw_order.place_of(id)) placed.emplace_back(*place, id);
        }
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& p : placed) ids.push_back(p.second);
        return ids;
    }
    for (const EntityId& id : doc.draw_order) {
        if (hit.count(id)) ids.push_back(id);
    }
    return ids;
}

std::unordered_set<EntityId, UuidHash> block_member_set(const Document& doc) {
    std::unordered_set<EntityId, UuidHash> out;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        out.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    return out;
}

bool add_preselection(OrderedIdSet& selection, const std::vector<EntityId>& ids) {
    if (ids.empty()) return false;
    if (selection.empty()) {
        selection.assign_distinct(ids);
        return true;
    }
    return selection.insert(ids.begin(), ids.end()) != 0;
}

bool add_selection_from_arguments(std::string_view text, OrderedIdSet& selection) {
    if (text.size() >= 4 && text.substr(0, 4) == "sel:") text.remove_prefix(4);
    bool added = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of(" ,;\t\r\n", i);
        std::string_view piece =
            text.substr(i, end == std::string_view::npos ? text.npos : end - i);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front())))
            piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back())))
            piece.remove_suffix(1);
        if (!piece.empty()) {
            if (auto id = parse_entity_id(piece)) added |= selection.insert(*id);
        }
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return added;
}

void after_geometry_edit(Document& doc, const std::vector<EntityId>& ids) {
    if (ids.empty()) return;
    // Hatches bounded by the edited objects are left alone here: the edit scope refits them
    // once the step is done, passing over any hatch the step changed itself (moved with its
    // boundary). Touching them now would count them as changed and they would not follow.
    regenerate_dimensions(doc);
}

EntityId finished_marker() { return EntityId::random(); }

}  // namespace cad::cmd
