// Erasing with references and hiding by layer.
#include "cad/core/entity_erase.h"

#include <optional>
#include <utility>
#include <vector>

#include "cad/core/entity_store.h"

namespace cad::core {

namespace {

bool is_hard(ObjectRefKind k) {
    return k == ObjectRefKind::HardPointer || k == ObjectRefKind::HardOwner;
}

}  // namespace

namespace {

// What erasing the entity does to the references around it: fails (changing nothing) where a
// stored entity holds it hard, else turns soft references to it into null ones, lets its own
// list go and erases what it hard-owns.
std::optional<EntityError> let_references_go(Document& doc, const EntityId& id) {
    if (!get_entity(std::as_const(doc), id)) return EntityError{EntityError::Kind::NotFound, {}};
    const auto handle = entity_handle(doc, id);
    if (handle) {
        // References held by entities that are no longer stored (removed, kept for undo) and
        // an entity's references to itself do not hold it.
        for (const auto& [referrer, refs] : doc.object_references) {
            if (referrer == id || !get_entity(std::as_const(doc), referrer)) continue;
            for (const ObjectRef& r : refs) {
                if (r.handle == *handle && is_hard(r.kind)) {
                    return EntityError{EntityError::Kind::HardReferenced, referrer};
                }
            }
        }
        for (auto& [referrer, refs] : doc.object_references) {
            for (ObjectRef& r : refs) {
                if (r.handle == *handle && !is_hard(r.kind)) r = {ObjectRefKind::SoftPointer, 0};
            }
        }
    }
    std::vector<EntityId> owned;
    if (auto own = doc.object_references.find(id); own != doc.object_references.end()) {
        for (const ObjectRef& r : own->second) {
            if (r.kind != ObjectRefKind::HardOwner) continue;
            if (auto child = entity_id_for_handle(doc, r.handle); child && *child != id) {
                owned.push_back(*child);
            }
        }
        doc.object_references.erase(own);
    }
    for (const EntityId& child : owned) (void)discard_entity(doc, child);
    return std::nullopt;
}

}  // namespace

std::variant<Entity, EntityError> erase_entity(Document& doc, const EntityId& id) {
    if (auto error = let_references_go(doc, id)) return *error;
    return *remove_entity(doc, id);
}

std::optional<EntityError> discard_entity(Document& doc, const EntityId& id) {
    if (auto error = let_references_go(doc, id)) return error;
    drop_entity(doc, id);
    return std::nullopt;
}

bool is_entity_hidden(const LayerTable& layers, const Entity& entity) {
    const EntityProperties& p = entity_props(entity);
    if (!p.visible) return true;
    const Layer* layer = find_layer_by_id(layers, p.layer);
    return layer && (!layer->visible || layer->frozen);
}

}  // namespace cad::core
