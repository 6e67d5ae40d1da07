// BREAK: pick an object, then break it at one point, or type F for a first and second point
// (the stretch between them goes; "@" for the second point breaks at the first).
#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/entity_store.h"
#include "cad/edit/curve_edit.h"
#include "cad/geom/curve.h"
#include "commands/curve_pick.h"

namespace cad::cmd {

using cad::core::Document;
using cad::core::EntityId;
using cad::core::Point2D;

namespace {

class BreakCommand final : public Command {
public:
    std::string name() const override { return "BREAK"; }
    CommandStatus status() const override {
        if (step_ == Step::Done) return CommandStatus::Completed;
        if (step_ == Step::Cancelled) return CommandStatus::Cancelled;
        return CommandStatus::Running;
    }
    void cancel() override { step_ = Step::Cancelled; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case Step::Select:
                return CommandPrompt::selecting(msg(MsgId::kSelectObjectsPrompt));
            case Step::BreakPoint:
                p.say(msg(MsgId::kBreakPointPrompt));
                p.option(msg(MsgId::kBreakOptionFirst));
                p.requires_input = true;
                return p;
            case Step::First:
                return CommandPrompt::point(msg(MsgId::kBreakFirstPointPrompt));
            case Step::Second:
                p.say(msg(MsgId::kBreakSecondPointPrompt));
                p.option(msg(MsgId::kBreakOptionAtFirst));
                p.requires_input = true;
                return p;
            case Step::Done:
            case Step::Cancelled:
                break;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
            case CommandInput::Kind::Cancel:
                step_ = Step::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (step_) {
            case Step::Select: {
                auto hit = pick_nearest_curve(doc, p);
                if (!hit) return CommandResult::unhandled();
                target_ = *hit;
                first_ = p;
                step_ = Step::BreakPoint;
                return CommandResult::continued();
            }
            case Step::BreakPoint:
                return apply(doc, p, std::nullopt);
            case Step::First:
                first_ = p;
                step_ = Step::Second;
                return CommandResult::continued();
            case Step::Second:
                return apply(doc, *first_, p);
            case Step::Done:
            case Step::Cancelled:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string word = keyword(text);
        if (step_ == Step::BreakPoint &&
            (word == "F" || word == chinese_text(MsgId::kBreakOptionFirst))) {
            step_ = Step::First;
            return CommandResult::continued();
        }
        if (step_ == Step::Second &&
            (word == "@" || word == chinese_text(MsgId::kBreakOptionAtFirst)) && first_) {
            // Equal points cut an open curve there; a closed one can only be opened at one point.
            CommandResult r = apply(doc, *first_, *first_);
            if (r.kind == CommandResult::Kind::Unhandled) r = apply(doc, *first_, std::nullopt);
            return r;
        }
        return CommandResult::unhandled();
    }

    // A pre-selected object is the one to break.
    bool apply_arguments(std::string_view text) override {
        auto ids = selection_argument(text);
        if (!ids || ids->empty() || step_ != Step::Select) return false;
        target_ = ids->front();
        step_ = Step::BreakPoint;
        return true;
    }

private:
    enum class Step { Select, BreakPoint, First, Second, Done, Cancelled };

    // Clicks near the object count as the points of it nearest to them.
    CommandResult apply(Document& doc, Point2D a, std::optional<Point2D> b) {
        if (!target_) return CommandResult::unhandled();
        const cad::core::Entity* e = cad::core::get_entity(doc, *target_);
        const auto cv = e ? cad::geom::Curve::of(*e) : std::nullopt;
        if (!cv) return CommandResult::unhandled();
        auto onto = [&](Point2D p) { return cv->point(cv->nearest_param(p)); };
        auto done = cad::edit::apply_break(doc, *target_, onto(a),
                                           b ? std::optional(onto(*b)) : std::nullopt);
        if (std::holds_alternative<cad::core::BreakError>(done)) return CommandResult::unhandled();
        step_ = Step::Done;
        // The object keeps its id: its first piece is the object itself, changed.
        return CommandResult::created(*target_);
    }

    Step step_ = Step::Select;
    std::optional<EntityId> target_;
    std::optional<Point2D> first_;
};

}  // namespace

std::unique_ptr<Command> make_break() { return std::make_unique<BreakCommand>(); }

}  // namespace cad::cmd
