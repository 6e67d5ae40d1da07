// Block operations on the whole document: definitions, their attribute definitions and
// dynamic-block data, by exact block name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cad/core/document.h"

namespace cad::core {

const BlockDefinition* find_block_definition(const Document& doc, const std::string& name);
std::optional<Point3D> block_base_point(const Document& doc, const std::string& name);

// Creates or replaces the definition (an existing entry keeps its id) and marks the drawing
// modified.
void put_block_definition(Document& doc, const std::string& name, std::vector<EntityId> entity_ids,
                          Point3D base_point);

// Points a block reference at its definition's block table entry (a hard pointer holding the
// entry number, which is no entity handle); nothing when the id is no block reference or the
// definition is missing.
void link_block_reference(Document& doc, const EntityId& id);
// The same for every reference among the ids, visited in the table's order: what a reader calls
// once its references are all filed.
void link_block_references(Document& doc, const std::vector<EntityId>& ids);

const DynamicBlockData* dynamic_block_definition(const Document& doc, const std::string& name);

// Sets or replaces the block's attribute-definition list and marks the drawing modified.
void put_block_attribute_definitions(Document& doc, const std::string& block_name,
                                     std::vector<BlockAttributeDefinition> definitions);

}  // namespace cad::core
