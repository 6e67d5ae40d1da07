// PURGE (asks which kind of unused named record to remove and reports what went) and -LAYER (the
// command-line layer manager: make, set, new, on, off, freeze, thaw, lock, unlock, colour,
// linetype and list, looping until the user exits).
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/purge.h"
#include "cad/cmd/selection.h"
#include "cad/core/table_edit.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

class PurgeCommand final : public StatusCommand {
public:
    std::string name() const override { return "PURGE"; }
    std::optional<CommandPrompt> prompt() const override {
        if (status_ != CommandStatus::Active) return std::nullopt;
        CommandPrompt p;
        p.say(msg(MsgId::kPurgePrompt));
        p.requires_input = true;
        return p;
    }
    CommandResult on_input(const CommandInput& input, Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        return CommandResult::unhandled();
    }
    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string word = keyword(text);
        std::vector<PurgeKind> kinds;
        if (word.empty() || word == "A" || word == "ALL")
            kinds = {PurgeKind::Layer, PurgeKind::TextStyle, PurgeKind::BlockDefinition};
        else if (word == "L" || word == "LA" || word == "LAYER")
            kinds = {PurgeKind::Layer};
        else if (word == "T" || word == "LT" || word == "LAYERSTYLE")
            kinds = {PurgeKind::TextStyle};
        else if (word == "B" || word == "BL" || word == "BLOCK")
            kinds = {PurgeKind::BlockDefinition};
        else
            return CommandResult::error(msg(MsgId::kUnknownOption, std::string(trim(text))));
        const PurgeResult r = purge_unused(doc, kinds);
        std::vector<Message> report;
        if (r.purged.empty()) {
            report.push_back(msg(MsgId::kPurgeNothing));
        } else {
            report.push_back(msg(MsgId::kPurgeCount, r.purged.size()));
            for (const auto& [kind, name] : r.purged) {
                report.push_back(msg(
                    MsgId::kPurgeRow,
                    kind == PurgeKind::BlockDefinition ? "BlockDef" : purge_kind_name(kind), name));
            }
        }
        if (!r.skipped.empty()) report.push_back(msg(MsgId::kPurgeSkipped, r.skipped.size()));
        status_ = CommandStatus::Completed;
        return CommandResult::message(concat(std::move(report)));
    }
};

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

std::string current_layer(const Document& doc) {
    return doc.sys_vars->get_sysvar_str("CLAYER").value_or("0");
}

// Nothing when the layer exists or was made; otherwise the error.
std::optional<Message> create_layer_by_name(Document& doc, const std::string& name) {
    if (name.empty()) return msg(MsgId::kLayerNameEmpty);
    if (doc.layers.contains(name)) return std::nullopt;
    if (name.find_first_of("<>/\\\":;?*|=`") != std::string::npos)
        return msg(MsgId::kLayerCannotCreate, name);
    if (auto r = insert_table_record(doc, new_layer(name)); std::holds_alternative<TableError>(r))
        return msg(MsgId::kLayerCannotCreate, std::get<TableError>(r).message());
    return std::nullopt;
}

std::optional<Message> set_current_layer(Document& doc, const std::string& name) {
    const Layer* l = doc.layers.get(name);
    if (!l) return msg(MsgId::kLayerMissing, name);
    // A frozen layer shows nothing drawn on it: it cannot be the one new objects go to.
    if (l->frozen) return msg(MsgId::kLayerFrozenNotCurrent, name);
    set_current_layer_name(doc, name);
    return std::nullopt;
}

class DashLayerCommand final : public StatusCommand {
public:
    std::string name() const override { return "-LAYER"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        p.requires_input = true;
        switch (step_) {
            case 0:
                p.say(msg(MsgId::kLayerOptionPrompt));
                p.options = {"N", "S", "M", "ON", "OFF", "F", "T", "LO", "U", "C", "LT", "?", "X"};
                return p;
            case 1:
                p.say(msg(MsgId::kLayerNamePrompt));
                return p;
            case 2:
                p.say(msg(MsgId::kLayerColourPrompt));
                return p;
            case 3:
                p.say(msg(MsgId::kLayerLinetypePrompt));
                return p;
            default:
                return std::nullopt;
        }
    }

