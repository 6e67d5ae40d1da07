// Block definitions from drawn entities and references placed from them. Members of a definition
// are ordinary stored entities that the display leaves out of the drawing itself.
#include "cad/edit/blocks.h"

#include <cmath>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "cad/core/block_operations.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"

namespace cad::edit {

using namespace cad::core;

namespace {

// Packs the four switches into the low bits that references later keep with the 0xF mask;
// invisible and verify together give 1 | 4 = 5.
std::uint32_t attdef_flags(const AttDefFlags& f) {
    return (f.invisible ? 1u : 0u) | (f.constant ? 2u : 0u) | (f.verify ? 4u : 0u) |
           (f.preset ? 8u : 0u);
}

// Searches depth first through the references among a block's members. The shared set of visited
// names ends the recursion on cyclic definitions and saves walking a block twice when it is
// reached by several paths.
bool uses(const Document& doc, const std::string& outer, const std::string& target,
          std::set<std::string>& seen) {
    if (!seen.insert(outer).second) return false;
    const BlockDefinition* def = find_block_definition(doc, outer);
    if (!def) return false;
    for (const EntityId& id : def->entity_ids) {
        const auto* ref = entity_if<BlockEntity>(get_entity(doc, id));
        if (!ref) continue;
        if (ref->name == target || uses(doc, ref->name, target, seen)) return true;
    }
    return false;
}

// Every stored reference of the block now names the members of its definition.
void relink_references(Document& doc, const std::string& name,
                       const std::vector<EntityId>& members) {
    // The ids are gathered first so that the entity map is not changed while it is being iterated.
    std::vector<EntityId> refs;
    for (const auto& [id, e] : doc.entities) {
        if (const auto* b = entity_if<BlockEntity>(&e); b && b->name == name) refs.push_back(id);
    }
    for (const EntityId& id : refs) {
        // A reference that already lists these members is left unwritten; the others get the new
        // list before they are linked again.
        if (entity_get<BlockEntity>(*get_entity(std::as_const(doc), id)).entity_ids == members)
            continue;
        entity_get<BlockEntity>(*get_entity(doc, id)).entity_ids = members;
        link_block_reference(doc, id);
    }
}

}  // namespace

// Each member goes through erase_entity first; only when that reports an error is remove_entity
// tried, and its result is dropped.
void erase_block_members(Document& doc, const std::vector<EntityId>& members) {
    for (const EntityId& id : members) {
        if (std::holds_alternative<EntityError>(erase_entity(doc, id)))
            (void)remove_entity(doc, id);
    }
}

// The first failing test decides the fault. The empty test has to lead, since front() needs at
// least one character.
std::optional<BlockNameFault> block_name_fault(const Document& doc, const std::string& name) {
    if (name.empty()) return BlockNameFault::Empty;
    if (name.find_first_of("<>/\\\":;?*|=`") != std::string::npos)
        return BlockNameFault::InvalidCharacter;
    if (doc.block_definitions.is_reserved(name) || name.front() == '*')
        return BlockNameFault::Reserved;
    return std::nullopt;
}

std::optional<std::string> block_name_error(const Document& doc, const std::string& name) {
    const auto fault = block_name_fault(doc, name);
    if (!fault) return std::nullopt;
    switch (*fault) {
        case BlockNameFault::Empty:
            break;
        case BlockNameFault::InvalidCharacter:
            return fmt::format("Invalid block name: {}", name);
        case BlockNameFault::Reserved:
            return fmt::format("Reserved block name: {}", name);
    }
    // Reached for an empty name, whose case breaks out of the switch because there is no name to
    // quote.
    return "Block name required";
}

// Each query starts with a fresh visited set. Equal outer and target names are not a match in
// themselves, so define_block compares them separately.
bool block_uses_block(const Document& doc, const std::string& outer, const std::string& target) {
    std::set<std::string> seen;
    return uses(doc, outer, target, seen);
}

// All refusals come before the first change, so an error leaves the document as it was. After that
// the order is: settle the members, erase the old ones, store the definition and its attributes,
// relink existing references, and for Convert place a reference.
std::variant<BlockDefinitionResult, std::string> define_block(
    Document& doc, const std::string& name, const Point3D& base, const std::vector<EntityId>& ids,
    BlockSource source, bool redefine, const EntityProperties& reference_header) {
    if (auto err = block_name_error(doc, name)) return *err;
    const BlockDefinition* old = find_block_definition(doc, name);
    if (old && !redefine) return fmt::format("Block \"{}\" already exists", name);

    std::vector<EntityId> drawn, attdef_ids;
    std::vector<BlockAttributeDefinition> attributes;
    // Members of a definition are drawn only through references: they are never picked up.
    std::set<EntityId> seen;
    // Seeding the set with the members of all definitions lets one insert test below skip both
    // those and ids given twice. Ids that name no entity are skipped as well.
    for (const auto& [block, entry] : doc.block_definitions.entries) {
        seen.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    for (const EntityId& id : ids) {
        const Entity* e = get_entity(std::as_const(doc), id);
        if (!e || !seen.insert(id).second) continue;
        // Refuses direct and nested cycles: A can't be redefined from a selection holding a
        // reference to B if B's definition contains A.
        if (const auto* ref = entity_if<BlockEntity>(e)) {
            if (ref->name == name || block_uses_block(doc, ref->name, name))
                return fmt::format("A block cannot contain a reference to itself: {}", name);
        }
        // Attribute definitions become records of the block instead of members. Their order in the
        // selection is kept, and insert_block_reference later matches values to them by that
        // order.
        if (const auto* a = entity_if<AttDefEntity>(e)) {
            attributes.push_back({a->position, a->height, attdef_flags(a->flags), a->tag, a->prompt,
                                  a->default_value});
            attdef_ids.push_back(id);
        } else {
            drawn.push_back(id);
        }
    }
    if (drawn.empty() && attributes.empty()) return std::string("No objects selected");

    std::vector<EntityId> members;
    // Retain stores copies under new ids and leaves the selection, attribute definitions included,
    // in the drawing. Otherwise the drawn entities themselves become the members, and the
    // attribute definition entities are erased because their data is already in the records.
    if (source == BlockSource::Retain) {
        for (const EntityId& id : drawn) {
            members.push_back(
                add_entity_with_new_id(doc, Entity(*get_entity(std::as_const(doc), id))));
        }
    } else {
        members = drawn;
        erase_block_members(doc, attdef_ids);
    }

    // The outgoing ids have to be read from the old definition before put_block_definition stores
    // the new list under the same name.
    if (old) {
        const std::set<EntityId> keep(members.begin(), members.end());
        std::vector<EntityId> gone;
        for (const EntityId& id : old->entity_ids) {
            if (!keep.count(id)) gone.push_back(id);
        }
        erase_block_members(doc, gone);
    }
    put_block_definition(doc, name, members, {base.x, base.y, 0.0});
    // An empty list is stored too when the name already has attribute definitions, so a
    // redefinition without them doesn't keep the former ones.
    if (!attributes.empty() || doc.block_attribute_definitions.count(name)) {
        put_block_attribute_definitions(doc, name, attributes);
    }
    if (old) relink_references(doc, name, members);

    BlockDefinitionResult result{std::nullopt, members.size(), attributes.size()};
    // Placed at the base point with unit scales and no rotation, the reference shows the members
    // where they were drawn. The empty value list gives each attribute its default.
    if (source == BlockSource::Convert) {
        std::vector<std::string> defaults;
        auto ref = insert_block_reference(doc, name, {base.x, base.y, 0.0}, 1.0, 1.0, 0.0, defaults,
                                          reference_header);
        if (auto* id = std::get_if<EntityId>(&ref)) result.reference = *id;
    }
    return result;
}

std::variant<EntityId, std::string> insert_block_reference(Document& doc, const std::string& name,
                                                           const Point3D& at, double scale_x,
                                                           double scale_y, double rotation,
                                                           const std::vector<std::string>& values,
                                                           EntityProperties header) {
    const BlockDefinition* def = find_block_definition(doc, name);
    if (!def) return fmt::format("Block \"{}\" not found", name);
    BlockEntity ref = new_block_entity(name, {at.x, at.y, 0.0}, def->entity_ids);
    // The new entity's own id is put into the header before the header replaces the properties, so
    // the reference takes over the other properties but not the caller's id.
    header.id = ref.props.id;
    ref.props = std::move(header);
    ref.scale_x = scale_x;
    ref.scale_y = scale_y;
    ref.rotation = rotation;
    const double c = std::cos(rotation), s = std::sin(rotation);
    if (auto it = doc.block_attribute_definitions.find(name);
        it != doc.block_attribute_definitions.end()) {
        for (std::size_t i = 0; i < it->second.size(); ++i) {
            const BlockAttributeDefinition& d = it->second[i];
            // This has to stay the same calculation as attribute_from in attribute_sync.cpp, so
            // that attributes added by a sync land where an insertion puts them. With base (1,1),
            // a definition at (3,2), scales of 2, no rotation and insertion at (10,10), the result
            // is (14,12).
            const double lx = (d.position.x - def->base_point.x) * scale_x;
            const double ly = (d.position.y - def->base_point.y) * scale_y;
            AttributeRef a;
            a.tag = d.tag;
            // Values are matched by position, not by tag. One value for three definitions fills
            // the first and leaves two at their defaults; surplus values are ignored, and an empty
            // string counts as given.
            a.value = i < values.size() ? values[i] : d.default_value;
            a.flags = static_cast<std::int32_t>(d.flags & 0xF);
            a.position = {at.x + c * lx - s * ly, at.y + s * lx + c * ly, 0.0};
            a.height = d.height * std::fabs(scale_y);
            a.rotation = rotation;
            ref.attributes.push_back(std::move(a));
        }
    }
    const EntityId id = add_entity(doc, Entity{std::move(ref)});
    // Linking works by id, so it follows the call that stores the reference.
    link_block_reference(doc, id);
    return id;
}

// Swaps the member list of an existing block, keeping its base point and attribute definitions; an
// unknown name changes nothing.
void replace_block_members(Document& doc, const std::string& name, std::vector<EntityId> members) {
    const BlockDefinition* def = find_block_definition(doc, name);
    if (!def) return;
    // Copied because the definition behind the pointer is about to be rewritten.
    const Point3D base = def->base_point;
    // Only members missing from the new list are erased: going from 1, 2, 3 to 3, 4 erases 1 and 2
    // and keeps 3.
    const std::set<EntityId> keep(members.begin(), members.end());
    std::vector<EntityId> gone;
    for (const EntityId& id : def->entity_ids) {
        if (!keep.count(id)) gone.push_back(id);
    }
    erase_block_members(doc, gone);
    put_block_definition(doc, name, members, base);
    relink_references(doc, name, members);
}

}  // namespace cad::edit
