// BLOCK (a named definition from picked objects, redefinition only when the user agrees),
// INSERT (a reference with scale, rotation and attribute values asked in definition order) and
// ATTDEF (an attribute definition placed in the drawing, gathered into the next block).
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/steps.h"
#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/edit/blocks.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::EntityId;

namespace {

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

using cad::core::Document;

// The header a new reference takes: the drawing's current layer, colour and the rest.
cad::core::EntityProperties current_header(const Document& doc) {
    // The probe only collects the current properties and is never added to the document; its empty
    // block name plays no part.
    cad::core::Entity probe{cad::core::new_block_entity("", {}, {})};
    apply_current_properties(doc, probe);
    return cad::core::entity_props(probe);
}

Message block_list(const Document& doc) {
    std::vector<Message> rows;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        // Unnamed, anonymous and star-named blocks are left out. INSERT refuses star names too, so
        // the list does not offer them.
        if (entry.record.anonymous || name.empty() || name.front() == '*') continue;
        rows.push_back(msg(MsgId::kBlockListRow, name, entry.record.entity_ids.size()));
    }
    if (rows.empty()) return msg(MsgId::kBlockList, msg(MsgId::kBlockListNone));
    return msg(MsgId::kBlockList, concat(std::move(rows)));
}

// The answers to "redefine?", listed as plain words; Enter means No.
constexpr StepKeyword kBlockYesNo[] = {{"Y", "YES", MsgId::kYesWord}, {"N", "NO", MsgId::kNoWord}};
// What becomes of the picked objects, in the order of `kBlockSourceChoices`; Enter converts.
constexpr StepKeyword kBlockSources[] = {{"C", "CONVERT"}, {"R", "RETAIN"}, {"D", "DELETE"}};
// `take_source` uses the index of the matched word in `kBlockSources` as the index here: "D" is
// word 2 and gives `Delete`. A change of order in one table needs the same change in the other.
constexpr edit::BlockSource kBlockSourceChoices[] = {
    edit::BlockSource::Convert, edit::BlockSource::Retain, edit::BlockSource::Delete};

// BLOCK: the name (and, for a name in use, whether to redefine it), the base point, the objects
// until Enter or a right click, and what becomes of them.
class BlockCommand final : public EnterStepCommand<BlockCommand, SelectingCommand> {
public:
    std::string name() const override { return "BLOCK"; }

    CommandResult on_window(double x1, double y1, double x2, double y2, bool crossing,
                            Document& doc) override {
        // A window counts only while objects are being picked. Steps are static objects, so
        // comparing their addresses tells which question is open.
        if (is_finished(status_) || step() != &kSelect) return CommandResult::unhandled();
        window_into_selection(doc, x1, y1, x2, y2, crossing);
        return CommandResult::continued();
    }

    // Objects given in the argument text join the same selection that clicks add to. `selected_`
    // stays false, so the selection step still comes up and Enter there accepts them.
    bool apply_arguments(std::string_view text) override {
        return add_selection_from_arguments(text, selection_);
    }

    std::optional<EntityId> created_id() const override { return created_; }

private:
    // The open question is the first one whose field is still unset; there is no step counter.
    // Clearing a field therefore goes back to its question, and `define` may read `*redefine_` and
    // `*base_` because both are set before `kSource` is reached.
    const cmd::Step<BlockCommand>* step() const override {
        if (block_name_.empty()) return &kName;
        if (!redefine_) return &kRedefine;
        if (!base_) return &kBase;
        if (!selected_) return &kSelect;
        return &kSource;
    }

    Message prompt_words(const cmd::Step<BlockCommand>& s) const override {
        if (&s == &kRedefine) return msg(s.prompt, block_name_);
        if (&s == &kSelect) return msg(s.prompt, block_name_, selection_.size());
        return msg(s.prompt);
    }

