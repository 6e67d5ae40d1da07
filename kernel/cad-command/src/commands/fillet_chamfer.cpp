// FILLET and CHAMFER: round or cut the corner between two picked objects, or every corner of a
// picked polyline. The geometry is the editing library's; these objects hold the settings and
// the steps, and answer in English as the rest of these commands' prompts do.
#include <cmath>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/steps.h"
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

// The words of FILLET's opening step, in the order `FilletCommand::open` reads them.
constexpr StepKeyword kFilletKeywords[] = {
    {"P", "POLYLINE"}, {"R", "RADIUS"}, {"M", "MULTIPLE"}, {"T", "TRIM"}};

// FILLET's steps read any typed text and answer what they do not take with Continue; their
// prompts keep the flags the page knows them by.
class FilletCommand final : public EnterStepCommand<FilletCommand> {
public:
    // The command counts as under way from its start; cancelling it ends it.
    FilletCommand() { status_ = CommandStatus::Running; }
    std::string name() const override { return "FILLET"; }
    void cancel() override { status_ = CommandStatus::Completed; }
    // The first object is shown while the second is picked.
    std::vector<EntityId> picked() const override { return picked_one(first_); }

private:
    const Step<FilletCommand>* step() const override {
        static const Step<FilletCommand> kSteps[] = {
            {MsgId::kFilletSelectFirstPrompt,
             Takes::Selection | Takes::Keyword | Takes::Number | Takes::Text, &FilletCommand::open,
             kFilletKeywords},
            {MsgId::kFilletRadiusPrompt, Takes::Number | Takes::Text, &FilletCommand::take_radius},
            {MsgId::kCornerSelectFirstLinePrompt, Takes::Selection | Takes::Text,
             &FilletCommand::pick_first},
            {MsgId::kCornerSelectSecondLinePrompt, Takes::Selection | Takes::Text,
             &FilletCommand::pick_second},
            {MsgId::kCornerSelectPolylinePrompt, Takes::Selection | Takes::Text,
             &FilletCommand::pick_polyline},
        };
        if (polyline_) return &kSteps[4];
        if (asking_radius_) return &kSteps[1];
        if (first_) return &kSteps[3];
        return opening_ ? &kSteps[0] : &kSteps[2];
    }
    void finish_prompt(CommandPrompt& p, const Step<FilletCommand>& s) const override {
        switch (s.prompt) {
            case MsgId::kFilletSelectFirstPrompt:
                p.options = {"Polyline", "Radius", "Trim", "mUltiple"};
                p.requires_point = p.expects_value = false;
                break;
            default:
                p.requires_input = false;
                break;
        }
    }

    CommandResult open(const StepAnswer& a, cad::core::Document& doc) {
        switch (a.kind) {
            case StepAnswer::Kind::Point:
                return pick_first(a, doc);
            case StepAnswer::Kind::Number:
                return set_radius(a.number);
            case StepAnswer::Kind::Text:
                return CommandResult::continued();
            case StepAnswer::Kind::Keyword:
                break;
        }
        switch (a.keyword) {
            case 0:
                polyline_ = true;
                break;
            case 1:
                asking_radius_ = true;
                break;
            case 2:
                multiple_ = true;
                break;
            default:
                trim_ = !trim_;
                return CommandResult::message(
                    msg(trim_ ? MsgId::kFilletTrimOn : MsgId::kFilletTrimOff));
        }
        return CommandResult::continued();
    }
    CommandResult take_radius(const StepAnswer& a, cad::core::Document&) {
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::continued();
        return set_radius(a.number);
    }
    CommandResult set_radius(double value) {
        if (value < 0.0) return CommandResult::error(msg(MsgId::kFilletRadiusNegative));
        radius_ = value;
        asking_radius_ = opening_ = false;
        return CommandResult::continued();
    }
    CommandResult pick_first(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::continued();
        const auto hit = edit::pick_fillet_object(doc, a.point);
        if (!hit) return CommandResult::unhandled();
        first_ = *hit;
        first_pick_ = a.point;
        return CommandResult::continued();
    }
    CommandResult pick_second(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::continued();
        const Point2D at = a.point;
        const auto hit = edit::pick_fillet_object(doc, at);
        if (!hit) return CommandResult::unhandled();
        // The same object again is only a corner of one polyline.
        if (*hit == *first_ && !is_polyline(doc, *hit)) return CommandResult::unhandled();
        const auto result =
            edit::fillet_entities(doc, *first_, *hit, radius_, first_pick_.value_or(at), at, trim_);
        if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
            return CommandResult::error(corner_edit_error_message(*err));
        }
        return finish();
    }
    CommandResult pick_polyline(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::continued();
        const auto hit = edit::pick_fillet_object(doc, a.point);
        if (!hit || !is_polyline(doc, *hit)) return CommandResult::unhandled();
        const auto result = edit::fillet_polyline(doc, *hit, radius_);
        status_ = CommandStatus::Completed;
        if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
            return CommandResult::error(corner_edit_error_message(*err));
        }
        return CommandResult::message(
            msg(MsgId::kFilletPolylineDone, std::get<std::size_t>(result)));
    }

    // One fillet made: the command ends, or with mUltiple asks for the next pair.
    CommandResult finish() {
        first_.reset();
        first_pick_.reset();
        if (multiple_) {
            opening_ = false;
            return CommandResult::continued();
        }
        status_ = CommandStatus::Completed;
        return CommandResult::created(EntityId::random());
    }

    double radius_ = 0.5;
    bool trim_ = true;
    bool multiple_ = false;
    bool opening_ = true;  // the first prompt, with its options, is still shown
    bool asking_radius_ = false;
    bool polyline_ = false;  // every corner of one polyline
    std::optional<EntityId> first_;
    std::optional<Point2D> first_pick_;
};

