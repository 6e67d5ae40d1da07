// TEXT, MTEXT, TABLE and FIELD: single-line text after its justification, style, height and
// rotation; multi-line text of a reference width; a table of a chosen size; a field's text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/field.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDefaultHeight = 2.5;

CommandPrompt input_prompt(Message message) {
    CommandPrompt p;
    p.say(std::move(message));
    p.requires_input = true;
    return p;
}

struct Justification {
    const char* words[2];
    MsgId chinese;  // the word a user of the Chinese interface types
    std::int32_t h, v;
};

constexpr Justification kJustifications[] = {
    {{"L", "LEFT"}, MsgId::kTextJustifyLeft, 0, 0},
    {{"C", "CENTER"}, MsgId::kTextJustifyCenter, 1, 0},
    {{"R", "RIGHT"}, MsgId::kTextJustifyRight, 2, 0},
    {{"TL", nullptr}, MsgId::kTextJustifyTopLeft, 0, 3},
    {{"TC", nullptr}, MsgId::kTextJustifyTopCenter, 1, 3},
    {{"TR", nullptr}, MsgId::kTextJustifyTopRight, 2, 3},
    {{"ML", nullptr}, MsgId::kTextJustifyMiddleLeft, 0, 2},
    {{"MC", nullptr}, MsgId::kTextJustifyMiddleCenter, 1, 2},
    {{"MR", nullptr}, MsgId::kTextJustifyMiddleRight, 2, 2},
    {{"BL", nullptr}, MsgId::kTextJustifyBottomLeft, 0, 1},
    {{"BC", nullptr}, MsgId::kTextJustifyBottomCenter, 1, 1},
    {{"BR", nullptr}, MsgId::kTextJustifyBottomRight, 2, 1},
};

class TextCommand final : public StatusCommand {
public:
    std::string name() const override { return "TEXT"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        switch (step_) {
            case 0: {
                CommandPrompt p =
                    input_prompt(msg(MsgId::kTextInsertionPrompt, style_, align_h_, align_v_));
                p.option(msg(MsgId::kMlineOptionJustification));
                p.option(msg(MsgId::kMlineOptionStyle));
                p.requires_point = true;
                return p;
            }
            case 1: {
                CommandPrompt p = input_prompt(msg(MsgId::kTextJustificationPrompt));
                p.options = {"L", "C", "R", "TL", "TC", "TR", "ML", "MC", "MR", "BL", "BC", "BR"};
                return p;
            }
            case 2:
                return input_prompt(msg(MsgId::kTextStylePrompt));
            case 3: {
                CommandPrompt p = input_prompt(msg(MsgId::kTextHeightPrompt, height_));
                p.expects_value = true;
                return p;
            }
            case 4: {
                CommandPrompt p =
                    input_prompt(msg(MsgId::kTextRotationPrompt, rotation_ * kDegreesPerRadian));
                p.expects_value = true;
                return p;
            }
            default:
                return input_prompt(msg(MsgId::kTextContentPrompt));
        }
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        // A right click is the page's Enter: it keeps the style, height or rotation offered.
        if (input.kind == CommandInput::Kind::RightClick && step_ >= 2 && step_ <= 4) {
            return on_text("", doc);
        }
        if (input.kind != CommandInput::Kind::Point || step_ != 0)
            return CommandResult::unhandled();
        insertion_ = Point3D{input.x, input.y, 0.0};
        step_ = 3;
        return CommandResult::continued();
    }

    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        switch (step_) {
            case 0: {
                const std::string word = keyword(text);
                if (word == "J" || word == "JUSTIFY" ||
                    word == chinese_text(MsgId::kMlineOptionJustification))
                    step_ = 1;
                else if (word == "S" || word == "STYLE" ||
                         word == chinese_text(MsgId::kMlineOptionStyle))
                    step_ = 2;
                else
                    return CommandResult::error(msg(MsgId::kTextPointOrOption));
                return CommandResult::continued();
            }
            case 1: {
                const std::string word = keyword(text);
                for (const Justification& j : kJustifications) {
                    const bool named = std::any_of(std::begin(j.words), std::end(j.words),
                                                   [&](const char* w) { return w && word == w; });
                    if (named || word == chinese_text(j.chinese)) {
                        align_h_ = j.h;
                        align_v_ = j.v;
                        step_ = 0;
                        return CommandResult::message(
                            msg(MsgId::kTextJustificationSet, align_h_, align_v_));
                    }
                }
                return CommandResult::error(msg(MsgId::kTextInvalidJustification));
            }
            case 2: {
                const std::string_view typed = trim(text);
                style_ = typed.empty() ? "Standard" : std::string(typed);
                step_ = 0;
                return CommandResult::message(msg(MsgId::kTextStyleSet, style_));
            }
            case 3:
                if (auto v = parse_finite(trim(text)); v && *v > 0) height_ = *v;
                step_ = 4;
                return CommandResult::continued();
            case 4:
                if (auto v = parse_finite(trim(text))) rotation_ = *v * kRadiansPerDegree;
                step_ = 5;
                return CommandResult::continued();
            default:
                break;
        }
        if (!insertion_) return CommandResult::error(msg(MsgId::kTextInsertionFirst));
        if (text.empty()) return CommandResult::unhandled();
        TextEntity t = new_text(*insertion_, std::string(text), height_);
        t.rotation = rotation_;
        t.width_factor = 1.0;
        t.alignment_h = align_h_;
        t.alignment_v = align_v_;
        t.style_name = style_;
        created_ = add_with_current_properties(doc, std::move(t));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    void cancel() override {
        insertion_.reset();
        status_ = CommandStatus::Cancelled;
    }

private:
    std::optional<Point3D> insertion_;
    double height_ = kDefaultHeight;
    double rotation_ = 0.0;
    std::string style_ = "Standard";
    std::int32_t align_h_ = 0, align_v_ = 0;
    int step_ = 0;
    std::optional<EntityId> created_;
};