    void finish_prompt(CommandPrompt& p, const cmd::Step<BlockCommand>& s) const override {
        if (&s == &kRedefine) p.options = {"Yes", "No"};
        // The order shown here differs from `kBlockSources`. The keyword index refers to that
        // table, not to this list.
        if (&s == &kSource) p.options = {"Retain", "Convert", "Delete"};
        // Enter ends the selection; the step asks for clicks only.
        if (&s == &kSelect) p.requires_input = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        // A right click ends the selection just as Enter does. At the other steps it is not
        // handled.
        if (input.kind == CommandInput::Kind::RightClick && step() == &kSelect)
            return finish_selection();
        return CommandResult::unhandled();
    }

    CommandResult take_name(const StepAnswer& a, Document& doc) {
        const std::string name(a.text);
        // A faulty name returns before `block_name_` is set, so the name is asked again.
        if (auto fault = edit::block_name_fault(doc, name))
            return CommandResult::error(block_name_fault_message(*fault, name));
        block_name_ = name;
        // A new name has nothing to redefine: the question is not asked.
        if (!cad::core::find_block_definition(doc, name)) redefine_ = false;
        // For a name already in use `redefine_` is still empty here, which makes `kRedefine` the
        // next step.
        return CommandResult::continued();
    }

    CommandResult take_redefine(const StepAnswer& a, Document&) {
        // 0 and 1 are the positions of YES and NO in `kBlockYesNo`.
        if (a.keyword == 0) {
            redefine_ = true;
            return CommandResult::continued();
        }
        if (a.keyword == 1 || a.text.empty()) {
            // The message is built first because the next line clears the name it quotes.
            const Message refused = msg(MsgId::kBlockNotRedefined, block_name_);
            // With the name empty, `step()` returns to the name prompt. `redefine_` was never set,
            // so another name in use gets its own question.
            block_name_.clear();
            return CommandResult::error(refused);
        }
        return CommandResult::error(msg(MsgId::kBlockAnswerYesNo));
    }

    CommandResult take_base(const StepAnswer& a, Document&) {
        base_ = a.plane_point();
        return CommandResult::continued();
    }

    CommandResult take_object(const StepAnswer& a, Document& doc) {
        // Empty text is Enter and ends the selection, while other words are left unhandled. What
        // is not text is a click and goes to the pick below.
        if (a.kind == StepAnswer::Kind::Text)
            return a.text.empty() ? finish_selection() : CommandResult::unhandled();
        pick_into_selection(doc, a.point);
        return CommandResult::continued();
    }

    CommandResult take_source(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword) return define(doc, kBlockSourceChoices[a.keyword]);
        if (a.text.empty()) return define(doc, edit::BlockSource::Convert);
        return CommandResult::error(msg(MsgId::kBlockAnswerSource));
    }

    CommandResult finish_selection() {
        // Enter with nothing picked is an error, and `selected_` stays false, so the command goes
        // on asking for objects.
        if (selection_.empty()) return CommandResult::error(msg(MsgId::kNoObjectsSelected));
        selected_ = true;
        return CommandResult::continued();
    }

    // Runs once all the answers are in. A failure ends the command as cancelled instead of asking
    // a question again, so the user has to start over.
    CommandResult define(Document& doc, edit::BlockSource source) {
        auto r = edit::define_block(doc, block_name_, *base_, selection_, source, *redefine_,
                                    current_header(doc));
        if (auto* err = std::get_if<std::string>(&r)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(block_definition_error_message(*err));
        }
        const auto& done = std::get<edit::BlockDefinitionResult>(r);
        created_ = done.reference;
        status_ = CommandStatus::Completed;
        // `*redefine_` is true only after the user agreed to replace an existing block, so it also
        // picks the wording of the report.
        return CommandResult::message(
            msg(*redefine_ ? MsgId::kBlockRedefined : MsgId::kBlockDefined, block_name_,
                done.member_count, done.attribute_count));
    }

    static constexpr cmd::Step<BlockCommand> kName{MsgId::kBlockNamePrompt, Takes::Text,
                                                   &BlockCommand::take_name};
    static constexpr cmd::Step<BlockCommand> kRedefine{MsgId::kBlockRedefinePrompt,
                                                       Takes::Keyword | Takes::Text,
                                                       &BlockCommand::take_redefine, kBlockYesNo};
    static constexpr cmd::Step<BlockCommand> kBase{MsgId::kBlockBasePointPrompt, Takes::Point,
                                                   &BlockCommand::take_base};
    static constexpr cmd::Step<BlockCommand> kSelect{
        MsgId::kBlockSelectPrompt, Takes::Selection | Takes::Text, &BlockCommand::take_object};
    static constexpr cmd::Step<BlockCommand> kSource{MsgId::kBlockSourcePrompt,
                                                     Takes::Keyword | Takes::Text,
                                                     &BlockCommand::take_source, kBlockSources};

    // Empty means not given yet. `step()` relies on this, so an empty name must never be accepted
    // as an answer.
    std::string block_name_;
    std::optional<bool> redefine_;  // none while the question is open
    std::optional<cad::core::Point3D> base_;
    bool selected_ = false;  // the objects are chosen
    std::optional<EntityId> created_;
};

