// BLOCK (a named definition from picked objects, redefinition only when the user agrees),
// INSERT (a reference with scale, rotation and attribute values asked in definition order) and
// ATTDEF (an attribute definition placed in the drawing, gathered into the next block).
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/edit/blocks.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::EntityId;

namespace {

bool is_yes(const std::string& word) {
    return word == "Y" || word == "YES" ||
           word == message_template(MsgId::kYesWord, Language::Chinese);
}
bool is_no(const std::string& word) {
    return word.empty() || word == "N" || word == "NO" ||
           word == message_template(MsgId::kNoWord, Language::Chinese);
}

// The header a new reference takes: the drawing's current layer, colour and the rest.
cad::core::EntityProperties current_header(const cad::core::Document& doc) {
    cad::core::Entity probe{cad::core::new_block_entity("", {}, {})};
    apply_current_properties(doc, probe);
    return cad::core::entity_props(probe);
}

Message block_list(const cad::core::Document& doc) {
    std::vector<Message> rows;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        if (entry.record.anonymous || name.empty() || name.front() == '*') continue;
        rows.push_back(msg(MsgId::kBlockListRow, name, entry.record.entity_ids.size()));
    }
    if (rows.empty()) return msg(MsgId::kBlockList, msg(MsgId::kBlockListNone));
    return msg(MsgId::kBlockList, concat(std::move(rows)));
}

class BlockCommand final : public SelectingCommand {
public:
    std::string name() const override { return "BLOCK"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case Step::Name:
                p.say(msg(MsgId::kBlockNamePrompt));
                p.requires_input = true;
                return p;
            case Step::Redefine:
                p.say(msg(MsgId::kBlockRedefinePrompt, block_name_));
                p.options = {"Yes", "No"};
                p.requires_input = true;
                return p;
            case Step::Base:
                return CommandPrompt::point(msg(MsgId::kBlockBasePointPrompt));
            case Step::Select:
                p = CommandPrompt::selecting(
                    msg(MsgId::kBlockSelectPrompt, block_name_, selection_.size()));
                return p;
            case Step::Source:
                p.say(msg(MsgId::kBlockSourcePrompt));
                p.options = {"Retain", "Convert", "Delete"};
                p.requires_input = true;
                return p;
            case Step::Done:
                break;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return step_ == Step::Select ? finish_selection() : CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ == Step::Base) {
            base_ = {input.x, input.y, 0.0};
            step_ = Step::Select;
            return CommandResult::continued();
        }
        if (step_ == Step::Select) {
            pick_into_selection(doc, input.where());
            return CommandResult::continued();
        }
        return CommandResult::unhandled();
    }

    CommandResult on_window(double x1, double y1, double x2, double y2, bool crossing,
                            cad::core::Document& doc) override {
        if (step_ != Step::Select) return CommandResult::unhandled();
        window_into_selection(doc, x1, y1, x2, y2, crossing);
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        const std::string word = keyword(text);
        switch (step_) {
            case Step::Name: {
                const std::string name(trim(text));
                if (auto err = edit::block_name_error(doc, name))
                    return CommandResult::error(verbatim(*err));
                block_name_ = name;
                step_ = cad::core::find_block_definition(doc, name) ? Step::Redefine : Step::Base;
                return CommandResult::continued();
            }
            case Step::Redefine:
                if (is_yes(word)) {
                    redefine_ = true;
                    step_ = Step::Base;
                    return CommandResult::continued();
                }
                if (is_no(word)) {
                    step_ = Step::Name;
                    return CommandResult::error(msg(MsgId::kBlockNotRedefined, block_name_));
                }
                return CommandResult::error(msg(MsgId::kBlockAnswerYesNo));
            case Step::Select:
                return word.empty() ? finish_selection() : CommandResult::unhandled();
            case Step::Source:
                if (word.empty() || word == "C" || word == "CONVERT")
                    return define(doc, edit::BlockSource::Convert);
                if (word == "R" || word == "RETAIN") return define(doc, edit::BlockSource::Retain);
                if (word == "D" || word == "DELETE") return define(doc, edit::BlockSource::Delete);
                return CommandResult::error(msg(MsgId::kBlockAnswerSource));
            default:
                return CommandResult::unhandled();
        }
    }

    bool apply_arguments(std::string_view text) override {
        return add_selection_from_arguments(text, selection_);
    }

    std::optional<EntityId> created_id() const override { return created_; }

    void cancel() override {
        step_ = Step::Done;
        status_ = CommandStatus::Cancelled;
    }

