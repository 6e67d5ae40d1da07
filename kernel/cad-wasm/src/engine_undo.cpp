// The undo and redo histories, the edit scopes and command runs that fill them and the data
// version. Every change of the drawing reaches the page through here: a step of entity changes
// tells the next display-list delta which ids to send; anything else asks the page for the whole
// list.
#include <algorithm>
#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

#include "cad/cmd/hatch_regen.h"
#include "cad/core/entity_store.h"
#include "cad/core/transaction.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

constexpr std::size_t kMaxUndoSteps = 200;

}  // namespace

HistoryService::EditScope::EditScope(CadEngine& engine)
    : engine_(engine), exceptions_(std::uncaught_exceptions()) {
    if (engine_.document().journal.journal) return;  // an outer scope records
    journal_.emplace(engine_.document());
    attach_.emplace(engine_.document(), *journal_);
    transactions_.emplace(engine_.document());
}

HistoryService::EditScope::~EditScope() {
    if (!journal_) return;
    // An edit that cannot finish (out of memory, a failed step) is rolled back whole: the drawing
    // is as it was and the history holds nothing of it.
    const bool failed = std::uncaught_exceptions() > exceptions_;
    transactions_.reset();
    attach_.reset();
    if (failed) {
        journal_->roll_back(engine_.document());
        engine_.history().mark_full_resync();
        return;
    }
    UndoStep step = journal_->finish(engine_.document());
    engine_.history().follow_hatches(step);
    engine_.history().commit_changes(std::move(step));
}

void HistoryService::follow_hatches(UndoStep& step) {
    if (hatch_ids(doc()).empty()) return;
    std::vector<EntityId> changed;
    for (const ChangeRecord& r : step)
        visit_changed_ids(r, [&](const EntityId& id) { changed.push_back(id); });
    const std::vector<EntityId> due = cmd::hatches_to_follow(doc(), changed);
    if (due.empty()) return;
    ChangeJournal follow(doc());
    {
        ScopedJournal attach(doc(), follow);
        cmd::follow_hatch_boundaries(doc(), due);
    }
    for (ChangeRecord& r : follow.finish(doc())) step.push_back(std::move(r));
}

void HistoryService::mark_full_resync() {
    ++data_version_;
    changed_entity_ids_.clear();
    placed_entity_ids_.clear();
    full_resync_pending_ = true;
}

void HistoryService::publish_changes(const UndoStep& step) {
    // A step of far more entities than a delta carries (a record names one, an entity filed
    // again and followed by its hatch at most a few) is shown by reading the whole list again:
    // gathering its ids would cost a look-up each for nothing, and it is not even walked.
    std::size_t entities = 0;
    for (std::size_t k = 0; k < step.size() && entities <= 4 * kMaxDeltaIds; ++k)
        entities += std::max<std::size_t>(changed_entity_count(step[k]), 1);
    const bool many = entities > 4 * kMaxDeltaIds;
    const bool entities_only =
        !many && std::all_of(step.begin(), step.end(), [](const ChangeRecord& r) {
            return is_entity_change(r) || std::holds_alternative<Reordered>(r);
        });
    if (!entities_only) {
        changed_entity_ids_.clear();
        placed_entity_ids_.clear();
        full_resync_pending_ = true;
    } else if (!full_resync_pending_) {
        for (const ChangeRecord& r : step) {
            // An entity filed again (an undone erase, a redone copy) or moved in the drawing
            // order is shown again where the order puts it.
            if (const auto* moved = std::get_if<Reordered>(&r)) {
                changed_entity_ids_.insert(moved->id);
                placed_entity_ids_[moved->id] = true;
                continue;
            }
            // A changed or mapped record keeps its place; only one filed anew takes another.
            const bool placed =
                !std::holds_alternative<Modified>(r) && !std::holds_alternative<Mapped>(r);
            visit_changed_ids(r, [&](const EntityId& id) {
                changed_entity_ids_.insert(id);
                if (placed) placed_entity_ids_.emplace(id, false);
            });
        }
    }
    ++data_version_;
}

void HistoryService::push_undo_step(UndoStep step) {
    state().undo_steps.push_back(std::move(step));
    if (state().undo_steps.size() > kMaxUndoSteps) state().undo_steps.pop_front();
}

void HistoryService::commit_changes(UndoStep step) {
    if (step.empty()) return;
    // An edit made between two inputs of a command (a layer panel change) lies above the run's
    // step: the run goes on in a step of its own rather than reach under it.
    end_run_step();
    publish_changes(step);
    push_undo_step(std::move(step));
    state().redo_steps.clear();
}

void HistoryService::begin_edit_group() {
    if (group_) {
        ++group_depth_;
        return;
    }
    // Inside a command run the run's own step already gathers everything.
    if (state().run_journal || doc().journal.journal) return;
    group_ = std::make_unique<EditScope>(engine_);
    group_depth_ = 1;
}

void HistoryService::end_edit_group() {
    if (!group_ || --group_depth_ > 0) return;
    group_.reset();
}

void HistoryService::close_edit_group() {
    group_depth_ = 0;
    group_.reset();
}

void HistoryService::record_run_input(const std::function<void(Document&)>& input) {
    RunInput open = open_run_input();
    try {
        run_open_input(open, input);
    } catch (...) {
        // An input that cannot finish leaves nothing behind: what it changed is put back
        // through its journal, so the run's step and the history are as before it.
        drop_run_input(open);
        throw;
    }
    close_run_input(open);
}

