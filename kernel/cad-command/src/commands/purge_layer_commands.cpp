// PURGE (asks which kind of unused named record to remove and reports what went) and -LAYER (the
// command-line layer manager: make, set, new, on, off, freeze, thaw, lock, unlock, colour,
// linetype and list, looping until the user exits).
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/purge.h"
#include "cad/cmd/selection.h"
#include "cad/cmd/steps.h"
#include "cad/core/table_edit.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

// The words PURGE answers to and the kind each removes (none: every kind, as Enter does).
struct PurgeChoice {
    // The short and long spelling that select this row; the extra rows without a long form are
    // further short forms of the same kind.
    StepKeyword word;
    std::optional<PurgeKind> kind;
};

constexpr PurgeChoice kPurgeChoices[] = {
    {{"A", "ALL"}, std::nullopt},
    {{"L", "LAYER"}, PurgeKind::Layer},
    {{"LA", {}}, PurgeKind::Layer},
    {{"T", "LAYERSTYLE"}, PurgeKind::TextStyle},
    {{"LT", {}}, PurgeKind::TextStyle},
    {{"B", "BLOCK"}, PurgeKind::BlockDefinition},
    {{"BL", {}}, PurgeKind::BlockDefinition},
};
// Built from kPurgeChoices because purge uses the index of the matched word to look up the row
// there; the two must stay in the same order.
constexpr auto kPurgeWords = step_keywords(kPurgeChoices);

// PURGE: one question, which kind of unused record to remove, and the report of what went.
class PurgeCommand final : public StepCommand<PurgeCommand> {
public:
    std::string name() const override { return "PURGE"; }

private:
    const cmd::Step<PurgeCommand>* step() const override {
        // Static, so the pointer returned stays valid after the call. The step takes free text
        // beside keywords so that an unknown word reaches purge and gets its own error.
        static constexpr cmd::Step<PurgeCommand> kKind{
            MsgId::kPurgePrompt, Takes::Keyword | Takes::Text, &PurgeCommand::purge, kPurgeWords};
        return &kKind;
    }

    // The question is answered by typing, so Cancel is the one pointer event acted on.
    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult purge(const StepAnswer& a, Document& doc) {
        // Empty text that is no keyword is a bare Enter and falls through to the full list below.
        // An unknown word stops here before anything is removed, and the question stays open.
        if (a.kind != StepAnswer::Kind::Keyword && !a.text.empty())
            return CommandResult::error(msg(MsgId::kUnknownOption, std::string(a.text)));
        std::vector<PurgeKind> kinds = {PurgeKind::Layer, PurgeKind::TextStyle,
                                        PurgeKind::BlockDefinition};
        // The A row has no kind, so it keeps the full list; a row with a kind narrows the list to
        // that one.
        if (a.kind == StepAnswer::Kind::Keyword && kPurgeChoices[a.keyword].kind)
            kinds = {*kPurgeChoices[a.keyword].kind};
        const PurgeResult r = purge_unused(doc, kinds);
        std::vector<Message> report;
        if (r.purged.empty()) {
            report.push_back(msg(MsgId::kPurgeNothing));
        } else {
            report.push_back(msg(MsgId::kPurgeCount, r.purged.size()));
            for (const auto& [kind, name] : r.purged) {
                // Blocks are shown under the fixed label "BlockDef"; the other kinds use the name
                // purge_kind_name gives.
                report.push_back(msg(
                    MsgId::kPurgeRow,
                    kind == PurgeKind::BlockDefinition ? "BlockDef" : purge_kind_name(kind), name));
            }
        }
        // Added whether or not something was removed, so a run that purged nothing still tells how
        // many records were skipped.
        if (!r.skipped.empty()) report.push_back(msg(MsgId::kPurgeSkipped, r.skipped.size()));
        status_ = CommandStatus::Completed;
        return CommandResult::message(concat(std::move(report)));
    }
};

// Gives a colour as the text used in the layer list and in the report of a colour change, for
// example "ByLayer", "Aci(1)" or "Rgb { r: 255, g: 0, b: 0 }". The doubled braces in the format
// string print as single ones.
std::string color_record_text(const Color& c) {
    switch (c.kind) {
        case Color::Kind::ByLayer:
            return "ByLayer";
        case Color::Kind::ByBlock:
            return "ByBlock";
        case Color::Kind::Rgb:
            return fmt::format("Rgb {{ r: {}, g: {}, b: {} }}", c.r, c.g, c.b);
        case Color::Kind::Aci:
            return fmt::format("Aci({})", c.index);
    }
    return {};
}

// The list shows a layer's flags as the words "true" and "false" in both languages.
const char* layer_flag_text(bool on) { return on ? "true" : "false"; }

