// The undo and redo histories, the edit scopes and command runs that fill them and the data
// version. Every change of the drawing reaches the page through here: a step of entity changes
// tells the next display-list delta which ids to send; anything else asks the page for the whole
// list.
#include <nlohmann/json.hpp>

#include "cad/cmd/hatch_regen.h"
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
    UndoStep step = journal_->finish(engine_.doc_);
    engine_.follow_hatches(step);
    engine_.commit_changes(std::move(step));
}

void CadEngine::follow_hatches(UndoStep& step) {
    std::vector<EntityId> changed;
    for (const ChangeRecord& r : step) {
        if (const EntityId* id = changed_entity_id(r)) changed.push_back(*id);
    }
    const std::vector<EntityId> due = cmd::hatches_to_follow(doc_, changed);
    if (due.empty()) return;
    ChangeJournal follow(doc_);
    {
        ScopedJournal attach(doc_, follow);
        cmd::follow_hatch_boundaries(doc_, due);
    }
    for (ChangeRecord& r : follow.finish(doc_)) step.push_back(std::move(r));
}

void CadEngine::mark_full_resync() {
    ++data_version_;
    changed_entity_ids_.clear();
    full_resync_pending_ = true;
}

void CadEngine::publish_changes(const UndoStep& step) {
    bool entities_only = true;
    for (const ChangeRecord& r : step) entities_only = entities_only && is_entity_change(r);
    if (!entities_only) {
        changed_entity_ids_.clear();
        full_resync_pending_ = true;
    } else if (!full_resync_pending_) {
        for (const ChangeRecord& r : step) changed_entity_ids_.insert(*changed_entity_id(r));
    }
    ++data_version_;
}

void CadEngine::push_undo_step(UndoStep step) {
    undo_steps_.push_back(std::move(step));
    if (undo_steps_.size() > kMaxUndoSteps) undo_steps_.pop_front();
}

void CadEngine::commit_changes(UndoStep step) {
    if (step.empty()) return;
    // An edit made between two inputs of a command (a layer panel change) lies above the run's
    // step: the run goes on in a step of its own rather than reach under it.
    end_run_step();
    publish_changes(step);
    push_undo_step(std::move(step));
    redo_steps_.clear();
}

void CadEngine::record_run_input(const std::function<void(Document&)>& input) {
    if (!run_journal_) {
        run_journal_ = std::make_unique<ChangeJournal>(doc_);
        run_step_recorded_ = false;
    }
    UndoStep shown;
    {
        // The input's own journal sits inside the run's, which sees every note first.
        ScopedJournal run(doc_, *run_journal_);
        ChangeJournal journal(doc_);
        {
            ScopedJournal attach(doc_, journal);
            input(doc_);
        }
        shown = journal.finish(doc_);
        follow_hatches(shown);
    }
    if (shown.empty()) return;
    publish_changes(shown);
    redo_steps_.clear();
    run_inputs_.push_back(std::move(shown));
    run_inputs_undone_ = 0;
    refresh_run_step();
}

void CadEngine::refresh_run_step() {
    UndoStep whole = run_journal_->finish(doc_);
    if (!run_step_recorded_) {
        if (whole.empty()) return;
        push_undo_step(std::move(whole));
        run_step_recorded_ = true;
    } else if (whole.empty()) {
        // The run took back all it had made: nothing is left to undo.
        undo_steps_.pop_back();
        run_step_recorded_ = false;
    } else {
        undo_steps_.back() = std::move(whole);
    }
}

void CadEngine::end_run_step() {
    run_journal_.reset();
    run_step_recorded_ = false;
    run_inputs_.clear();
    run_inputs_undone_ = 0;
}

std::string CadEngine::undo() {
    if (undo_steps_.empty()) {
        return json{{"status", "error"},
                    {"message", "nothing to undo"},
                    {"canUndo", false},
                    {"canRedo", can_redo()}}
            .dump();
    }
    if (run_step_recorded_ && !run_inputs_.empty()) {
        // While the command runs, undo takes back its newest input; the rest stays one step.
        UndoStep input = std::move(run_inputs_.back());
        run_inputs_.pop_back();
        undo_step(doc_, input);
        refresh_run_step();
        redo_steps_.push_back(std::move(input));
        ++run_inputs_undone_;
    } else {
        end_run_step();
        UndoStep step = std::move(undo_steps_.back());
        undo_steps_.pop_back();
        undo_step(doc_, step);
        redo_steps_.push_back(std::move(step));
    }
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
    if (run_journal_ && run_inputs_undone_ > 0) {
        // An input of the running command comes back into the run's step.
        --run_inputs_undone_;
        run_inputs_.push_back(std::move(step));
        refresh_run_step();
    } else {
        end_run_step();
        undo_steps_.push_back(std::move(step));
    }
    prune_selection();
    mark_full_resync();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

}  // namespace cad::wasm
