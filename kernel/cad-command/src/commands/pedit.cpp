// PEDIT: edit polylines. Either choose an option and click polylines to apply it to each, or
// pick (or pre-select) polylines and type options, which apply to all of them at once: close,
// open, join, width, simplify, edit vertices, fit, spline, decurve, reverse. X, Enter or a right
// click ends the command.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_session.h"
#include "cad/cmd/command_text.h"
#include "cad/core/entity_store.h"
#include "cad/edit/polyline_edit.h"
#include "commands/sel_arguments.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::core::Point2D;

namespace {

// A small state machine: `awaiting_width_`, `awaiting_ltgen_` and `vertex_edit_` each take over
// the input, and with none set the command is in its main state. There, `mode_` is the action a
// click applies, and `picked_` holds the polylines that a typed option changes at once. `apply`
// turns a mode into the matching edit for both paths. The mode and width pass between runs through
// the session's settings.
class PeditCommand final : public Command {
public:
    // Saves the mode and width for the next run however the command ended, except by cancelling.
    // `settings_` is null if `begin` was never called. The pointer is used here, so the session
    // must outlive the command.
    ~PeditCommand() override {
        if (settings_ && status_ != CommandStatus::Cancelled) {
            settings_->mode = mode_;
            settings_->width = width_;
        }
    }
    std::string name() const override { return "PEDIT"; }
    std::vector<EntityId> picked() const override {
        if (is_finished(status())) return {};
        return picked_;
    }
    // The action and width of the previous run apply to the first click as well.
    void begin(const cad::core::Document&, CommandSession& session) override {
        settings_ = &session.pedit;
        mode_ = settings_->mode;
        width_ = settings_->width;
    }
    CommandStatus status() const override { return status_; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        // The states are tested in the same order as in `on_text`, so the question shown is the
        // one the typed answer goes to.
        if (awaiting_width_) {
            p.say(msg(MsgId::kPeditWidthPrompt));
            p.expects_value = true;
            return p;
        }
        if (awaiting_ltgen_) {
            p.say(msg(MsgId::kPeditLtgenPrompt));
            p.options = {"ON", "OFF"};
            p.requires_input = true;
            return p;
        }
        if (vertex_edit_) {
            // While an insert or move waits, only its point is asked for; the letter options
            // return once the point has been given.
            if (pending_ != Pending::None) {
                return CommandPrompt::point(msg(pending_ == Pending::Insert
                                                    ? MsgId::kPeditNewVertexPrompt
                                                    : MsgId::kPeditMoveVertexPrompt));
            }
            // `vertex_` counts from 0 and the prompt from 1, so index 0 of 5 vertices reads as 1
            // of 5. The total is a stored value because `prompt` gets no document to count in.
            p.say(msg(MsgId::kPeditVertexPrompt, vertex_ + 1, vertex_count_));
            p.options = {"N", "P", "I", "M", "D", "X"};
            p.requires_point = true;
            return p;
        }
        p.say(msg(MsgId::kPeditSelectPrompt, mode_));
        p.options = {"C", "O", "J", "W", "S", "X"};
        p.requires_point = true;
        p.selects_objects = true;
        return p;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // Inside vertex editing a right click goes back to the main state and drops a
                // waiting insert or move; a further right click ends the command.
                if (vertex_edit_) {
                    vertex_edit_ = false;
                    pending_ = Pending::None;
                    return CommandResult::continued();
                }
                return exit();
            case CommandInput::Kind::Point:
                break;
        }
        if (vertex_edit_) {
            const CommandResult r = vertex_click(doc, input.where());
            // Counted after the click is handled, since an insert changes the number the prompt
            // shows.
            vertex_count_ = vertex_count(doc);
            return r;
        }
        const auto hit = pick_entity_at_point(doc, input.x, input.y);
        if (!hit) return CommandResult::continued();
        // Each object is listed once, so a later typed option does not apply to it twice.
        if (std::find(picked_.begin(), picked_.end(), *hit) == picked_.end())
            picked_.push_back(*hit);
        // The clicked object is already in `picked_`, so `on_number` gives it the width once one
        // is typed; it need not be clicked again.
        if (mode_ == "W" && !width_) {
            awaiting_width_ = true;
            return CommandResult::message(msg(MsgId::kPeditWidthFirst));
        }
        // A click applies the mode to the clicked object only, not to the others picked earlier.
        apply(doc, mode_, *hit);
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        // The width question comes before the words, so option letters are not read as options
        // while it is open.
        if (awaiting_width_) {
            if (auto n = parse_finite(trim(text))) return on_number(*n, doc);
            return CommandResult::error(msg(MsgId::kPeditWidthExpected));
        }
        const std::string word = keyword(text);
        if (awaiting_ltgen_) return ltgen_text(doc, word);
        if (vertex_edit_) {
            const CommandResult r = vertex_text(doc, word);
            vertex_count_ = vertex_count(doc);
            return r;
        }
        struct Option {
            const char* mode;
            std::vector<std::string_view> words;
            MsgId message;
        };
        static const Option options[] = {
            {"C", {"C", "CLOSE"}, MsgId::kPeditClickToClose},
            {"O", {"O", "OPEN"}, MsgId::kPeditClickToOpen},
            {"J", {"J", "JOIN"}, MsgId::kPeditClickToJoin},
            {"S", {"S", "SIMPLIFY"}, MsgId::kPeditClickToSimplify},
            {"F", {"F", "FIT"}, MsgId::kPeditClickToFit},
            {"SP", {"SPLINE", chinese_text(MsgId::kPeditWordSpline)}, MsgId::kPeditClickToSpline},
            {"D", {"D", "DECURVE"}, MsgId::kPeditClickToDecurve},
            {"R", {"R", "REVERSE"}, MsgId::kPeditClickToReverse},
        };
        for (const Option& o : options) {
            if (std::find(o.words.begin(), o.words.end(), word) == o.words.end()) continue;
            // The mode is kept even when it is applied at once below, so later clicks repeat the
            // same action.
            mode_ = o.mode;
            if (picked_.empty()) return CommandResult::message(msg(o.message));
            std::size_t changed = 0;
            // The loop runs over a copy because joining erases from and appends to `picked_`,
            // which would invalidate its iterators. `apply` returns a bool, so the sum is the
            // number of objects changed.
            for (const EntityId& id : std::vector<EntityId>(picked_))
                changed += apply(doc, mode_, id);
            return CommandResult::message(msg(MsgId::kPeditApplied, changed));
        }
        if (word == "W" || word == "WIDTH") {
            awaiting_width_ = true;
            return CommandResult::continued();
        }
        if (word == "E" || word == "EDIT") {
            // Vertex editing works on one polyline, the last picked that still exists; other kinds
            // of entity in the list are passed over.
            const auto target = last_polyline(doc);
            if (!target) return CommandResult::error(msg(MsgId::kPeditSelectFirst));
            vertex_target_ = *target;
            vertex_edit_ = true;
            vertex_ = 0;
            // `vertex_count` looks up `vertex_target_`, so the target must be set first.
            vertex_count_ = vertex_count(doc);
            return CommandResult::continued();
        }
        if (word == "L" || word == "LTYPE") {
            awaiting_ltgen_ = true;
            return CommandResult::continued();
        }
        if (word == "X" || word == "EXIT" || word.empty()) return exit();
        return CommandResult::unhandled();
    }

