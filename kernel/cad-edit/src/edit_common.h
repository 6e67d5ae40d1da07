// Helpers shared by the editing operations: boundary curves, new ids for pieces, kind names.
#pragma once

#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/geom/curve.h"

namespace cad::edit::detail {

// The curves of the boundary ids, leaving out `except` and ids that are no curves.
inline std::vector<geom::Curve> boundary_curves(const core::Document& doc,
                                                const std::vector<core::EntityId>& ids,
                                                const core::EntityId& except, bool extended) {
    std::vector<geom::Curve> out;
    for (const auto& id : ids) {
        if (id == except) continue;
        const core::Entity* e = core::get_entity(doc, id);
        if (!e) continue;
        if (auto cv = geom::Curve::of(*e, extended ? geom::Extent::Extended : geom::Extent::AsDrawn)) {
            out.push_back(std::move(*cv));
        }
    }
    return out;
}

inline core::EntityId add_with_new_id(core::Document& doc, core::Entity e) {
    core::entity_props(e).id = core::EntityId::random();
    return core::add_entity(doc, std::move(e));
}

// The kind's name as the editing errors give it ("TABLE" for a table).
inline std::string kind_error_name(const core::Entity& e) {
    return core::kind_info(core::entity_kind(e)).list_name;
}

}  // namespace cad::edit::detail
