// MULTILINE: a multiline along clicked vertices, in the current multiline style, with its
// justification (top, zero, bottom) and scale. The record keeps the clicked path; its element
// lines are the style's offsets from it, worked out by whoever draws or writes it.
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "draw_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

constexpr MsgId kJustificationNames[] = {MsgId::kMlineJustTop, MsgId::kMlineJustZero,
                                         MsgId::kMlineJustBottom};

class MultilineCommand final : public StatusCommand {
public:
    std::string name() const override { return "MULTILINE"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case Step::Justification:
                p.say(msg(MsgId::kMlineJustificationPrompt,
                          msg(kJustificationNames[justification_])));
                for (const MsgId name : kJustificationNames) p.option(msg(name));
                p.requires_input = true;
                return p;
            case Step::Scale:
                p.say(msg(MsgId::kMlineScalePrompt, number_text(scale_)));
                p.requires_input = true;
                p.expects_value = true;
                return p;
            case Step::Style:
                p.say(msg(MsgId::kMlineStylePrompt, style_));
                p.requires_input = true;
                return p;
            case Step::Path:
                break;
        }
        if (vertices_.empty()) {
            p = CommandPrompt::point(msg(MsgId::kMlineStartPrompt,
                                         msg(kJustificationNames[justification_]),
                                         number_text(scale_), style_));
            p.option(msg(MsgId::kMlineOptionJustification));
            p.option(msg(MsgId::kMlineOptionScale));
            p.option(msg(MsgId::kMlineOptionStyle));
            return p;
        }
        p = CommandPrompt::point(msg(MsgId::kMlineNextPointPrompt));
        // The words reach the command only when the prompt offers them.
        p.option(msg(MsgId::kWordClose));
        p.option(msg(MsgId::kWordUndo));
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (style_.empty()) style_ = doc.current_mline_style;
        switch (input.kind) {
            case CommandInput::Kind::Point:
                if (step_ != Step::Path) return CommandResult::unhandled();
                cursor_ = input.where();
                vertices_.push_back(input.where());
                return CommandResult::continued();
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return vertices_.empty() ? CommandResult::unhandled() : CommandResult::continued();
            case CommandInput::Kind::RightClick:
                if (step_ == Step::Path && vertices_.size() >= 2) return create(doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                if (!vertices_.empty()) status_ = CommandStatus::Cancelled;
                return CommandResult::unhandled();
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (style_.empty()) style_ = doc.current_mline_style;
        const std::string word = keyword(text);
        switch (step_) {
            case Step::Justification: {
                const int j =
                    word == "T" || word == "TOP" || word == chinese_text(MsgId::kMlineJustTop) ? 0
                    : word == "Z" || word == "ZERO" || word == chinese_text(MsgId::kMlineJustZero)
                        ? 1
                    : word == "B" || word == "BOTTOM" ||
                            word == chinese_text(MsgId::kMlineJustBottom)
                        ? 2
                    : word.empty() ? justification_
                                   : -1;
                if (j < 0) return CommandResult::error(msg(MsgId::kMlineInvalidJustification));
                justification_ = j;
                step_ = Step::Path;
                return CommandResult::continued();
            }
            case Step::Scale: {
                if (!word.empty()) {
                    const auto v = parse_finite(word);
                    if (!v || *v == 0) return CommandResult::error(msg(MsgId::kMlineScaleNonZero));
                    scale_ = *v;
                }
                step_ = Step::Path;
                return CommandResult::continued();
            }
            case Step::Style: {
                const std::string typed(trim(text));
                if (!typed.empty()) {
                    if (!doc.mline_styles.count(typed)) {
                        return CommandResult::error(msg(MsgId::kMlineStyleNotFound, typed));
                    }
                    style_ = typed;
                }
                step_ = Step::Path;
                return CommandResult::continued();
            }
            case Step::Path:
                break;
        }
        if (vertices_.empty()) {
            if (word == "J" || word == "JUSTIFICATION" ||
                word == chinese_text(MsgId::kMlineOptionJustification))
                step_ = Step::Justification;
            else if (word == "S" || word == "SCALE" ||
                     word == chinese_text(MsgId::kMlineOptionScale))
                step_ = Step::Scale;
            else if (word == "ST" || word == "STYLE" ||
                     word == chinese_text(MsgId::kMlineOptionStyle))
                step_ = Step::Style;
            else
                return CommandResult::unhandled();
            return CommandResult::continued();
        }
        if (word == "C" || word == "CLOSE" || word == chinese_text(MsgId::kWordClose)) {
            if (vertices_.size() <= 2) return CommandResult::unhandled();
            vertices_.push_back(vertices_.front());
            return create(doc);
        }
        if (is_undo_keyword(word)) {
            vertices_.pop_back();
            return CommandResult::continued();
        }
        return CommandResult::unhandled();
    }

    std::optional<CommandPreview> preview() const override {
        if (vertices_.empty()) return std::nullopt;
        CommandPreview p;
        p.points = vertices_;
        p.points.push_back(cursor_);
        p.preview_type = PreviewType::Polyline;
        return p;
    }

private:
    enum class Step { Path, Justification, Scale, Style };

    CommandResult create(Document& doc) {
        std::vector<Point3D> path;
        path.reserve(vertices_.size());
        for (const Point2D& v : vertices_) path.push_back(flat(v));
        MlineEntity m = new_mline(std::move(path));
        m.scale = scale_;
        m.justification = static_cast<decltype(m.justification)>(justification_);
        // A style missing from the table is written and drawn as the standard two lines.
        m.style_name = style_;
        created_ = add_with_current_properties(doc, std::move(m));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    std::vector<Point2D> vertices_;
    Point2D cursor_{};
    double scale_ = 1.0;
    int justification_ = 1;
    std::string style_;
    Step step_ = Step::Path;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_multiline() { return std::make_unique<MultilineCommand>(); }

}  // namespace cad::cmd
