// Slicing a large selection's edit into steps of about a frame's worth of work.
#include "cad/cmd/stepped_edit.h"

#include <algorithm>

namespace cad::cmd {

// Runs a large edit in slices, so that a caller can spread it over several calls of step(). The
// limits live in one static object handed out by reference, so a change to them affects running
// edits from their next step. Each step() resumes at next_, and the prepare callback runs once,
// before the first slice.
SteppedEditLimits& stepped_edit_limits() {
    static SteppedEditLimits limits;
    return limits;
}

// A threshold of 0 turns stepping off; a count equal to the threshold is still done in one go.
bool edit_goes_in_steps(std::size_t count) {
    const std::size_t threshold = stepped_edit_limits().threshold;
    return threshold > 0 && count > threshold;
}

SteppedEdit::SteppedEdit(std::size_t parts, Prepare prepare, Slice slice, Finish finish)
    : parts_(parts),
      prepare_(std::move(prepare)),
      slice_(std::move(slice)),
      finish_(std::move(finish)) {}

SteppedEdit::SteppedEdit(std::vector<core::EntityId> ids, Prepare prepare, IdSlice slice,
                         Finish finish)
    : SteppedEdit(ids.size(), std::move(prepare), {}, std::move(finish)) {
    // Set in the body because a delegating constructor can't initialise members itself. The lambda
    // owns the ids and reuses one buffer for the parts.
    slice_ = [ids = std::move(ids), slice = std::move(slice), part = std::vector<core::EntityId>()](
                 core::Document& doc, std::size_t begin, std::size_t end) mutable {
        part.assign(ids.begin() + static_cast<std::ptrdiff_t>(begin),
                    ids.begin() + static_cast<std::ptrdiff_t>(end));
        slice(doc, part);
    };
}

bool SteppedEdit::step(core::Document& doc, std::chrono::nanoseconds budget) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    if (!prepared_) {
        prepared_ = true;
        if (prepare_) prepare_(doc);
    }
    const SteppedEditLimits limits = stepped_edit_limits();
    const std::size_t size = std::max<std::size_t>(limits.slice, 1);
    for (std::size_t done = 0; next_ < parts_; ++done) {
        // The limits are tested only after a first slice, so even a zero budget makes progress.
        if (done > 0 && (Clock::now() - start >= budget ||
                         (limits.slices_per_step > 0 && done >= limits.slices_per_step))) {
            break;
        }
        const std::size_t end = std::min(parts_, next_ + size);
        slice_(doc, next_, end);
        next_ = end;
    }
    return sliced_all();
}

double SteppedEdit::fraction() const {
    if (parts_ == 0) return 1.0;
    return static_cast<double>(next_) / static_cast<double>(parts_);
}

}  // namespace cad::cmd
