// TEXT, MTEXT, TABLE and FIELD: single-line text after its justification, style, height and
// rotation; multi-line text of a reference width; a table of a chosen size; a field's text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/field.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

constexpr double kDegreesPerRadian = 57.29577951308232;
// TEXT takes and shows its rotation in degrees but keeps it in radians. This factor is used on the
// way in, so 90 typed becomes about 1.5708, and its reciprocal above turns the stored value back
// for the prompt.
constexpr double kRadiansPerDegree = 0.017453292519943295;
// TEXT offers this as a starting height the user can replace, while MTEXT and FIELD use it as it
// is.
constexpr double kDefaultHeight = 2.5;

// A justification: the words that choose it and the alignment codes it sets.
struct Justification {
    StepKeyword word;
    // In the table below h is 0 for left, 1 for center and 2 for right, and v is 3 for top, 2 for
    // middle and 1 for bottom. The plain L, C and R rows have v 0.
    std::int32_t h, v;
};

// Each pair of h and v occurs once, which justification_name() relies on to get from the stored
// codes back to a name. A second row with the same pair would be reported under the name of the
// first.
constexpr Justification kJustifications[] = {
    {{"L", "LEFT", MsgId::kTextJustifyLeft}, 0, 0},
    {{"C", "CENTER", MsgId::kTextJustifyCenter}, 1, 0},
    {{"R", "RIGHT", MsgId::kTextJustifyRight}, 2, 0},
    {{"TL", {}, MsgId::kTextJustifyTopLeft}, 0, 3},
    {{"TC", {}, MsgId::kTextJustifyTopCenter}, 1, 3},
    {{"TR", {}, MsgId::kTextJustifyTopRight}, 2, 3},
    {{"ML", {}, MsgId::kTextJustifyMiddleLeft}, 0, 2},
    {{"MC", {}, MsgId::kTextJustifyMiddleCenter}, 1, 2},
    {{"MR", {}, MsgId::kTextJustifyMiddleRight}, 2, 2},
    {{"BL", {}, MsgId::kTextJustifyBottomLeft}, 0, 1},
    {{"BC", {}, MsgId::kTextJustifyBottomCenter}, 1, 1},
    {{"BR", {}, MsgId::kTextJustifyBottomRight}, 2, 1},
};

// An answer's keyword number is used as an index into kJustifications, so the words must stay in
// the order of that table. "MC" is entry 7, counted from 0, and gives h 1 and v 2.
constexpr auto kJustificationWords = step_keywords(kJustifications);

// The order matters: take_insertion() reads keyword 0 as the justification and any other as the
// style, so a third option needs its own case there.
constexpr StepKeyword kTextOptions[] = {
    {"J", "JUSTIFY", MsgId::kMlineOptionJustification, MsgId::kMlineOptionJustification},
    {"S", "STYLE", MsgId::kMlineOptionStyle, MsgId::kMlineOptionStyle},
};

// TEXT: the insertion point (or first the justification or the style), the height, the
// rotation, then the words. Enter or a right click keeps the style, height or rotation offered.
class TextCommand final : public EnterStepCommand<TextCommand> {
public:
    std::string name() const override { return "TEXT"; }
    std::optional<EntityId> created_id() const override { return created_; }

    // A number typed where words are asked is those words.
    CommandResult on_number(double value, Document& doc) override {
        // Height and rotation are the two steps that want the value itself. In the others the
        // number is turned back into text, so 12 typed for the content is placed as words and 12
        // typed for the style is a style name.
        const cmd::Step<TextCommand>* s = step();
        if (s == &kHeight || s == &kRotation) return StepCommand::on_number(value, doc);
        return on_text(number_text(value), doc);
    }

    // The document needs no undoing here, because take_content() is the one place where this
    // command adds to it.
    void cancel() override {
        insertion_.reset();
        status_ = CommandStatus::Cancelled;
    }

private:
    // The current step is worked out from the answers held so far instead of being stored. A
    // pending option comes before the point, but once the point is set option_ is no longer looked
    // at, and height, rotation and content follow in that order.
    const cmd::Step<TextCommand>* step() const override {
        if (!insertion_) return option_ ? option_ : &kInsertion;
        if (!height_given_) return &kHeight;
        if (!rotation_given_) return &kRotation;
        return &kContent;
    }

