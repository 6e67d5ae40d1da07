// Erasing with references and hiding by layer.
#include "cad/core/entity_erase.h"

#include <utility>

#include "cad/core/entity_store.h"

namespace cad::core {

namespace {

bool is_hard(ObjectRefKind k) {
    return k == ObjectRefKind::HardPointer || k == ObjectRefKind::HardOwner;
}

}  // namespace

std::variant<Entity, EntityError> erase_entity(Document& doc, const EntityId& id) {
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
    for (const EntityId& child : owned) (void)erase_entity(doc, child);
    return *remove_entity(doc, id);
}

bool is_entity_hidden(const LayerTable& layers, const Entity& entity) {
    const EntityProperties& p = entity_props(entity);
    if (!p.visible) return true;
    const Layer* layer = find_layer_by_id(layers, p.layer);
    return layer && (!layer->visible || layer->frozen);
}

}  // namespace cad::core
