// Draw order and property matching over the store: places in the drawing order are set in one
// go, property copies go through replace so the index and the journal see them.
#include "cad/edit/arrange.h"

#include <algorithm>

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
    // The ids' index buckets are read at once, in the buckets' order: one by one, each would
    // wait for memory in a large drawing. Each record is taken once, marked by its slot rather
    // than in a set of ids probed at random.
    const EntityTable& table = doc.entities;
    const std::vector<EntityTable::Slot> hints = table.slot_hints(ids);
    std::vector<bool> taken(table.slot_end(), false);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const EntityId& id = ids[k];
        if (relative && id == *request.reference) continue;
        const auto it = table.find(id, hints[k]);
        if (it == table.end() || taken[it.slot()]) continue;
        taken[it.slot()] = true;
        moved.push_back(id);
    }
    if (moved.empty()) return 0;
    // Back puts each selected entity first in turn, so the last selected ends first.
    if (request.kind == DrawOrderKind::Back) std::reverse(moved.begin(), moved.end());

    // Where the first moved entity goes among the others, which keep their order: every stored
    // entity stands in the order once.
    std::size_t at = 0;
    switch (request.kind) {
        case DrawOrderKind::Front:
            at = doc.draw_order.size() - moved.size();
            break;
        case DrawOrderKind::Back:
            at = 0;
            break;
        case DrawOrderKind::Above:
        case DrawOrderKind::Under: {
            // The others before the reference, counted up to it.
            const std::vector<EntityId> order(doc.draw_order.begin(), doc.draw_order.end());
            const std::vector<EntityTable::Slot> order_hints = table.slot_hints(order);
            for (std::size_t i = 0; i < order.size() && !(order[i] == *request.reference); ++i) {
                const auto it = table.find(order[i], order_hints[i]);
                if (it == table.end() || !taken[it.slot()]) ++at;
            }
            if (request.kind == DrawOrderKind::Above) ++at;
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
    // The targets' index buckets are read at once, in the buckets' order, and each record is
    // then reached and stored again by its slot: a whole drawing's targets, looked up one by
    // one, would each wait for memory.
    const EntityTable& table = doc.entities;
    const std::vector<EntityTable::Slot> hints = table.slot_hints(targets);
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const EntityId& id = targets[k];
        if (id == source) continue;
        const auto found = table.find(id, hints[k]);
        if (found == table.end()) continue;
        const Entity* target = &found->second;
        if (on_locked_layer(doc, *target)) continue;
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
        put_entity(doc, id, std::move(copy), found.slot());
        changed.push_back(id);
    }
    return changed;
}

}  // namespace cad::edit
