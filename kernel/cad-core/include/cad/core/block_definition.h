// Block definitions (named sets of entities that block references draw), the attribute
// definitions and dynamic-block data that belong to blocks, and named groups.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/geometry.h"
#include "cad/core/ids.h"
#include "cad/core/symbol_table.h"

namespace cad::core {

struct BlockDefinition {
    std::string name;  // case-sensitive
    Point3D base_point;
    std::vector<EntityId> entity_ids;  // ordinary entities of the store
    std::uint8_t kind = 2;             // 0: "*U…", 1: "*D…", 2: any other name
    bool anonymous = false;            // "*U…" and "*D…"
    bool is_xref = false;
    std::optional<std::string> xref_path;

    bool operator==(const BlockDefinition&) const = default;
};

using BlockTable = SymbolTable<BlockDefinition>;

// The block table of a new drawing: empty, "*Model_Space" and "*Paper_Space" reserved.
BlockTable new_block_table();

// A definition whose kind and anonymous flag follow from its name.
BlockDefinition make_block_definition(std::string name, std::vector<EntityId> entity_ids,
                                      Point3D base_point);

// Adds a definition under a name not yet taken ("record already exists: {}").
std::variant<std::uint64_t, TableError> insert_block_definition(BlockTable& table,
                                                                BlockDefinition definition);

// Refuses a reserved name, then a missing one ("record not found: {}"), then an anonymous
// definition (reported like a reserved name).
std::variant<BlockDefinition, TableError> remove_block_definition(BlockTable& table,
                                                                  const std::string& name);

// Creates the definition, or replaces the members, base point, kind and anonymous flag of the
// one of that name (which keeps its entry id).
void store_block_definition(BlockTable& table, const std::string& name,
                            std::vector<EntityId> entity_ids, Point3D base_point);

// An attribute definition as a block keeps it.
struct BlockAttributeDefinition {
    Point3D position;
    double height = 0.0;
    std::uint32_t flags = 0;
    std::string tag;
    std::string prompt;
    std::string default_value;

    bool operator==(const BlockAttributeDefinition&) const = default;
};

using BlockAttributeDefinitions = std::map<std::string, std::vector<BlockAttributeDefinition>>;

struct DynamicBlockState {
    std::string name;
    std::vector<std::uint32_t> entity_positions;  // positions in the definition's member list

    bool operator==(const DynamicBlockState&) const = default;
};

struct DynamicBlockParameter {
    static constexpr std::uint8_t kVisibility = 0;
    std::uint8_t kind = kVisibility;
    std::vector<DynamicBlockState> states;
    std::uint32_t current = 0;  // index of the current state

    bool operator==(const DynamicBlockParameter&) const = default;
};

struct DynamicBlockData {
    std::map<std::string, DynamicBlockParameter> parameters;

    bool operator==(const DynamicBlockData&) const = default;
};

struct Group {
    std::string name;
    std::vector<EntityId> entity_ids;
    std::string description;
    // Picking one member selects the whole group.
    bool selectable = true;
    // Named by the program (*A1, *A2, …) rather than by the user.
    bool unnamed = false;

    bool operator==(const Group&) const = default;
};

}  // namespace cad::core
