// BREAK: pick an object, then break it at one point, or type F for a first and second point
// (the stretch between them goes; "@" for the second point breaks at the first).
#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/core/entity_store.h"
#include "cad/edit/curve_edit.h"
#include "cad/geom/curve.h"
#include "commands/curve_pick.h"

namespace cad::cmd {

using cad::core::Document;
using cad::core::EntityId;
using cad::core::Point2D;

namespace {

// F (or the option's own words) asks for two points; at the second, "@" breaks at the first.
constexpr StepKeyword kBreakFirstKeyword[] = {
    {"F", "", MsgId::kBreakOptionFirst, MsgId::kBreakOptionFirst}};
constexpr StepKeyword kBreakAtFirstKeyword[] = {
    {"@", "", MsgId::kBreakOptionAtFirst, MsgId::kBreakOptionAtFirst}};

class BreakCommand final : public EnterStepCommand<BreakCommand> {
public:
    // The command counts as under way from its start.
    BreakCommand() { status_ = CommandStatus::Running; }
    std::string name() const override { return "BREAK"; }
    // The object is shown while its break points are given.
    std::vector<EntityId> picked() const override {
        if (is_finished(status_)) return {};
        return picked_one(target_);
    }

    // A pre-selected object is the one to break.
    bool apply_arguments(std::string_view text) override {
        auto ids = selection_argument(text);
        if (!ids || ids->empty() || target_ || is_finished(status_)) return false;
        target_ = ids->front();
        return true;
    }

private:
    const Step<BreakCommand>* step() const override {
        static const Step<BreakCommand> kSteps[] = {
            {MsgId::kSelectObjectsPrompt, Takes::Selection, &BreakCommand::pick},
            {MsgId::kBreakPointPrompt, Takes::Point | Takes::Keyword, &BreakCommand::break_at,
             kBreakFirstKeyword},
            {MsgId::kBreakFirstPointPrompt, Takes::Point, &BreakCommand::take_first},
            {MsgId::kBreakSecondPointPrompt, Takes::Point | Takes::Keyword,
             &BreakCommand::break_between, kBreakAtFirstKeyword},
        };
        if (!target_) return &kSteps[0];
        if (!two_points_) return &kSteps[1];
        return first_given_ ? &kSteps[3] : &kSteps[2];
    }
    // The steps that offer a word wait for it: clicks still answer them, but typed text goes to
    // the word rather than being read as coordinates.
    void finish_prompt(CommandPrompt& p, const Step<BreakCommand>& s) const override {
        if (s.keywords.empty()) return;
        p.requires_point = false;
        p.requires_input = true;
    }
    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind == CommandInput::Kind::Move) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult pick(const StepAnswer& a, Document& doc) {
        auto hit = pick_nearest_curve(doc, a.point);
        if (!hit) return CommandResult::unhandled();
        target_ = *hit;
        first_ = a.point;
        return CommandResult::continued();
    }
    CommandResult break_at(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword) {
            two_points_ = true;
            return CommandResult::continued();
        }
        return apply(doc, a.point, std::nullopt);
    }
    CommandResult take_first(const StepAnswer& a, Document&) {
        first_ = a.point;
        first_given_ = true;
        return CommandResult::continued();
    }
    CommandResult break_between(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) return apply(doc, *first_, a.point);
        // Equal points cut an open curve there; a closed one can only be opened at one point.
        CommandResult r = apply(doc, *first_, *first_);
        if (r.kind == CommandResult::Kind::Unhandled) r = apply(doc, *first_, std::nullopt);
        return r;
    }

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
        status_ = CommandStatus::Completed;
        // The object keeps its id: its first piece is the object itself, changed.
        return CommandResult::created(*target_);
    }

    std::optional<EntityId> target_;
    std::optional<Point2D> first_;  // the pick on the object, then the first of two points
    bool two_points_ = false;       // F: the break runs between two points
    bool first_given_ = false;
};

}  // namespace

std::unique_ptr<Command> make_break() { return std::make_unique<BreakCommand>(); }

}  // namespace cad::cmd