// INSERT: the block's name ("?" lists the blocks), the insertion point, one scale for both axes,
// the rotation in degrees, then a value for each attribute that is not constant, in definition
// order. Enter keeps the scale, the rotation or an attribute's default.
class InsertCommand final : public StepCommand<InsertCommand> {
public:
    std::string name() const override { return "INSERT"; }

    // A number typed for an attribute is its value.
    CommandResult on_number(double value, Document& doc) override {
        // `kAttribute` takes text only, so the number is turned into text and sent down the text
        // path. The value stored is what `number_text` writes.
        if (step() == &kAttribute) return on_text(number_text(value), doc);
        return StepCommand::on_number(value, doc);
    }

    std::optional<EntityId> created_id() const override { return created_; }

private:
    // Works from the unset fields, as in BLOCK. `definitions_` is filled when the rotation is
    // answered, so the attribute questions cannot start earlier. Null means that nothing is left
    // to ask.
    const cmd::Step<InsertCommand>* step() const override {
        if (block_name_.empty()) return &kName;
        if (!at_) return &kPoint;
        if (!scale_) return &kScale;
        if (!rotation_) return &kRotation;
        if (values_.size() < definitions_.size()) return &kAttribute;
        return nullptr;
    }

    Message prompt_words(const cmd::Step<InsertCommand>& s) const override {
        if (&s != &kAttribute) return msg(s.prompt);
        // The number of answers so far is the index of the next question: after two answers,
        // `definitions_[2]` is asked.
        const auto& d = definitions_[values_.size()];
        // A definition without a prompt is asked by its tag.
        return msg(s.prompt, d.prompt.empty() ? d.tag : d.prompt, d.default_value);
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult take_name(const StepAnswer& a, Document& doc) {
        const std::string name(a.text);
        // The list is a reply and `block_name_` stays empty, so the same prompt follows it.
        if (name == "?") return CommandResult::message(block_list(doc));
        if (name.empty()) return CommandResult::error(msg(MsgId::kInsertNameRequired));
        // A star name is refused even if the definition exists, with the same message as a missing
        // block.
        if (!cad::core::find_block_definition(doc, name) || name.front() == '*')
            return CommandResult::error(msg(MsgId::kInsertBlockNotFound, name));
        block_name_ = name;
        return CommandResult::continued();
    }

    CommandResult take_point(const StepAnswer& a, Document&) {
        at_ = a.plane_point();
        return CommandResult::continued();
    }

    CommandResult take_scale(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Text) {
            if (!a.text.empty()) return CommandResult::error(msg(MsgId::kInsertScaleExpected));
            // Enter gives the natural size. Words other than Enter were refused on the line above,
            // and `scale_` stayed unset.
            scale_ = 1.0;
            return CommandResult::continued();
        }
        // Zero, infinity and NaN are refused and the scale is asked again. Negative numbers pass.
        if (a.number == 0.0 || !std::isfinite(a.number))
            return CommandResult::error(msg(MsgId::kInsertScaleZero));
        scale_ = a.number;
        return CommandResult::continued();
    }

