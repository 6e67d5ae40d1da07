// The undo and redo histories, the edit scopes that fill them and the data version. Every change
// of the drawing reaches the page through here: a step of entity changes tells the next
// display-list delta which ids to send; anything else asks the page for the whole list.
#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxUndoSteps = 200;

}  // namespace

CadEngine::EditScope::EditScope(CadEngine& engine) : engine_(engine) {
    if (engine_.doc_.journal.journal) return;  // an outer scope records
    journal_.emplace(engine_.doc_);
    attach_.emplace(engine_.doc_, *journal_);
}

CadEngine::EditScope::~EditScope() {
    if (!journal_) return;
    attach_.reset();
    engine_.commit_changes(journal_->finish(engine_.doc_));
}

void CadEngine::mark_full_resync() {
    ++data_version_;
    changed_entity_ids_.clear();
    full_resync_pending_ = true;
}

void CadEngine::commit_changes(UndoStep step) {
    if (step.empty()) return;
    bool entities_only = true;
    for (const ChangeRecord& r : step) entities_only = entities_only && is_entity_change(r);
    if (!entities_only) {
        changed_entity_ids_.clear();
        full_resync_pending_ = true;
    } else if (!full_resync_pending_) {
        for (const ChangeRecord& r : step) changed_entity_ids_.insert(*changed_entity_id(r));
    }
    undo_steps_.push_back(std::move(step));
    if (undo_steps_.size() > kMaxUndoSteps) undo_steps_.pop_front();
    redo_steps_.clear();
    ++data_version_;
}

void CadEngine::forget_taken_back_step() {
    if (undo_steps_.size() < 2) return;
    const UndoStep& removal = undo_steps_.back();
    const UndoStep& creation = undo_steps_[undo_steps_.size() - 2];
    // Only a step that removed exactly what the step before it added: anything else in between
    // (a transparent edit, a second entity) keeps both steps.
    if (removal.size() != creation.size()) return;
    for (std::size_t i = 0; i < removal.size(); ++i) {
        const auto* removed = std::get_if<Removed>(&removal[i]);
        const auto* added = std::get_if<Added>(&creation[creation.size() - 1 - i]);
        if (!removed || !added || removed->handle != added->handle ||
            *changed_entity_id(removal[i]) != *changed_entity_id(creation[creation.size() - 1 - i]))
            return;
    }
    undo_steps_.pop_back();
    undo_steps_.pop_back();
}

std::string CadEngine::undo() {
    if (undo_steps_.empty()) {
        return json{{"status", "error"},
                    {"message", "nothing to undo"},
                    {"canUndo", false},
                    {"canRedo", can_redo()}}
            .dump();
    }
    UndoStep step = std::move(undo_steps_.back());
    undo_steps_.pop_back();
    undo_step(doc_, step);
    redo_steps_.push_back(std::move(step));
    prune_selection();
    mark_full_resync();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

std::string CadEngine::redo() {
    if (redo_steps_.empty()) {
        return json{{"status", "error"},
                    {"message", "nothing to redo"},
                    {"canUndo", can_undo()},
                    {"canRedo", false}}
            .dump();
    }
    UndoStep step = std::move(redo_steps_.back());
    redo_steps_.pop_back();
    redo_step(doc_, step);
    undo_steps_.push_back(std::move(step));
    prune_selection();
    mark_full_resync();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

}  // namespace cad::wasm
