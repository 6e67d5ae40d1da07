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
        p.message = "输入要清理的名称 [图层(L)/文字样式(T)/块定义(B)/全部(A)] <全部>: ";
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
            return CommandResult::error(fmt::format("未知选项: {}", trim(text)));
        const PurgeResult r = purge_unused(doc, kinds);
        std::string report;
        if (r.purged.empty()) {
            report = "Nothing to purge.\n";
        } else {
            report = fmt::format("Purged {} items:\n", r.purged.size());
            for (const auto& [kind, name] : r.purged) {
                report += fmt::format(
                    "  - {} {}\n",
                    kind == PurgeKind::BlockDefinition ? "BlockDef" : purge_kind_name(kind), name);
            }
        }
        if (!r.skipped.empty())
            report += fmt::format("Skipped {} referenced items.\n", r.skipped.size());
        status_ = CommandStatus::Completed;
        return CommandResult::message(report);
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

std::string current_layer(const Document& doc) {
    return doc.sys_vars->get_sysvar_str("CLAYER").value_or("0");
}

// Nothing when the layer exists or was made; otherwise the error text.
std::optional<std::string> create_layer_by_name(Document& doc, const std::string& name) {
    if (name.empty()) return "图层名不能为空";
    if (doc.layers.contains(name)) return std::nullopt;
    if (name.find_first_of("<>/\\\":;?*|=`") != std::string::npos)
        return fmt::format("无法创建图层: {}", name);
    if (auto r = insert_table_record(doc, new_layer(name)); std::holds_alternative<TableError>(r))
        return fmt::format("无法创建图层: {}", std::get<TableError>(r).message());
    return std::nullopt;
}

