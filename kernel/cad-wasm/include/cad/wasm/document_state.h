// Everything that belongs to one open drawing: the document, its undo and redo history and the
// command run's journal, view, selection and grips, snap state, command session and running
// command, the reference files the page gave and a LISP program waiting for input.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cad/cmd/command_session.h"
#include "cad/core/change_journal.h"
#include "cad/core/change_record.h"
#include "cad/core/document.h"
#include "cad/core/ordered_id_set.h"
#include "cad/snap/snap_state.h"
#include "cad/wasm/interaction_state.h"
#include "cad/wasm/view2d.h"

namespace cad::wasm {

struct LispWaiting;

struct DocumentState {
    core::Document doc;

    std::deque<core::UndoStep> undo_steps;
    std::deque<core::UndoStep> redo_steps;
    // The journal of the command run under way, noting the drawing as it was before the run
    // first changed it; none between runs.
    std::unique_ptr<core::ChangeJournal> run_journal;
    // Whether the last undo step is the run's own, which its next input replaces.
    bool run_step_recorded = false;
    // The changes of the run's inputs, oldest first: undo while the command runs takes back the
    // newest input alone, and redo brings it back into the run.
    std::vector<core::UndoStep> run_inputs;
    // The run's only input so far is the run's undo step itself, and its entry in run_inputs
    // stands empty until the two differ: an edit of a whole drawing keeps its records once.
    bool run_input_in_run_step = false;
    // How many of the newest redo steps are inputs of the run taken back that way.
    std::size_t run_inputs_undone = 0;

    View2D view;
    double orbit_azimuth = -std::numbers::pi / 2;  // looking down from the top
    double orbit_elevation = std::numbers::pi / 2;
    std::string visual_style = "2d";
    std::vector<View2D> previous_views;

    core::OrderedIdSet selection;
    std::optional<core::EntityId> grip_entity;
    std::optional<int> grip_index;
    int grip_mode = 0;

    snap::SnapState snap;

    // Drawing texts given to xref_command, by lower-case file name, for the reference commands.
    std::map<std::string, std::string> xref_files;
    // What commands keep between runs (PEDIT's mode and width) and the services they call.
    cmd::CommandSession session;
    // The running command, the last command's name and the last point given to it.
    InteractionState interaction;
    std::shared_ptr<LispWaiting> lisp_waiting;  // the program waiting for input
    // The viewport model space is worked through, while it still is one of the current paper
    // layout that shows the model.
    std::optional<core::EntityId> viewport_model;
};

}  // namespace cad::wasm
