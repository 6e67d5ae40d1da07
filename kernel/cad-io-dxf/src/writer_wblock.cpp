// WBLOCK: a selection or a block's members copied into a drawing of their own for writing.
#include "cad/core/entity_store.h"
#include "cad/dxf/writer.h"

namespace cad::dxf {

using namespace cad::core;

WblockMaps assemble_wblock_document(const std::vector<EntityId>& ids, const Document& source,
                                    Document& target) {
    WblockMaps maps;
    for (const auto& id : ids) {
        const Entity* found = get_entity(source, id);
        if (!found) continue;
        Entity copy = *found;
        const EntityId new_id = EntityId::random();
        entity_props(copy).id = new_id;
        add_entity(target, std::move(copy));
        maps.ids[id] = new_id;
        maps.handles[entity_handle(source, id).value_or(0)] = entity_handle(target, new_id).value_or(0);
    }
    return maps;
}

}  // namespace cad::dxf
