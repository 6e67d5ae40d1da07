// An edit of a large selection worked through in slices of its ids, so that the program can keep
// drawing between slices and the user can stop it; small selections keep the one-call road.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/core/ids.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// When an edit goes in steps (past `threshold` objects; 0: never) and how much each step does.
// `slices_per_step` caps the slices one step works through whatever its time allows (0: no cap), so
// that a test can watch an edit half way without depending on the machine's speed.
struct SteppedEditLimits {
    std::size_t threshold = 20000;
    std::size_t slice = 2000;
    std::size_t slices_per_step = 0;
};

// The limits every command reads; a test lowers them to keep its drawings small.
SteppedEditLimits& stepped_edit_limits();

// Whether an edit of `count` objects goes in steps: more than the threshold.
bool edit_goes_in_steps(std::size_t count);

class SteppedEdit {
public:
    // Works on the parts [begin, end) of the edit; called with consecutive ranges, in order.
    using Slice = std::function<void(core::Document&, std::size_t begin, std::size_t end)>;
    // The same over the ids of a selection: called with consecutive slices of it, in order.
    using IdSlice = std::function<void(core::Document&, const std::vector<core::EntityId>&)>;
    // Once, after the last slice: the follow-ups of the whole edit and the command's answer.
    using Finish = std::function<CommandResult(core::Document&)>;
    // Once, before the first slice: room for what the whole edit will note and add.
    using Prepare = std::function<void(core::Document&)>;

    SteppedEdit(std::size_t parts, Prepare prepare, Slice slice, Finish finish);
    SteppedEdit(std::vector<core::EntityId> ids, Prepare prepare, IdSlice slice, Finish finish);

    // Works through slices until `budget` has passed (at least one slice, at most the limits'
    // cap); answers true once every part has been worked on.
    bool step(core::Document& doc, std::chrono::nanoseconds budget);
    bool sliced_all() const { return next_ >= parts_; }
    // How far the slices are, 0 to 1.
    double fraction() const;
    // Runs the once-per-edit work; call it once, after the last slice.
    CommandResult finish(core::Document& doc) { return finish_(doc); }

private:
    std::size_t parts_ = 0;
    std::size_t next_ = 0;
    bool prepared_ = false;
    Prepare prepare_;
    Slice slice_;
    Finish finish_;
};

}  // namespace cad::cmd