    CommandResult take_rotation(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Text) {
            if (!a.text.empty()) return CommandResult::error(msg(MsgId::kInsertAngleExpected));
            rotation_ = 0.0;
        } else {
            // Typed in degrees, kept in radians: 90 becomes about 1.5708.
            rotation_ = a.number * std::numbers::pi / 180.0;
        }
        // The questions are gathered here because the rotation is the last answer before them.
        // They are copies, so the prompts and defaults shown do not depend on the document's map
        // afterwards.
        definitions_.clear();
        if (auto it = doc.block_attribute_definitions.find(block_name_);
            it != doc.block_attribute_definitions.end()) {
            for (const auto& d : it->second) {
                if (!(d.flags & 2u)) definitions_.push_back(d);  // constant values are not asked
            }
        }
        // With nothing to ask, `step()` would have no question to return, so the reference is
        // placed at once.
        if (definitions_.empty()) return place(doc);
        return CommandResult::continued();
    }

    CommandResult take_attribute(const StepAnswer& a, Document& doc) {
        const std::string value(a.text);
        // The index is read before `push_back` lengthens the list, so an empty answer takes the
        // default of the very definition it answers. The first answer reads `definitions_[0]`.
        values_.push_back(value.empty() ? definitions_[values_.size()].default_value : value);
        if (values_.size() < definitions_.size()) return CommandResult::continued();
        return place(doc);
    }

    CommandResult place(Document& doc) {
        // Values in the order of every definition; constant ones keep their default.
        std::vector<std::string> values;
        // `asked` moves on only at definitions that were asked. With a constant A followed by B
        // and C and the answers "b" and "c", the result is A's default, "b", "c". If the answers
        // run out, the remaining definitions get their defaults.
        std::size_t asked = 0;
        if (auto it = doc.block_attribute_definitions.find(block_name_);
            it != doc.block_attribute_definitions.end()) {
            for (const auto& d : it->second) {
                values.push_back((d.flags & 2u) || asked >= values_.size() ? d.default_value
                                                                           : values_[asked++]);
            }
        }
        // The single scale is passed for both axes. `at_`, `scale_` and `rotation_` are set by
        // now, because `place` is called only from the rotation step and the attribute step after
        // it.
        auto r = edit::insert_block_reference(doc, block_name_, *at_, *scale_, *scale_, *rotation_,
                                              values, current_header(doc));
        if (auto* err = std::get_if<std::string>(&r)) {
            // A refused insertion ends the command; the answers are not asked again.
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(block_reference_error_message(*err));
        }
        created_ = std::get<EntityId>(r);
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    static constexpr cmd::Step<InsertCommand> kName{MsgId::kInsertNamePrompt, Takes::Text,
                                                    &InsertCommand::take_name};
    static constexpr cmd::Step<InsertCommand> kPoint{MsgId::kInsertPointPrompt, Takes::Point,
                                                     &InsertCommand::take_point};
    static constexpr cmd::Step<InsertCommand> kScale{
        MsgId::kInsertScalePrompt, Takes::Number | Takes::Text, &InsertCommand::take_scale};
    static constexpr cmd::Step<InsertCommand> kRotation{
        MsgId::kInsertRotationPrompt, Takes::Number | Takes::Text, &InsertCommand::take_rotation};
    static constexpr cmd::Step<InsertCommand> kAttribute{MsgId::kInsertAttributePrompt, Takes::Text,
                                                         &InsertCommand::take_attribute};

    std::string block_name_;
    std::optional<cad::core::Point3D> at_;
    std::optional<double> scale_, rotation_;  // rotation in radians
    // Just the definitions that are asked. `values_` runs parallel to it, with answer i belonging
    // to definition i, while `place` walks the block's full list.
    std::vector<cad::core::BlockAttributeDefinition> definitions_;
    std::vector<std::string> values_;
    std::optional<EntityId> created_;
};

// ATTDEF: the tag, the prompt, the default value, the text height, then the insertion point.
class AttdefCommand final : public StepCommand<AttdefCommand> {
public:
    std::string name() const override { return "ATTDEF"; }

    // A number typed for the tag, the prompt or the default is that word.
    CommandResult on_number(double value, Document& doc) override {
        // The height is the one step that accepts a number, so elsewhere the number continues as
        // text. Without this a numeric default could not be typed.
        if (step() == &kHeight) return StepCommand::on_number(value, doc);
        return on_text(number_text(value), doc);
    }