std::optional<std::string> set_current_layer(Document& doc, const std::string& name) {
    const Layer* l = doc.layers.get(name);
    if (!l) return fmt::format("图层不存在: {}", name);
    // A frozen layer shows nothing drawn on it: it cannot be the one new objects go to.
    if (l->frozen) return fmt::format("不能将冻结图层置为当前: {}", name);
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
                p.message =
                    "输入选项 [新建(N)/置为当前(S)/建立(M)/开(ON)/关(OFF)/冻结(F)/解冻(T)/锁定(LO)/"
                    "解锁(U)/颜色(C)/线型(LT)/列表(?)/退出(X)]:";
                p.options = {"N", "S", "M", "ON", "OFF", "F", "T", "LO", "U", "C", "LT", "?", "X"};
                return p;
            case 1:
                p.message = "输入图层名:";
                return p;
            case 2:
                p.message = "输入颜色 ACI (1-255) 或 BYLAYER:";
                return p;
            case 3:
                p.message = "输入线型名 (Continuous/Dashed/…/BYLAYER):";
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
        if (w.empty() || w == "X" || w == "EXIT" || w == "完成") {
            step_ = 4;
            status_ = CommandStatus::Completed;
            return CommandResult::created(finished_marker());
        }
        if (w == "?" || w == "L" || w == "LIST" || w == "列表")
            return CommandResult::message(list(doc));
        static const std::pair<const char*, Option> words[] = {
            {"M", Make},        {"MAKE", Make},    {"建立", Make},   {"S", Set},
            {"SET", Set},       {"置为当前", Set}, {"当前", Set},    {"N", New},
            {"NEW", New},       {"新建", New},     {"ON", On},       {"开", On},
            {"OFF", Off},       {"关", Off},       {"F", Freeze},    {"FREEZE", Freeze},
            {"冻结", Freeze},   {"T", Thaw},       {"THAW", Thaw},   {"解冻", Thaw},
            {"LO", Lock},       {"LOCK", Lock},    {"锁定", Lock},   {"U", Unlock},
            {"UNLOCK", Unlock}, {"解锁", Unlock},  {"C", ColorOpt},  {"COLOR", ColorOpt},
            {"颜色", ColorOpt}, {"LT", Ltype},     {"LTYPE", Ltype}, {"LINETYPE", Ltype},
            {"线型", Ltype},
        };
        for (const auto& [word, opt] : words) {
            if (w == word) {
                option_ = opt;
                step_ = 1;
                return CommandResult::continued();
            }
        }
        return CommandResult::error("未知选项");
    }

    std::string list(const Document& doc) const {
        const std::string current = current_layer(doc);
        std::string out = "图层列表:";
        for (const auto& [name, entry] : doc.layers.entries) {
            const Layer& l = entry.record;
            out += fmt::format("\n  {}{}  visible={} frozen={} locked={} color={} ltype={}", name,
                               name == current ? " *" : "", l.visible, l.frozen, l.locked,
                               color_record_text(l.color), l.linetype);
        }
        return out;
    }

    CommandResult done(std::string message) {
        step_ = 0;
        option_ = None;
        return CommandResult::message(std::move(message));
    }

    CommandResult layer_name(const std::string& name, Document& doc) {
        if (name.empty()) return CommandResult::error("图层名不能为空");
        auto flag = [&](auto change, const char* message) -> CommandResult {
            if (!doc.layers.contains(name))
                return CommandResult::error(fmt::format("图层不存在: {}", name));
            Layer after = *doc.layers.get(name);
            change(after);
            if (!(after == *doc.layers.get(name)))
                *edit_table_record<Layer>(doc, name) = std::move(after);
            return done(fmt::format(fmt::runtime(message), name));
        };
        const bool protected_layer = name == "0" || name == current_layer(doc);
        switch (option_) {
            case Make:
                if (auto err = create_layer_by_name(doc, name)) return CommandResult::error(*err);
                if (auto err = set_current_layer(doc, name)) return CommandResult::error(*err);
                return done(fmt::format("已创建并置为当前层: {}", name));
            case Set:
                if (auto err = set_current_layer(doc, name)) return CommandResult::error(*err);
                return done(fmt::format("当前层 = {}", name));
            case New:
                if (auto err = create_layer_by_name(doc, name)) return CommandResult::error(*err);
                return done(fmt::format("已新建图层: {}", name));
            case On:
                return flag([](Layer& l) { l.visible = true; }, "已打开: {}");
            case Off:
                if (protected_layer) return CommandResult::error("不能关闭图层 0 或当前层");
                return flag([](Layer& l) { l.visible = false; }, "已关闭: {}");
            case Freeze:
                if (protected_layer) return CommandResult::error("不能冻结图层 0 或当前层");
                return flag([](Layer& l) { l.frozen = true; }, "已冻结: {}");
            case Thaw:
                return flag([](Layer& l) { l.frozen = false; }, "已解冻: {}");
            case Lock:
                return flag([](Layer& l) { l.locked = true; }, "已锁定: {}");
            case Unlock:
                return flag([](Layer& l) { l.locked = false; }, "已解锁: {}");
            case ColorOpt:
            case Ltype:
                // Checked here, so that a mistyped name is refused before the value is asked.
                if (!doc.layers.contains(name))
                    return CommandResult::error(fmt::format("图层不存在: {}", name));
                pending_name_ = name;
                step_ = option_ == ColorOpt ? 2 : 3;
                return CommandResult::continued();
            case None:
                break;
        }
        return CommandResult::error("无待处理选项");
    }

    // A refused value keeps the layer name, so the value can be typed again.
    CommandResult colour(const std::string& text, Document& doc) {
        if (!pending_name_) {
            step_ = 0;
            return CommandResult::error("缺少图层名");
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
                return CommandResult::error("无效颜色");
            const int n = std::stoi(std::string(digits));
            if (n == 0) return CommandResult::error("ACI 须为 1–255");
            if (n > 255) return CommandResult::error("无效颜色");
            c = Color::aci(static_cast<std::uint8_t>(n));
        }
        const std::string name = *pending_name_;
        if (!doc.layers.contains(name)) {
            pending_name_.reset();
            step_ = 0;
            return CommandResult::error(fmt::format("图层不存在: {}", name));
        }
        if (!(doc.layers.get(name)->color == c)) edit_table_record<Layer>(doc, name)->color = c;
        pending_name_.reset();
        return done(fmt::format("图层 {} 颜色 = {}", name, color_record_text(c)));
    }

    CommandResult linetype(const std::string& text, Document& doc) {
        if (!pending_name_) {
            step_ = 0;
            return CommandResult::error("缺少图层名");
        }
        const std::string name = *pending_name_;
        pending_name_.reset();
        if (!doc.layers.contains(name)) {
            step_ = 0;
            return CommandResult::error(fmt::format("图层不存在: {}", name));
        }
        const std::string lt = text.empty() ? "Continuous" : text;
        if (doc.layers.get(name)->linetype != lt)
            edit_table_record<Layer>(doc, name)->linetype = lt;
        return done(fmt::format("图层 {} 线型 = {}", name, lt));
    }

    int step_ = 0;
    Option option_ = None;
    std::optional<std::string> pending_name_;
};

}  // namespace

std::unique_ptr<Command> make_purge() { return std::make_unique<PurgeCommand>(); }
std::unique_ptr<Command> make_dash_layer() { return std::make_unique<DashLayerCommand>(); }

}  // namespace cad::cmd
