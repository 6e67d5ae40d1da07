// Helpers shared by the editing operations: boundary curves, new ids for pieces, replacing an
// entity by its pieces, and kind names as the errors give them.
#pragma once

#include <cmath>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <tsl/robin_set.h>

#include "cad/core/document.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/core/transaction.h"
#include "cad/geom/curve.h"

namespace cad::edit::detail {

// The ids of the locked layers, gathered once for an edit of many records: most drawings lock
// none, and a look-up in the layer table per record would cost more than the record's change.
class LockedLayers {
public:
    explicit LockedLayers(const core::Document& doc) {
        // The first record with an id decides, as on_locked_layer finds it.
        tsl::robin_set<core::LayerId, core::UuidHash> seen;
        for (const auto& [name, entry] : doc.layers.entries) {
            if (seen.insert(entry.record.id).second && entry.record.locked)
                locked_.insert(entry.record.id);
        }
    }
    bool holds(const core::Entity& e) const {
        return !locked_.empty() && locked_.count(core::entity_props(e).layer) != 0;
    }

private:
    tsl::robin_set<core::LayerId, core::UuidHash> locked_;
};

// The distance between two points in space.
inline double dist3(const core::Point3D& a, const core::Point3D& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

// The curves of the boundary ids, leaving out `except` and ids that are no curves.
inline std::vector<geom::Curve> boundary_curves(const core::Document& doc,
                                                const std::vector<core::EntityId>& ids,
                                                const core::EntityId& except, bool extended) {
    std::vector<geom::Curve> out;
    for (const auto& id : ids) {
        if (id == except) continue;
        const core::Entity* e = core::get_entity(doc, id);
        if (!e) continue;
        if (auto cv =
                geom::Curve::of(*e, extended ? geom::Extent::Extended : geom::Extent::AsDrawn)) {
            out.push_back(std::move(*cv));
        }
    }
    return out;
}

inline core::EntityId add_with_new_id(core::Document& doc, core::Entity e) {
    return core::add_entity_with_new_id(doc, std::move(e));
}

// Erases the entity and adds the pieces with new ids inside a transaction that the caller has
// opened and this closes: rolled back when the entity cannot be erased, else committed. Answers
// the new ids or which step failed.
enum class ReplaceFailure { Erase, Commit };
inline std::variant<std::vector<core::EntityId>, ReplaceFailure> replace_with_pieces(
    core::Document& doc, const core::EntityId& id, std::vector<core::Entity> pieces) {
    if (core::discard_entity(doc, id)) {
        core::rollback_transaction(doc);
        return ReplaceFailure::Erase;
    }
    std::vector<core::EntityId> out;
    for (core::Entity& piece : pieces) out.push_back(add_with_new_id(doc, std::move(piece)));
    if (core::commit_transaction(doc)) return ReplaceFailure::Commit;
    return out;
}

// Puts the first piece in the entity's place, keeping its id, handle and drawing order (the edit
// is a change of the original, and whatever refers to it still does), and adds the other pieces
// with new ids. No pieces remove the entity. Answers the ids, the entity's own first; none when
// the entity is not stored.
inline std::vector<core::EntityId> replace_keeping_first(core::Document& doc,
                                                         const core::EntityId& id,
                                                         std::vector<core::Entity> pieces) {
    if (!core::get_entity(std::as_const(doc), id)) return {};
    if (pieces.empty()) {
        core::remove_entity(doc, id);
        return {};
    }
    std::vector<core::EntityId> out;
    out.reserve(pieces.size());
    core::replace_entity(doc, id, std::move(pieces.front()));
    out.push_back(id);
    for (std::size_t i = 1; i < pieces.size(); ++i)
        out.push_back(add_with_new_id(doc, std::move(pieces[i])));
    return out;
}

// The kind's name as the editing errors give it ("TABLE" for a table).
inline std::string kind_error_name(const core::Entity& e) {
    return core::kind_info(core::entity_kind(e)).list_name;
}

}  // namespace cad::edit::detail
