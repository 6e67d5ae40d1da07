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

constexpr StepKeyword kMlineSettings[] = {
    {"J", "JUSTIFICATION", MsgId::kMlineOptionJustification, MsgId::kMlineOptionJustification},
    {"S", "SCALE", MsgId::kMlineOptionScale, MsgId::kMlineOptionScale},
    {"ST", "STYLE", MsgId::kMlineOptionStyle, MsgId::kMlineOptionStyle},
};
enum MlineSetting : int { kMlineSetJustification, kMlineSetScale, kMlineSetStyle };

// The undo keyword, listed by its bare word as Close is.
constexpr StepKeyword mline_undo_keyword() {
    StepKeyword k = undo_keyword();
    k.label = MsgId::kWordUndo;
    return k;
}

// The words reach the command only when the prompt offers them.
constexpr StepKeyword kMlineNextWords[] = {
    {"C", "CLOSE", MsgId::kWordClose, MsgId::kWordClose},
    mline_undo_keyword(),
};

// In the order of the justification's values.
constexpr StepKeyword kMlineJustifications[] = {
    {"T", "TOP", MsgId::kMlineJustTop, MsgId::kMlineJustTop},
    {"Z", "ZERO", MsgId::kMlineJustZero, MsgId::kMlineJustZero},
    {"B", "BOTTOM", MsgId::kMlineJustBottom, MsgId::kMlineJustBottom},
};

class MultilineCommand final : public StepCommand<MultilineCommand> {
public:
    using S = cad::cmd::Step<MultilineCommand>;
    static const S kStart, kNext, kJustification, kScale, kStyle;

    std::string name() const override { return "MULTILINE"; }
    std::optional<EntityId> created_id() const override { return created_; }

    // The style shown is the drawing's current one from the first input on.
    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (style_.empty()) style_ = doc.current_mline_style;
        return StepCommand::on_input(input, doc);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (style_.empty()) style_ = doc.current_mline_style;
        return StepCommand::on_text(text, doc);
    }

    // A number is taken as typed: a justification or style named by it, or the scale.
    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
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
    // A setting's step while one is asked for, else the path's first or next point.
    const S* step() const override {
        if (setting_) return setting_;
        return vertices_.empty() ? &kStart : &kNext;
    }

    Message prompt_words(const S& s) const override {
        const Message justification = msg(kJustificationNames[justification_]);
        if (&s == &kStart) return msg(s.prompt, justification, number_text(scale_), style_);
        if (&s == &kJustification) return msg(s.prompt, justification);
        if (&s == &kScale) return msg(s.prompt, number_text(scale_));
        if (&s == &kStyle) return msg(s.prompt, style_);
        return msg(s.prompt);
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return vertices_.empty() ? CommandResult::unhandled() : CommandResult::continued();
            case CommandInput::Kind::RightClick:
                if (!setting_ && vertices_.size() >= 2) return create(doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                if (!vertices_.empty()) status_ = CommandStatus::Cancelled;
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult add_vertex(const StepAnswer& a) {
        cursor_ = a.point;
        vertices_.push_back(a.point);
        return CommandResult::continued();
    }

    CommandResult start(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Point) return add_vertex(a);
        static constexpr const S* kSettingSteps[] = {&kJustification, &kScale, &kStyle};
        setting_ = kSettingSteps[a.keyword];
        return CommandResult::continued();
    }

    CommandResult next(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) return add_vertex(a);
        if (a.keyword == 1) {
            vertices_.pop_back();
            return CommandResult::continued();
        }
        if (vertices_.size() <= 2) return CommandResult::unhandled();
        vertices_.push_back(vertices_.front());
        return create(doc);
    }

    // Enter keeps the justification shown.
    CommandResult justification(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Keyword)
            justification_ = a.keyword;
        else if (!a.text.empty())
            return CommandResult::error(msg(MsgId::kMlineInvalidJustification));
        setting_ = nullptr;
        return CommandResult::continued();
    }

    // Enter keeps the scale shown.
    CommandResult scale(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Number && a.number != 0)
            scale_ = a.number;
        else if (a.kind == StepAnswer::Kind::Number || !a.text.empty())
            return CommandResult::error(msg(MsgId::kMlineScaleNonZero));
        setting_ = nullptr;
        return CommandResult::continued();
    }

    // Enter keeps the style shown; a style the drawing lacks is refused.
    CommandResult style(const StepAnswer& a, Document& doc) {
        if (!a.text.empty()) {
            const std::string typed(a.text);
            if (!doc.mline_styles.count(typed))
                return CommandResult::error(msg(MsgId::kMlineStyleNotFound, typed));
            style_ = typed;
        }
        setting_ = nullptr;
        return CommandResult::continued();
    }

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

    const S* setting_ = nullptr;
    std::vector<Point2D> vertices_;
    Point2D cursor_{};
    double scale_ = 1.0;
    int justification_ = 1;
    std::string style_;
    std::optional<EntityId> created_;
};

using MlineStep = MultilineCommand::S;
const MlineStep MultilineCommand::kStart{MsgId::kMlineStartPrompt, Takes::Point | Takes::Keyword,
                                         &MultilineCommand::start, kMlineSettings};
const MlineStep MultilineCommand::kNext{MsgId::kMlineNextPointPrompt, Takes::Point | Takes::Keyword,
                                        &MultilineCommand::next, kMlineNextWords};
const MlineStep MultilineCommand::kJustification{
    MsgId::kMlineJustificationPrompt, Takes::Keyword | Takes::Text,
    &MultilineCommand::justification, kMlineJustifications};
const MlineStep MultilineCommand::kScale{MsgId::kMlineScalePrompt, Takes::Number | Takes::Text,
                                         &MultilineCommand::scale};
const MlineStep MultilineCommand::kStyle{MsgId::kMlineStylePrompt, Takes::Text,
                                         &MultilineCommand::style};

}  // namespace

std::unique_ptr<Command> make_multiline() { return std::make_unique<MultilineCommand>(); }

}  // namespace cad::cmd
