// Draw order and property matching over the store: places in the drawing order are set in one
// go, property copies go through replace so the index and the journal see them.
#include "cad/edit/arrange.h"

#include <algorithm>

#include <tsl/robin_set.h>

#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"

namespace cad::edit {

using namespace cad::core;

std::size_t reorder_entities(Document& doc, const std::vector<EntityId>& ids,
                             const DrawOrderRequest& request) {
    const bool relative =
        request.kind == DrawOrderKind::Above || request.kind == DrawOrderKind::Under;
    if (relative && (!request.reference || !get_entity(std::as_const(doc), *request.reference)))
        return 0;

    std::vector<EntityId> moved;
    tsl::robin_set<EntityId, UuidHash> taken;
    taken.reserve(ids.size());
    // The ids' index buckets are read at once, in the buckets' order: one by one, each would
    // wait for memory in a large drawing.
    const std::vector<EntityTable::Slot> hints = doc.entities.slot_hints(ids);
    const EntityTable& table = doc.entities;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const EntityId& id = ids[k];
        if (relative && id == *request.reference) continue;
        if (table.find(id, hints[k]) != table.end() && taken.insert(id).second) moved.push_back(id);
    }
    if (moved.empty()) return 0;
    // Back puts each selected entity first in turn, so the last selected ends first.
    if (request.kind == DrawOrderKind::Back) std::reverse(moved.begin(), moved.end());

    std::vector<EntityId> rest;
    rest.reserve(doc.draw_order.size());
    for (const EntityId& id : doc.draw_order) {
        if (!taken.count(id)) rest.push_back(id);
    }
    std::size_t at = 0;
    switch (request.kind) {
        case DrawOrderKind::Front:
            at = rest.size();
            break;
        case DrawOrderKind::Back:
            at = 0;
            break;
        case DrawOrderKind::Above:
        case DrawOrderKind::Under: {
            auto it = std::find(rest.begin(), rest.end(), *request.reference);
            at = static_cast<std::size_t>(it - rest.begin()) +
                 (request.kind == DrawOrderKind::Above ? 1 : 0);
            break;
        }
    }
    std::vector<std::pair<EntityId, std::size_t>> places;
    places.reserve(moved.size());
    for (std::size_t i = 0; i < moved.size(); ++i) places.emplace_back(moved[i], at + i);
    place_in_draw_order(doc, std::move(places));
    doc.modified = true;
    return moved.size();
}

std::vector<EntityId> match_properties(Document& doc, const EntityId& source,
                                       const std::vector<EntityId>& targets) {
    std::vector<EntityId> changed;
    const Entity* found = get_entity(std::as_const(doc), source);
    if (!found) return changed;
    const Entity from = *found;
    const EntityProperties& p = entity_props(from);
    for (const EntityId& id : targets) {
        if (id == source) continue;
        const Entity* target = get_entity(std::as_const(doc), id);
        if (!target || on_locked_layer(doc, *target)) continue;
        Entity copy = *target;
        EntityProperties& q = entity_props(copy);
        q.layer = p.layer;
        q.color = p.color;
        q.linetype = p.linetype;
        q.set_linetype_name(p.rare().linetype_name);
        q.lineweight = p.lineweight;
        const auto* ts = entity_if<TextEntity>(&from);
        if (auto* tt = entity_if<TextEntity>(&copy); tt && ts) {
            tt->height = ts->height;
            tt->style_name = ts->style_name;
            tt->width_factor = ts->width_factor;
            if (tt->rare().oblique_angle != ts->rare().oblique_angle)
                tt->edit_rare().oblique_angle = ts->rare().oblique_angle;
            tt->alignment_h = ts->alignment_h;
            tt->alignment_v = ts->alignment_v;
        }
        if (copy == *target) continue;
        put_entity(doc, id, std::move(copy));
        changed.push_back(id);
    }
    return changed;
}

}  // namespace cad::edit