    std::optional<EntityId> created_id() const override { return created_; }

private:
    // The fields are optionals because an empty prompt or default is a valid answer. A test for
    // empty text would ask those questions for ever.
    const cmd::Step<AttdefCommand>* step() const override {
        if (!tag_) return &kTag;
        if (!prompt_text_) return &kPrompt;
        if (!default_value_) return &kDefault;
        if (!height_given_) return &kHeight;
        return &kPoint;
    }

    Message prompt_words(const cmd::Step<AttdefCommand>& s) const override {
        // The height on offer is shown in the prompt, so the user sees what Enter will keep.
        if (&s == &kHeight) return msg(s.prompt, number_text(height_));
        return msg(s.prompt);
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult take_tag(const StepAnswer& a, Document&) {
        if (a.text.empty()) return CommandResult::error(msg(MsgId::kAttdefTagEmpty));
        // A tag with a space is refused and `tag_` stays unset, so the tag is asked again.
        if (a.text.find(' ') != std::string_view::npos)
            return CommandResult::error(msg(MsgId::kAttdefTagSpaces));
        // Tags are stored in capitals: "room" becomes "ROOM".
        tag_ = upper(a.text);
        return CommandResult::continued();
    }

    CommandResult take_prompt(const StepAnswer& a, Document&) {
        // Enter stores an empty string, which still counts as an answer.
        prompt_text_ = std::string(a.text);
        return CommandResult::continued();
    }

    CommandResult take_default(const StepAnswer& a, Document&) {
        default_value_ = std::string(a.text);
        return CommandResult::continued();
    }

    // Enter keeps the height offered.
    CommandResult take_height(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Text) {
            if (!a.text.empty()) return CommandResult::error(msg(MsgId::kEnterNumber));
        } else if (!(a.number > 0.0) || !std::isfinite(a.number)) {
            // The test is written as "not greater than zero" so that NaN fails it too; infinity is
            // caught by `isfinite`. The height offered before stays as it was.
            return CommandResult::error(msg(MsgId::kTextHeightPositive));
        } else {
            height_ = a.number;
        }
        // `height_` has a value from the start and cannot show whether the question was answered,
        // hence a flag of its own.
        height_given_ = true;
        return CommandResult::continued();
    }

    CommandResult take_point(const StepAnswer& a, Document& doc) {
        // The three texts can be read without a check because `step()` reaches `kPoint` only after
        // all of them are set.
        cad::core::Entity e{
            cad::core::new_attdef(*tag_, *prompt_text_, *default_value_, a.plane_point(), height_)};
        created_ = add_with_current_properties(doc, std::move(e));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    static constexpr cmd::Step<AttdefCommand> kTag{MsgId::kAttdefTagPrompt, Takes::Text,
                                                   &AttdefCommand::take_tag};
    static constexpr cmd::Step<AttdefCommand> kPrompt{MsgId::kAttdefPromptPrompt, Takes::Text,
                                                      &AttdefCommand::take_prompt};
    static constexpr cmd::Step<AttdefCommand> kDefault{MsgId::kAttdefDefaultPrompt, Takes::Text,
                                                       &AttdefCommand::take_default};
    static constexpr cmd::Step<AttdefCommand> kHeight{
        MsgId::kAttdefHeightPrompt, Takes::Number | Takes::Text, &AttdefCommand::take_height};
    static constexpr cmd::Step<AttdefCommand> kPoint{MsgId::kAttdefPointPrompt, Takes::Point,
                                                     &AttdefCommand::take_point};

    std::optional<std::string> tag_, prompt_text_, default_value_;
    // Offered at the height prompt and used if the answer is Enter.
    double height_ = 2.5;
    bool height_given_ = false;
    std::optional<EntityId> created_;
};

}  // namespace

// The command classes are local to this file, so other code gets them through these three
// functions, as a plain `Command`.
std::unique_ptr<Command> make_block() { return std::make_unique<BlockCommand>(); }
std::unique_ptr<Command> make_insert() { return std::make_unique<InsertCommand>(); }
std::unique_ptr<Command> make_attdef() { return std::make_unique<AttdefCommand>(); }

}  // namespace cad::cmd
