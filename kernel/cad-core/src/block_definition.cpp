// The block table's own rules: kinds derived from names, protected reserved and anonymous
// definitions, and replacement that keeps an entry's id.
#include "cad/core/block_definition.h"

namespace cad::core {

// Builds block definitions and controls how they enter and leave the table. The name alone sets a
// definition's kind and anonymous flag when it is made; removal later reads that flag, and storing
// over an existing entry sets it afresh.
BlockTable new_block_table() { return BlockTable({"*Model_Space", "*Paper_Space"}); }

BlockDefinition make_block_definition(std::string name, std::vector<EntityId> entity_ids,
                                      Point3D base_point) {
    BlockDefinition def;
    // The prefix test is case-sensitive: "*U7" gives kind 0 and "*D7" kind 1, both anonymous,
    // while "*u7" keeps the defaults.
    if (name.size() >= 2 && name.compare(0, 2, "*U") == 0) {
        def.kind = 0;
        def.anonymous = true;
    } else if (name.size() >= 2 && name.compare(0, 2, "*D") == 0) {
        def.kind = 1;
        def.anonymous = true;
    }
    // Moved only now, since the prefix tests above still read it.
    def.name = std::move(name);
    def.entity_ids = std::move(entity_ids);
    def.base_point = base_point;
    return def;
}

std::variant<std::uint64_t, TableError> insert_block_definition(BlockTable& table,
                                                                BlockDefinition definition) {
    return table.insert(std::move(definition));
}

std::variant<BlockDefinition, TableError> remove_block_definition(BlockTable& table,
                                                                  const std::string& name) {
    // Tested before the lookup, so a reserved name answers ReservedName even if no entry has it.
    if (table.is_reserved(name)) return TableError{TableError::Kind::ReservedName, name};
    const BlockDefinition* def = table.get(name);
    if (def == nullptr) return TableError{TableError::Kind::NotFound, name};
    if (def->anonymous) return TableError{TableError::Kind::ReservedName, name};
    return table.remove(name);
}

void store_block_definition(BlockTable& table, const std::string& name,
                            std::vector<EntityId> entity_ids, Point3D base_point) {
    BlockDefinition fresh = make_block_definition(name, std::move(entity_ids), base_point);
    // Block references link to the entry's id, so an existing entry is overwritten field by field,
    // reserved and anonymous ones included.
    if (BlockDefinition* existing = table.get(name)) {
        existing->base_point = fresh.base_point;
        existing->entity_ids = std::move(fresh.entity_ids);
        existing->kind = fresh.kind;
        existing->anonymous = fresh.anonymous;
        return;
    }
    table.insert(std::move(fresh));
}

}  // namespace cad::core