    // Also called by `on_text` with a typed width. A negative value is refused with the question
    // still open; 0 is accepted.
    CommandResult on_number(double value, cad::core::Document& doc) override {
        if (!awaiting_width_) return CommandResult::unhandled();
        if (value < 0.0) return CommandResult::error(msg(MsgId::kPeditWidthNegative));
        width_ = value;
        awaiting_width_ = false;
        // Width becomes the click action, so later clicks give the same width to further
        // polylines.
        mode_ = "W";
        if (picked_.empty())
            return CommandResult::message(msg(MsgId::kPeditWidthClickToApply, value));
        std::size_t changed = 0;
        // No copy of the list is needed here, because setting a width does not change `picked_`.
        for (const EntityId& id : picked_) changed += edit::set_polyline_width(doc, id, value);
        return CommandResult::message(msg(MsgId::kPeditWidthApplied, value, changed));
    }

    bool apply_arguments(std::string_view text) override {
        auto ids = selection_argument(text);
        if (!ids || ids->empty()) return false;
        // An argument replaces the picked list, while clicks add to it.
        picked_ = std::move(*ids);
        return true;
    }

    void cancel() override {
        awaiting_ltgen_ = false;
        mode_ = "C";
        // The destructor skips a cancelled command, so the reset to close is written to the
        // session here. The session's width stays as it was before this run.
        if (settings_) settings_->mode = mode_;
        picked_.clear();
        status_ = CommandStatus::Cancelled;
    }

private:
    enum class Pending { None, Insert, Move };

