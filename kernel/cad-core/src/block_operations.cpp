// Document-level block operations over the block table and the per-block maps.
#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/table_edit.h"

namespace cad::core {

const BlockDefinition* find_block_definition(const Document& doc, const std::string& name) {
    return doc.block_definitions.get(name);
}

std::optional<Point3D> block_base_point(const Document& doc, const std::string& name) {
    const BlockDefinition* def = find_block_definition(doc, name);
    if (def == nullptr) return std::nullopt;
    return def->base_point;
}

void put_block_definition(Document& doc, const std::string& name, std::vector<EntityId> entity_ids,
                          Point3D base_point) {
    detail::note_entry<BlockDefinition>(doc, name);
    store_block_definition(doc.block_definitions, name, std::move(entity_ids), base_point);
    doc.block_boxes.clear();
    doc.modified = true;
}

namespace {

void link_to_definition(const Document& doc, BlockEntity& ref) {
    const auto* entry = doc.block_definitions.entry(ref.name);
    if (!entry) return;
    // The link is the block table's entry number, not an entity handle: it stays out of the
    // entity references that erasing checks, where it would pin whichever entity happens to
    // carry that number as its handle.
    ref.edit_rare().definition_ref = ObjectRef{ObjectRefKind::HardPointer, entry->id};
}

}  // namespace

void link_block_reference(Document& doc, const EntityId& id) {
    if (auto* ref = entity_if<BlockEntity>(get_entity(doc, id))) link_to_definition(doc, *ref);
}

void link_block_references(Document& doc, const std::vector<EntityId>& ids) {
    for (const EntityTable::Slot s : doc.entities.slots_of(ids)) {
        if (auto* ref = entity_if<BlockEntity>(&entity_at_slot(doc, s)))
            link_to_definition(doc, *ref);
    }
}

const DynamicBlockData* dynamic_block_definition(const Document& doc, const std::string& name) {
    auto it = doc.dynamic_blocks.find(name);
    return it == doc.dynamic_blocks.end() ? nullptr : &it->second;
}

void put_block_attribute_definitions(Document& doc, const std::string& block_name,
                                     std::vector<BlockAttributeDefinition> definitions) {
    edit_member<&Document::block_attribute_definitions>(doc).insert_or_assign(
        block_name, std::move(definitions));
}

}  // namespace cad::core