private:
    enum class Step { Name, Redefine, Base, Select, Source, Done };

    CommandResult finish_selection() {
        if (selection_.empty()) return CommandResult::error(msg(MsgId::kNoObjectsSelected));
        step_ = Step::Source;
        return CommandResult::continued();
    }

    CommandResult define(cad::core::Document& doc, edit::BlockSource source) {
        auto r = edit::define_block(doc, block_name_, base_, selection_, source, redefine_,
                                    current_header(doc));
        step_ = Step::Done;
        if (auto* err = std::get_if<std::string>(&r)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(verbatim(*err));
        }
        const auto& done = std::get<edit::BlockDefinitionResult>(r);
        created_ = done.reference;
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(redefine_ ? MsgId::kBlockRedefined : MsgId::kBlockDefined,
                                          block_name_, done.member_count, done.attribute_count));
    }

    Step step_ = Step::Name;
    std::string block_name_;
    bool redefine_ = false;
    cad::core::Point3D base_;
    std::optional<EntityId> created_;
};

class InsertCommand final : public StatusCommand {
public:
    std::string name() const override { return "INSERT"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case Step::Name:
                p.say(msg(MsgId::kInsertNamePrompt));
                p.requires_input = true;
                return p;
            case Step::Point:
                return CommandPrompt::point(msg(MsgId::kInsertPointPrompt));
            case Step::Scale:
                p.say(msg(MsgId::kInsertScalePrompt));
                p.expects_value = true;
                p.requires_input = true;
                return p;
            case Step::Rotation:
                p.say(msg(MsgId::kInsertRotationPrompt));
                p.expects_value = true;
                p.requires_input = true;
                return p;
            case Step::Attributes: {
                const auto& d = definitions_[values_.size()];
                p.say(msg(MsgId::kInsertAttributePrompt, d.prompt.empty() ? d.tag : d.prompt,
                          d.default_value));
                p.requires_input = true;
                return p;
            }
            case Step::Done:
                break;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        if (input.kind != CommandInput::Kind::Point || step_ != Step::Point)
            return CommandResult::unhandled();
        at_ = {input.x, input.y, 0.0};
        step_ = Step::Scale;
        return CommandResult::continued();
    }

    CommandResult on_number(double value, cad::core::Document& doc) override {
        if (step_ == Step::Scale) {
            if (value == 0.0 || !std::isfinite(value))
                return CommandResult::error(msg(MsgId::kInsertScaleZero));
            scale_ = value;
            step_ = Step::Rotation;
            return CommandResult::continued();
        }
        if (step_ == Step::Rotation) {
            rotation_ = value * std::numbers::pi / 180.0;
            return after_rotation(doc);
        }
        if (step_ == Step::Attributes) return on_text(number_text(value), doc);
        return CommandResult::unhandled();
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        switch (step_) {
            case Step::Name: {
                const std::string name(trim(text));
                if (name == "?") return CommandResult::message(block_list(doc));
                if (name.empty()) return CommandResult::error(msg(MsgId::kInsertNameRequired));
                if (!cad::core::find_block_definition(doc, name) || name.front() == '*')
                    return CommandResult::error(msg(MsgId::kInsertBlockNotFound, name));
                block_name_ = name;
                step_ = Step::Point;
                return CommandResult::continued();
            }
            case Step::Scale:
                if (!trim(text).empty())
                    return CommandResult::error(msg(MsgId::kInsertScaleExpected));
                step_ = Step::Rotation;
                return CommandResult::continued();
            case Step::Rotation:
                if (!trim(text).empty())
                    return CommandResult::error(msg(MsgId::kInsertAngleExpected));
                return after_rotation(doc);
            case Step::Attributes: {
                const std::string value(trim(text));
                values_.push_back(value.empty() ? definitions_[values_.size()].default_value
                                                : value);
                if (values_.size() < definitions_.size()) return CommandResult::continued();
                return place(doc);
            }
            default:
                return CommandResult::unhandled();
        }
    }

    std::optional<EntityId> created_id() const override { return created_; }

    void cancel() override {
        step_ = Step::Done;
        status_ = CommandStatus::Cancelled;
    }

private:
    enum class Step { Name, Point, Scale, Rotation, Attributes, Done };

