// ATTSYNC: the references of one block, or of every block, take their block's attribute
// definitions again. The name may follow the word; Enter at the prompt takes every block.
#include <memory>
#include <string>

#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/edit/attribute_sync.h"

namespace cad::cmd {

namespace {

// A name given with the command word waits in `named_` until the prompt is answered. The answer's
// own text wins over it, and an empty answer falls back to it, or to an empty name if none was
// given.
class AttsyncCommand final : public StepCommand<AttsyncCommand> {
public:
    std::string name() const override { return "ATTSYNC"; }

    bool apply_arguments(std::string_view text) override {
        text = trim(text);
        // A "sel:" text carries a selection, so it is not kept as a block name.
        if (text.empty() || text.substr(0, 4) == "sel:") return false;
        named_ = std::string(text);
        return true;
    }
    bool confirm_with_selection() const override { return named_.has_value(); }

private:
    const cmd::Step<AttsyncCommand>* step() const override { return &kName; }

    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult take_name(const StepAnswer& a, cad::core::Document& doc) {
        const std::string name = a.text.empty() ? named_.value_or("") : std::string(a.text);
        // "*" is passed on as the empty name, the same as a bare Enter, and so means every block.
        // `name` itself keeps what was typed for the error message.
        auto r = edit::sync_block_attributes(doc, name == "*" ? "" : name);
        if (std::holds_alternative<std::string>(r)) {
            // The held name is dropped, or the next Enter would try the same missing block again.
            // `status_` is left alone.
            named_.reset();
            return CommandResult::error(msg(MsgId::kInsertBlockNotFound, name));
        }
        const auto& done = std::get<edit::AttributeSyncResult>(r);
        status_ = CommandStatus::Completed;
        return CommandResult::message(
            msg(MsgId::kAttsyncDone, done.synced, done.added, done.removed));
    }

    static constexpr cmd::Step<AttsyncCommand> kName{MsgId::kAttsyncNamePrompt, Takes::Text,
                                                     &AttsyncCommand::take_name};

    std::optional<std::string> named_;
};

}  // namespace

std::unique_ptr<Command> make_attsync() { return std::make_unique<AttsyncCommand>(); }

}  // namespace cad::cmd
