// Change records: the entries of one undo step, each owning whole copies of what changed, with
// the actions that undo and redo them through the store and table operations.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cad/core/block_definition.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/layer.h"

namespace cad::core {

// The entity as it was when the step was recorded.
struct Added {
    Entity entity;
    bool operator==(const Added&) const = default;
};
// The entity as it was before it was removed.
struct Removed {
    Entity entity;
    bool operator==(const Removed&) const = default;
};
// Undo and redo use `id`, not the ids in the records' headers.
struct Modified {
    Entity before;
    Entity after;
    EntityId id;
    bool operator==(const Modified&) const = default;
};
struct LayerCreated {
    Layer layer;
    bool operator==(const LayerCreated&) const = default;
};
struct LayerDeleted {
    Layer layer;
    bool operator==(const LayerDeleted&) const = default;
};
struct LayerRenamed {
    std::string old_name;
    std::string new_name;
    bool operator==(const LayerRenamed&) const = default;
};
struct CurrentLayerChanged {
    std::string old_name;
    std::string new_name;
    bool operator==(const CurrentLayerChanged&) const = default;
};
// Stands only for a definition that the recorded step itself created.
struct BlockDefinitionAdded {
    BlockDefinition definition;
    bool operator==(const BlockDefinitionAdded&) const = default;
};

using ChangeRecord = std::variant<Added, Removed, Modified, LayerCreated, LayerDeleted,
                                  LayerRenamed, CurrentLayerChanged, BlockDefinitionAdded>;

// The records of one user action in the order they were recorded; never empty.
using UndoStep = std::vector<ChangeRecord>;

// Whether the record changes only entities (Added, Removed, Modified).
bool is_entity_change(const ChangeRecord& record);
// The entity id the record is about, for entity changes.
const EntityId* changed_entity_id(const ChangeRecord& record);

// The undo / redo action of one record. Refusals of the table operations (reserved or missing
// names, names already taken) are passed over.
void undo_change(Document& doc, const ChangeRecord& record);
void redo_change(Document& doc, const ChangeRecord& record);

// A whole step: undo applies its records from the last to the first, redo from the first to the
// last, so that a step stays in recorded order in both histories and undo, redo, undo ... always
// returns the same states.
void undo_step(Document& doc, const UndoStep& step);
void redo_step(Document& doc, const UndoStep& step);

// Whether a stored block reference names the block; such a definition is never removed by undo.
bool block_in_use(const Document& doc, const std::string& name);

}  // namespace cad::core
