// Block definitions made from drawn entities and block references placed from them: the work
// behind BLOCK, INSERT, the engine's block registration and the block editor, callable without
// the command layer. Errors are display texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/document.h"

namespace cad::edit {

// What happens to the picked entities once the block is defined: kept as they are (the
// definition gets copies), replaced by a reference at the base point, or taken out of the
// drawing (they live on as the definition's members).
enum class BlockSource { Retain, Convert, Delete };

struct BlockDefinitionResult {
    std::optional<core::EntityId> reference;  // Convert
    std::size_t member_count = 0;
    std::size_t attribute_count = 0;
};

// Why a name cannot name a user's block: empty, characters a DXF symbol name may not hold, a
// reserved or anonymous name. None when it can.
enum class BlockNameFault : std::uint8_t { Empty, InvalidCharacter, Reserved };
std::optional<BlockNameFault> block_name_fault(const core::Document& doc, const std::string& name);

// The same in the library's own English words ("Block name required").
std::optional<std::string> block_name_error(const core::Document& doc, const std::string& name);

// Whether the definition `outer` shows `target`, itself or through nested references at any
// depth (a cycle already in the drawing stops the walk).
bool block_uses_block(const core::Document& doc, const std::string& outer,
                      const std::string& target);

// Defines (or, when `redefine` is set, replaces) the block from the entities, with the base
// point; attribute-definition entities among them become the block's attribute definitions.
// Replacing erases the old members and points the existing references at the new ones. Fails
// when no entity is left, when the name is taken and `redefine` is not set, or when an entity is
// a reference that would make the block contain itself.
std::variant<BlockDefinitionResult, std::string> define_block(
    core::Document& doc, const std::string& name, const core::Point3D& base,
    const std::vector<core::EntityId>& ids, BlockSource source, bool redefine,
    const core::EntityProperties& reference_header);

// A reference of the defined block at the point with scales and rotation (radians), its
// attributes made from the block's attribute definitions in order with the given values (a
// missing value takes the default), placed through the reference's transform. The header gives
// layer, colour and the rest. Answers the new id, or the error for an undefined block.
std::variant<core::EntityId, std::string> insert_block_reference(
    core::Document& doc, const std::string& name, const core::Point3D& at, double scale_x,
    double scale_y, double rotation, const std::vector<std::string>& values,
    core::EntityProperties header);

// Takes member entities of a definition out of the drawing: a definition going away takes its
// members with it, even one that some other entity still points at.
void erase_block_members(core::Document& doc, const std::vector<core::EntityId>& members);

// Replaces the members of the definition with the entities (erasing members that are not among
// them) and keeps every reference pointing at the new list: the block editor's save.
void replace_block_members(core::Document& doc, const std::string& name,
                           std::vector<core::EntityId> members);

}  // namespace cad::edit
