// ATTSYNC's work: each reference of a block takes its block's attribute definitions again,
// keeping the values it holds under the same tags.
#include "cad/edit/attribute_sync.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/core/text_case.h"

namespace cad::edit {

using namespace cad::core;

namespace {

// The definitions of the block the reference names, found without case.
const std::vector<BlockAttributeDefinition>* definitions_of(const Document& doc,
                                                            const std::string& block) {
    if (auto it = doc.block_attribute_definitions.find(block);
        it != doc.block_attribute_definitions.end())
        return &it->second;
    // The exact lookup above answers when the spelling matches. Otherwise the names are scanned in
    // container order, and the first that matches in upper case wins.
    const std::string wanted = to_upper_unicode(block);
    for (const auto& [name, defs] : doc.block_attribute_definitions) {
        if (to_upper_unicode(name) == wanted) return &defs;
    }
    return nullptr;
}

// The attribute a definition gives a new reference, placed as INSERT places it.
AttributeRef attribute_from(const BlockAttributeDefinition& d, const BlockEntity& ref,
                            const Point3D& base) {
    // The offset from the base point is scaled along the block's own axes, then rotated, then
    // moved to the insertion point. With base (0,0), a definition at (2,1), scales 3 and 1, a
    // quarter turn and insertion at (10,10), lx is 6 and ly is 1, which gives (9,16).
    const double c = std::cos(ref.rotation), s = std::sin(ref.rotation);
    const double lx = (d.position.x - base.x) * ref.scale_x;
    const double ly = (d.position.y - base.y) * ref.scale_y;
    AttributeRef a;
    a.tag = d.tag;
    a.value = d.default_value;
    a.flags = static_cast<std::int32_t>(d.flags & 0xF);
    a.position = {ref.insert_point.x + c * lx - s * ly, ref.insert_point.y + s * lx + c * ly, 0.0};
    // The absolute value keeps a mirrored reference from getting a negative height: 2.5 at scale
    // -2 gives 5.
    a.height = d.height * std::fabs(ref.scale_y);
    a.rotation = ref.rotation;
    return a;
}

}  // namespace

std::variant<AttributeSyncResult, std::string> sync_block_attributes(Document& doc,
                                                                     const std::string& name) {
    const std::string wanted = to_upper_unicode(name);
    // An empty name stands for all blocks, so it skips the lookup and can't fail as not found.
    bool known = wanted.empty();
    if (!known) {
        for (const auto& [block, entry] : doc.block_definitions.entries) {
            if (to_upper_unicode(block) == wanted) known = true;
        }
    }
    if (!known) return fmt::format("Block \"{}\" not found", name);

    AttributeSyncResult result;
    // Replacements wait here until the walk is over, because the loop works through pointers to
    // stored entities.
    std::vector<std::pair<EntityId, Entity>> changed;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* ref = entity_if<BlockEntity>(e);
        if (!ref) continue;
        const std::string& block = ref->name.str();
        if (!wanted.empty() && to_upper_unicode(block) != wanted) continue;
        const BlockDefinition* def = find_block_definition(doc, block);
        if (!def) continue;
        const auto* defs = definitions_of(doc, block);
        BlockEntity next = *ref;
        // The list is rebuilt in definition order, so a mere change of order also counts as a
        // difference further down.
        next.attributes.clear();
        std::size_t added = 0;
        if (defs) {
            for (const auto& d : *defs) {
                const std::string tag = to_upper_unicode(d.tag);
                const AttributeRef* held = nullptr;
                for (const auto& a : ref->attributes) {
                    if (to_upper_unicode(a.tag) == tag) held = &a;
                }
                // A held attribute is copied whole, with its position, height and rotation as well
                // as its value. Only a missing tag is placed afresh from the definition.
                if (held) {
                    next.attributes.push_back(*held);
                } else {
                    next.attributes.push_back(attribute_from(d, *ref, def->base_point));
                    ++added;
                }
            }
        }
        // Undefined tags are already absent from the new list; this pass only counts them. A
        // reference holding A and B under definitions B and C reports one added and one removed.
        // Without definitions, each held attribute counts as removed.
        std::size_t removed = 0;
        for (const auto& a : ref->attributes) {
            const std::string tag = to_upper_unicode(a.tag);
            bool defined = false;
            if (defs) {
                for (const auto& d : *defs) defined = defined || to_upper_unicode(d.tag) == tag;
            }
            if (!defined) ++removed;
        }
        // Counts references examined, including those that turn out to need no replacement.
        ++result.synced;
        result.added += added;
        result.removed += removed;
        if (next.attributes != ref->attributes) changed.emplace_back(ref->props.id, Entity{next});
    }
    for (auto& [id, entity] : changed) replace_entity(doc, id, std::move(entity));
    return result;
}

}  // namespace cad::edit
