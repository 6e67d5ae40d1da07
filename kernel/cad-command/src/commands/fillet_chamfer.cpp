// FILLET and CHAMFER: round or cut the corner between two picked objects, or every corner of a
// picked polyline. The geometry is the editing library's; these objects hold the settings and
// the steps, and answer in English as the rest of these commands' prompts do.
#include <cmath>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/entity_store.h"
#include "cad/edit/corner.h"
#include "cad/geom/primitives.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::core::Point2D;

namespace {

using geom::kDegree;

bool is_polyline(const cad::core::Document& doc, const EntityId& id) {
    const auto* e = cad::core::get_entity(doc, id);
    return e && cad::core::entity_is<cad::core::Polyline>(*e);
}

class FilletCommand final : public Command {
public:
    enum Step : std::uint8_t {
        SelectFirst,
        EnterRadius,
        SelectFirstLine,
        SelectSecondLine,
        SelectPolyline,
        Done
    };

    std::string name() const override { return "FILLET"; }
    CommandStatus status() const override {
        return step_ == Done ? CommandStatus::Completed : CommandStatus::Running;
    }
    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case SelectFirst:
                p.say(msg(MsgId::kFilletSelectFirstPrompt));
                p.options = {"Polyline", "Radius", "Trim", "mUltiple"};
                p.requires_input = true;
                return p;
            case EnterRadius:
                p.say(msg(MsgId::kFilletRadiusPrompt));
                p.expects_value = true;
                return p;
            case SelectFirstLine:
                return CommandPrompt::selecting(msg(MsgId::kCornerSelectFirstLinePrompt));
            case SelectSecondLine:
                return CommandPrompt::selecting(msg(MsgId::kCornerSelectSecondLinePrompt));
            case SelectPolyline:
                return CommandPrompt::selecting(msg(MsgId::kCornerSelectPolylinePrompt));
            case Done:
                break;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        if (input.kind != CommandInput::Kind::Point) return CommandResult::unhandled();
        const Point2D at = input.where();
        switch (step_) {
            case SelectFirst:
            case SelectFirstLine: {
                const auto hit = edit::pick_fillet_object(doc, at);
                if (!hit) return CommandResult::unhandled();
                first_ = *hit;
                first_pick_ = at;
                step_ = SelectSecondLine;
                return CommandResult::continued();
            }
            case SelectSecondLine: {
                const auto hit = edit::pick_fillet_object(doc, at);
                if (!hit || !first_) return CommandResult::unhandled();
                // The same object again is only a corner of one polyline.
                if (*hit == *first_ && !is_polyline(doc, *hit)) return CommandResult::unhandled();
                const auto result = edit::fillet_entities(doc, *first_, *hit, radius_,
                                                          first_pick_.value_or(at), at, trim_);
                if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
                    return CommandResult::error(verbatim(err->message()));
                }
                return finish();
            }
            case SelectPolyline: {
                const auto hit = edit::pick_fillet_object(doc, at);
                if (!hit || !is_polyline(doc, *hit)) return CommandResult::unhandled();
                const auto result = edit::fillet_polyline(doc, *hit, radius_);
                step_ = Done;
                if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
                    return CommandResult::error(verbatim(err->message()));
                }
                return CommandResult::message(
                    msg(MsgId::kFilletPolylineDone, std::get<std::size_t>(result)));
            }
            case EnterRadius:
            case Done:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        const std::string word = keyword(text);
        if (step_ == SelectFirst) {
            if (word == "P" || word == "POLYLINE") {
                step_ = SelectPolyline;
            } else if (word == "R" || word == "RADIUS") {
                step_ = EnterRadius;
            } else if (word == "M" || word == "MULTIPLE") {
                multiple_ = true;
            } else if (word == "T" || word == "TRIM") {
                trim_ = !trim_;
                return CommandResult::message(
                    msg(trim_ ? MsgId::kFilletTrimOn : MsgId::kFilletTrimOff));
            } else if (auto n = parse_finite(word)) {
                return on_number(*n, doc);
            }
            return CommandResult::continued();
        }
        if (step_ == EnterRadius) {
            if (auto n = parse_finite(word)) return on_number(*n, doc);
            return CommandResult::continued();
        }
        return CommandResult::continued();
    }

    CommandResult on_number(double value, cad::core::Document&) override {
        if (step_ != SelectFirst && step_ != EnterRadius) return CommandResult::unhandled();
        if (value < 0.0) return CommandResult::error(msg(MsgId::kFilletRadiusNegative));
        radius_ = value;
        step_ = SelectFirstLine;
        return CommandResult::continued();
    }

    void cancel() override { step_ = Done; }

private:
    // One fillet made: the command ends, or with mUltiple asks for the next pair.
    CommandResult finish() {
        first_.reset();
        first_pick_.reset();
        if (multiple_) {
            step_ = SelectFirstLine;
            return CommandResult::continued();
        }
        step_ = Done;
        return CommandResult::created(EntityId::random());
    }

    Step step_ = SelectFirst;
    double radius_ = 0.5;
    bool trim_ = true;
    bool multiple_ = false;
    std::optional<EntityId> first_;
    std::optional<Point2D> first_pick_;
};

class ChamferCommand final : public Command {
public:
    enum Step : std::uint8_t {
        SelectFirst,
        FirstDistance,
        SecondDistance,
        EnterAngle,
        SelectFirstLine,
        SelectSecondLine,
        SelectPolyline,
        Done,
        Aborted
    };

