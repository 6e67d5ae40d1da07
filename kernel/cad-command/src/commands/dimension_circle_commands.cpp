// DIMANGULAR, DIMRADIUS, DIMDIAMETER, DIMARC and DIMJOGGED: a dimension of a circular feature
// from a clicked centre, the clicks that give its size and angles, and the text's place.
#include <memory>
#include <numbers>
#include <vector>

#include "cad/cmd/steps.h"
#include "cad/core/entity_store.h"
#include "dimension_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Turns a fixed series of clicks into one dimension record for a circular feature. One command
// class serves five kinds: prompts_of gives the prompts of a kind, the constructor turns them into
// steps, and step() finds the current one from the number of clicks held. Clicks after the centre
// gather in points_, and the last one makes build read them by position and hand the record to
// finish. The order of the prompts and the indexes used in build must therefore change together.
enum class CircleDim { Angular, Radius, Diameter, Arc, Jogged };

// The prompts after the centre, one per value collected, then the one of the last click (none
// when the last value is itself the text's place).
struct CircleDimPrompts {
    const char* name;
    MsgId first;
    // The answer to values[i] lands in points_[i], which is how build finds it.
    std::vector<MsgId> values;
    MsgId last;  // kNone: none
    bool moves;  // a pointer move answers Continue
};

// The tables are function statics, so the reference a command keeps to one of them outlives the
// command.
const CircleDimPrompts& prompts_of(CircleDim kind) {
    static const CircleDimPrompts angular{
        "DIMANGULAR",
        MsgId::kCenterPrompt,
        {MsgId::kDimAngularFirstEdgePrompt, MsgId::kDimAngularSecondEdgePrompt},
        MsgId::kDimArcLocationPrompt,
        true};
    static const CircleDimPrompts radius{"DIMRADIUS",
                                         MsgId::kCenterPrompt,
                                         {MsgId::kDimRadiusPointPrompt},
                                         MsgId::kDimLeaderLocationPrompt,
                                         true};
    static const CircleDimPrompts diameter{"DIMDIAMETER",
                                           MsgId::kCenterPrompt,
                                           {MsgId::kDimDiameterPointPrompt},
                                           MsgId::kDimLeaderLocationPrompt,
                                           true};
    // Four values and no last prompt make five clicks with the centre. The fourth value is the
    // text's place, which build receives as `last`.
    static const CircleDimPrompts arc{"DIMARC",
                                      MsgId::kDimArcSelectPrompt,
                                      {MsgId::kRadiusPrompt, MsgId::kStartAnglePrompt,
                                       MsgId::kEndAnglePrompt, MsgId::kDimTextLocationPrompt},
                                      MsgId::kNone,
                                      false};
    static const CircleDimPrompts jogged{"DIMJOGGED",
                                         MsgId::kCenterPrompt,
                                         {MsgId::kRadiusPrompt, MsgId::kJogAnglePrompt,
                                          MsgId::kJogDistancePrompt, MsgId::kDimTextLocationPrompt},
                                         MsgId::kNone,
                                         false};
    switch (kind) {
        case CircleDim::Angular:
            return angular;
        case CircleDim::Radius:
            return radius;
        case CircleDim::Diameter:
            return diameter;
        case CircleDim::Arc:
            return arc;
        case CircleDim::Jogged:
            return jogged;
    }
    // Reached only by a value outside the enumerators; it gives every path a return.
    return radius;
}

