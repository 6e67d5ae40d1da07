// PLAN: picks the current, the world or a named user coordinate system. The chosen system is
// resolved and kept by the command; neither the drawing nor the view changes.
#include <memory>
#include <optional>
#include <string>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/document.h"
#include "cad/core/ucs.h"

namespace cad::cmd {

namespace {

// Settles one question in two stages: on_text turns the typed word into choice_, then choice_ into
// a system held in resolved_. An empty choice_ stands for the current system, "World" for the
// world system and other text for a record name. Once finished_ is set, prompt returns nothing and
// on_text declines further text.
class PlanCommand final : public Command {
public:
    std::string name() const override { return "PLAN"; }
    CommandStatus status() const override { return status_; }

    std::optional<CommandPrompt> prompt() const override {
        if (finished_) return std::nullopt;
        CommandPrompt p;
        p.say(msg(MsgId::kPlanPrompt, shown_name_));
        p.options = {"Current", "World", "Named"};
        return p;
    }

    // Cancel is the one pointer event with a meaning here; clicks and moves are reported as
    // unhandled.
    CommandResult on_input(const CommandInput& input, cad::core::Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult on_text(std::string_view raw, cad::core::Document& doc) override {
        if (finished_) return CommandResult::unhandled();
        const std::string_view text = trim(raw);
        // The upper-case copy serves the option tests alone, so "w" and "World" both match, while
        // a system name is stored below with the case the user typed.
        const std::string word = upper(text);
        if (word == "C" || word == "CURRENT") {
            choice_.reset();
        } else if (word == "W" || word == "WORLD") {
            choice_ = "World";
        } else if (word == "N" || word == "NAMED") {
            // N picks nothing by itself: it returns before finished_ is set, so the command stays
            // open and the next text can be the name.
            return CommandResult::error(msg(MsgId::kPlanTypeUcsName));
        } else if (!text.empty()) {
            choice_ = std::string(text);
        }
        finished_ = true;
        status_ = CommandStatus::Completed;
        // Both C and a bare Enter arrive here without a choice, and both mean the document's
        // current system.
        if (!choice_) {
            resolved_ = doc.ucs->records.at(doc.ucs->current);
        } else if (*choice_ == "World") {
            // The world system itself, whatever a record saved under that name holds.
            resolved_ = cad::core::new_world_ucs();
        } else {
            auto it = doc.ucs->records.find(*choice_);
            if (it == doc.ucs->records.end())
                return CommandResult::error(msg(MsgId::kPlanUcsNotFound, *choice_));
            resolved_ = it->second;
        }
        return CommandResult::continued();
    }

    void cancel() override {
        finished_ = true;
        status_ = CommandStatus::Cancelled;
    }

private:
    std::string shown_name_ = "World";
    std::optional<std::string> choice_;
    std::optional<cad::core::Ucs> resolved_;
    bool finished_ = false;
    CommandStatus status_ = CommandStatus::Running;
};

}  // namespace

std::unique_ptr<Command> make_plan() { return std::make_unique<PlanCommand>(); }

}  // namespace cad::cmd
