// XREFATTACH, XREFDETACH, XREFUNLOAD, XREFRELOAD and XREFLIST on the command line, and LTSCALE.
// The reference commands tell success by a line beginning "[OK] " and failure by an error
// beginning "[XREF 错误] "; success is a message, so that a script running them goes on.
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_session.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/xref_actions.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/sys_vars.h"

namespace cad::cmd {

namespace {

// The last "/"-separated component without the text from its last "." on (a leading dot
// belongs to the name).
std::string xref_path_stem(const std::string& path) {
    // "refs/site.plan.dwg" becomes "site.plan" and ".base" stays whole. A path ending in "/" gives
    // an empty name, which the attach command replaces.
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The folder of the drawing's own file, without the closing "/": "jobs/site/plan.dwg" gives
// "jobs/site". There is none when the drawing has no file name or the name has no folder part.
std::optional<std::string> xref_base_folder(const core::Document& doc) {
    const std::optional<std::string>& file = doc.file_name;
    if (!file) return std::nullopt;
    const auto slash = file->find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    return file->substr(0, slash);
}

// The shared part of the reference commands: the actions they call.
class XrefCommandBase : public StatusCommand {
public:
    // Must run before on_text(). The pointer is borrowed from the session, so what it points to
    // has to outlive the command's use of it.
    void begin(const core::Document&, CommandSession& session) override {
        actions_ = session.xrefs;
    }
    CommandResult on_input(const CommandInput& input, core::Document&) override {
        // A cancel is carried out but still answered as unhandled, like input the command ignores,
        // so the result alone does not show it.
        if (input.kind == CommandInput::Kind::Cancel) cancel();
        return CommandResult::unhandled();
    }

protected:
    // Null until begin() and also afterwards if the session offers no actions; the derived
    // commands test it before each use.
    XrefActions* actions_ = nullptr;
};

// Takes one line, either "name=path" or a path alone, from which the name is derived. An error
// leaves the status as it was, so the command still waits for a usable line; only a successful
// attach completes it.
class XrefAttachCommand final : public XrefCommandBase {
public:
    std::string name() const override { return "XREFATTACH"; }
    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p;
        p.say(msg(MsgId::kXrefAttachPrompt));
        p.requires_input = true;
        return p;
    }
    CommandResult on_text(std::string_view raw, core::Document& doc) override {
        const std::string_view text = trim(raw);
        // Built ahead because an empty line and a pair with a missing half give the same answer.
        const Message format = msg(MsgId::kXrefAttachFormat);
        if (text.empty()) return CommandResult::error(format);
        std::string name, path;
        // The first "=" divides the line, so "A=refs/x=1.dwg" gives the name "A" and the path
        // "refs/x=1.dwg". A path that itself holds "=" therefore needs a name before it.
        if (const auto eq = text.find('='); eq != std::string_view::npos) {
            name = std::string(trim(text.substr(0, eq)));
            path = std::string(trim(text.substr(eq + 1)));
            if (name.empty() || path.empty()) return CommandResult::error(format);
        } else {
            path = std::string(text);
            name = xref_path_stem(path);
            // A path such as "refs/" leaves no stem, and the reference still needs a name to be
            // recorded under.
            if (name.empty()) name = "XREF";
        }
        // Tested after the line has been read, so a malformed line gets the format message even
        // where no actions are available.
        if (!actions_) return CommandResult::error(msg(MsgId::kXrefUnavailable));
        // The path goes on as typed, together with the drawing's folder or none; it is not joined
        // or checked here.
        const XrefOutcome out = actions_->attach(doc, name, path, xref_base_folder(doc));
        if (!out.ok) return CommandResult::error(msg(MsgId::kXrefError, out.text));
        // From here on the reference is attached, so the command is complete whichever of the two
        // messages follows.
        status_ = CommandStatus::Completed;
        // Recorded without its drawing (no file content was at hand): no success to report.
        if (auto it = doc.xrefs->records.find(name);
            it != doc.xrefs->records.end() && it->second.state == core::XrefState::Unloaded)
            return CommandResult::message(msg(MsgId::kXrefAttachedUnloaded, name, out.text));
        return CommandResult::message(msg(MsgId::kXrefAttached, name, out.text));
    }
};

// XREFDETACH, XREFUNLOAD and XREFRELOAD: one object acting on a reference named by the user.
class XrefNameCommand final : public XrefCommandBase {
public:
    // The values serve as indexes into the verbs table in prompt(), so a new or moved entry must
    // be matched there as well as in the switch of on_text().
    enum class Action { Detach, Unload, Reload };
    XrefNameCommand(std::string word, Action action) : word_(std::move(word)), action_(action) {}

