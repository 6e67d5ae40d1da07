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
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/geom/curve.h"
#include "commands/inquiry_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

constexpr double kDegPerRad = 180.0 / std::numbers::pi;

constexpr MsgId kMeasureGeomOptions[] = {
    MsgId::kMeasureGeomOptionDistance, MsgId::kMeasureGeomOptionArea,
    MsgId::kMeasureGeomOptionRadius,   MsgId::kMeasureGeomOptionAngle,
    MsgId::kMeasureGeomOptionQuick,
};

// The figures of one picked entity: its length along the curve, its radius, its area.
Message quick_text(const Entity& e) {
    std::vector<Message> parts{verbatim(fmt::format("{}:", kind_info(entity_kind(e)).list_name))};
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
    if (auto area = entity_area(e)) parts.push_back(msg(MsgId::kMeasureGeomQuickArea, *area));
    return concat(std::move(parts));
}

class MeasureGeomCommand final : public StatusCommand {
public:
    enum class Mode { None, Distance, Area, Radius, Angle, Done, Quick };

    std::string name() const override { return "MEASUREGEOM"; }

    std::optional<CommandPrompt> prompt() const override {
        switch (mode_) {
            case Mode::None: {
                CommandPrompt p;
                p.say(msg(MsgId::kMeasureGeomOptionPrompt));
                for (const MsgId option : kMeasureGeomOptions) p.option(msg(option));
                p.requires_input = true;
                return p;
            }
            case Mode::Distance:
                return CommandPrompt::point(msg(first_ ? MsgId::kMeasureGeomSecondPointPrompt
                                                       : MsgId::kMeasureGeomFirstPointPrompt));
            case Mode::Area:
                return CommandPrompt::selecting(msg(MsgId::kMeasureGeomAreaPrompt));
            case Mode::Radius:
                return CommandPrompt::selecting(msg(MsgId::kMeasureGeomRadiusPrompt));
            case Mode::Angle:
                return CommandPrompt::point(msg(angle_step_ == 0 ? MsgId::kMeasureGeomVertexPrompt
                                                : angle_step_ == 1
                                                    ? MsgId::kMeasureGeomFirstEndPrompt
                                                    : MsgId::kMeasureGeomSecondEndPrompt));
            case Mode::Quick:
                return CommandPrompt::selecting(msg(MsgId::kMeasureGeomQuickPrompt));
            case Mode::Done:
                return std::nullopt;
        }
        return std::nullopt;
    }

    CommandResult on_text(std::string_view text, Document&) override {
        if (mode_ != Mode::None) return CommandResult::error(msg(MsgId::kMeasureGeomFollowPrompt));
        const std::string w = keyword(text);
        if (w == "D" || w == "DIST" || w == "DISTANCE" ||
            w == chinese_text(MsgId::kMeasureGeomOptionDistance)) {
            mode_ = Mode::Distance;
            first_.reset();
        } else if (w == "A" || w == "AREA" || w == chinese_text(MsgId::kMeasureGeomOptionArea)) {
            mode_ = Mode::Area;
        } else if (w == "R" || w == "RADIUS" ||
                   w == chinese_text(MsgId::kMeasureGeomOptionRadius)) {
            mode_ = Mode::Radius;
        } else if (w == "N" || w == "ANGLE" || w == chinese_text(MsgId::kMeasureGeomOptionAngle)) {
            mode_ = Mode::Angle;
            angle_step_ = 0;
        } else if (w == "Q" || w == "QUICK" || w == chinese_text(MsgId::kMeasureGeomOptionQuick)) {
            mode_ = Mode::Quick;
        } else {
            return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        }
        return CommandResult::continued();
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::RightClick:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (mode_) {
            case Mode::Distance: {
                if (!first_) {
                    first_ = p;
                    return CommandResult::continued();
                }
                const double dx = p.x - first_->x, dy = p.y - first_->y;
                return done(msg(MsgId::kMeasureGeomDistance, std::hypot(dx, dy), dx, dy,
                                std::atan2(dy, dx) * kDegPerRad));
            }
            case Mode::Area: {
                auto id = nearest_by_box(doc, p.x, p.y, 5.0);
                const Entity* e = id ? get_entity(std::as_const(doc), *id) : nullptr;
                const auto area = e ? entity_area(*e) : std::nullopt;
                if (!area) return CommandResult::message(msg(MsgId::kMeasureGeomNoArea));
                return done(msg(MsgId::kMeasureGeomArea, *area));
            }
            case Mode::Radius: {
                auto id = nearest_by_box(doc, p.x, p.y, 5.0);
                const Entity* e = id ? get_entity(std::as_const(doc), *id) : nullptr;
                if (const auto* c = e ? entity_if<Circle>(e) : nullptr) {
                    return done(msg(MsgId::kMeasureGeomRadiusDiameter, c->radius, 2 * c->radius));
                }
                if (const auto* a = e ? entity_if<Arc>(e) : nullptr) {
                    return done(msg(MsgId::kMeasureGeomRadius, a->radius));
                }
                return CommandResult::message(msg(MsgId::kMeasureGeomPickCircleOrArc));
            }
            case Mode::Angle: {
                if (angle_step_ == 0) {
                    vertex_ = p;
                    angle_step_ = 1;
                    return CommandResult::continued();
                }
                if (angle_step_ == 1) {
                    first_ = p;
                    angle_step_ = 2;
                    return CommandResult::continued();
                }
                const double a1 = std::atan2(first_->y - vertex_->y, first_->x - vertex_->x);
                const double a2 = std::atan2(p.y - vertex_->y, p.x - vertex_->x);
                double deg = std::fabs(a2 - a1) * kDegPerRad;
                if (deg > 180.0) deg = 360.0 - deg;
                return done(msg(MsgId::kMeasureGeomAngle, deg));
            }
            case Mode::Quick: {
                auto id = pick_entity_at_point(doc, p.x, p.y);
                const Entity* e = id ? get_entity(std::as_const(doc), *id) : nullptr;
                if (!e) return CommandResult::message(msg(MsgId::kMeasureGeomNothingPicked));
                return done(quick_text(*e));
            }
            case Mode::None:
            case Mode::Done:
                break;
        }
        return CommandResult::message(msg(MsgId::kMeasureGeomChooseFirst));
    }

    std::optional<CommandPreview> preview() const override {
        if (!cursor_) return std::nullopt;
        if (mode_ == Mode::Distance && first_) {
            return CommandPreview{{*first_, *cursor_}, false, PreviewType::Line};
        }
        if (mode_ == Mode::Angle && angle_step_ == 2) {
            return CommandPreview{{*first_, *vertex_, *cursor_}, false, PreviewType::Polyline};
        }
        return std::nullopt;
    }

    std::optional<EntityId> created_id() const override { return std::nullopt; }

    const std::string& result() const { return result_; }

private:
    CommandResult done(Message m) {
        result_ = message_text(m);
        status_ = CommandStatus::Completed;
        mode_ = Mode::Done;
        return CommandResult::message(std::move(m));
    }

    Mode mode_ = Mode::None;
    std::optional<Point2D> first_;  // first point (distance) or first end (angle)
    std::optional<Point2D> vertex_;
    std::optional<Point2D> cursor_;
    int angle_step_ = 0;
    std::string result_;
};

}  // namespace

std::unique_ptr<Command> make_measuregeom() { return std::make_unique<MeasureGeomCommand>(); }

}  // namespace cad::cmd
