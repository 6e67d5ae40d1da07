// Explode: compound entities replaced by simple ones. A polyline gives lines and arcs (with its
// header), a block reference copies of its definition's drawn entities through the reference's
// transform (nested references flattened; circles and arcs under uneven scaling become
// ellipses; pieces on layer "0" take the reference's layer, ByBlock pieces its colour) and texts
// for its visible attributes, a dimension its text (two decimals, height 2.5) and lines, a
// multiline the lines of its path. Other kinds answer UnsupportedEntityType.
#pragma once

#include <variant>
#include <vector>

#include "cad/core/document.h"
#include "cad/edit/edit_errors.h"

namespace cad::edit {

// The pieces, without changing the document (their headers still carry the source ids).
std::variant<std::vector<core::Entity>, ExplodeError> explode_pieces(const core::Document& doc,
                                                                     const core::Entity& entity);

// Erases the entity and adds its pieces with new ids inside a transaction; answers the ids.
// `hint`: the table slot the entity likely lies in (EntityTable::find).
std::variant<std::vector<core::EntityId>, ExplodeError> explode_entities(
    core::Document& doc, const core::EntityId& id,
    core::EntityTable::Slot hint = core::EntityTable::kNoSlot);

}  // namespace cad::edit