    std::string name() const override { return word_; }
    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        // In the order of Action: Unload has the value 1 and picks the second entry.
        static constexpr MsgId verbs[] = {MsgId::kXrefVerbDetach, MsgId::kXrefVerbUnload,
                                          MsgId::kXrefVerbReload};
        CommandPrompt p;
        p.say(msg(MsgId::kXrefNamePrompt, msg(verbs[static_cast<int>(action_)])));
        p.requires_input = true;
        return p;
    }
    // The three actions share the checks before the call and the report after it; the switch picks
    // only the call and the message for success.
    CommandResult on_text(std::string_view raw, core::Document& doc) override {
        const std::string name(trim(raw));
        // Enter is an error here, as there is no default reference to act on.
        if (name.empty()) return CommandResult::error(msg(MsgId::kXrefNameEmpty));
        if (!actions_) return CommandResult::error(msg(MsgId::kXrefUnavailable));
        XrefOutcome out;
        MsgId done = MsgId::kNone;
        switch (action_) {
            case Action::Detach:
                out = actions_->detach(doc, name);
                done = MsgId::kXrefDetached;
                break;
            case Action::Unload:
                out = actions_->unload(doc, name);
                done = MsgId::kXrefUnloaded;
                break;
            case Action::Reload:
                out = actions_->reload(doc, name);
                done = MsgId::kXrefReloaded;
                break;
        }
        // The reason comes from the action itself. The status is not touched, so another name can
        // be given.
        if (!out.ok) return CommandResult::error(msg(MsgId::kXrefError, out.text));
        status_ = CommandStatus::Completed;
        // The name is reported as the user typed it, without the blanks around it.
        return CommandResult::message(msg(done, name));
    }

private:
    std::string word_;
    Action action_;
};

// XREFLIST: lists at once; the listing is the answer.
class XrefListCommand final : public StatusCommand {
public:
    std::string name() const override { return "XREFLIST"; }
    // There is nothing to ask, so no prompt is given even before the listing has run.
    std::optional<CommandPrompt> prompt() const override { return std::nullopt; }
    // True only until on_text() has given the listing and completed the command.
    bool confirm_with_selection() const override { return status_ == CommandStatus::Active; }
    CommandResult on_input(const CommandInput& input, core::Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) cancel();
        return CommandResult::unhandled();
    }
    // The text is ignored, so whatever arrives sets off the listing.
    CommandResult on_text(std::string_view, core::Document& doc) override {
        status_ = CommandStatus::Completed;
        return CommandResult::message(xref_listing(doc));
    }
};

// begin() copies the scale from the drawing for the prompt and for Enter. Typed text and direct
// numbers both end in on_number(), the one place that checks and stores a new value.
class LtscaleCommand final : public StatusCommand {
public:
    std::string name() const override { return "LTSCALE"; }
    void begin(const core::Document& doc, CommandSession&) override {
        // A drawing that does not give the variable as a real number counts as having scale 1.
        current_ = doc.sys_vars->get_sysvar_real("LTSCALE").value_or(1.0);
    }
    std::optional<CommandPrompt> prompt() const override {
        if (status_ != CommandStatus::Active) return std::nullopt;
        CommandPrompt p;
        p.say(msg(MsgId::kLtscalePrompt, current_));
        p.expects_value = true;
        return p;
    }
    CommandResult on_input(const CommandInput& input, core::Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }
    CommandResult on_number(double value, core::Document& doc) override {
        // Written as a negated test so that NaN is refused along with 0 and negative values, since
        // each comparison with NaN is false; infinity passes it and needs the second test.
        if (!(value > 0) || !std::isfinite(value))
            return CommandResult::error(msg(MsgId::kLtscalePositive));
        // The change is made through edit_member, whereas begin() reads straight from
        // doc.sys_vars.
        core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_real("LTSCALE", value);
        current_ = value;
        status_ = CommandStatus::Completed;
        // No entity is added: the id is a fresh random one and does not lead to anything in the
        // drawing.
        return CommandResult::created(core::EntityId::random());
    }
    CommandResult on_text(std::string_view raw, core::Document& doc) override {
        // Enter keeps the current scale.
        if (trim(raw).empty()) {
            // Enter completes the command without writing to the drawing.
            status_ = CommandStatus::Completed;
            return CommandResult::message(fmt::format("LTSCALE = {}", number_text(current_)));
        }
        // A typed number meets the same limits as one passed directly: "0.5" is stored, while "0"
        // and "abc" give the same error.
        if (auto v = parse_real(raw)) return on_number(*v, doc);
        return CommandResult::error(msg(MsgId::kLtscalePositive));
    }

private:
    double current_ = 1.0;
};

}  // namespace

// Builds the whole answer of XREFLIST without changing the document. With no references the usual
// frame holds the "none" text; otherwise it holds one row for each record, in the order of the
// container.
Message xref_listing(const core::Document& doc) {
    if (doc.xrefs->records.empty()) return msg(MsgId::kXrefList, msg(MsgId::kXrefListNone));
    std::vector<Message> rows;
    for (const auto& [name, rec] : doc.xrefs->records) {
        // Only Unloaded is told apart here; a record in another state is shown as loaded. The last
        // value is the number of entities the record holds.
        rows.push_back(msg(MsgId::kXrefListRow, name,
                           msg(rec.is_overlay ? MsgId::kXrefOverlay : MsgId::kXrefAttach),
                           msg(rec.state == core::XrefState::Unloaded ? MsgId::kXrefUnloadedState
                                                                      : MsgId::kXrefLoaded),
                           rec.path, rec.entity_ids.size()));
    }
    return msg(MsgId::kXrefList, concat(std::move(rows)));
}

std::unique_ptr<Command> make_xrefattach() { return std::make_unique<XrefAttachCommand>(); }
std::unique_ptr<Command> make_xrefdetach() {
    // The word is what name() returns and the action is what runs; nothing else ties them, so the
    // two must be paired correctly here.
    return std::make_unique<XrefNameCommand>("XREFDETACH", XrefNameCommand::Action::Detach);
}
std::unique_ptr<Command> make_xrefunload() {
    return std::make_unique<XrefNameCommand>("XREFUNLOAD", XrefNameCommand::Action::Unload);
}
std::unique_ptr<Command> make_xrefreload() {
    return std::make_unique<XrefNameCommand>("XREFRELOAD", XrefNameCommand::Action::Reload);
}
std::unique_ptr<Command> make_xreflist() { return std::make_unique<XrefListCommand>(); }
std::unique_ptr<Command> make_ltscale() { return std::make_unique<LtscaleCommand>(); }

}  // namespace cad::cmd
