// The undo and redo histories and the data version. Every change of the drawing reaches the page
// through here: an undo step of entity changes tells the next display-list delta which ids to
// send; anything else asks the page for the whole list.
#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/core/entity_text.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxUndoSteps = 200;

void apply_layer_edit(Document& doc, const Layer& from, const Layer& to) {
    // The entry may have been renamed meanwhile only through a later step, which undo has
    // already taken back; so the layer is found under the name it had in this step.
    if (Layer* l = doc.layers.get(from.name)) {
        if (from.name != to.name) {
            (void)doc.layers.rename(from.name, to.name);
            l = doc.layers.get(to.name);
        }
        if (l) *l = to;
        doc.modified = true;
    }
}

using Placement = EngineStep::Placement;

// Files a record that a step took away again, under its old handle when it has one.
void refile(Document& doc, const Entity& entity, const Placement* at) {
    if (at && at->handle != 0) {
        add_entity_with_handle(doc, entity, at->handle);
    } else {
        add_entity(doc, entity);
    }
}

// Moves the placed entities (refiled at the end of the drawing order) back to their places.
// Placements are applied in ascending order, each place counted in the order being rebuilt, which
// is the order the entities had before the step took them away.
void restore_order(Document& doc, std::vector<Placement> placements) {
    std::erase_if(placements, [&](const Placement& p) { return !get_entity(doc, p.id); });
    if (placements.empty()) return;
    std::sort(placements.begin(), placements.end(),
              [](const Placement& a, const Placement& b) { return a.order < b.order; });
    std::unordered_set<EntityId, UuidHash> moving;
    for (const Placement& p : placements) moving.insert(p.id);
    std::vector<EntityId> order;
    order.reserve(doc.draw_order.size());
    std::size_t next = 0;
    auto take_rest_until = [&](std::size_t size) {
        for (; order.size() < size && next < doc.draw_order.size(); ++next) {
            if (!moving.count(doc.draw_order[next])) order.push_back(doc.draw_order[next]);
        }
    };
    for (const Placement& p : placements) {
        take_rest_until(p.order);
        order.push_back(p.id);
    }
    take_rest_until(doc.draw_order.size());
    // A permutation of the same ids: the handle maps and the spatial index stay as they are.
    doc.draw_order = std::move(order);
}

// The undo and redo of a step's records, with removed entities refiled under their old handles.
void undo_records(Document& doc, const EngineStep& step,
                  const std::unordered_map<EntityId, const Placement*, UuidHash>& at) {
    for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) {
        if (const auto* r = std::get_if<Removed>(&*it)) {
            const auto found = at.find(entity_id(r->entity));
            refile(doc, r->entity, found == at.end() ? nullptr : found->second);
        } else {
            undo_change(doc, *it);
        }
    }
}

void redo_records(Document& doc, const EngineStep& step,
                  const std::unordered_map<EntityId, const Placement*, UuidHash>& at) {
    for (const ChangeRecord& record : step.records) {
        if (const auto* a = std::get_if<Added>(&record)) {
            const auto found = at.find(entity_id(a->entity));
            refile(doc, a->entity, found == at.end() ? nullptr : found->second);
        } else {
            redo_change(doc, record);
        }
    }
}

// The placements of the records of one kind (Removed for undo, Added for redo), by id.
template <typename Kind>
std::unordered_map<EntityId, const Placement*, UuidHash> placements_of(const EngineStep& step) {
    std::unordered_set<EntityId, UuidHash> ids;
    for (const ChangeRecord& r : step.records) {
        if (const auto* k = std::get_if<Kind>(&r)) ids.insert(entity_id(k->entity));
    }
    std::unordered_map<EntityId, const Placement*, UuidHash> out;
    for (const Placement& p : step.placements) {
        if (ids.count(p.id)) out.emplace(p.id, &p);
    }
    return out;
}

std::vector<Placement> placed(const std::unordered_map<EntityId, const Placement*, UuidHash>& at) {
    std::vector<Placement> out;
    out.reserve(at.size());
    for (const auto& [id, p] : at) out.push_back(*p);
    return out;
}

// Gives the step the places of what it added (found from the end of the drawing order, where
// new entities go) and of what it removed (noted before the removal); the notes are used up.
void keep_placements(const Document& doc, EngineStep& step, std::vector<Placement>& noted) {
    std::unordered_set<EntityId, UuidHash> added, removed;
    for (const ChangeRecord& r : step.records) {
        if (const auto* a = std::get_if<Added>(&r)) added.insert(entity_id(a->entity));
        if (const auto* d = std::get_if<Removed>(&r)) removed.insert(entity_id(d->entity));
    }
    for (Placement& p : noted) {
        if (removed.count(p.id)) step.placements.push_back(p);
    }
    noted.clear();
    for (std::size_t i = doc.draw_order.size(); i-- > 0 && !added.empty();) {
        const EntityId& id = doc.draw_order[i];
        if (added.erase(id)) step.placements.push_back({id, entity_handle(doc, id).value_or(0), i});
    }
}

}  // namespace