HistoryService::RunInput HistoryService::open_run_input() {
    // A command input inside a page's group ends the group: the run records its own step.
    close_edit_group();
    if (!state().run_journal) {
        state().run_journal = std::make_unique<ChangeJournal>(doc());
        state().run_step_recorded = false;
    }
    RunInput open;
    // A run whose journal has seen nothing yet changes by this input alone: its step is the
    // input's, and need not be worked out again from the run's journal.
    open.first_change = state().run_journal->noted_nothing();
    open.journal = std::make_unique<ChangeJournal>(doc());
    return open;
}

void HistoryService::run_open_input(RunInput& open, const std::function<void(Document&)>& work) {
    // The input's own journal sits inside the run's, which sees every note first; while the
    // run's journal holds nothing, it takes the input's notes over once the input is done
    // instead, which spares a second note of each record the input changes.
    std::optional<ScopedJournal> run;
    if (!open.first_change) run.emplace(doc(), *state().run_journal);
    ScopedJournal attach(doc(), *open.journal);
    OpenTransactionsGuard transactions(doc());
    work(doc());
}

void HistoryService::drop_run_input(RunInput& open) {
    open.journal->roll_back(doc());
    open.journal.reset();
    mark_full_resync();
}

void HistoryService::close_run_input(RunInput& open) {
    UndoStep shown;
    {
        std::optional<ScopedJournal> run;
        if (!open.first_change) run.emplace(doc(), *state().run_journal);
        shown = open.journal->finish(doc());
        if (open.first_change) {
            state().run_journal->adopt_notes(std::move(*open.journal));
            run.emplace(doc(), *state().run_journal);
        }
        follow_hatches(shown);
    }
    open.journal.reset();
    if (shown.empty()) return;
    publish_changes(shown);
    state().redo_steps.clear();
    state().run_inputs_undone = 0;
    if (open.first_change && !state().run_step_recorded && state().run_inputs.empty()) {
        // The run's step is this input's alone: one copy serves as both until they differ.
        state().run_inputs.emplace_back();
        state().run_input_in_run_step = true;
        push_undo_step(std::move(shown));
        state().run_step_recorded = true;
        return;
    }
    state().run_inputs.push_back(std::move(shown));
    refresh_run_step(open.first_change ? &state().run_inputs.back() : nullptr);
}

void HistoryService::part_run_input_from_run_step() {
    if (!state().run_input_in_run_step) return;
    state().run_input_in_run_step = false;
    // Called just before the run's step is replaced or dropped: its records move over.
    state().run_inputs.front() = std::move(state().undo_steps.back());
}

void HistoryService::refresh_run_step(const UndoStep* known) {
    part_run_input_from_run_step();
    UndoStep whole = known ? *known : state().run_journal->finish(doc());
    if (!state().run_step_recorded) {
        if (whole.empty()) return;
        push_undo_step(std::move(whole));
        state().run_step_recorded = true;
    } else if (whole.empty()) {
        // The run took back all it had made: nothing is left to undo.
        state().undo_steps.pop_back();
        state().run_step_recorded = false;
    } else {
        state().undo_steps.back() = std::move(whole);
    }
}

void HistoryService::end_run_step() {
    state().run_input_in_run_step = false;
    state().run_journal.reset();
    state().run_step_recorded = false;
    state().run_inputs.clear();
    state().run_inputs_undone = 0;
}

std::string HistoryService::undo() {
    close_edit_group();
    // Tracking points were taken from what the drawing showed: an undone line's ends must not
    // pull the cursor any more.
    state().snap.acquired.clear();
    if (state().undo_steps.empty()) {
        json reply{{"status", "error"}, {"canUndo", false}, {"canRedo", can_redo()}};
        add_message_fields(reply, cmd::msg(cmd::MsgId::kEngineNothingToUndo), {},
                           engine_.commands().reply_language());
        return reply.dump();
    }
    if (state().run_step_recorded && !state().run_inputs.empty()) {
        // While the command runs, undo takes back its newest input; the rest stays one step,
        // worked out again below.
        part_run_input_from_run_step();
        UndoStep input = std::move(state().run_inputs.back());
        state().run_inputs.pop_back();
        undo_step(doc(), input);
        refresh_run_step();
        publish_changes(input);
        state().redo_steps.push_back(std::move(input));
        ++state().run_inputs_undone;
    } else {
        end_run_step();
        UndoStep step = std::move(state().undo_steps.back());
        state().undo_steps.pop_back();
        undo_step(doc(), step);
        // The page learns of what the step touched, as it did of the edit itself.
        publish_changes(step);
        state().redo_steps.push_back(std::move(step));
    }
    engine_.selection().prune_selection();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

std::string HistoryService::redo() {
    close_edit_group();
    // Tracking points were taken from what the drawing showed: an undone line's ends must not
    // pull the cursor any more.
    state().snap.acquired.clear();
    if (state().redo_steps.empty()) {
        json reply{{"status", "error"}, {"canUndo", can_undo()}, {"canRedo", false}};
        add_message_fields(reply, cmd::msg(cmd::MsgId::kEngineNothingToRedo), {},
                           engine_.commands().reply_language());
        return reply.dump();
    }
    UndoStep step = std::move(state().redo_steps.back());
    state().redo_steps.pop_back();
    redo_step(doc(), step);
    publish_changes(step);
    if (state().run_journal && state().run_inputs_undone > 0) {
        // An input of the running command comes back into the run's step.
        --state().run_inputs_undone;
        state().run_inputs.push_back(std::move(step));
        refresh_run_step();
    } else {
        end_run_step();
        state().undo_steps.push_back(std::move(step));
    }
    engine_.selection().prune_selection();
    return json{{"status", "ok"}, {"canUndo", can_undo()}, {"canRedo", can_redo()}}.dump();
}

}  // namespace cad::wasm
