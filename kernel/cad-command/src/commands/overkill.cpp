// OVERKILL: remove duplicate lines and circles and lines lying on other lines, among picked
// objects or the whole drawing, within a tolerance. Objects on locked layers are never removed.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/selection.h"
#include "cad/cmd/steps.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/ordered_id_set.h"
#include "cad/edit/overkill.h"
#include "commands/sel_arguments.h"

namespace cad::cmd {

using cad::core::EntityId;

namespace {

// T, TOLERANCE or the option's own word asks for the tolerance.
constexpr StepKeyword kOverkillToleranceKeyword[] = {
    {"T", "TOLERANCE", MsgId::kOverkillOptionTolerance, MsgId::kOverkillOptionTolerance}};

// Objects from arguments, a preselection and clicks all gather in `selection_`, and `run` hands
// that set to the edit library and reports how many entities were removed. The selection step is
// the home state; `asking_tolerance_` switches to the tolerance question and back. Running with
// nothing selected means the whole current space.
class OverkillCommand final : public EnterStepCommand<OverkillCommand> {
public:
    std::string name() const override { return "OVERKILL"; }
    std::vector<EntityId> picked() const override {
        if (is_finished(status_)) return {};
        return selection_;
    }

    bool apply_arguments(std::string_view text) override {
        const auto ids = selection_argument(text);
        if (!ids) return false;
        bool added = false;
        // `|=` calls `insert` for every id, where a short-circuiting `||` would stop adding after
        // the first new one. The result is false when all ids were already in the set.
        for (const EntityId& id : *ids) added |= selection_.insert(id);
        return added;
    }
    bool apply_selection(const std::vector<EntityId>& ids) override {
        return add_preselection(selection_, ids);
    }

private:
    const Step<OverkillCommand>* step() const override {
        // The selection step accepts plain text besides clicks and its keyword, because `pick`
        // also handles Enter and a directly typed tolerance.
        static const Step<OverkillCommand> kSteps[] = {
            {MsgId::kOverkillSelectPrompt, Takes::Selection | Takes::Keyword | Takes::Text,
             &OverkillCommand::pick, kOverkillToleranceKeyword},
            {MsgId::kOverkillTolerancePrompt, Takes::Number | Takes::Text,
             &OverkillCommand::take_tolerance},
        };
        return asking_tolerance_ ? &kSteps[1] : &kSteps[0];
    }
    Message prompt_words(const Step<OverkillCommand>& s) const override {
        if (s.prompt != MsgId::kOverkillSelectPrompt) return msg(s.prompt);
        // The tolerance is shown only while nothing is selected; after that the count takes its
        // place.
        return selection_.empty() ? msg(MsgId::kOverkillSelectPrompt, tolerance_)
                                  : msg(MsgId::kOverkillSelectedPrompt, selection_.size());
    }
    // Both steps read typed text themselves (a tolerance, Enter), but neither says it waits for
    // words: the selection step offers clicks, the tolerance step a number.
    void finish_prompt(CommandPrompt& p, const Step<OverkillCommand>&) const override {
        p.requires_input = false;
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // A right click runs the command only from the selection step, and a finished
                // command is not run a second time.
                if (asking_tolerance_ || is_finished(status_)) return CommandResult::unhandled();
                return run(doc);
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    // A click takes the entity whose box centre is nearest, within 3 units; typed text is Enter
    // (run), a tolerance, or refused.
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        // The step has a single keyword, so its index need not be looked at.
        if (a.kind == StepAnswer::Kind::Keyword) {
            asking_tolerance_ = true;
            return CommandResult::continued();
        }
        if (a.kind == StepAnswer::Kind::Text) {
            if (a.text.empty()) return run(doc);
            // Written as "not below zero" so that NaN passes, since every comparison with NaN is
            // false; `set_tolerance` then turns it into the smallest tolerance. A typed 0.5 is
            // taken, -1 is refused.
            if (auto n = parse_real(a.text); n && !(*n < 0.0)) {
                set_tolerance(*n);
                return CommandResult::message(
                    msg(MsgId::kOverkillToleranceSet, number_text(tolerance_)));
            }
            return CommandResult::error(msg(MsgId::kOverkillInvalidInput));
        }
        std::optional<EntityId> best;
        // Starts at the pick radius, so one variable serves as both the limit and the best
        // distance so far.
        double best_d = 3.0;
        const cad::core::CurrentSpace here(doc);
        const cad::core::Point2D at = a.point;
        // The square search reaches about 4.24 units at its corners, so the distance test below
        // still has to drop entities beyond 3.
        for (const auto* e :
             cad::core::entities_in_rect(doc, at.x - 3.0, at.y - 3.0, at.x + 3.0, at.y + 3.0)) {
            if (!here.holds(*e)) continue;
            const auto b = cad::core::entity_bounds(*e);
            // Distance runs to the centre of the bounding box, not to the drawn shape: for a line
            // from (0,0) to (4,2) and a click at (2,3), the centre is (2,1) and the distance 2.
            const double d =
                std::hypot((b.min_x + b.max_x) / 2 - at.x, (b.min_y + b.max_y) / 2 - at.y);
            // `<=` accepts a distance of exactly 3, and on a tie the later entity wins.
            if (d <= best_d) best_d = d, best = cad::core::entity_props(*e).id;
        }
        // A miss leaves the set as it was and is not an error.
        if (best) selection_.insert(*best);
        return CommandResult::continued();
    }
    // Typed text reads as any real number, so that "nan" and "inf" reach the checks below.
    CommandResult take_tolerance(const StepAnswer& a, cad::core::Document&) {
        double value = a.number;
        if (a.kind == StepAnswer::Kind::Text) {
            const auto n = parse_real(a.text);
            if (!n) return CommandResult::error(msg(MsgId::kOverkillToleranceExpected));
            value = *n;
        }
        // Both error returns leave `asking_tolerance_` set, so the question stays open and the old
        // tolerance is kept. NaN passes this test and is dealt with in `set_tolerance`.
        if (value < 0.0) return CommandResult::error(msg(MsgId::kOverkillToleranceNegative));
        set_tolerance(value);
        asking_tolerance_ = false;
        return CommandResult::continued();
    }

    void set_tolerance(double value) {
        // Keeps `tolerance_` at 1e-12 or more: 0 becomes 1e-12, 0.5 stays 0.5. NaN is tested
        // separately because `std::max` with NaN as its first argument returns NaN.
        tolerance_ = std::isnan(value) ? 1e-12 : std::max(value, 1e-12);
    }

    CommandResult run(cad::core::Document& doc) {
        if (selection_.empty()) {
            for (const auto* e : cad::core::entities_in_current_space(doc))
                selection_.insert(cad::core::entity_props(*e).id);
        }
        // Reached only when the current space holds nothing either. The status is not changed, so
        // the command stays active.
        if (selection_.empty()) return CommandResult::message(msg(MsgId::kOverkillNoObjects));
        removed_count_ =
            static_cast<std::uint32_t>(edit::overkill_entities(doc, selection_, tolerance_).size());
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kOverkillDone, removed_count_));
    }

    double tolerance_ = 0.0001;
    // Holds each id once, so repeated clicks or arguments do not add an object again.
    cad::core::OrderedIdSet selection_;
    std::uint32_t removed_count_ = 0;
    bool asking_tolerance_ = false;
};

}  // namespace

std::unique_ptr<Command> make_overkill() { return std::make_unique<OverkillCommand>(); }

}  // namespace cad::cmd
