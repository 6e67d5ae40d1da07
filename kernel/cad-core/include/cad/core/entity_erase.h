// Erasing an entity with regard to the references between entities, and whether an entity is
// hidden by its layer.
#pragma once

#include <optional>
#include <variant>

#include "cad/core/document.h"
#include "cad/core/document_errors.h"
#include "cad/core/layer.h"

namespace cad::core {

// Fails with NotFound for an id that is not stored, and with HardReferenced when another stored
// entity holds a hard pointer or hard owner reference to it (changing nothing). Otherwise turns
// soft references to it into soft pointers to handle 0, erases the entities it hard-owns (their
// failures ignored), removes it and answers its record.
std::variant<Entity, EntityError> erase_entity(Document& doc, const EntityId& id);
// The same for a caller that wants the record no more (an explode putting pieces in its place):
// an attached journal keeps the record where it lies (drop_entity) instead of a copy. Answers
// the failure, if any.
std::optional<EntityError> discard_entity(Document& doc, const EntityId& id);

// Left out of display lists and extents: its own visible flag is off, or the layer with its
// layer id is off or frozen. An entity whose layer id names no layer is not hidden.
bool is_entity_hidden(const LayerTable& layers, const Entity& entity);

}  // namespace cad::core
