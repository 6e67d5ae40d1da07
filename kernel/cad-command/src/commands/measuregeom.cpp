// MEASUREGEOM: one measurement of a distance between two points, the area of a closed object,
// the radius of a circle or arc, or the angle at a vertex, answered as a message.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/geom/curve.h"
#include "commands/inquiry_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Runs a measurement as a chain of steps: a keyword chooses the branch, and each handler checks
// the kind of answer, stores its point and moves the current step on, or computes the figures and
// finishes. The points needed by a later handler or by the preview live in the command between
// steps. An answer that does not fit leaves the current step in place, so the same question
// stands. The document is only read, and a finished measurement is both returned as a message and
// kept as plain text.
constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// The measurements, in the order the prompt lists them; DIST is a shorter word for DISTANCE.
constexpr StepKeyword kMeasureGeomOptions[] = {
    {"D", "DISTANCE", MsgId::kMeasureGeomOptionDistance, MsgId::kMeasureGeomOptionDistance},
    {"A", "AREA", MsgId::kMeasureGeomOptionArea, MsgId::kMeasureGeomOptionArea},
    {"R", "RADIUS", MsgId::kMeasureGeomOptionRadius, MsgId::kMeasureGeomOptionRadius},
    {"N", "ANGLE", MsgId::kMeasureGeomOptionAngle, MsgId::kMeasureGeomOptionAngle},
    {"Q", "QUICK", MsgId::kMeasureGeomOptionQuick, MsgId::kMeasureGeomOptionQuick},
    {"", "DIST"},
};

// The figures of one picked entity: its length along the curve, its radius, its area.
Message quick_text(const Entity& e) {
    // Starts with the kind's name and adds only the figures that apply: a circle gets length,
    // radius and area, while an entity with none of them is answered by its name alone.
    std::vector<Message> parts{verbatim(fmt::format("{}:", kind_info(entity_kind(e)).list_name))};
    // XLINE and RAY entities run on without end, so no length is asked of them.
    const bool curve = !entity_is<XLine>(e) && !entity_is<Ray>(e);
    if (auto c = curve ? geom::Curve::of(e) : std::nullopt) {
        parts.push_back(msg(MsgId::kMeasureGeomQuickLength, c->length()));
    }
    if (const auto* c = entity_if<Circle>(&e)) {
        parts.push_back(msg(MsgId::kMeasureGeomQuickRadius, c->radius));
    }
    if (const auto* a = entity_if<Arc>(&e)) {
        parts.push_back(msg(MsgId::kMeasureGeomQuickRadius, a->radius));
    }
    // The area is left out when entity_area gives no value for the entity.
    if (auto area = entity_area(e)) parts.push_back(msg(MsgId::kMeasureGeomQuickArea, *area));
    return concat(std::move(parts));
}

// Every step after the choice takes text only to say that it wants its pick or point.
class MeasureGeomCommand final : public ShownStepCommand<MeasureGeomCommand> {
public:
    using S = cad::cmd::Step<MeasureGeomCommand>;
    // Steps are told apart by address, in the preview and in the choice of what to show, so each
    // must stay a single object; a copy with equal contents would not match.
    static const S kOption, kDistanceFrom, kDistanceTo, kArea, kRadius, kVertex, kAngleFrom,
        kAngleTo, kQuick;

    std::string name() const override { return "MEASUREGEOM"; }

    std::optional<CommandPreview> preview() const override {
        // Nothing is drawn before the first pointer move or after the command has finished.
        if (!cursor_ || is_finished(status_)) return std::nullopt;
        // This step is reached only through distance_from, which sets the first point, so the
        // dereference below has a value.
        if (at_ == &kDistanceTo) {
            return CommandPreview{{*first_, *cursor_}, false, PreviewType::Line};
        }
        // The vertex goes in the middle of the path, so the two sides of the angle meet there
        // although it was picked first. Both stored points are set by the time this step is
        // current.
        if (at_ == &kAngleTo) {
            return CommandPreview{{*first_, *vertex_, *cursor_}, false, PreviewType::Polyline};
        }
        return std::nullopt;
    }

    std::optional<EntityId> created_id() const override { return std::nullopt; }

    const std::string& result() const { return result_; }

private:
    const S* step() const override { return at_; }