    std::string name() const override { return "CHAMFER"; }
    CommandStatus status() const override {
        if (step_ == Done) return CommandStatus::Completed;
        if (step_ == Aborted) return CommandStatus::Cancelled;
        return CommandStatus::Running;
    }
    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        p.requires_input = true;
        switch (step_) {
            case SelectFirst:
                p.say(msg(MsgId::kChamferSelectFirstPrompt,
                          use_angle_ ? msg(MsgId::kChamferDistanceAngle, distance1_, angle_)
                                     : msg(MsgId::kChamferDistances, distance1_, distance2_)));
                break;
            case FirstDistance:
                p.say(msg(MsgId::kChamferFirstDistancePrompt));
                break;
            case SecondDistance:
                p.say(msg(MsgId::kChamferSecondDistancePrompt));
                break;
            case EnterAngle:
                p.say(msg(MsgId::kChamferAnglePrompt));
                break;
            case SelectFirstLine:
                p.say(msg(MsgId::kCornerSelectFirstLinePrompt));
                break;
            case SelectSecondLine:
                p.say(msg(MsgId::kCornerSelectSecondLinePrompt));
                break;
            case SelectPolyline:
                p.say(msg(MsgId::kCornerSelectPolylinePrompt));
                break;
            case Done:
                p.say(msg(MsgId::kChamferComplete));
                break;
            case Aborted:
                p.message.clear();
                break;
        }
        return p;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                step_ = Aborted;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == SelectFirst) {
                    step_ = SelectFirstLine;
                    return CommandResult::continued();
                }
                step_ = Aborted;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D at = input.where();
        switch (step_) {
            case SelectFirst:
            case SelectFirstLine:
                if (const auto hit = edit::pick_chamfer_object(doc, at)) {
                    first_ = *hit;
                    first_pick_ = at;
                    step_ = SelectSecondLine;
                }
                return CommandResult::continued();
            case SelectSecondLine: {
                const auto hit = edit::pick_chamfer_object(doc, at);
                if (!hit || !first_) return CommandResult::continued();
                if (*hit == *first_ && !is_polyline(doc, *hit)) return CommandResult::continued();
                const auto result = edit::chamfer_entities(
                    doc, *first_, *hit, distance1_, second_distance(), trim_, first_pick_, at);
                if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
                    return CommandResult::error(verbatim(err->message()));
                }
                const auto& ids = std::get<std::vector<EntityId>>(result);
                if (!ids.empty()) created_ = ids.front();
                step_ = Done;
                return CommandResult::created(created_.value_or(EntityId::random()));
            }
            case SelectPolyline: {
                const auto hit = edit::pick_chamfer_object(doc, at);
                if (!hit || !is_polyline(doc, *hit)) return CommandResult::unhandled();
                const auto result =
                    edit::chamfer_polyline(doc, *hit, distance1_, second_distance());
                step_ = Done;
                if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
                    return CommandResult::error(verbatim(err->message()));
                }
                return CommandResult::message(
                    msg(MsgId::kChamferPolylineDone, std::get<std::size_t>(result)));
            }
            default:
                return CommandResult::unhandled();
        }
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        const std::string word = keyword(text);
        switch (step_) {
            case SelectFirst:
                if (word == "P" || word == "POLYLINE") {
                    step_ = SelectPolyline;
                } else if (word == "D" || word == "DISTANCE") {
                    use_angle_ = false;
                    step_ = FirstDistance;
                } else if (word == "A" || word == "ANGLE") {
                    use_angle_ = true;
                    step_ = FirstDistance;
                } else if (word == "T" || word == "TRIM") {
                    trim_ = !trim_;
                } else if (word == "M" || word == "METHOD") {
                    use_angle_ = !use_angle_;
                }
                return CommandResult::continued();
            case FirstDistance:
            case SecondDistance:
            case EnterAngle:
                if (auto n = parse_finite(word)) return on_number(*n, doc);
                return CommandResult::continued();
            default:
                return CommandResult::unhandled();
        }
    }

    CommandResult on_number(double value, cad::core::Document&) override {
        switch (step_) {
            case FirstDistance:
                if (value < 0.0) return CommandResult::error(msg(MsgId::kChamferInvalidDistance));
                distance1_ = value;
                step_ = use_angle_ ? EnterAngle : SecondDistance;
                return CommandResult::continued();
            case SecondDistance:
                if (value < 0.0) return CommandResult::error(msg(MsgId::kChamferInvalidDistance));
                distance2_ = value;
                step_ = SelectFirstLine;
                return CommandResult::continued();
            case EnterAngle:
                // A cut at 90 degrees or more would run along or behind the second line.
                if (!(value >= 0.0 && value < 90.0))
                    return CommandResult::error(msg(MsgId::kChamferInvalidAngle));
                angle_ = value;
                step_ = SelectFirstLine;
                return CommandResult::continued();
            default:
                return CommandResult::unhandled();
        }
    }

    std::optional<EntityId> created_id() const override { return created_; }
    void cancel() override { step_ = Aborted; }

private:
    double second_distance() const {
        return use_angle_ ? distance1_ * std::tan(angle_ * kDegree) : distance2_;
    }

    Step step_ = SelectFirst;
    double distance1_ = 1.0;
    double distance2_ = 1.0;
    double angle_ = 45.0;
    bool use_angle_ = false;
    bool trim_ = true;
    std::optional<EntityId> first_;
    std::optional<Point2D> first_pick_;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_fillet() { return std::make_unique<FilletCommand>(); }
std::unique_ptr<Command> make_chamfer() { return std::make_unique<ChamferCommand>(); }

}  // namespace cad::cmd
