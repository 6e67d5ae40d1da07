// LENGTHEN: each picked object changes size at the end nearer the pick, by a delta (10 unless
// typed), a percentage or to a total, or dynamically to a clicked point. An arc's delta and total
// are angles in radians, as the lengthen operation takes them.
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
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
using cad::edit::LengthenMode;

namespace {

// Whether the pick lies nearer the curve's end than its start.
bool nearer_end(const cad::geom::Curve& cv, Point2D pick) {
    return cad::geom::dist(pick, cv.point(cv.hi())) <= cad::geom::dist(pick, cv.point(cv.lo()));
}

// The size that puts the moving end at (or across from) the point: an arc's sweep to the point's
// angle; another curve's length to the point's foot, going on along the end tangent past the end.
std::optional<double> size_to(const cad::core::Entity& e, const cad::geom::Curve& cv, bool at_end,
                              Point2D p) {
    if (const auto* a = cad::core::entity_if<cad::core::Arc>(&e)) {
        const double ang = std::atan2(p.y - a->center.y, p.x - a->center.x);
        const double sweep = at_end ? cad::geom::normalize_angle(ang - a->start_angle)
                                    : cad::geom::normalize_angle(a->end_angle - ang);
        return sweep > 0.0 ? std::optional(sweep) : std::nullopt;
    }
    const double t = cv.nearest_param(p);
    double size = at_end ? cv.length(cv.lo(), t) : cv.length(t, cv.hi());
    const double end = at_end ? cv.hi() : cv.lo();
    if (std::fabs(t - end) < 1e-12) {
        Point2D d = cv.derivative(end);
        const double len = std::hypot(d.x, d.y);
        if (len > 0.0) {
            const Point2D q = cv.point(end);
            const double sign = at_end ? 1.0 : -1.0;
            size += std::max(0.0, sign * ((p.x - q.x) * d.x + (p.y - q.y) * d.y) / len);
        }
    }
    return size;
}

// The words of the picking step, in the order `pick` reads them.
constexpr StepKeyword kLengthenKeywords[] = {
    {"DE", "DELTA"}, {"P", "PERCENT"}, {"T", "TOTAL"}, {"DY", "DYNAMIC"}};

class LengthenCommand final : public EnterStepCommand<LengthenCommand> {
public:
    std::string name() const override { return "LENGTHEN"; }
    // The object whose end a click places is shown until it is placed.
    std::vector<EntityId> picked() const override { return picked_one(dragging_); }

private:
    const Step<LengthenCommand>* step() const override {
        static const Step<LengthenCommand> kSteps[] = {
            {MsgId::kLengthenSelectPrompt, Takes::Selection | Takes::Keyword,
             &LengthenCommand::pick, kLengthenKeywords},
            {MsgId::kLengthenDeltaPrompt, Takes::Number, &LengthenCommand::take_value},
            {MsgId::kLengthenEndPointPrompt, Takes::Point, &LengthenCommand::drag_end},
        };
        if (asking_) return &kSteps[1];
        return dragging_ ? &kSteps[2] : &kSteps[0];
    }
    Message prompt_words(const Step<LengthenCommand>& s) const override {
        if (s.prompt != MsgId::kLengthenDeltaPrompt) return msg(s.prompt);
        return msg(mode_ == LengthenMode::Delta     ? MsgId::kLengthenDeltaPrompt
                   : mode_ == LengthenMode::Percent ? MsgId::kLengthenPercentPrompt
                                                    : MsgId::kLengthenTotalPrompt,
                   number_text(value_));
    }
    void finish_prompt(CommandPrompt& p, const Step<LengthenCommand>& s) const override {
        if (s.prompt == MsgId::kLengthenSelectPrompt)
            p.options = {"DElta", "Percent", "Total", "DYnamic"};
    }
    CommandResult on_pointer(const CommandInput& input, Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return back_or_end();
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<LengthenCommand>&, Document&) override {
        return back_or_end();
    }

    // Enter or a right click leaves a value or end point unchanged; at the picks it ends.
    CommandResult back_or_end() {
        if (asking_ || dragging_) {
            asking_ = false;
            dragging_.reset();
            return CommandResult::continued();
        }
        status_ = CommandStatus::Completed;
        return CommandResult::created(EntityId::random());
    }

    CommandResult pick(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword) return choose(a.keyword);
        const Point2D p = a.point;
        const auto hit = pick_entity_at_point(doc, p.x, p.y);
        const cad::core::Entity* e = hit ? cad::core::get_entity(doc, *hit) : nullptr;
        const auto cv = e ? cad::geom::Curve::of(*e) : std::nullopt;
        if (!cv || cv->closed()) return CommandResult::continued();
        const bool at_end = nearer_end(*cv, p);
        if (dynamic_) {
            dragging_ = *hit;
            at_end_ = at_end;
            return CommandResult::continued();
        }
        cad::edit::lengthen_entity(doc, *hit, mode_, value_, at_end);
        return CommandResult::continued();
    }

    CommandResult choose(int keyword) {
        auto ask = [&](LengthenMode mode, double initial) {
            if (mode_ != mode) value_ = initial;
            mode_ = mode;
            dynamic_ = false;
            asking_ = true;
            return CommandResult::continued();
        };
        switch (keyword) {
            case 0:
                return ask(LengthenMode::Delta, 10.0);
            case 1:
                return ask(LengthenMode::Percent, 100.0);
            case 2:
                return ask(LengthenMode::Total, 1.0);
            default:
                dynamic_ = true;
                return CommandResult::continued();
        }
    }

    CommandResult take_value(const StepAnswer& a, Document&) {
        if (mode_ != LengthenMode::Delta && !(a.number > 0.0))
            return CommandResult::error(msg(MsgId::kValueMustBePositive));
        value_ = a.number;
        asking_ = false;
        return CommandResult::continued();
    }

    CommandResult drag_end(const StepAnswer& a, Document& doc) {
        const EntityId target = *dragging_;
        dragging_.reset();
        if (const auto* e = cad::core::get_entity(doc, target)) {
            if (const auto cv = cad::geom::Curve::of(*e)) {
                if (auto n = size_to(*e, *cv, at_end_, a.point)) {
                    cad::edit::lengthen_entity(doc, target, LengthenMode::Total, *n, at_end_);
                }
            }
        }
        return CommandResult::continued();
    }

    LengthenMode mode_ = LengthenMode::Delta;
    double value_ = 10.0;
    bool dynamic_ = false;
    bool asking_ = false;               // a value for the mode is awaited
    std::optional<EntityId> dragging_;  // the object whose end a click places
    bool at_end_ = true;
};

}  // namespace

std::unique_ptr<Command> make_lengthen() { return std::make_unique<LengthenCommand>(); }

}  // namespace cad::cmd
