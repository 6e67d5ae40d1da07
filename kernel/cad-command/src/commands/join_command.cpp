// JOIN: pick objects whose ends meet, then a right click or Enter joins them into one polyline.
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
#include "cad/edit/curve_edit.h"
#include "commands/curve_pick.h"

namespace cad::cmd {

using cad::core::Document;
using cad::core::EntityId;

namespace {

// Gathers entity ids from clicks or from a selection made beforehand and hands them, in pick
// order, to the join operation as one list. The ids live in picked_, which on_input and
// apply_arguments fill without repeats and which picked() reports while the command runs. Both
// ways of finishing, a right click in on_input and Enter or DONE in on_text, go through finish,
// which empties the list and completes the command whether or not the join succeeds. Cancelling
// drops the list without touching the document.
class JoinCommand final : public Command {
public:
    std::string name() const override { return "JOIN"; }
    std::vector<EntityId> picked() const override { return picked_; }
    CommandStatus status() const override { return status_; }
    void cancel() override {
        status_ = CommandStatus::Inactive;
        picked_.clear();
    }

    std::optional<CommandPrompt> prompt() const override {
        if (status_ == CommandStatus::Completed) return std::nullopt;
        if (picked_.empty()) return CommandPrompt::selecting(msg(MsgId::kJoinSelectPrompt));
        // Later clicks still pick objects: snapping them to a shared end could pick the
        // neighbour instead.
        return CommandPrompt::selecting(msg(MsgId::kJoinSelectedPrompt, picked_.size()));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                picked_.clear();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return finish(doc);
            case CommandInput::Kind::Point:
                break;
        }
        status_ = CommandStatus::Active;
        // A click that hits nothing, or an object already in the list, leaves picked_ as it was
        // and the command goes on.
        if (auto hit = pick_entity_at_point(doc, input.x, input.y)) append_unique(picked_, *hit);
        return CommandResult::continued();
    }

    // The objects selected before the command count as picked: Enter joins them.
    bool apply_arguments(std::string_view text) override {
        auto ids = selection_argument(text);
        if (!ids) return false;
        // The argument's ids come each once, and they come first.
        if (picked_.empty())
            picked_ = std::move(*ids);
        else
            for (const EntityId& id : *ids) append_unique(picked_, id);
        return true;
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string word = keyword(text);
        if (!word.empty() && word != "DONE") return CommandResult::unhandled();
        // Enter with nothing picked stays unhandled and does not end the command, while a right
        // click in the same state goes to finish and ends it with the needs-two message.
        if (picked_.empty()) return CommandResult::unhandled();
        return finish(doc);
    }

private:
    CommandResult finish(Document& doc) {
        // The clear() after the move matters because a moved-from vector has no guaranteed
        // content, and picked() still reads this member afterwards.
        std::vector<EntityId> ids = std::move(picked_);
        picked_.clear();
        // Completed is set ahead of both checks, so a list that is too short or cannot be joined
        // also ends the command.
        status_ = CommandStatus::Completed;
        if (ids.size() < 2) return CommandResult::message(msg(MsgId::kJoinNeedsTwo));
        if (!cad::edit::join_entities(doc, ids))
            return CommandResult::message(msg(MsgId::kJoinNothingJoinable));
        return CommandResult::message(msg(MsgId::kJoinDone, ids.size()));
    }

    CommandStatus status_ = CommandStatus::Active;
    std::vector<EntityId> picked_;
};

}  // namespace

std::unique_ptr<Command> make_join() { return std::make_unique<JoinCommand>(); }

}  // namespace cad::cmd