    // The answer to the linetype-generation question: ON or OFF applies to the picked polylines,
    // or to each one clicked next when none is picked; Enter leaves everything as it is.
    CommandResult ltgen_text(cad::core::Document& doc, const std::string& word) {
        if (word.empty()) {
            awaiting_ltgen_ = false;
            return CommandResult::continued();
        }
        bool on;
        if (word == "ON" || word == chinese_text(MsgId::kOn)) {
            on = true;
        } else if (word == "OFF" || word == chinese_text(MsgId::kOff)) {
            on = false;
        } else {
            return CommandResult::error(msg(MsgId::kPeditOnOrOff));
        }
        awaiting_ltgen_ = false;
        // These two modes have no entry in the option table; `apply` recognises them by name, so
        // clicks made later repeat the same setting.
        mode_ = on ? "L+" : "L-";
        if (picked_.empty()) {
            return CommandResult::message(
                msg(on ? MsgId::kPeditClickToLtgenOn : MsgId::kPeditClickToLtgenOff));
        }
        std::size_t changed = 0;
        // The list is walked directly, since `apply` touches `picked_` only when joining.
        for (const EntityId& id : picked_) changed += apply(doc, mode_, id);
        return CommandResult::message(msg(MsgId::kPeditApplied, changed));
    }

    CommandResult exit() {
        status_ = CommandStatus::Completed;
        return CommandResult::created(EntityId::random());
    }

    // Applies a mode to one entity; answers whether it changed it. Joining replaces the entity
    // by a new polyline, which takes its place in the picked list.
    bool apply(cad::core::Document& doc, const std::string& mode, const EntityId& id) {
        if (mode == "C") return edit::close_polyline(doc, id);
        if (mode == "O") return edit::open_polyline(doc, id);
        if (mode == "S") return edit::reduce_polyline_vertices(doc, id);
        if (mode == "F") return edit::fit_polyline(doc, id);
        if (mode == "SP") return edit::spline_fit_polyline(doc, id);
        if (mode == "D") return edit::decurve_polyline(doc, id);
        if (mode == "R") return edit::reverse_polyline(doc, id);
        // Without a width the object counts as unchanged, and the empty optional is never read.
        if (mode == "W") return width_ && edit::set_polyline_width(doc, id, *width_);
        if (mode == "L+" || mode == "L-")
            return edit::set_polyline_linetype_generation(doc, id, mode == "L+");
        if (mode == "J") {
            const auto joined = edit::join_polyline_neighbours(doc, id);
            if (!joined) return false;
            // Joining can use up other picked polylines too, so every id that no longer resolves
            // is dropped, not just the one passed in.
            std::erase_if(picked_,
                          [&](const EntityId& p) { return !cad::core::get_entity(doc, p); });
            // The new polyline goes to the end of the list, where `last_polyline` looks first; the
            // search avoids listing it twice.
            if (std::find(picked_.begin(), picked_.end(), *joined) == picked_.end())
                picked_.push_back(*joined);
            return true;
        }
        return false;
    }

    std::optional<EntityId> last_polyline(const cad::core::Document& doc) const {
        for (auto it = picked_.rbegin(); it != picked_.rend(); ++it) {
            const auto* e = cad::core::get_entity(doc, *it);
            if (e && cad::core::entity_is<cad::core::Polyline>(*e)) return *it;
        }
        return std::nullopt;
    }

    // Looked up afresh on each call instead of keeping a pointer, because the target can be gone
    // between inputs. Null covers both a missing entity and one that is not a polyline.
    const cad::core::Polyline* vertex_polyline(const cad::core::Document& doc) const {
        const auto* e = cad::core::get_entity(doc, vertex_target_);
        return e ? cad::core::entity_if<cad::core::Polyline>(e) : nullptr;
    }
    std::size_t vertex_count(const cad::core::Document& doc) const {
        const auto* pl = vertex_polyline(doc);
        // Returns 0 for a missing polyline, which `vertex_text` takes as a sign to leave vertex
        // editing.
        return pl ? pl->vertices.size() : 0;
    }