    // The choice answers a click with a hint its prompt does not ask for.
    Takes shown(const S& s) const override {
        // The step accepts a point as well, which choose() answers with a reminder; leaving it out
        // here keeps the prompt from asking for one.
        if (&s == &kOption) return Takes::Keyword | Takes::Text;
        // The later steps also accept text, but only the pick or the point is shown as wanted.
        return takes(s.accepts, Takes::Selection) ? Takes::Selection : Takes::Point;
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                // The position is kept at every step, so the preview can be drawn as soon as a
                // step that has one becomes current.
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    // Leaves the step and the stored points untouched, so the user can answer the same prompt
    // again.
    static CommandResult follow_prompt() {
        return CommandResult::error(msg(MsgId::kMeasureGeomFollowPrompt));
    }

    // A click or an unknown word gets a reply and the choice stays open; only a keyword moves on.
    CommandResult choose(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Point)
            return CommandResult::message(msg(MsgId::kMeasureGeomChooseFirst));
        if (a.kind != StepAnswer::Kind::Keyword)
            return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        // Indexed by the keyword's position in kMeasureGeomOptions, so both lists must keep the
        // same order and length. N is entry 3 and leads to the vertex step; DIST is entry 5 and
        // leads to the same step as D.
        static constexpr const S* kFirstSteps[] = {&kDistanceFrom, &kArea,  &kRadius,
                                                   &kVertex,       &kQuick, &kDistanceFrom};
        at_ = kFirstSteps[a.keyword];
        first_.reset();
        return CommandResult::continued();
    }

    CommandResult distance_from(const StepAnswer& a, Document&) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        first_ = a.point;
        at_ = &kDistanceTo;
        return CommandResult::continued();
    }

    CommandResult distance_to(const StepAnswer& a, Document&) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        // The differences keep their sign, from the first point to the second. From (1,1) to (4,5)
        // the answer is distance 5, dx 3, dy 4 and about 53.13 degrees; the reverse direction
        // gives -3, -4 and about -126.87. Two equal points give distance 0 and angle 0.
        const double dx = a.point.x - first_->x, dy = a.point.y - first_->y;
        return done(msg(MsgId::kMeasureGeomDistance, std::hypot(dx, dy), dx, dy,
                        std::atan2(dy, dx) * kDegPerRad));
    }

    // Picks without a filter on kind, so the nearest entity is taken first and only then asked for
    // its area.
    CommandResult area(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        auto id = nearest_by_box(doc, a.point.x, a.point.y, 5.0);
        const Entity* e = id ? get_entity(std::as_const(doc), *id) : nullptr;
        const auto found = e ? entity_area(*e) : std::nullopt;
        // No entity and an entity without an area get the same reply, and the step stays current
        // for another pick.
        if (!found) return CommandResult::message(msg(MsgId::kMeasureGeomNoArea));
        return done(msg(MsgId::kMeasureGeomArea, *found));
    }

    // The pick is not limited to circles and arcs: when another kind is found, the reply asks
    // again and the command stays on this step.
    CommandResult radius(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        auto id = nearest_by_box(doc, a.point.x, a.point.y, 5.0);
        const Entity* e = id ? get_entity(std::as_const(doc), *id) : nullptr;
        if (const auto* c = e ? entity_if<Circle>(e) : nullptr) {
            // A circle is answered with its diameter too, an arc with its radius alone.
            return done(msg(MsgId::kMeasureGeomRadiusDiameter, c->radius, 2 * c->radius));
        }
        if (const auto* arc = e ? entity_if<Arc>(e) : nullptr) {
            return done(msg(MsgId::kMeasureGeomRadius, arc->radius));
        }
        return CommandResult::message(msg(MsgId::kMeasureGeomPickCircleOrArc));
    }

    // The vertex is asked for before the two ends, because both directions are measured from it.
    CommandResult vertex(const StepAnswer& a, Document&) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        vertex_ = a.point;
        at_ = &kAngleFrom;
        return CommandResult::continued();
    }

    CommandResult angle_from(const StepAnswer& a, Document&) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        // Shares its field with the distance branch; only one of the two branches runs in a
        // command.
        first_ = a.point;
        at_ = &kAngleTo;
        return CommandResult::continued();
    }

    // Takes the direction from the vertex to each end and reports the angle between them, from 0
    // to 180 degrees, whichever end was picked first.
    CommandResult angle_end(const StepAnswer& a, Document&) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        const Point2D p = a.point;
        const double a1 = std::atan2(first_->y - vertex_->y, first_->x - vertex_->x);
        const double a2 = std::atan2(p.y - vertex_->y, p.x - vertex_->x);
        double deg = std::fabs(a2 - a1) * kDegPerRad;
        // Directions jump from 180 to -180 degrees, so a raw difference can go the long way round:
        // ends at 170 and -170 differ by 340, which becomes 20.
        if (deg > 180.0) deg = 360.0 - deg;
        return done(msg(MsgId::kMeasureGeomAngle, deg));
    }

    // Uses pick_entity_at_point where the area and radius steps search by box, and accepts
    // whatever kind it returns.
    CommandResult quick(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) return follow_prompt();
        auto id = pick_entity_at_point(doc, a.point.x, a.point.y);
        const Entity* e = id ? get_entity(std::as_const(doc), *id) : nullptr;
        if (!e) return CommandResult::message(msg(MsgId::kMeasureGeomNothingPicked));
        return done(quick_text(*e));
    }

    // The common end of every measurement. The text is taken before the message is moved into the
    // result, and the completed status also stops the preview.
    CommandResult done(Message m) {
        result_ = message_text(m);
        status_ = CommandStatus::Completed;
        return CommandResult::message(std::move(m));
    }

    // Decides which handler gets the next answer. No handler sets it back to the choice, so one
    // command gives one measurement.
    const S* at_ = &kOption;
    std::optional<Point2D> first_;  // first point (distance) or first end (angle)
    // Set only in the angle branch, before the first end.
    std::optional<Point2D> vertex_;
    std::optional<Point2D> cursor_;
    // Empty until a measurement succeeds; hints and errors are not stored here.
    std::string result_;
};