// The words of CHAMFER's opening step, in the order `ChamferCommand::open` reads them.
constexpr StepKeyword kChamferKeywords[] = {
    {"P", "POLYLINE"}, {"D", "DISTANCE"}, {"A", "ANGLE"}, {"T", "TRIM"}, {"M", "METHOD"}};

// CHAMFER's prompts all wait for typed words, clicks answering them too; the values are read
// from the typed text. Text a step does not take is answered Continue at the opening and at the
// values.
class ChamferCommand final : public EnterStepCommand<ChamferCommand> {
public:
    // The command counts as under way from its start.
    ChamferCommand() { status_ = CommandStatus::Running; }
    std::string name() const override { return "CHAMFER"; }

    // The ended command still says how it ended: the reply to its last step shows it.
    std::optional<CommandPrompt> prompt() const override {
        if (!is_finished(status_)) return EnterStepCommand::prompt();
        CommandPrompt p;
        p.requires_input = true;
        if (status_ == CommandStatus::Completed) p.say(msg(MsgId::kChamferComplete));
        return p;
    }
    std::optional<EntityId> created_id() const override { return created_; }
    std::vector<EntityId> picked() const override { return picked_one(first_); }

private:
    const Step<ChamferCommand>* step() const override {
        static const Step<ChamferCommand> kSteps[] = {
            {MsgId::kChamferSelectFirstPrompt, Takes::Selection | Takes::Keyword | Takes::Text,
             &ChamferCommand::open, kChamferKeywords},
            {MsgId::kChamferFirstDistancePrompt, Takes::Number | Takes::Text,
             &ChamferCommand::take_first_distance},
            {MsgId::kChamferSecondDistancePrompt, Takes::Number | Takes::Text,
             &ChamferCommand::take_second_value},
            {MsgId::kChamferAnglePrompt, Takes::Number | Takes::Text,
             &ChamferCommand::take_second_value},
            {MsgId::kCornerSelectFirstLinePrompt, Takes::Selection, &ChamferCommand::pick_first},
            {MsgId::kCornerSelectSecondLinePrompt, Takes::Selection, &ChamferCommand::pick_second},
            {MsgId::kCornerSelectPolylinePrompt, Takes::Selection, &ChamferCommand::pick_polyline},
        };
        if (polyline_) return &kSteps[6];
        if (asking_) {
            if (!distance_given_) return &kSteps[1];
            return use_angle_ ? &kSteps[3] : &kSteps[2];
        }
        if (first_) return &kSteps[5];
        return opening_ ? &kSteps[0] : &kSteps[4];
    }
    Message prompt_words(const Step<ChamferCommand>& s) const override {
        if (s.prompt != MsgId::kChamferSelectFirstPrompt) return msg(s.prompt);
        return msg(MsgId::kChamferSelectFirstPrompt,
                   use_angle_ ? msg(MsgId::kChamferDistanceAngle, distance1_, angle_)
                              : msg(MsgId::kChamferDistances, distance1_, distance2_));
    }
    void finish_prompt(CommandPrompt& p, const Step<ChamferCommand>&) const override {
        p.requires_point = p.expects_value = false;
        p.requires_input = true;
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                if (opening_ && !polyline_ && !asking_ && !first_ && !is_finished(status_)) {
                    opening_ = false;
                    return CommandResult::continued();
                }
                break;
            case CommandInput::Kind::Cancel:
            case CommandInput::Kind::Point:
                break;
        }
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult open(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) return pick_first(a, doc);
        // Enter keeps the distances shown, as the right click does: the lines are picked next.
        if (a.kind == StepAnswer::Kind::Text && trim(a.text).empty()) opening_ = false;
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::continued();
        switch (a.keyword) {
            case 0:
                polyline_ = true;
                break;
            case 1:
            case 2:
                use_angle_ = a.keyword == 2;
                asking_ = true;
                distance_given_ = false;
                break;
            case 3:
                trim_ = !trim_;
                break;
            default:
                use_angle_ = !use_angle_;
                break;
        }
        return CommandResult::continued();
    }
    CommandResult take_first_distance(const StepAnswer& a, cad::core::Document&) {
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::continued();
        if (a.number < 0.0) return CommandResult::error(msg(MsgId::kChamferInvalidDistance));
        distance1_ = a.number;
        distance_given_ = true;
        return CommandResult::continued();
    }
    // The second distance, or the angle when the chamfer is given by distance and angle.
    CommandResult take_second_value(const StepAnswer& a, cad::core::Document&) {
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::continued();
        const double value = a.number;
        if (use_angle_) {
            // A cut at 90 degrees or more would run along or behind the second line.
            if (!(value >= 0.0 && value < 90.0))
                return CommandResult::error(msg(MsgId::kChamferInvalidAngle));
            angle_ = value;
        } else {
            if (value < 0.0) return CommandResult::error(msg(MsgId::kChamferInvalidDistance));
            distance2_ = value;
        }
        asking_ = opening_ = false;
        return CommandResult::continued();
    }
    CommandResult pick_first(const StepAnswer& a, cad::core::Document& doc) {
        if (const auto hit = edit::pick_chamfer_object(doc, a.point)) {
            first_ = *hit;
            first_pick_ = a.point;
        }
        return CommandResult::continued();
    }
    CommandResult pick_second(const StepAnswer& a, cad::core::Document& doc) {
        const Point2D at = a.point;
        const auto hit = edit::pick_chamfer_object(doc, at);
        if (!hit) return CommandResult::continued();
        if (*hit == *first_ && !is_polyline(doc, *hit)) return CommandResult::continued();
        const auto result = edit::chamfer_entities(doc, *first_, *hit, distance1_,
                                                   second_distance(), trim_, first_pick_, at);
        if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
            return CommandResult::error(corner_edit_error_message(*err));
        }
        const auto& ids = std::get<std::vector<EntityId>>(result);
        if (!ids.empty()) created_ = ids.front();
        status_ = CommandStatus::Completed;
        return CommandResult::created(created_.value_or(EntityId::random()));
    }
    CommandResult pick_polyline(const StepAnswer& a, cad::core::Document& doc) {
        const auto hit = edit::pick_chamfer_object(doc, a.point);
        if (!hit || !is_polyline(doc, *hit)) return CommandResult::unhandled();
        const auto result = edit::chamfer_polyline(doc, *hit, distance1_, second_distance());
        status_ = CommandStatus::Completed;
        if (const auto* err = std::get_if<edit::CornerEditError>(&result)) {
            return CommandResult::error(corner_edit_error_message(*err));
        }
        return CommandResult::message(
            msg(MsgId::kChamferPolylineDone, std::get<std::size_t>(result)));
    }

    double second_distance() const {
        return use_angle_ ? distance1_ * std::tan(angle_ * kDegree) : distance2_;
    }

    double distance1_ = 1.0;
    double distance2_ = 1.0;
    double angle_ = 45.0;
    bool use_angle_ = false;
    bool trim_ = true;
    bool opening_ = true;          // the first prompt, with the settings, is still shown
    bool asking_ = false;          // the distances (or distance and angle) are being typed
    bool distance_given_ = false;  // the first of them is in
    bool polyline_ = false;        // every corner of one polyline
    std::optional<EntityId> first_;
    std::optional<Point2D> first_pick_;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_fillet() { return std::make_unique<FilletCommand>(); }
std::unique_ptr<Command> make_chamfer() { return std::make_unique<ChamferCommand>(); }

}  // namespace cad::cmd
