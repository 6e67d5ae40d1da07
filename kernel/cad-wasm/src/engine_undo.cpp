// The undo and redo histories and the data version. Every change of the drawing reaches the page
// through here: an undo step of entity changes tells the next display-list delta which ids to
// send; anything else asks the page for the whole list.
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

}  // namespace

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
    undo_steps_.push_back(std::move(step));
    if (undo_steps_.size() > kMaxUndoSteps) undo_steps_.pop_front();
    redo_steps_.clear();
    ++data_version_;
}

void CadEngine::commit_changes(UndoStep records) {
    commit_changes(EngineStep{std::move(records), {}});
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
    undo_step(doc_, step.records);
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
    redo_step(doc_, step.records);
    for (const auto& edit : step.layer_edits) apply_layer_edit(doc_, edit.before, edit.after);
    undo_steps_.push_back(std::move(step));
    prune_selection();
    mark_full_resync();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

}  // namespace cad::wasm
