// The active document's undo and redo history, the edit scopes that turn changes into steps,
// the command run's step, and the data version with what the next display delta must carry.
#pragma once

#include <memory>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include "cad/core/transaction.h"
#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class HistoryService : public EngineService {
public:
    using EngineService::EngineService;

    // Past this many changed entities the page reads the whole list again rather than a delta.
    static constexpr std::size_t kMaxDeltaIds = 2000;

    // Counter of changes; 1 for a new engine. The page re-reads the drawing when it grows.
    std::uint64_t data_version() const { return data_version_; }
    std::string undo();
    std::string redo();
    bool can_undo() const { return !state().undo_steps.empty(); }
    bool can_redo() const { return !state().redo_steps.empty(); }
    // Records one step (nothing when it is empty), drops the redo steps and raises the data
    // version. Edit scopes call it; nothing else records undo outside a command run.
    void commit_changes(core::UndoStep step);
    // Runs one input of the running command (or its discard) under the run's change journal:
    // whatever the whole run changed so far is the run's one undo step, which each input
    // replaces, while the display learns only of what this input changed. Whatever the command
    // took back within the run (LINE's U) is thus no part of the step at all. An input that
    // throws is rolled back before the exception goes on: the drawing, the run's step and the
    // history stay as they were before it.
    void record_run_input(const std::function<void(core::Document&)>& input);
    // record_run_input in pieces, for an input whose work spans several engine calls (an edit
    // of a large selection in steps): open it, run its work in as many calls as it takes, then
    // close it, which records it as record_run_input would, or drop it, which puts back all it
    // changed. Nothing else may change the drawing between the pieces.
    struct RunInput {
        std::unique_ptr<core::ChangeJournal> journal;
        bool first_change = false;
    };
    RunInput open_run_input();
    void run_open_input(RunInput& open, const std::function<void(core::Document&)>& work);
    void close_run_input(RunInput& open);
    void drop_run_input(RunInput& open);
    // Closes the run's undo step: the next command input starts a step of its own.
    void end_run_step();
    // Makes the run's undo step what the run has changed so far (no step when nothing); given
    // `known`, that step is known already (the run's first changing input made all of it).
    void refresh_run_step(const core::UndoStep* known = nullptr);
    // Lets the next display-list delta know of the step's changes and raises the data version.
    void publish_changes(const core::UndoStep& step);
    void push_undo_step(core::UndoStep step);
    // Hatches follow the objects they fill, inside the same step as the edit.
    void follow_hatches(core::UndoStep& step);
    // Raises the data version and makes the next display-list delta a full resync.
    void mark_full_resync();
    void request_full_resync() { mark_full_resync(); }
    // One user action on the drawing: while it lives, a change journal sees every change of
    // entities, drawing order, tables and the current layer; when it ends, what changed becomes
    // one undo step (none when nothing did). An inner scope adds to the outer one's step. When
    // an exception leaves the outermost scope, its changes are rolled back instead.
    class EditScope {
    public:
        explicit EditScope(CadEngine& engine);
        ~EditScope();
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        CadEngine& engine_;
        int exceptions_ = 0;                          // in flight when the scope opened
        std::optional<core::ChangeJournal> journal_;  // none inside an outer scope
        std::optional<core::ScopedJournal> attach_;
        std::optional<core::OpenTransactionsGuard> transactions_;
    };
    // Runs `change` on the drawing inside one edit scope and answers what it answers.
    template <typename F>
    auto edit(F&& change) {
        EditScope scope(engine_);
        return change(doc());
    }
    // An edit scope the page's next engine calls share: a page word that changes the drawing
    // through several calls (LAYISO over five layers) is one undo step. Opens nest; the last
    // close records the step. A command input, undo, redo or a document switch inside the group
    // closes it first, so that no change is recorded twice or into another drawing.
    void begin_edit_group();
    void end_edit_group();
    void close_edit_group();

private:
    // Gives the run's first input its own step again where the run's undo step stood for it.
    void part_run_input_from_run_step();

    std::unique_ptr<EditScope> group_;
    int group_depth_ = 0;

    // The display delta is made from what the steps since the last one changed.
    friend class DisplayService;

    std::uint64_t data_version_ = 0;
    tsl::robin_set<core::EntityId, core::UuidHash> changed_entity_ids_;
    // Those of them filed again (false) or moved in the drawing order (true).
    tsl::robin_map<core::EntityId, bool, core::UuidHash> placed_entity_ids_;
    bool full_resync_pending_ = false;
};

}  // namespace cad::wasm