    CommandResult on_input(const CommandInput& input, Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }

    CommandResult on_text(std::string_view raw, Document& doc) override {
        const std::string text(trim(raw));
        switch (step_) {
            case 0:
                return choose(upper(text), doc);
            case 1:
                return layer_name(text, doc);
            case 2:
                return colour(text, doc);
            case 3:
                return linetype(text, doc);
            default:
                return CommandResult::unhandled();
        }
    }

    void cancel() override {
        step_ = 4;
        status_ = CommandStatus::Cancelled;
    }

private:
    enum Option { None, Make, Set, New, On, Off, Freeze, Thaw, Lock, Unlock, ColorOpt, Ltype };

    CommandResult choose(const std::string& w, Document& doc) {
        if (w.empty() || w == "X" || w == "EXIT" || w == chinese_text(MsgId::kWordDone)) {
            step_ = 4;
            status_ = CommandStatus::Completed;
            return CommandResult::created(finished_marker());
        }
        if (w == "?" || w == "L" || w == "LIST" || w == chinese_text(MsgId::kLayerWordList))
            return CommandResult::message(list(doc));
        static const std::pair<std::string_view, Option> words[] = {
            {"M", Make},
            {"MAKE", Make},
            {chinese_text(MsgId::kLayerWordMake), Make},
            {"S", Set},
            {"SET", Set},
            {chinese_text(MsgId::kLayerWordSetCurrent), Set},
            {chinese_text(MsgId::kLayerWordCurrent), Set},
            {"N", New},
            {"NEW", New},
            {chinese_text(MsgId::kLayerWordNew), New},
            {"ON", On},
            {chinese_text(MsgId::kOn), On},
            {"OFF", Off},
            {chinese_text(MsgId::kOff), Off},
            {"F", Freeze},
            {"FREEZE", Freeze},
            {chinese_text(MsgId::kLayerWordFreeze), Freeze},
            {"T", Thaw},
            {"THAW", Thaw},
            {chinese_text(MsgId::kLayerWordThaw), Thaw},
            {"LO", Lock},
            {"LOCK", Lock},
            {chinese_text(MsgId::kLayerWordLock), Lock},
            {"U", Unlock},
            {"UNLOCK", Unlock},
            {chinese_text(MsgId::kLayerWordUnlock), Unlock},
            {"C", ColorOpt},
            {"COLOR", ColorOpt},
            {chinese_text(MsgId::kLayerWordColour), ColorOpt},
            {"LT", Ltype},
            {"LTYPE", Ltype},
            {"LINETYPE", Ltype},
            {chinese_text(MsgId::kLayerWordLinetype), Ltype},
        };
        for (const auto& [word, opt] : words) {
            if (w == word) {
                option_ = opt;
                step_ = 1;
                return CommandResult::continued();
            }
        }
        return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
    }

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

    CommandResult done(Message message) {
        step_ = 0;
        option_ = None;
        return CommandResult::message(std::move(message));
    }