    // Steps are told apart by address, which works because each is a single static object and
    // step() returns pointers to those same objects. A copy of a step would match none of these
    // tests and get its bare prompt.
    Message prompt_words(const cmd::Step<TextCommand>& s) const override {
        if (&s == &kInsertion) return msg(s.prompt, style_, justification_name());
        if (&s == &kHeight) return msg(s.prompt, height_);
        if (&s == &kRotation) return msg(s.prompt, rotation_ * kDegreesPerRadian);
        return msg(s.prompt);
    }

    // The justification step lists the letters of the whole table, so a row added to
    // kJustifications shows up in the prompt without a change here.
    void finish_prompt(CommandPrompt& p, const cmd::Step<TextCommand>& s) const override {
        if (&s != &kJustify) return;
        for (const StepKeyword& k : kJustificationWords) p.options.emplace_back(k.letter);
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        const cmd::Step<TextCommand>* s = step();
        // A right click at these three steps goes through on_text() as empty words, so it ends in
        // the same take_ method as a typed answer. The content step is left out because it needs
        // real words.
        if (input.kind == CommandInput::Kind::RightClick &&
            (s == &kStyle || s == &kHeight || s == &kRotation))
            return on_text("", doc);
        return CommandResult::unhandled();
    }

    CommandResult take_insertion(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Point) {
            insertion_ = a.plane_point();
            return CommandResult::continued();
        }
        // Words that are neither J nor S arrive as plain text. They get an error reply and change
        // no state, so the insertion point is still awaited.
        if (a.kind != StepAnswer::Kind::Keyword)
            return CommandResult::error(msg(MsgId::kTextPointOrOption));
        // insertion_ stays empty, so step() returns the chosen option next. Its take_ method
        // clears option_ again, which brings the insertion prompt back with the new setting shown
        // in it.
        option_ = a.keyword == 0 ? &kJustify : &kStyle;
        return CommandResult::continued();
    }

    CommandResult take_justification(const StepAnswer& a, Document&) {
        if (a.kind != StepAnswer::Kind::Keyword)
            return CommandResult::error(msg(MsgId::kTextInvalidJustification));
        align_h_ = kJustifications[a.keyword].h;
        align_v_ = kJustifications[a.keyword].v;
        // Without this step() would go on asking for the justification and the insertion point
        // could not be reached. An invalid answer returns before this line, so the question is
        // asked again.
        option_ = nullptr;
        return CommandResult::message(msg(MsgId::kTextJustificationSet, justification_name()));
    }

    // The justification's name as the user chose it ("Top right"), never its codes.
    Message justification_name() const {
        // The search compares codes, not words, so the starting codes 0 and 0 already give the
        // name of the LEFT row before the user has chosen anything.
        for (const auto& j : kJustifications) {
            if (j.h == align_h_ && j.v == align_v_) return msg(j.word.chinese);
        }
        return msg(MsgId::kTextJustifyLeft);
    }

    CommandResult take_style(const StepAnswer& a, Document&) {
        style_ = a.text.empty() ? "Standard" : std::string(a.text);
        option_ = nullptr;
        return CommandResult::message(msg(MsgId::kTextStyleSet, style_));
    }

    // Anything but a positive number keeps the height offered.
    CommandResult take_height(const StepAnswer& a, Document&) {
        // A typed 0 or -3 fails the test and leaves the starting 2.5, as do words that are not a
        // number. NaN is refused too, since it compares false with everything.
        if (a.kind == StepAnswer::Kind::Number && a.number > 0) height_ = a.number;
        // Set even when the offered height was kept, because this flag, not the value, moves
        // step() on to the rotation.
        height_given_ = true;
        return CommandResult::continued();
    }

    CommandResult take_rotation(const StepAnswer& a, Document&) {
        // Negative angles and angles beyond a full turn are converted as they are, without being
        // brought into one turn. Anything but a number keeps the rotation offered.
        if (a.kind == StepAnswer::Kind::Number) rotation_ = a.number * kRadiansPerDegree;
        rotation_given_ = true;
        return CommandResult::continued();
    }

    CommandResult take_content(const StepAnswer& a, Document& doc) {
        // Empty words add nothing and leave the status alone, so the command stays at the content
        // step with its point, height and rotation kept.
        if (a.text.empty()) return CommandResult::unhandled();
        // The point is read without a test because step() offers the content step only once
        // insertion_ is set. Another caller would have to make sure of that first.
        TextEntity t = new_text(*insertion_, std::string(a.text), height_);
        t.rotation = rotation_;
        t.width_factor = 1.0;
        t.alignment_h = align_h_;
        t.alignment_v = align_v_;
        t.style_name = style_;
        created_ = add_with_current_properties(doc, std::move(t));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    static constexpr cmd::Step<TextCommand> kInsertion{MsgId::kTextInsertionPrompt,
                                                       Takes::Point | Takes::Keyword | Takes::Text,
                                                       &TextCommand::take_insertion, kTextOptions};
    static constexpr cmd::Step<TextCommand> kJustify{
        MsgId::kTextJustificationPrompt, Takes::Keyword | Takes::Text,
        &TextCommand::take_justification, kJustificationWords};
    static constexpr cmd::Step<TextCommand> kStyle{MsgId::kTextStylePrompt, Takes::Text,
                                                   &TextCommand::take_style};
    static constexpr cmd::Step<TextCommand> kHeight{
        MsgId::kTextHeightPrompt, Takes::Number | Takes::Text, &TextCommand::take_height};
    static constexpr cmd::Step<TextCommand> kRotation{
        MsgId::kTextRotationPrompt, Takes::Number | Takes::Text, &TextCommand::take_rotation};
    static constexpr cmd::Step<TextCommand> kContent{MsgId::kTextContentPrompt, Takes::Text,
                                                     &TextCommand::take_content};

    std::optional<Point3D> insertion_;
    const cmd::Step<TextCommand>* option_ =
        nullptr;  // justification or style, asked before the point
    // height_ and rotation_ hold usable values from the start, so they cannot show whether the
    // user has answered. These flags do.
    bool height_given_ = false, rotation_given_ = false;
    double height_ = kDefaultHeight;
    double rotation_ = 0.0;
    std::string style_ = "Standard";
    std::int32_t align_h_ = 0, align_v_ = 0;
    std::optional<EntityId> created_;
};