    CommandResult after_rotation(cad::core::Document& doc) {
        definitions_.clear();
        if (auto it = doc.block_attribute_definitions.find(block_name_);
            it != doc.block_attribute_definitions.end()) {
            for (const auto& d : it->second) {
                if (!(d.flags & 2u)) definitions_.push_back(d);  // constant values are not asked
            }
        }
        if (definitions_.empty()) return place(doc);
        step_ = Step::Attributes;
        return CommandResult::continued();
    }

    CommandResult place(cad::core::Document& doc) {
        // Values in the order of every definition; constant ones keep their default.
        std::vector<std::string> values;
        std::size_t asked = 0;
        if (auto it = doc.block_attribute_definitions.find(block_name_);
            it != doc.block_attribute_definitions.end()) {
            for (const auto& d : it->second) {
                values.push_back((d.flags & 2u) || asked >= values_.size() ? d.default_value
                                                                           : values_[asked++]);
            }
        }
        auto r = edit::insert_block_reference(doc, block_name_, at_, scale_, scale_, rotation_,
                                              values, current_header(doc));
        step_ = Step::Done;
        if (auto* err = std::get_if<std::string>(&r)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(verbatim(*err));
        }
        created_ = std::get<EntityId>(r);
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    Step step_ = Step::Name;
    std::string block_name_;
    cad::core::Point3D at_;
    double scale_ = 1.0;
    double rotation_ = 0.0;
    std::vector<cad::core::BlockAttributeDefinition> definitions_;
    std::vector<std::string> values_;
    std::optional<EntityId> created_;
};

class AttdefCommand final : public StatusCommand {
public:
    std::string name() const override { return "ATTDEF"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        p.requires_input = true;
        switch (step_) {
            case 0:
                p.say(msg(MsgId::kAttdefTagPrompt));
                return p;
            case 1:
                p.say(msg(MsgId::kAttdefPromptPrompt));
                return p;
            case 2:
                p.say(msg(MsgId::kAttdefDefaultPrompt));
                return p;
            case 3:
                p.say(msg(MsgId::kAttdefHeightPrompt, number_text(height_)));
                p.expects_value = true;
                return p;
            case 4:
                return CommandPrompt::point(msg(MsgId::kAttdefPointPrompt));
            default:
                return std::nullopt;
        }
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        if (input.kind != CommandInput::Kind::Point || step_ != 4)
            return CommandResult::unhandled();
        cad::core::Entity e{cad::core::new_attdef(tag_, prompt_text_, default_value_,
                                                  {input.x, input.y, 0.0}, height_)};
        created_ = add_with_current_properties(doc, std::move(e));
        step_ = 5;
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    CommandResult on_number(double value, cad::core::Document& doc) override {
        if (step_ != 3) return on_text(number_text(value), doc);
        if (!(value > 0.0) || !std::isfinite(value))
            return CommandResult::error(msg(MsgId::kTextHeightPositive));
        height_ = value;
        step_ = 4;
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view raw, cad::core::Document&) override {
        const std::string text(trim(raw));
        switch (step_) {
            case 0:
                if (text.empty()) return CommandResult::error(msg(MsgId::kAttdefTagEmpty));
                if (text.find(' ') != std::string::npos)
                    return CommandResult::error(msg(MsgId::kAttdefTagSpaces));
                tag_ = upper(text);
                step_ = 1;
                return CommandResult::continued();
            case 1:
                prompt_text_ = text;
                step_ = 2;
                return CommandResult::continued();
            case 2:
                default_value_ = text;
                step_ = 3;
                return CommandResult::continued();
            case 3:
                if (!text.empty()) return CommandResult::error(msg(MsgId::kEnterNumber));
                step_ = 4;
                return CommandResult::continued();
            default:
                return CommandResult::unhandled();
        }
    }

    std::optional<EntityId> created_id() const override { return created_; }
    void cancel() override {
        step_ = 5;
        status_ = CommandStatus::Cancelled;
    }

private:
    int step_ = 0;
    std::string tag_, prompt_text_, default_value_;
    double height_ = 2.5;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_block() { return std::make_unique<BlockCommand>(); }
std::unique_ptr<Command> make_insert() { return std::make_unique<InsertCommand>(); }
std::unique_ptr<Command> make_attdef() { return std::make_unique<AttdefCommand>(); }

}  // namespace cad::cmd