using MeasureStep = MeasureGeomCommand::S;
constexpr Takes kMeasurePoint = Takes::Point | Takes::Text;
// A pick still reaches its handler as an answer of kind Point, which is why the area, radius and
// quick handlers test for that kind and search the document themselves.
constexpr Takes kMeasurePick = Takes::Selection | Takes::Text;
// The only step with keywords; their positions are what choose() receives.
const MeasureStep MeasureGeomCommand::kOption{MsgId::kMeasureGeomOptionPrompt,
                                              Takes::Point | Takes::Keyword | Takes::Text,
                                              &MeasureGeomCommand::choose, kMeasureGeomOptions};
const MeasureStep MeasureGeomCommand::kDistanceFrom{
    MsgId::kMeasureGeomFirstPointPrompt, kMeasurePoint, &MeasureGeomCommand::distance_from};
const MeasureStep MeasureGeomCommand::kDistanceTo{MsgId::kMeasureGeomSecondPointPrompt,
                                                  kMeasurePoint, &MeasureGeomCommand::distance_to};
const MeasureStep MeasureGeomCommand::kArea{MsgId::kMeasureGeomAreaPrompt, kMeasurePick,
                                            &MeasureGeomCommand::area};
const MeasureStep MeasureGeomCommand::kRadius{MsgId::kMeasureGeomRadiusPrompt, kMeasurePick,
                                              &MeasureGeomCommand::radius};
// The angle branch runs through three steps: this one, the first end, then the second end, which
// computes the result.
const MeasureStep MeasureGeomCommand::kVertex{MsgId::kMeasureGeomVertexPrompt, kMeasurePoint,
                                              &MeasureGeomCommand::vertex};
const MeasureStep MeasureGeomCommand::kAngleFrom{MsgId::kMeasureGeomFirstEndPrompt, kMeasurePoint,
                                                 &MeasureGeomCommand::angle_from};
const MeasureStep MeasureGeomCommand::kAngleTo{MsgId::kMeasureGeomSecondEndPrompt, kMeasurePoint,
                                               &MeasureGeomCommand::angle_end};
// Finishes on a single pick, with no further step.
const MeasureStep MeasureGeomCommand::kQuick{MsgId::kMeasureGeomQuickPrompt, kMeasurePick,
                                             &MeasureGeomCommand::quick};

}  // namespace

// Each call gives a fresh command that starts at the choice, with no points stored.
std::unique_ptr<Command> make_measuregeom() { return std::make_unique<MeasureGeomCommand>(); }

}  // namespace cad::cmd