// Falls back to layer "0" when CLAYER has no value, so callers have a name to compare with.
std::string current_layer(const Document& doc) {
    return doc.sys_vars->get_sysvar_str("CLAYER").value_or("0");
}

// Nothing when the layer exists or was made; otherwise the error.
std::optional<Message> create_layer_by_name(Document& doc, const std::string& name) {
    if (name.empty()) return msg(MsgId::kLayerNameEmpty);
    // An existing layer counts as success, which lets Make go on to set it current. It is tested
    // before the character check, so a layer already in the table is accepted whatever its name
    // contains.
    if (doc.layers.contains(name)) return std::nullopt;
    // These characters are refused before the table is touched; other failures come from
    // insert_table_record and are wrapped in the same message.
    if (name.find_first_of("<>/\\\":;?*|=`") != std::string::npos)
        return msg(MsgId::kLayerCannotCreate, name);
    if (auto r = insert_table_record(doc, new_layer(name)); std::holds_alternative<TableError>(r))
        return msg(MsgId::kLayerCannotCreate, table_error_message(std::get<TableError>(r)));
    return std::nullopt;
}

// Both checks come before the change, so on an error the current layer is as it was. Returns
// nothing on success, like create_layer_by_name.
std::optional<Message> set_current_layer(Document& doc, const std::string& name) {
    const Layer* l = doc.layers.get(name);
    if (!l) return msg(MsgId::kLayerMissing, name);
    // A frozen layer shows nothing drawn on it: it cannot be the one new objects go to.
    if (l->frozen) return msg(MsgId::kLayerFrozenNotCurrent, name);
    set_current_layer_name(doc, name);
    return std::nullopt;
}

// Exit and List are carried out in choose itself; the others are stored in option_ and need a
// layer name, and Colour and Ltype then a value too.
enum class LayerOption {
    Exit,
    List,
    Make,
    Set,
    New,
    On,
    Off,
    Freeze,
    Thaw,
    Lock,
    Unlock,
    Colour,
    Ltype
};

// The words of -LAYER's option step and what each chooses.
struct LayerChoice {
    StepKeyword word;
    LayerOption option;
};

// Several rows may lead to one option, such as L beside ? for the list or LINETYPE beside LT. A
// new word needs only a row here, since choose reads the option from the matched row.
constexpr LayerChoice kLayerChoices[] = {
    {{"X", "EXIT", MsgId::kWordDone}, LayerOption::Exit},
    {{"?", "LIST", MsgId::kLayerWordList}, LayerOption::List},
    {{"L", {}}, LayerOption::List},
    {{"M", "MAKE", MsgId::kLayerWordMake}, LayerOption::Make},
    {{"S", "SET", MsgId::kLayerWordSetCurrent}, LayerOption::Set},
    {{{}, {}, MsgId::kLayerWordCurrent}, LayerOption::Set},
    {{"N", "NEW", MsgId::kLayerWordNew}, LayerOption::New},
    {{"ON", {}, MsgId::kOn}, LayerOption::On},
    {{"OFF", {}, MsgId::kOff}, LayerOption::Off},
    {{"F", "FREEZE", MsgId::kLayerWordFreeze}, LayerOption::Freeze},
    {{"T", "THAW", MsgId::kLayerWordThaw}, LayerOption::Thaw},
    {{"LO", "LOCK", MsgId::kLayerWordLock}, LayerOption::Lock},
    {{"U", "UNLOCK", MsgId::kLayerWordUnlock}, LayerOption::Unlock},
    {{"C", "COLOR", MsgId::kLayerWordColour}, LayerOption::Colour},
    {{"LT", "LTYPE", MsgId::kLayerWordLinetype}, LayerOption::Ltype},
    {{"LINETYPE", {}}, LayerOption::Ltype},
};
// Taken from the table above so that the keyword index handed to choose finds the right row in
// kLayerChoices.
constexpr auto kLayerWords = step_keywords(kLayerChoices);

// -LAYER: an option, the layer it acts on and, for a colour or linetype, the value; then the
// options again until Enter or X.
class DashLayerCommand final : public EnterStepCommand<DashLayerCommand> {
public:
    std::string name() const override { return "-LAYER"; }

    // A number typed at any step is a word: a layer named "1", a colour number.
    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }

