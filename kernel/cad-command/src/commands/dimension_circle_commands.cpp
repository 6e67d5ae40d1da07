// DIMANGULAR, DIMRADIUS, DIMDIAMETER, DIMARC and DIMJOGGED: a dimension of a circular feature
// from a clicked centre, the clicks that give its size and angles, and the text's place.
#include <memory>
#include <numbers>
#include <vector>

#include "cad/core/entity_store.h"
#include "dimension_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

enum class CircleDim { Angular, Radius, Diameter, Arc, Jogged };

// The prompts after the centre, one per value collected, then the one of the last click (none
// when the last value is itself the text's place).
struct Steps {
    const char* name;
    MsgId first;
    std::vector<MsgId> values;
    MsgId last;  // kNone: none
    bool moves;  // a pointer move answers Continue
};

const Steps& steps_of(CircleDim kind) {
    static const Steps angular{
        "DIMANGULAR",
        MsgId::kCenterPrompt,
        {MsgId::kDimAngularFirstEdgePrompt, MsgId::kDimAngularSecondEdgePrompt},
        MsgId::kDimArcLocationPrompt,
        true};
    static const Steps radius{"DIMRADIUS",
                              MsgId::kCenterPrompt,
                              {MsgId::kDimRadiusPointPrompt},
                              MsgId::kDimLeaderLocationPrompt,
                              true};
    static const Steps diameter{"DIMDIAMETER",
                                MsgId::kCenterPrompt,
                                {MsgId::kDimDiameterPointPrompt},
                                MsgId::kDimLeaderLocationPrompt,
                                true};
    static const Steps arc{"DIMARC",
                           MsgId::kDimArcSelectPrompt,
                           {MsgId::kRadiusPrompt, MsgId::kStartAnglePrompt, MsgId::kEndAnglePrompt,
                            MsgId::kDimTextLocationPrompt},
                           MsgId::kNone,
                           false};
    static const Steps jogged{"DIMJOGGED",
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
    return radius;
}

class CircleDimensionCommand final : public DimensionCommand {
public:
    explicit CircleDimensionCommand(CircleDim kind) : kind_(kind), steps_(steps_of(kind)) {}
    std::string name() const override { return steps_.name; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!center_) return CommandPrompt::point(msg(steps_.first));
        if (points_.size() < steps_.values.size()) {
            return CommandPrompt::point(msg(steps_.values[points_.size()]));
        }
        if (steps_.last == MsgId::kNone) return std::nullopt;
        return CommandPrompt::point(msg(steps_.last));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Move) {
            return steps_.moves ? CommandResult::continued() : CommandResult::unhandled();
        }
        if (input.kind != CommandInput::Kind::Point || is_finished(status_)) {
            return CommandResult::unhandled();
        }
        const Point3D p = plane_point(input);
        if (!center_) {
            center_ = p;
            status_ = CommandStatus::Running;
            return CommandResult::continued();
        }
        points_.push_back(p);
        if (points_.size() < steps_.values.size() + (steps_.last != MsgId::kNone ? 1 : 0)) {
            return CommandResult::continued();
        }
        return finish(doc, build(doc, p));
    }

private:
    // The record from the centre and the clicks, its definition point and text at the last one.
    DimensionEntity build(const Document& doc, const Point3D& last) const {
        const Point3D c = *center_;
        const double r = plane_distance(c, points_[0]);
        switch (kind_) {
            case CircleDim::Angular: {
                const double a1 = direction_angle(c, points_[0]),
                             a2 = direction_angle(c, points_[1]);
                DimensionEntity d = new_dimension(DimAngular{c, a1, a2}, last);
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
                const double jog_angle = direction_angle(c, points_[1]) * 57.29577951308232;
                DimensionEntity d =
                    new_dimension(DimJogged{c, r, jog_angle, plane_distance(c, points_[2])}, last);
                d.actual_measurement = r;
                return d;
            }
        }
        return new_dimension(DimRadial{c, r}, last);
    }

    CircleDim kind_;
    const Steps& steps_;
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