// Every step takes one click: the centre, then one click per prompt after it.
class CircleDimensionCommand final : public StepCommand<CircleDimensionCommand, DimensionCommand> {
public:
    // The steps are laid out once here, and their number later tells take_point which click is the
    // last.
    explicit CircleDimensionCommand(CircleDim kind) : kind_(kind), prompts_(prompts_of(kind)) {
        steps_.push_back({prompts_.first, Takes::Point, &CircleDimensionCommand::take_center});
        for (MsgId value : prompts_.values)
            steps_.push_back({value, Takes::Point, &CircleDimensionCommand::take_point});
        if (prompts_.last != MsgId::kNone)
            steps_.push_back({prompts_.last, Takes::Point, &CircleDimensionCommand::take_point});
    }
    std::string name() const override { return prompts_.name; }

private:
    const Step<CircleDimensionCommand>* step() const override {
        // Without a centre the first step is current; after that each stored point moves one step
        // on. DIMRADIUS has three steps, so after the centre and two points the index is 3 and
        // there is no step left.
        const std::size_t at = center_ ? 1 + points_.size() : 0;
        return at < steps_.size() ? &steps_[at] : nullptr;
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind == CommandInput::Kind::Move && prompts_.moves)
            return CommandResult::continued();
        return CommandResult::unhandled();
    }

    CommandResult take_center(const StepAnswer& a, Document&) {
        // Setting the centre is also what moves step() off the first prompt.
        center_ = a.plane_point();
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult take_point(const StepAnswer& a, Document& doc) {
        const Point3D p = a.plane_point();
        points_.push_back(p);
        // The 1 counts the centre. DIMANGULAR has four steps, so its first two points continue and
        // the third builds the record.
        if (1 + points_.size() < steps_.size()) return CommandResult::continued();
        return finish(doc, build(doc, p));
    }

    // The record from the centre and the clicks, its definition point and text at the last one.
    DimensionEntity build(const Document& doc, const Point3D& last) const {
        const Point3D c = *center_;
        // The first click after the centre sets the radius by its distance: centre (0,0) and click
        // (3,4) give 5. The angular case does not use it.
        const double r = plane_distance(c, points_[0]);
        switch (kind_) {
            case CircleDim::Angular: {
                const double a1 = direction_angle(c, points_[0]),
                             a2 = direction_angle(c, points_[1]);
                DimensionEntity d = new_dimension(DimAngular{c, a1, a2}, last);
                // The order of the edge clicks matters: edges at 170° and then -170° sweep 20°,
                // the reverse order 340°.
                d.actual_measurement = ccw_sweep(a1, a2);  // radians, as files keep angles
                return d;
            }
            case CircleDim::Radius:
            case CircleDim::Diameter:
                return circle_dimension(doc, c, r, last, kind_ == CircleDim::Diameter);
            case CircleDim::Arc: {
                const double a1 = direction_angle(c, points_[1]),
                             a2 = direction_angle(c, points_[2]);
                DimensionEntity d = new_dimension(DimArcLength{c, a1, a2, r}, last);
                d.actual_measurement = r * std::fabs(a2 - a1);
                return d;
            }
            case CircleDim::Jogged: {
                // This angle is turned into degrees, unlike the angular and arc cases, which keep
                // radians: a click straight above the centre gives 90.
                const double jog_angle = direction_angle(c, points_[1]) * 57.29577951308232;
                DimensionEntity d =
                    new_dimension(DimJogged{c, r, jog_angle, plane_distance(c, points_[2])}, last);
                // The measured value is the full radius; the jog's angle and distance do not alter
                // it.
                d.actual_measurement = r;
                return d;
            }
        }
        return new_dimension(DimRadial{c, r}, last);
    }

    CircleDim kind_;
    const CircleDimPrompts& prompts_;
    std::vector<Step<CircleDimensionCommand>> steps_;
    // Empty until the first click; build dereferences it, which holds because points are taken
    // only after the centre step.
    std::optional<Point3D> center_;
    std::vector<Point3D> points_;  // the clicks after the centre
};

}  // namespace

std::unique_ptr<Command> make_dimangular() {
    return std::make_unique<CircleDimensionCommand>(CircleDim::Angular);
}
std::unique_ptr<Command> make_dimradius() {
    return std::make_unique<CircleDimensionCommand>(CircleDim::Radius);
}
std::unique_ptr<Command> make_dimdiameter() {
    return std::make_unique<CircleDimensionCommand>(CircleDim::Diameter);
}
std::unique_ptr<Command> make_dimarc() {
    return std::make_unique<CircleDimensionCommand>(CircleDim::Arc);
}
std::unique_ptr<Command> make_dimjogged() {
    return std::make_unique<CircleDimensionCommand>(CircleDim::Jogged);
}

}  // namespace cad::cmd