private:
    const cmd::Step<DashLayerCommand>* step() const override {
        // The step follows from the two fields alone: no option asks for one, an option without a
        // name asks for the layer, and both together ask for the value. pending_name_ is set only
        // for Colour and Ltype, so a choice between two steps is enough at the end.
        if (!option_) return &kOption;
        if (!pending_name_) return &kName;
        return *option_ == LayerOption::Colour ? &kColour : &kLinetype;
    }

    void finish_prompt(CommandPrompt& p, const cmd::Step<DashLayerCommand>& s) const override {
        // Steps are recognised by address, which works because each is a single static object. The
        // option list is shown at the first step only; the others expect a name or value.
        if (&s == &kOption)
            p.options = {"N", "S", "M", "ON", "OFF", "F", "T", "LO", "U", "C", "LT", "?", "X"};
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult choose(const StepAnswer& a, Document& doc) {
        // An unknown word is an error and the option step stays open; an empty answer goes on and
        // counts as Exit.
        if (a.kind != StepAnswer::Kind::Keyword && !a.text.empty())
            return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        const LayerOption chosen = a.kind == StepAnswer::Kind::Keyword
                                       ? kLayerChoices[a.keyword].option
                                       : LayerOption::Exit;
        if (chosen == LayerOption::Exit) {
            status_ = CommandStatus::Completed;
            return CommandResult::created(finished_marker());
        }
        // The list needs no layer name, so option_ stays empty and the next question is the option
        // again.
        if (chosen == LayerOption::List) return CommandResult::message(list(doc));
        option_ = chosen;
        return CommandResult::continued();
    }

    // One row per layer with its visible, frozen and locked flags, colour and linetype; " *" after
    // the name marks the current layer.
    Message list(const Document& doc) const {
        const std::string current = current_layer(doc);
        std::vector<Message> rows;
        for (const auto& [name, entry] : doc.layers.entries) {
            const Layer& l = entry.record;
            rows.push_back(msg(MsgId::kLayerListRow, name, name == current ? " *" : "",
                               layer_flag_text(l.visible), layer_flag_text(l.frozen),
                               layer_flag_text(l.locked), color_record_text(l.color), l.linetype));
        }
        return msg(MsgId::kLayerList, concat(std::move(rows)));
    }

    // Ends one round of the loop: with option_ empty, step returns to the option question. A
    // caller that has set pending_name_ must clear it as well, or the next option would skip its
    // name question and act on the old layer.
    CommandResult done(Message message) {
        option_.reset();
        return CommandResult::message(std::move(message));
    }

    CommandResult layer_name(const StepAnswer& a, Document& doc) {
        const std::string name(a.text);
        if (name.empty()) return CommandResult::error(msg(MsgId::kLayerNameEmpty));
        // Shared by the six on/off style options. It changes a copy and opens the record for
        // editing only if the copy differs, so turning on a layer that is already on makes no edit
        // but still reports success.
        auto flag = [&](auto change, MsgId message) -> CommandResult {
            if (!doc.layers.contains(name))
                return CommandResult::error(msg(MsgId::kLayerMissing, name));
            Layer after = *doc.layers.get(name);
            change(after);
            if (!(after == *doc.layers.get(name)))
                *edit_table_record<Layer>(doc, name) = std::move(after);
            return done(msg(message, name));
        };
        // Layer "0" and the current layer may be neither turned off nor frozen; turning on,
        // thawing, locking and unlocking do not test this.
        const bool protected_layer = name == "0" || name == current_layer(doc);
        switch (*option_) {
            // Creates the layer if needed, then makes it current. An existing frozen layer passes
            // the first call and is refused by the second; option_ is kept on errors, so another
            // name can be typed.
            case LayerOption::Make:
                if (auto err = create_layer_by_name(doc, name)) return CommandResult::error(*err);
                if (auto err = set_current_layer(doc, name)) return CommandResult::error(*err);
                return done(msg(MsgId::kLayerMadeCurrent, name));
            case LayerOption::Set:
                if (auto err = set_current_layer(doc, name)) return CommandResult::error(*err);
                return done(msg(MsgId::kLayerCurrentIs, name));
            // Unlike Make, this leaves the current layer alone.
            case LayerOption::New:
                if (auto err = create_layer_by_name(doc, name)) return CommandResult::error(*err);
                return done(msg(MsgId::kLayerCreated, name));
            case LayerOption::On:
                return flag([](Layer& l) { l.visible = true; }, MsgId::kLayerTurnedOn);
            case LayerOption::Off:
                if (protected_layer) return CommandResult::error(msg(MsgId::kLayerCannotTurnOff));
                return flag([](Layer& l) { l.visible = false; }, MsgId::kLayerTurnedOff);
            case LayerOption::Freeze:
                if (protected_layer) return CommandResult::error(msg(MsgId::kLayerCannotFreeze));
                return flag([](Layer& l) { l.frozen = true; }, MsgId::kLayerFrozen);
            case LayerOption::Thaw:
                return flag([](Layer& l) { l.frozen = false; }, MsgId::kLayerThawed);
            case LayerOption::Lock:
                return flag([](Layer& l) { l.locked = true; }, MsgId::kLayerNowLocked);
            case LayerOption::Unlock:
                return flag([](Layer& l) { l.locked = false; }, MsgId::kLayerNowUnlocked);
            case LayerOption::Colour:
            case LayerOption::Ltype:
                // Checked here, so that a mistyped name is refused before the value is asked.
                if (!doc.layers.contains(name))
                    return CommandResult::error(msg(MsgId::kLayerMissing, name));
                // option_ stays set beside the name, and step uses it to choose between the colour
                // and the linetype question.
                pending_name_ = name;
                return CommandResult::continued();
            // These two never get this far, because choose handles them without storing an option.
            case LayerOption::Exit:
            case LayerOption::List:
                break;
        }
        return CommandResult::error(msg(MsgId::kLayerNoPendingOption));
    }

    // A refused value keeps the layer name, so the value can be typed again.
    CommandResult colour(const StepAnswer& a, Document& doc) {
        // Upper-cased so that "bylayer" and "ByLayer" both match.
        const std::string w = upper(a.text);
        Color c;
        if (w == "BYLAYER") {
            c = Color::by_layer();
        } else if (w == "BYBLOCK") {
            c = Color::by_block();
        } else {
            std::string_view digits = w;
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            // The text must be one to three digits before it is converted, so stoi cannot throw
            // and the value is at most 999. "+5" and "005" both give 5; an empty answer is
            // refused.
            if (digits.empty() || digits.size() > 3 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos)
                return CommandResult::error(msg(MsgId::kLayerInvalidColour));
            const int n = std::stoi(std::string(digits));
            // Zero has a message of its own, while 256 to 999 share the general one. What passes
            // is 1 to 255, which fits the 8-bit index.
            if (n == 0) return CommandResult::error(msg(MsgId::kLayerAciRange));
            if (n > 255) return CommandResult::error(msg(MsgId::kLayerInvalidColour));
            c = Color::aci(static_cast<std::uint8_t>(n));
        }
        // A copy, because pending_name_ is cleared below while the name is still needed for the
        // message.
        const std::string name = *pending_name_;
        // The name was checked when it was typed, but the document is looked up afresh here. If
        // the layer is gone, both fields are cleared and the command returns to the option step,
        // since a new value could not help.
        if (!doc.layers.contains(name)) {
            pending_name_.reset();
            option_.reset();
            return CommandResult::error(msg(MsgId::kLayerMissing, name));
        }
        // The record is opened for editing only when the colour really changes.
        if (!(doc.layers.get(name)->color == c)) edit_table_record<Layer>(doc, name)->color = c;
        pending_name_.reset();
        return done(msg(MsgId::kLayerColourSet, name, color_record_text(c)));
    }

    CommandResult linetype(const StepAnswer& a, Document& doc) {
        const std::string name = *pending_name_;
        // Cleared at once, unlike in colour: no answer here leads to asking for the value again,
        // so each path ends the round.
        pending_name_.reset();
        if (!doc.layers.contains(name)) {
            option_.reset();
            return CommandResult::error(msg(MsgId::kLayerMissing, name));
        }
        // A bare Enter stands for "Continuous"; other text is stored as the linetype name with its
        // case kept.
        const std::string lt = a.text.empty() ? "Continuous" : std::string(a.text);
        // The same linetype again causes no edit, though the message is still given.
        if (doc.layers.get(name)->linetype != lt)
            edit_table_record<Layer>(doc, name)->linetype = lt;
        return done(msg(MsgId::kLayerLinetypeSet, name, lt));
    }

    static constexpr cmd::Step<DashLayerCommand> kOption{MsgId::kLayerOptionPrompt,
                                                         Takes::Keyword | Takes::Text,
                                                         &DashLayerCommand::choose, kLayerWords};
    // Takes text without a keyword list, so a word such as ON typed at this step is a layer name,
    // not an option.
    static constexpr cmd::Step<DashLayerCommand> kName{MsgId::kLayerNamePrompt, Takes::Text,
                                                       &DashLayerCommand::layer_name};
    static constexpr cmd::Step<DashLayerCommand> kColour{MsgId::kLayerColourPrompt, Takes::Text,
                                                         &DashLayerCommand::colour};
    static constexpr cmd::Step<DashLayerCommand> kLinetype{MsgId::kLayerLinetypePrompt, Takes::Text,
                                                           &DashLayerCommand::linetype};

    std::optional<LayerOption> option_;        // none at the option step
    std::optional<std::string> pending_name_;  // the layer whose colour or linetype is asked
};

}  // namespace

std::unique_ptr<Command> make_purge() { return std::make_unique<PurgeCommand>(); }
std::unique_ptr<Command> make_dash_layer() { return std::make_unique<DashLayerCommand>(); }

}  // namespace cad::cmd
