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
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/edit/overkill.h"
#include "commands/sel_arguments.h"

namespace cad::cmd {

using cad::core::EntityId;

namespace {

class OverkillCommand final : public StatusCommand {
public:
    std::string name() const override { return "OVERKILL"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        if (step_ == 1) {
            p.say(msg(MsgId::kOverkillTolerancePrompt));
            p.expects_value = true;
            return p;
        }
        if (step_ != 0) return std::nullopt;
        p.say(selection_.empty() ? msg(MsgId::kOverkillSelectPrompt, tolerance_)
                                 : msg(MsgId::kOverkillSelectedPrompt, selection_.size()));
        p.option(msg(MsgId::kOverkillOptionTolerance));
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
                return step_ == 0 ? run(doc) : CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ != 0) return CommandResult::unhandled();
        // The entity whose box centre is nearest the click, within 3 units.
        std::optional<EntityId> best;
        double best_d = 3.0;
        const cad::core::CurrentSpace here(doc);
        for (const auto* e : cad::core::entities_in_rect(doc, input.x - 3.0, input.y - 3.0,
                                                         input.x + 3.0, input.y + 3.0)) {
            if (!here.holds(*e)) continue;
            const auto b = cad::core::entity_bounds(*e);
            const double d =
                std::hypot((b.min_x + b.max_x) / 2 - input.x, (b.min_y + b.max_y) / 2 - input.y);
            if (d <= best_d) best_d = d, best = cad::core::entity_props(*e).id;
        }
        if (best && std::find(selection_.begin(), selection_.end(), *best) == selection_.end())
            selection_.push_back(*best);
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        const std::string word = keyword(text);
        if (step_ == 1) {
            if (auto n = parse_real(word)) return on_number(*n, doc);
            return CommandResult::error(msg(MsgId::kOverkillToleranceExpected));
        }
        if (step_ != 0) return CommandResult::unhandled();
        if (word.empty()) return run(doc);
        if (word == "T" || word == chinese_text(MsgId::kOverkillOptionTolerance) ||
            word == "TOLERANCE") {
            step_ = 1;
            return CommandResult::continued();
        }
        if (auto n = parse_real(word); n && !(*n < 0.0)) {
            set_tolerance(*n);
            return CommandResult::message(
                msg(MsgId::kOverkillToleranceSet, number_text(tolerance_)));
        }
        return CommandResult::error(msg(MsgId::kOverkillInvalidInput));
    }

    CommandResult on_number(double value, cad::core::Document&) override {
        if (step_ != 1) return CommandResult::unhandled();
        if (value < 0.0) return CommandResult::error(msg(MsgId::kOverkillToleranceNegative));
        set_tolerance(value);
        step_ = 0;
        return CommandResult::continued();
    }

    bool apply_arguments(std::string_view text) override {
        const auto ids = selection_argument(text);
        if (!ids) return false;
        bool added = false;
        for (const EntityId& id : *ids) {
            if (std::find(selection_.begin(), selection_.end(), id) != selection_.end()) continue;
            selection_.push_back(id);
            added = true;
        }
        return added;
    }

    void cancel() override {
        step_ = 2;
        status_ = CommandStatus::Cancelled;
    }

private:
    void set_tolerance(double value) {
        tolerance_ = std::isnan(value) ? 1e-12 : std::max(value, 1e-12);
    }

    CommandResult run(cad::core::Document& doc) {
        if (selection_.empty()) {
            for (const auto* e : cad::core::entities_in_current_space(doc))
                selection_.push_back(cad::core::entity_props(*e).id);
        }
        if (selection_.empty()) return CommandResult::message(msg(MsgId::kOverkillNoObjects));
        removed_count_ =
            static_cast<std::uint32_t>(edit::overkill_entities(doc, selection_, tolerance_).size());
        step_ = 2;
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kOverkillDone, removed_count_));
    }

    double tolerance_ = 0.0001;
    std::vector<EntityId> selection_;
    std::uint32_t removed_count_ = 0;
    std::uint8_t step_ = 0;
};

}  // namespace

std::unique_ptr<Command> make_overkill() { return std::make_unique<OverkillCommand>(); }

}  // namespace cad::cmd
