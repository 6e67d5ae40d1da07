// LENGTHEN: each picked object changes size at the end nearer the pick, by a delta (10 unless
// typed), a percentage or to a total, or dynamically to a clicked point. An arc's delta and total
// are angles in radians, as the lengthen operation takes them.
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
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

class LengthenCommand final : public Command {
public:
    std::string name() const override { return "LENGTHEN"; }
    CommandStatus status() const override { return status_; }
    void cancel() override { status_ = CommandStatus::Cancelled; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p;
        switch (step_) {
            case Step::Pick:
                p = CommandPrompt::selecting(msg(MsgId::kLengthenSelectPrompt));
                p.options = {"DElta", "Percent", "Total", "DYnamic"};
                return p;
            case Step::Value:
                p.say(msg(mode_ == LengthenMode::Delta     ? MsgId::kLengthenDeltaPrompt
                          : mode_ == LengthenMode::Percent ? MsgId::kLengthenPercentPrompt
                                                           : MsgId::kLengthenTotalPrompt,
                          number_text(value_)));
                p.expects_value = true;
                return p;
            case Step::DynamicEnd:
                return CommandPrompt::point(msg(MsgId::kLengthenEndPointPrompt));
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ != Step::Pick) {
                    step_ = Step::Pick;
                    return CommandResult::continued();
                }
                status_ = CommandStatus::Completed;
                return CommandResult::created(EntityId::random());
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        if (step_ == Step::DynamicEnd) {
            step_ = Step::Pick;
            if (const auto* e = cad::core::get_entity(doc, target_)) {
                if (const auto cv = cad::geom::Curve::of(*e)) {
                    if (auto n = size_to(*e, *cv, at_end_, p)) {
                        cad::edit::lengthen_entity(doc, target_, LengthenMode::Total, *n, at_end_);
                    }
                }
            }
            return CommandResult::continued();
        }
        if (step_ != Step::Pick) return CommandResult::unhandled();
        const auto hit = pick_entity_at_point(doc, p.x, p.y);
        const cad::core::Entity* e = hit ? cad::core::get_entity(doc, *hit) : nullptr;
        const auto cv = e ? cad::geom::Curve::of(*e) : std::nullopt;
        if (!cv || cv->closed()) return CommandResult::continued();
        const bool at_end = nearer_end(*cv, p);
        if (dynamic_) {
            target_ = *hit;
            at_end_ = at_end;
            step_ = Step::DynamicEnd;
            return CommandResult::continued();
        }
        cad::edit::lengthen_entity(doc, *hit, mode_, value_, at_end);
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string word = keyword(text);
        if (word.empty()) return on_input(CommandInput::right_click(0.0, 0.0), doc);
        if (step_ != Step::Pick) return CommandResult::unhandled();
        auto ask = [&](LengthenMode mode, double initial) {
            if (mode_ != mode) value_ = initial;
            mode_ = mode;
            dynamic_ = false;
            step_ = Step::Value;
            return CommandResult::continued();
        };
        if (word == "DE" || word == "DELTA") return ask(LengthenMode::Delta, 10.0);
        if (word == "P" || word == "PERCENT") return ask(LengthenMode::Percent, 100.0);
        if (word == "T" || word == "TOTAL") return ask(LengthenMode::Total, 1.0);
        if (word == "DY" || word == "DYNAMIC") {
            dynamic_ = true;
            return CommandResult::continued();
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, Document&) override {
        if (step_ != Step::Value) return CommandResult::unhandled();
        if (mode_ != LengthenMode::Delta && !(value > 0.0))
            return CommandResult::error(msg(MsgId::kValueMustBePositive));
        value_ = value;
        step_ = Step::Pick;
        return CommandResult::continued();
    }

private:
    enum class Step { Pick, Value, DynamicEnd };

    CommandStatus status_ = CommandStatus::Active;
    Step step_ = Step::Pick;
    LengthenMode mode_ = LengthenMode::Delta;
    double value_ = 10.0;
    bool dynamic_ = false;
    EntityId target_{};
    bool at_end_ = true;
};

}  // namespace

std::unique_ptr<Command> make_lengthen() { return std::make_unique<LengthenCommand>(); }

}  // namespace cad::cmd