void CadEngine::note_placements(const std::vector<EntityId>& ids) {
    std::unordered_set<EntityId, UuidHash> wanted(ids.begin(), ids.end());
    for (std::size_t i = 0; i < doc_.draw_order.size() && !wanted.empty(); ++i) {
        const EntityId& id = doc_.draw_order[i];
        if (!wanted.erase(id)) continue;
        noted_placements_.push_back({id, entity_handle(doc_, id).value_or(0), i});
    }
}

void CadEngine::mark_full_resync() {
    ++data_version_;
    changed_entity_ids_.clear();
    full_resync_pending_ = true;
}

void CadEngine::commit_changes(EngineStep step) {
    if (step.records.empty() && step.layer_edits.empty()) return;
    bool entities_only = step.layer_edits.empty();
    for (const ChangeRecord& r : step.records) entities_only = entities_only && is_entity_change(r);
    if (!entities_only) {
        changed_entity_ids_.clear();
        full_resync_pending_ = true;
    } else if (!full_resync_pending_) {
        for (const ChangeRecord& r : step.records) {
            if (const EntityId* id = changed_entity_id(r)) changed_entity_ids_.insert(*id);
        }
    }
    keep_placements(doc_, step, noted_placements_);
    undo_steps_.push_back(std::move(step));
    if (undo_steps_.size() > kMaxUndoSteps) undo_steps_.pop_front();
    redo_steps_.clear();
    ++data_version_;
}

void CadEngine::commit_changes(UndoStep records) {
    commit_changes(EngineStep{std::move(records), {}, {}});
}

void CadEngine::record_added(const std::vector<EntityId>& ids) {
    UndoStep step;
    for (const EntityId& id : ids) {
        if (const Entity* e = get_entity(doc_, id)) step.push_back(Added{*e});
    }
    if (!step.empty()) commit_changes(std::move(step));
}

void CadEngine::record_modified(const std::vector<Entity>& before_images) {
    UndoStep step;
    for (const Entity& before : before_images) {
        const EntityId& id = entity_id(before);
        const Entity* now = get_entity(doc_, id);
        if (!now) {
            step.push_back(Removed{before});
        } else if (debug_text(*now) != debug_text(before)) {
            step.push_back(Modified{before, *now, id});
        }
    }
    if (!step.empty()) commit_changes(std::move(step));
}

void CadEngine::record_created(const EntityId& id, bool block_definition_is_new) {
    const Entity* e = get_entity(doc_, id);
    if (!e) return;
    if (!undo_steps_.empty()) {
        for (const ChangeRecord& r : undo_steps_.back().records) {
            const bool holds = std::holds_alternative<Added>(r) || std::holds_alternative<Modified>(r);
            if (holds && *changed_entity_id(r) == id) return;
        }
    }
    UndoStep step;
    // Only a definition this step created may be undone with it: undoing the insertion of an
    // existing block must never take the block away from its other references.
    if (const auto* ref = std::get_if<BlockEntity>(e); ref && block_definition_is_new) {
        if (const BlockDefinition* def = doc_.block_definitions.get(ref->name)) {
            step.push_back(BlockDefinitionAdded{*def});
        }
    }
    step.push_back(Added{*e});
    commit_changes(std::move(step));
}

std::string CadEngine::undo() {
    if (undo_steps_.empty()) {
        return json{{"status", "error"}, {"message", "nothing to undo"}, {"canUndo", false},
                    {"canRedo", can_redo()}}
            .dump();
    }
    EngineStep step = std::move(undo_steps_.back());
    undo_steps_.pop_back();
    for (auto it = step.layer_edits.rbegin(); it != step.layer_edits.rend(); ++it) {
        apply_layer_edit(doc_, it->after, it->before);
    }
    const auto removed_at = placements_of<Removed>(step);
    undo_records(doc_, step, removed_at);
    restore_order(doc_, placed(removed_at));
    redo_steps_.push_back(std::move(step));
    prune_selection();
    mark_full_resync();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

std::string CadEngine::redo() {
    if (redo_steps_.empty()) {
        return json{{"status", "error"}, {"message", "nothing to redo"}, {"canUndo", can_undo()},
                    {"canRedo", false}}
            .dump();
    }
    EngineStep step = std::move(redo_steps_.back());
    redo_steps_.pop_back();
    const auto added_at = placements_of<Added>(step);
    redo_records(doc_, step, added_at);
    restore_order(doc_, placed(added_at));
    for (const auto& edit : step.layer_edits) apply_layer_edit(doc_, edit.before, edit.after);
    undo_steps_.push_back(std::move(step));
    prune_selection();
    mark_full_resync();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

}  // namespace cad::wasm