class MtextCommand final : public StatusCommand {
public:
    std::string name() const override { return "MTEXT"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        if (status_ != CommandStatus::Active) return std::nullopt;
        if (!insertion_) return CommandPrompt::point(msg(MsgId::kMtextInsertionPrompt));
        return input_prompt(msg(MsgId::kMtextContentPrompt));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        if (input.kind != CommandInput::Kind::Point) return CommandResult::unhandled();
        if (!insertion_) {
            insertion_ = Point3D{input.x, input.y, 0.0};
            return CommandResult::continued();
        }
        return place(doc);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (!insertion_) return CommandResult::error(msg(MsgId::kMtextInsertionFirst));
        if (text.empty()) return CommandResult::unhandled();
        content_ = std::string(text);
        return place(doc);
    }

    void cancel() override {
        insertion_.reset();
        status_ = CommandStatus::Cancelled;
    }

private:
    CommandResult place(Document& doc) {
        TextEntity t = new_text(*insertion_, content_, kDefaultHeight);
        t.reference_width = std::isnan(width_) || width_ < 0 ? 0.0 : width_;
        // Hung from its top-left corner, as every paragraph text is attached by default: the text
        // runs down from the click instead of standing on it.
        t.alignment_v = 3;
        created_ = add_with_current_properties(doc, std::move(t));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    std::optional<Point3D> insertion_;
    double width_ = 40.0;
    std::string content_ = "MTEXT";
    std::optional<EntityId> created_;
};

// "R12" or "c+3": the letter and its unsigned count, or nothing.
std::optional<std::pair<char, std::uint32_t>> table_size(std::string_view text) {
    if (text.size() < 2 || (text[0] != 'R' && text[0] != 'C')) return std::nullopt;
    std::string_view digits = text.substr(1);
    if (digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::pair{text[0], value};
}

class TableCommand final : public StatusCommand {
public:
    std::string name() const override { return "TABLE"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!insertion_) return CommandPrompt::point(msg(MsgId::kTableInsertionPrompt));
        return input_prompt(msg(MsgId::kTableSizePrompt, rows_, cols_));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                return insertion_ ? build(doc) : CommandResult::unhandled();
            case CommandInput::Kind::Point:
                if (insertion_) return CommandResult::unhandled();
                insertion_ = Point3D{input.x, input.y, 0.0};
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            case CommandInput::Kind::Move:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        std::string typed(trim(text));
        for (char& c : typed) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (auto size = table_size(typed)) {
            const std::uint32_t n = std::clamp<std::uint32_t>(size->second, 1, 50);
            (size->first == 'R' ? rows_ : cols_) = n;
            return CommandResult::continued();
        }
        return insertion_ ? build(doc) : CommandResult::unhandled();
    }

private:
    CommandResult build(Document& doc) {
        created_ = add_with_current_properties(
            doc, new_table(insertion_->x, insertion_->y, static_cast<Count>(rows_),
                           static_cast<Count>(cols_)));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    std::optional<Point3D> insertion_;
    std::uint32_t rows_ = 2, cols_ = 2;
    std::optional<EntityId> created_;
};

struct FieldChoice {
    const char* words[2];
    MsgId chinese;  // the option label, typed in the Chinese interface (kNone: no option)
    const char* code;
};

constexpr FieldChoice kFields[] = {
    {{"D", "DATE"}, MsgId::kFieldDate, "%<Date \\YYYY-MM-DD%>"},
    {{"T", "TIME"}, MsgId::kFieldTime, "%<Time \\HH:MM:SS%>"},
    {{"F", "FILENAME"}, MsgId::kFieldFileName, "%<FileName%>"},
    {{"FILENAMEFULL", nullptr}, MsgId::kNone, "%<FileNameFull%>"},
    {{"P", "FILEPATH"}, MsgId::kFieldPath, "%<FilePath%>"},
};

class FieldCommand final : public StatusCommand {
public:
    std::string name() const override { return "FIELD"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_) || step_ >= 2) return std::nullopt;
        if (step_ == 0) {
            CommandPrompt p = input_prompt(msg(MsgId::kFieldChoicePrompt));
            for (const FieldChoice& f : kFields) {
                if (f.chinese != MsgId::kNone) p.option(msg(f.chinese));
            }
            return p;
        }
        return CommandPrompt::point(msg(MsgId::kFieldInsertionPrompt, code_, preview_));
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (step_ != 0) return CommandResult::error(msg(MsgId::kFieldSpecifyInsertion));
        const std::string word = keyword(text);
        for (const FieldChoice& f : kFields) {
            const bool named = std::any_of(std::begin(f.words), std::end(f.words),
                                           [&](const char* w) { return w && word == w; });
            if (named || (f.chinese != MsgId::kNone && word == chinese_text(f.chinese))) {
                FieldContext context;
                context.file_name_full = doc.file_name->value_or("Untitled");
                code_ = f.code;
                preview_ = evaluate_fields(code_, context);
                step_ = 1;
                return CommandResult::message(msg(MsgId::kFieldChosen, code_, preview_));
            }
        }
        return CommandResult::error(msg(MsgId::kFieldUnknown));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
        }
        if (step_ == 0) return CommandResult::message(msg(MsgId::kFieldChooseFirst));
        if (step_ != 1 || input.kind != CommandInput::Kind::Point)
            return CommandResult::unhandled();
        created_ = add_with_current_properties(
            doc, new_text({input.x, input.y, 0.0}, fmt::format("{} [{}]", code_, preview_),
                          kDefaultHeight));
        step_ = 2;
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

private:
    std::string code_, preview_;
    int step_ = 0;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_text() { return std::make_unique<TextCommand>(); }
std::unique_ptr<Command> make_mtext() { return std::make_unique<MtextCommand>(); }
std::unique_ptr<Command> make_table() { return std::make_unique<TableCommand>(); }
std::unique_ptr<Command> make_field() { return std::make_unique<FieldCommand>(); }

}  // namespace cad::cmd