    CommandResult vertex_click(cad::core::Document& doc, Point2D at) {
        const auto* pl = vertex_polyline(doc);
        if (!pl) {
            vertex_edit_ = false;
            return CommandResult::error(msg(MsgId::kPeditPolylineGone));
        }
        if (pending_ == Pending::Insert) {
            // Cleared before the edit is tried, so a failed insert also ends the wait and the
            // letter options are offered again. The move below does the same.
            pending_ = Pending::None;
            if (!edit::insert_polyline_vertex(doc, vertex_target_, vertex_, at))
                return CommandResult::error(msg(MsgId::kPeditCannotInsertVertex));
            // Steps on only after a successful insert, so a failure leaves the current vertex
            // alone.
            ++vertex_;
            return CommandResult::continued();
        }
        if (pending_ == Pending::Move) {
            pending_ = Pending::None;
            if (!edit::move_polyline_vertex(doc, vertex_target_, vertex_, at))
                return CommandResult::error(msg(MsgId::kPeditCannotMoveVertex));
            return CommandResult::continued();
        }
        // A click chooses the nearest vertex as the current one.
        double best = std::numeric_limits<double>::infinity();
        // `pl` was fetched before any edit, but both editing branches return above, so it is still
        // the polyline just looked up.
        for (std::size_t i = 0; i < pl->vertices.size(); ++i) {
            const double d = std::hypot(pl->vertices[i].x - at.x, pl->vertices[i].y - at.y);
            // The strict comparison keeps the first of two equally near vertices, such as a start
            // and end point at the same place.
            if (d < best) best = d, vertex_ = i;
        }
        return CommandResult::continued();
    }

    CommandResult vertex_text(cad::core::Document& doc, const std::string& word) {
        // `n` is the count before any edit in this call, and the wrapping below relies on it being
        // above zero.
        const std::size_t n = vertex_count(doc);
        if (n == 0) {
            vertex_edit_ = false;
            return CommandResult::error(msg(MsgId::kPeditPolylineGone));
        }
        // While a point is awaited all words are refused, X included; a right click gets out.
        if (pending_ != Pending::None) return CommandResult::unhandled();
        if (word == "N" || word == "NEXT") {
            // Wraps round: from index 4 of 5 the next is 0.
            vertex_ = (vertex_ + 1) % n;
        } else if (word == "P" || word == "PREVIOUS") {
            // `n` is added before 1 is taken off because the index is unsigned: from 0 of 5 this
            // gives 4 instead of a huge number.
            vertex_ = (vertex_ + n - 1) % n;
        } else if (word == "I" || word == "INSERT") {
            pending_ = Pending::Insert;
        } else if (word == "M" || word == "MOVE") {
            pending_ = Pending::Move;
        } else if (word == "D" || word == "DELETE") {
            if (!edit::remove_polyline_vertex(doc, vertex_target_, vertex_)) {
                return CommandResult::error(msg(MsgId::kPeditCannotDeleteVertex));
            }
            // After a delete n - 1 vertices remain. Removing index 4 of 5 leaves 0 to 3, so 4 is
            // past the end and goes back to 0; removing index 2 keeps 2, now the vertex that
            // followed.
            if (vertex_ >= n - 1) vertex_ = 0;
        } else if (word == "X" || word == "EXIT" || word.empty()) {
            // Leaves vertex editing only; the command goes on in the main state.
            vertex_edit_ = false;
        } else {
            return CommandResult::unhandled();
        }
        return CommandResult::continued();
    }

    CommandStatus status_ = CommandStatus::Active;
    // One of the strings `apply` compares against; an unknown one changes nothing there.
    std::string mode_ = "C";
    PeditSettings* settings_ = nullptr;  // the session's, for the next run
    // Empty until a width is known from the session or typed; a typed one is never negative.
    std::optional<double> width_;
    bool awaiting_width_ = false;
    bool awaiting_ltgen_ = false;
    std::vector<EntityId> picked_;
    // Vertex editing of one polyline: the current vertex and a pending insert or move.
    bool vertex_edit_ = false;
    EntityId vertex_target_;
    // Counts from 0 and is reset whenever vertex editing starts.
    std::size_t vertex_ = 0;
    Pending pending_ = Pending::None;
    std::size_t vertex_count_ = 0;  // shown in the prompt
};

}  // namespace

std::unique_ptr<Command> make_pedit() { return std::make_unique<PeditCommand>(); }

}  // namespace cad::cmd