    CommandResult layer_name(const std::string& name, Document& doc) {
        if (name.empty()) return CommandResult::error(msg(MsgId::kLayerNameEmpty));
        auto flag = [&](auto change, MsgId message) -> CommandResult {
            if (!doc.layers.contains(name))
                return CommandResult::error(msg(MsgId::kLayerMissing, name));
            Layer after = *doc.layers.get(name);
            change(after);
            if (!(after == *doc.layers.get(name)))
                *edit_table_record<Layer>(doc, name) = std::move(after);
            return done(msg(message, name));
        };
        const bool protected_layer = name == "0" || name == current_layer(doc);
        switch (option_) {
            case Make:
                if (auto err = create_layer_by_name(doc, name)) return CommandResult::error(*err);
                if (auto err = set_current_layer(doc, name)) return CommandResult::error(*err);
                return done(msg(MsgId::kLayerMadeCurrent, name));
            case Set:
                if (auto err = set_current_layer(doc, name)) return CommandResult::error(*err);
                return done(msg(MsgId::kLayerCurrentIs, name));
            case New:
                if (auto err = create_layer_by_name(doc, name)) return CommandResult::error(*err);
                return done(msg(MsgId::kLayerCreated, name));
            case On:
                return flag([](Layer& l) { l.visible = true; }, MsgId::kLayerTurnedOn);
            case Off:
                if (protected_layer) return CommandResult::error(msg(MsgId::kLayerCannotTurnOff));
                return flag([](Layer& l) { l.visible = false; }, MsgId::kLayerTurnedOff);
            case Freeze:
                if (protected_layer) return CommandResult::error(msg(MsgId::kLayerCannotFreeze));
                return flag([](Layer& l) { l.frozen = true; }, MsgId::kLayerFrozen);
            case Thaw:
                return flag([](Layer& l) { l.frozen = false; }, MsgId::kLayerThawed);
            case Lock:
                return flag([](Layer& l) { l.locked = true; }, MsgId::kLayerNowLocked);
            case Unlock:
                return flag([](Layer& l) { l.locked = false; }, MsgId::kLayerNowUnlocked);
            case ColorOpt:
            case Ltype:
                // Checked here, so that a mistyped name is refused before the value is asked.
                if (!doc.layers.contains(name))
                    return CommandResult::error(msg(MsgId::kLayerMissing, name));
                pending_name_ = name;
                step_ = option_ == ColorOpt ? 2 : 3;
                return CommandResult::continued();
            case None:
                break;
        }
        return CommandResult::error(msg(MsgId::kLayerNoPendingOption));
    }

    // A refused value keeps the layer name, so the value can be typed again.
    CommandResult colour(const std::string& text, Document& doc) {
        if (!pending_name_) {
            step_ = 0;
            return CommandResult::error(msg(MsgId::kLayerNameMissing));
        }
        const std::string w = upper(text);
        Color c;
        if (w == "BYLAYER") {
            c = Color::by_layer();
        } else if (w == "BYBLOCK") {
            c = Color::by_block();
        } else {
            std::string_view digits = w;
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            if (digits.empty() || digits.size() > 3 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos)
                return CommandResult::error(msg(MsgId::kLayerInvalidColour));
            const int n = std::stoi(std::string(digits));
            if (n == 0) return CommandResult::error(msg(MsgId::kLayerAciRange));
            if (n > 255) return CommandResult::error(msg(MsgId::kLayerInvalidColour));
            c = Color::aci(static_cast<std::uint8_t>(n));
        }
        const std::string name = *pending_name_;
        if (!doc.layers.contains(name)) {
            pending_name_.reset();
            step_ = 0;
            return CommandResult::error(msg(MsgId::kLayerMissing, name));
        }
        if (!(doc.layers.get(name)->color == c)) edit_table_record<Layer>(doc, name)->color = c;
        pending_name_.reset();
        return done(msg(MsgId::kLayerColourSet, name, color_record_text(c)));
    }

    CommandResult linetype(const std::string& text, Document& doc) {
        if (!pending_name_) {
            step_ = 0;
            return CommandResult::error(msg(MsgId::kLayerNameMissing));
        }
        const std::string name = *pending_name_;
        pending_name_.reset();
        if (!doc.layers.contains(name)) {
            step_ = 0;
            return CommandResult::error(msg(MsgId::kLayerMissing, name));
        }
        const std::string lt = text.empty() ? "Continuous" : text;
        if (doc.layers.get(name)->linetype != lt)
            edit_table_record<Layer>(doc, name)->linetype = lt;
        return done(msg(MsgId::kLayerLinetypeSet, name, lt));
    }

    int step_ = 0;
    Option option_ = None;
    std::optional<std::string> pending_name_;
};

}  // namespace

std::unique_ptr<Command> make_purge() { return std::make_unique<PurgeCommand>(); }
std::unique_ptr<Command> make_dash_layer() { return std::make_unique<DashLayerCommand>(); }

}  // namespace cad::cmd