// MTEXT: the insertion point, then the words; a second click places the default words.
class MtextCommand final : public EnterStepCommand<MtextCommand> {
public:
    std::string name() const override { return "MTEXT"; }
    std::optional<EntityId> created_id() const override { return created_; }

    void cancel() override {
        insertion_.reset();
        status_ = CommandStatus::Cancelled;
    }

private:
    const cmd::Step<MtextCommand>* step() const override {
        // A completed or cancelled MTEXT has no step. This also means take_insertion() must leave
        // status_ at Active: setting Running there, as TABLE does, would leave no step to take the
        // words.
        if (status_ != CommandStatus::Active) return nullptr;
        return insertion_ ? &kContent : &kInsertion;
    }

    // The insertion step asks for a click and the content step for words, although each takes
    // the other too: words before the click are refused with a reply.
    void finish_prompt(CommandPrompt& p, const cmd::Step<MtextCommand>& s) const override {
        if (&s == &kInsertion) p.requires_input = false;
        if (&s == &kContent) p.requires_point = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult take_insertion(const StepAnswer& a, Document&) {
        if (a.kind != StepAnswer::Kind::Point)
            return CommandResult::error(msg(MsgId::kMtextInsertionFirst));
        insertion_ = a.plane_point();
        return CommandResult::continued();
    }

    CommandResult take_content(const StepAnswer& a, Document& doc) {
        // A second click skips this block, so content_ keeps its default words. The text still
        // goes to the first point; the position of the second click is not used.
        if (a.kind == StepAnswer::Kind::Text) {
            if (a.text.empty()) return CommandResult::unhandled();
            content_ = std::string(a.text);
        }
        TextEntity t = new_text(*insertion_, content_, kDefaultHeight);
        // NaN needs its own test because NaN < 0 is false and would let it through as a width. The
        // usual 40 passes unchanged.
        t.reference_width = std::isnan(width_) || width_ < 0 ? 0.0 : width_;
        // Hung from its top-left corner, as every paragraph text is attached by default: the text
        // runs down from the click instead of standing on it.
        t.alignment_v = 3;
        created_ = add_with_current_properties(doc, std::move(t));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    static constexpr cmd::Step<MtextCommand> kInsertion{
        MsgId::kMtextInsertionPrompt, Takes::Point | Takes::Text, &MtextCommand::take_insertion};
    static constexpr cmd::Step<MtextCommand> kContent{
        MsgId::kMtextContentPrompt, Takes::Point | Takes::Text, &MtextCommand::take_content};

    std::optional<Point3D> insertion_;
    // The command has no step that asks for a width, so this value is the one its texts get.
    double width_ = 40.0;
    std::string content_ = "MTEXT";
    std::optional<EntityId> created_;
};

// "R12" or "c+3": the letter and its unsigned count, or nothing.
std::optional<std::pair<char, std::uint32_t>> table_size(std::string_view text) {
    // The letter must be a capital, so take_size_word() raises the text before it calls this. The
    // length test also makes sure that digits[0] below exists.
    if (text.size() < 2 || (text[0] != 'R' && text[0] != 'C')) return std::nullopt;
    std::string_view digits = text.substr(1);
    // One plus sign is dropped by hand because std::from_chars does not accept one. "C+3" gives 3,
    // while "C+" is left empty and "C++3" fails to parse.
    if (digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be digits that fit 32 bits. "R12X" stops early, "R-3" does not parse as
    // unsigned and "R99999999999" overflows, so none of them is a size.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::pair{text[0], value};
}

// TABLE: the insertion point, then R<n> and C<n> until Enter, a right click or other words
// build the table.
class TableCommand final : public EnterStepCommand<TableCommand> {
public:
    std::string name() const override { return "TABLE"; }
    std::optional<EntityId> created_id() const override { return created_; }

private:
    const cmd::Step<TableCommand>* step() const override {
        return insertion_ ? &kSize : &kInsertion;
    }

    Message prompt_words(const cmd::Step<TableCommand>& s) const override {
        if (&s == &kSize) return msg(s.prompt, rows_, cols_);
        return msg(s.prompt);
    }

    // The size may be typed before the click, though the first step asks only for the click.
    void finish_prompt(CommandPrompt& p, const cmd::Step<TableCommand>& s) const override {
        // Text is still accepted at this step even though the prompt does not ask for it:
        // take_insertion() passes it on as a size.
        if (&s == &kInsertion) p.requires_input = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                // insertion_ stays set after the table is built, so without the status test a
                // right click on a finished command would build a second table.
                return insertion_ && !is_finished(status_) ? build(doc)
                                                           : CommandResult::unhandled();
            case CommandInput::Kind::Point:
            case CommandInput::Kind::Move:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult take_insertion(const StepAnswer& a, Document&) {
        // A size typed here sets the rows or columns but leaves insertion_ empty, so the click is
        // still awaited. Other words come back unhandled and, unlike at the size step, do not
        // build the table.
        if (a.kind == StepAnswer::Kind::Text) return take_size_word(a.text);
        insertion_ = a.plane_point();
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult take_size(const StepAnswer& a, Document& doc) {
        // Unhandled is how take_size_word() says the words were no size, and here that means the
        // user is done. Returning it for a bad size as well would build the table, so sizes out of
        // range are clamped instead.
        const CommandResult r = take_size_word(a.text);
        return r.kind == CommandResult::Kind::Unhandled ? build(doc) : r;
    }

    // R<n> or C<n> (1 to 50); other words are not a size.
    CommandResult take_size_word(std::string_view text) {
        std::string typed(text);
        for (char& c : typed) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        const auto size = table_size(typed);
        if (!size) return CommandResult::unhandled();
        // "R0" becomes 1 row and "C80" becomes 50 columns, without a reply that the number was
        // changed.
        const std::uint32_t n = std::clamp<std::uint32_t>(size->second, 1, 50);
        (size->first == 'R' ? rows_ : cols_) = n;
        return CommandResult::continued();
    }

    // Needs insertion_ to be set: the right click tests it, and take_size() belongs to a step that
    // is offered only after the click.
    CommandResult build(Document& doc) {
        created_ = add_with_current_properties(
            doc, new_table(insertion_->x, insertion_->y, static_cast<Count>(rows_),
                           static_cast<Count>(cols_)));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    static constexpr cmd::Step<TableCommand> kInsertion{
        MsgId::kTableInsertionPrompt, Takes::Point | Takes::Text, &TableCommand::take_insertion};
    static constexpr cmd::Step<TableCommand> kSize{MsgId::kTableSizePrompt, Takes::Text,
                                                   &TableCommand::take_size};

    std::optional<Point3D> insertion_;
    // Each size word changes one of the two, so "R5" followed by Enter gives 5 rows and 2 columns.
    // A repeated letter replaces the earlier count.
    std::uint32_t rows_ = 2, cols_ = 2;
    std::optional<EntityId> created_;
};

// A field the user may choose: the words that choose it and the code it inserts. The first four
// are listed as options; FILENAMEFULL is only typed.
struct FieldChoice {
    StepKeyword word;
    const char* code;
};

constexpr FieldChoice kFields[] = {
    {{"D", "DATE", MsgId::kFieldDate, MsgId::kFieldDate}, "%<Date \\YYYY-MM-DD%>"},
    {{"T", "TIME", MsgId::kFieldTime, MsgId::kFieldTime}, "%<Time \\HH:MM:SS%>"},
    {{"F", "FILENAME", MsgId::kFieldFileName, MsgId::kFieldFileName}, "%<FileName%>"},
    {{"FILENAMEFULL", {}}, "%<FileNameFull%>"},
    {{"P", "FILEPATH", MsgId::kFieldPath, MsgId::kFieldPath}, "%<FilePath%>"},
};

// As with the justifications, choose() uses the keyword number as an index into kFields, so both
// must keep the same order.
constexpr auto kFieldWords = step_keywords(kFields);

// FIELD: which field, then where its text goes.
class FieldCommand final : public EnterStepCommand<FieldCommand> {
public:
    std::string name() const override { return "FIELD"; }
    std::optional<EntityId> created_id() const override { return created_; }

private:
    const cmd::Step<FieldCommand>* step() const override {
        // The code itself marks that a field was chosen, so no entry of kFields may have an empty
        // code: the command would ask for the field again after it was picked.
        return code_.empty() ? &kChoice : &kPlace;
    }

    Message prompt_words(const cmd::Step<FieldCommand>& s) const override {
        if (&s == &kPlace) return msg(s.prompt, code_, preview_);
        return msg(s.prompt);
    }

    // Each step answers the input of the other with a reply, without asking for it.
    void finish_prompt(CommandPrompt& p, const cmd::Step<FieldCommand>& s) const override {
        if (&s == &kChoice) p.requires_point = false;
        if (&s == &kPlace) p.requires_input = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
        }
        // The status is tested first because a command cancelled before a choice still has an
        // empty code_, so step() would still name the choice step.
        if (!is_finished(status_) && step() == &kChoice)
            return CommandResult::message(msg(MsgId::kFieldChooseFirst));
        return CommandResult::unhandled();
    }

    CommandResult choose(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point)
            return CommandResult::message(msg(MsgId::kFieldChooseFirst));
        if (a.kind != StepAnswer::Kind::Keyword)
            return CommandResult::error(msg(MsgId::kFieldUnknown));
        FieldContext context;
        // A document without a file name is given this one, so the file name fields have something
        // to work on.
        context.file_name_full = doc.file_name->value_or("Untitled");
        code_ = kFields[a.keyword].code;
        // The field is evaluated once, here. place() writes this stored text, so a time field
        // shows the moment it was chosen and not the moment it was placed.
        preview_ = evaluate_fields(code_, context);
        return CommandResult::message(msg(MsgId::kFieldChosen, code_, preview_));
    }

    CommandResult place(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point)
            return CommandResult::error(msg(MsgId::kFieldSpecifyInsertion));
        // The text holds the code followed by its value in brackets, as in "%<FileName%> [value]",
        // both taken from the choice step.
        created_ = add_with_current_properties(
            doc,
            new_text(a.plane_point(), fmt::format("{} [{}]", code_, preview_), kDefaultHeight));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    static constexpr cmd::Step<FieldCommand> kChoice{MsgId::kFieldChoicePrompt,
                                                     Takes::Keyword | Takes::Text | Takes::Point,
                                                     &FieldCommand::choose, kFieldWords};
    static constexpr cmd::Step<FieldCommand> kPlace{
        MsgId::kFieldInsertionPrompt, Takes::Point | Takes::Text, &FieldCommand::place};

    std::string code_, preview_;
    std::optional<EntityId> created_;
};

}  // namespace

// The command classes are local to this file, so these functions are how other files get them.
// Each call makes a new command with its starting values, so a style or table size chosen in one
// run does not carry over to the next.
std::unique_ptr<Command> make_text() { return std::make_unique<TextCommand>(); }
std::unique_ptr<Command> make_mtext() { return std::make_unique<MtextCommand>(); }
std::unique_ptr<Command> make_table() { return std::make_unique<TableCommand>(); }
std::unique_ptr<Command> make_field() { return std::make_unique<FieldCommand>(); }

}  // namespace cad::cmd
