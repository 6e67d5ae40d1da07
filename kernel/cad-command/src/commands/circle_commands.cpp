// CIRCLE, ARC, DONUT and ELLIPSE: circles by centre and radius, arcs by three points, by two
// points and a radius or by centre, start and end, rings of two concentric circles, ellipses.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/geom/primitives.h"
#include "commands/curve_pick.h"
#include "commands/draw_support.h"

namespace cad::cmd {

using cad::core::Point2D;

namespace {

class CircleCommand final : public StatusCommand {
public:
    // A centre and a radius, two ends of a diameter, three points on the circle, or two objects
    // it touches and a radius.
    enum class Mode { Center, TwoPoints, ThreePoints, TangentTangentRadius };

    std::string name() const override { return "CIRCLE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    CommandResult add_circle(double radius, cad::core::Document& doc);
    CommandResult on_rim_point(const cad::core::Point2D& p, cad::core::Document& doc);
    CommandResult on_tangent_pick(const cad::core::Point2D& p, cad::core::Document& doc);
    CommandResult add_tangent_circle(double radius, cad::core::Document& doc);

    Mode mode_ = Mode::Center;
    // The objects picked in the tangent mode, with the clicks that picked them.
    std::vector<std::pair<cad::core::EntityId, cad::core::Point2D>> touched_;
    std::vector<cad::core::Point2D> rim_;  // points given in the two- and three-point modes
    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

class ArcCommand final : public StatusCommand {
public:
    enum class Mode { StartEnd, CenterStartEnd, EndStart };

    std::string name() const override { return "ARC"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    CommandResult on_point(const cad::core::Point2D& p, cad::core::Document& doc);
    CommandResult three_point_arc(const cad::core::Point2D& q, cad::core::Document& doc);
    CommandResult add_arc(const cad::core::Point2D& center, double radius, double start_angle,
                          double end_angle, cad::core::Document& doc);

    std::optional<cad::core::Point2D> start_;
    std::optional<cad::core::Point2D> end_;
    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> cursor_;
    int step_ = 0;
    Mode mode_ = Mode::StartEnd;
    std::optional<cad::core::EntityId> created_;
};

class DonutCommand final : public StatusCommand {
public:
    std::string name() const override { return "DONUT"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return last_; }

private:
    CommandResult place(const cad::core::Point2D& center, cad::core::Document& doc);
    CommandResult finish();

    std::optional<double> inner_;
    std::optional<double> outer_;
    std::optional<cad::core::Point2D> cursor_;
    unsigned placed_ = 0;
    std::optional<cad::core::EntityId> last_;
    int step_ = 0;
};

class EllipseCommand final : public StatusCommand {
public:
    std::string name() const override { return "ELLIPSE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    CommandResult set_axis_end(const cad::core::Point2D& p);
    CommandResult add_ellipse(double other_radius, cad::core::Document& doc);

    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> major_end_;
    std::optional<cad::core::Point2D> cursor_;
    // A: the first point is an end of the major axis, the second its other end; C (the start):
    // the first point is the centre.
    bool by_axis_ = false;
    std::optional<cad::core::Point2D> axis_start_;
    int step_ = 0;
    std::optional<cad::core::EntityId> created_;
};

}  // namespace

namespace {

using core::kTwoPi;

// Whether the angle lies on the counter-clockwise sweep from start to end.
bool on_sweep(double angle, double start, double end) {
    double sweep = std::fmod(end - start, kTwoPi);
    if (sweep < 0.0) sweep += kTwoPi;
    double offset = std::fmod(angle - start, kTwoPi);
    if (offset < 0.0) offset += kTwoPi;
    return offset <= sweep;
}

}  // namespace

// ---- CIRCLE ----

namespace {

// The centre of the circle through three points, or none when they lie on one line.
std::optional<Point2D> circumcenter(const Point2D& a, const Point2D& b, const Point2D& c) {
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const double scale = std::max({distance(a, b), distance(b, c), distance(a, c)});
    if (std::abs(d) <= 1e-12 * scale * scale) return std::nullopt;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    return Point2D{(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                   (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
}

Point2D midpoint(const Point2D& a, const Point2D& b) {
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

// The straight line or circle a tangent circle must touch: the piece of the picked object
// nearest the click, a segment taken as its whole line and an arc as its whole circle, as the
// tangent point may lie on their extension.
struct TangentTarget {
    bool straight = true;
    Point2D origin;     // a point of the line, or the circle's centre
    Point2D direction;  // the line's unit direction
    double radius = 0.0;

    Point2D foot(const Point2D& p) const {
        if (straight) {
            const double t = (p.x - origin.x) * direction.x + (p.y - origin.y) * direction.y;
            return {origin.x + t * direction.x, origin.y + t * direction.y};
        }
        const double d = distance(p, origin);
        if (d < kCoincident) return {origin.x + radius, origin.y};
        return {origin.x + (p.x - origin.x) * radius / d, origin.y + (p.y - origin.y) * radius / d};
    }
};

std::optional<TangentTarget> tangent_target(const cad::core::Entity& entity, const Point2D& pick) {
    const std::vector<cad::geom::Span> spans = cad::geom::intersection_spans(entity);
    const cad::geom::Span* nearest = nullptr;
    double best = 0.0;
    for (const cad::geom::Span& span : spans) {
        const double d = cad::geom::distance_to_span(span, pick);
        if (!nearest || d < best) nearest = &span, best = d;
    }
    if (!nearest) return std::nullopt;
    TangentTarget t;
    if (const auto* seg = std::get_if<cad::geom::Segment>(nearest)) {
        const double len = distance(seg->a, seg->b);
        if (len < kCoincident) return std::nullopt;
        t.origin = seg->a;
        t.direction = {(seg->b.x - seg->a.x) / len, (seg->b.y - seg->a.y) / len};
        return t;
    }
    const auto& arc = std::get<cad::geom::ArcSpan>(*nearest);
    if (arc.radius < kCoincident) return std::nullopt;
    t.straight = false;
    t.origin = arc.center;
    t.radius = arc.radius;
    return t;
}

// A place the centre of a circle of radius r touching a target can be: a line parallel to a
// straight target at distance r, or a circle concentric with a round one.
struct CentreLocus {
    bool straight = true;
    Point2D origin;
    Point2D direction;
    double radius = 0.0;
};

std::vector<CentreLocus> centre_loci(const TangentTarget& t, double r) {
    if (t.straight) {
        const Point2D n{-t.direction.y, t.direction.x};
        return {{true, {t.origin.x + r * n.x, t.origin.y + r * n.y}, t.direction, 0.0},
                {true, {t.origin.x - r * n.x, t.origin.y - r * n.y}, t.direction, 0.0}};
    }
    std::vector<CentreLocus> loci{{false, t.origin, {}, t.radius + r}};
    if (std::abs(t.radius - r) > kCoincident)
        loci.push_back({false, t.origin, {}, std::abs(t.radius - r)});
    return loci;
}

void meet(const CentreLocus& a, const CentreLocus& b, std::vector<Point2D>& out) {
    auto along = [](const CentreLocus& l, double t) {
        return Point2D{l.origin.x + t * l.direction.x, l.origin.y + t * l.direction.y};
    };
    if (a.straight && b.straight) {
        for (double t : cad::geom::line_line_params(a.origin, a.direction, b.origin, b.direction))
            out.push_back(along(a, t));
    } else if (a.straight || b.straight) {
        const CentreLocus& line = a.straight ? a : b;
        const CentreLocus& circle = a.straight ? b : a;
        for (double t : cad::geom::line_circle_params(line.origin, line.direction, circle.origin,
                                                      circle.radius))
            out.push_back(along(line, t));
    } else {
        cad::geom::ArcSpan first, second;
        first.center = a.origin, first.radius = a.radius;
        second.center = b.origin, second.radius = b.radius;
        cad::geom::intersect(first, second, out);
    }
}

// The centre of the circle of radius r touching both targets whose tangent points lie nearest
// the clicks that picked them; none when no such circle exists.
std::optional<Point2D> tangent_centre(const TangentTarget& first, const Point2D& first_pick,
                                      const TangentTarget& second, const Point2D& second_pick,
                                      double r) {
    std::vector<Point2D> centres;
    for (const CentreLocus& a : centre_loci(first, r))
        for (const CentreLocus& b : centre_loci(second, r)) meet(a, b, centres);
    std::optional<Point2D> best;
    double best_score = 0.0;
    for (const Point2D& c : centres) {
        const double score =
            distance(first.foot(c), first_pick) + distance(second.foot(c), second_pick);
        if (!best || score < best_score) best = c, best_score = score;
    }
    return best;
}

}  // namespace

std::optional<CommandPrompt> CircleCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    if (mode_ == Mode::TangentTangentRadius) {
        if (touched_.size() < 2) {
            // Clicks here pick objects: snapping them to an end would move the tangent point.
            return CommandPrompt::selecting(msg(touched_.empty()
                                                    ? MsgId::kCircleFirstTangentPrompt
                                                    : MsgId::kCircleSecondTangentPrompt));
        }
        CommandPrompt p;
        p.say(msg(MsgId::kCircleRadiusPrompt));
        p.expects_value = true;
        return p;
    }
    if (mode_ == Mode::TwoPoints) {
        return CommandPrompt::point(msg(rim_.empty() ? MsgId::kCircleDiameterFirstEndPrompt
                                                     : MsgId::kCircleDiameterSecondEndPrompt));
    }
    if (mode_ == Mode::ThreePoints) {
        static constexpr MsgId kPrompts[] = {MsgId::kCircleFirstPointPrompt,
                                             MsgId::kCircleSecondPointPrompt,
                                             MsgId::kCircleThirdPointPrompt};
        return CommandPrompt::point(msg(kPrompts[std::min<std::size_t>(rim_.size(), 2)]));
    }
    if (status_ == CommandStatus::Active) {
        CommandPrompt p = CommandPrompt::point(msg(MsgId::kCenterPrompt));
        p.option(msg(MsgId::kCircleOptionThreePoints));
        p.option(msg(MsgId::kCircleOptionTwoPoints));
        p.option(msg(MsgId::kCircleOptionTangentTangentRadius));
        return p;
    }
    CommandPrompt p = CommandPrompt::point(msg(MsgId::kCircleRadiusOrDiameterPrompt));
    p.option(msg(MsgId::kCircleOptionDiameter));
    p.expects_value = true;
    return p;
}

CommandResult CircleCommand::add_circle(double radius, cad::core::Document& doc) {
    auto id = add_with_current_properties(doc, cad::core::new_circle(flat(*center_), radius));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult CircleCommand::on_rim_point(const Point2D& p, cad::core::Document& doc) {
    for (const Point2D& q : rim_) {
        if (distance(q, p) < kCoincident) return CommandResult::error(msg(MsgId::kPointsCoincide));
    }
    rim_.push_back(p);
    status_ = CommandStatus::Running;
    if (mode_ == Mode::TwoPoints && rim_.size() == 2) {
        center_ = midpoint(rim_[0], rim_[1]);
        return add_circle(distance(rim_[0], rim_[1]) / 2.0, doc);
    }
    if (mode_ == Mode::ThreePoints && rim_.size() == 3) {
        center_ = circumcenter(rim_[0], rim_[1], rim_[2]);
        if (!center_) {
            rim_.pop_back();
            return CommandResult::error(msg(MsgId::kCircleThreePointsInLine));
        }
        return add_circle(distance(*center_, rim_[0]), doc);
    }
    return CommandResult::continued();
}

CommandResult CircleCommand::on_tangent_pick(const Point2D& p, cad::core::Document& doc) {
    if (touched_.size() == 2) return CommandResult::error(msg(MsgId::kCircleTypeRadius));
    const auto id = pick_nearest_curve(doc, p);
    const cad::core::Entity* entity = id ? cad::core::get_entity(doc, *id) : nullptr;
    if (!entity || !tangent_target(*entity, p))
        return CommandResult::error(msg(MsgId::kCircleSelectCurve));
    touched_.emplace_back(*id, p);
    status_ = CommandStatus::Running;
    return CommandResult::continued();
}

CommandResult CircleCommand::add_tangent_circle(double radius, cad::core::Document& doc) {
    std::optional<TangentTarget> targets[2];
    for (int i = 0; i < 2; ++i) {
        const cad::core::Entity* entity = cad::core::get_entity(doc, touched_[i].first);
        if (entity) targets[i] = tangent_target(*entity, touched_[i].second);
        if (!targets[i]) return CommandResult::error(msg(MsgId::kCircleSelectCurve));
    }
    center_ =
        tangent_centre(*targets[0], touched_[0].second, *targets[1], touched_[1].second, radius);
    if (!center_) return CommandResult::error(msg(MsgId::kCircleNotPossible));
    return add_circle(radius, doc);
}

CommandResult CircleCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            if (mode_ == Mode::TangentTangentRadius) return on_tangent_pick(input.where(), doc);
            if (mode_ != Mode::Center) return on_rim_point(input.where(), doc);
            if (!center_) {
                center_ = input.where();
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            const double r = distance(*center_, input.where());
            if (r < kCoincident) return CommandResult::error(msg(MsgId::kCircleRadiusZero));
            return add_circle(r, doc);
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return center_ || !rim_.empty() || !touched_.empty() ? CommandResult::continued()
                                                                 : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult CircleCommand::on_text(std::string_view text, cad::core::Document&) {
    const std::string word = keyword(text);
    // The mode is chosen before the first point.
    if (status_ != CommandStatus::Active || !rim_.empty() || !touched_.empty())
        return CommandResult::unhandled();
    if (word == "2P" || word == chinese_text(MsgId::kCircleWordTwoPoints))
        mode_ = Mode::TwoPoints;
    else if (word == "3P" || word == chinese_text(MsgId::kCircleWordThreePoints))
        mode_ = Mode::ThreePoints;
    else if (word == "T" || word == "TTR" ||
             word == chinese_text(MsgId::kCircleWordTangentTangentRadius))
        mode_ = Mode::TangentTangentRadius;
    else
        return CommandResult::unhandled();
    return CommandResult::continued();
}

CommandResult CircleCommand::on_number(double value, cad::core::Document& doc) {
    if (mode_ == Mode::TangentTangentRadius) {
        if (touched_.size() < 2)
            return CommandResult::error(msg(MsgId::kCircleSelectTwoObjectsFirst));
        if (value <= 0.0) return CommandResult::error(msg(MsgId::kCircleRadiusPositive));
        return add_tangent_circle(value, doc);
    }
    if (!center_ || mode_ != Mode::Center)
        return CommandResult::error(msg(MsgId::kCircleCenterFirst));
    if (value <= 0.0) return CommandResult::error(msg(MsgId::kCircleRadiusPositive));
    return add_circle(value, doc);
}

std::optional<CommandPreview> CircleCommand::preview() const {
    if (!cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    if (mode_ == Mode::Center) {
        if (!center_) return std::nullopt;
        return CommandPreview{{*center_, *cursor_}, true, PreviewType::Circle};
    }
    if (mode_ == Mode::TwoPoints && rim_.size() == 1) {
        return CommandPreview{{midpoint(rim_[0], *cursor_), *cursor_}, true, PreviewType::Circle};
    }
    if (mode_ == Mode::ThreePoints && rim_.size() == 2) {
        if (auto c = circumcenter(rim_[0], rim_[1], *cursor_)) {
            return CommandPreview{{*c, *cursor_}, true, PreviewType::Circle};
        }
    }
    return std::nullopt;
}

// ---- ARC ----

std::optional<CommandPrompt> ArcCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    switch (mode_) {
        case Mode::StartEnd:
            if (step_ == 0) {
                CommandPrompt p = CommandPrompt::point(msg(MsgId::kArcStartPrompt));
                p.option(msg(MsgId::kArcOptionCenter));
                p.option(msg(MsgId::kArcOptionEnd));
                p.requires_input = true;
                return p;
            }
            break;
        case Mode::CenterStartEnd:
            if (step_ == 0) return CommandPrompt::point(msg(MsgId::kCenterPrompt));
            if (step_ == 1) return CommandPrompt::point(msg(MsgId::kLineStartPrompt));
            if (step_ == 2) return CommandPrompt::point(msg(MsgId::kLineEndPrompt));
            return std::nullopt;
        case Mode::EndStart:
            if (step_ == 0) return CommandPrompt::point(msg(MsgId::kArcEndPointPrompt));
            if (step_ == 1) return CommandPrompt::point(msg(MsgId::kLineStartPrompt));
            break;
    }
    if (step_ == 1) return CommandPrompt::point(msg(MsgId::kLineEndPrompt));
    if (step_ == 2) {
        CommandPrompt p = CommandPrompt::point(msg(MsgId::kArcDirectionOrRadiusPrompt));
        p.expects_value = true;
        return p;
    }
    return std::nullopt;
}

CommandResult ArcCommand::on_text(std::string_view text, cad::core::Document&) {
    if (mode_ != Mode::StartEnd || step_ != 0) return CommandResult::unhandled();
    const std::string word = keyword(text);
    if (word == "C" || word == "CENTER") {
        mode_ = Mode::CenterStartEnd;
    } else if (word == "E" || word == "END" || word == "ENDPOINT") {
        mode_ = Mode::EndStart;
    } else {
        return CommandResult::unhandled();
    }
    status_ = CommandStatus::Running;
    return CommandResult::continued();
}

CommandResult ArcCommand::add_arc(const Point2D& center, double radius, double start_angle,
                                  double end_angle, cad::core::Document& doc) {
    auto id = add_with_current_properties(
        doc, cad::core::new_arc(flat(center), radius, start_angle, end_angle));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult ArcCommand::three_point_arc(const Point2D& q, cad::core::Document& doc) {
    if (!start_ || !end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
    const Point2D s = *start_, e = *end_;
    const double d = 2.0 * (q.x * (s.y - e.y) + s.x * (e.y - q.y) + e.x * (q.y - s.y));
    if (std::abs(d) < kCoincident) return CommandResult::error(msg(MsgId::kArcThreePointsInLine));
    const double a = s.x * s.x + s.y * s.y;
    const double b = e.x * e.x + e.y * e.y;
    const double c = q.x * q.x + q.y * q.y;
    const Point2D center{(a * (e.y - q.y) + b * (q.y - s.y) + c * (s.y - e.y)) / d,
                         (a * (q.x - e.x) + b * (s.x - q.x) + c * (e.x - s.x)) / d};
    double start_angle = angle_to(center, s);
    double end_angle = angle_to(center, e);
    // The record runs counter-clockwise from its start angle; when that way round misses the
    // direction point, the arc through it runs from the end point back to the start point.
    if (!on_sweep(angle_to(center, q), start_angle, end_angle)) std::swap(start_angle, end_angle);
    return add_arc(center, distance(s, center), start_angle, end_angle, doc);
}

CommandResult ArcCommand::on_point(const Point2D& p, cad::core::Document& doc) {
    switch (mode_) {
        case Mode::StartEnd:
            if (step_ == 0) {
                start_ = p;
                status_ = CommandStatus::Running;
                step_ = 1;
                return CommandResult::continued();
            }
            if (step_ == 1) {
                if (distance(*start_, p) < kCoincident)
                    return CommandResult::error(msg(MsgId::kArcEndIsStart));
                end_ = p;
                step_ = 2;
                return CommandResult::continued();
            }
            return three_point_arc(p, doc);
        case Mode::EndStart:
            if (step_ == 0) {
                end_ = p;
                status_ = CommandStatus::Running;
                step_ = 1;
                return CommandResult::continued();
            }
            if (step_ == 1) {
                start_ = p;
                step_ = 2;
                return CommandResult::continued();
            }
            return three_point_arc(p, doc);
        case Mode::CenterStartEnd:
            if (step_ == 0) {
                center_ = p;
                status_ = CommandStatus::Running;
                step_ = 1;
                return CommandResult::continued();
            }
            if (step_ == 1) {
                if (distance(*center_, p) < kCoincident)
                    return CommandResult::error(msg(MsgId::kArcStartIsCenter));
                start_ = p;
                step_ = 2;
                return CommandResult::continued();
            }
            if (!center_ || !start_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
            const double r = distance(*center_, *start_);
            if (r < kCoincident) return CommandResult::error(msg(MsgId::kArcStartIsCenter));
            return add_arc(*center_, r, angle_to(*center_, *start_), angle_to(*center_, p), doc);
    }
    return CommandResult::unhandled();
}

CommandResult ArcCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point:
            return on_point(input.where(), doc);
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return step_ != 0 ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult ArcCommand::on_number(double r, cad::core::Document& doc) {
    if (r <= 0.0) return CommandResult::error(msg(MsgId::kCircleRadiusPositive));
    if (step_ != 2 || mode_ == Mode::CenterStartEnd)
        return CommandResult::error(msg(MsgId::kArcStepTakesNoNumber));
    if (!start_ || !end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
    const Point2D s = *start_, e = *end_;
    const double d = distance(s, e);
    if (d < kCoincident) return CommandResult::error(msg(MsgId::kArcStartEndCoincide));
    if (r < d / 2.0) {
        return CommandResult::error(msg(MsgId::kArcRadiusTooSmall, d, d / 2.0));
    }
    const Point2D u{(e.x - s.x) / d, (e.y - s.y) / d};
    double side = 1.0;
    if (cursor_ && u.x * (cursor_->y - s.y) - u.y * (cursor_->x - s.x) < 0.0) side = -1.0;
    const double h = std::sqrt(std::max(0.0, r * r - (d / 2.0) * (d / 2.0)));
    const Point2D c{(s.x + e.x) / 2.0 + side * h * -u.y, (s.y + e.y) / 2.0 + side * h * u.x};
    return add_arc(c, r, angle_to(c, s), angle_to(c, e), doc);
}

std::optional<CommandPreview> ArcCommand::preview() const {
    if (!cursor_ || step_ == 0 || is_finished(status_)) return std::nullopt;
    if (mode_ == Mode::CenterStartEnd) {
        if (step_ == 1 && center_)
            return CommandPreview{{*center_, *cursor_}, false, PreviewType::Line};
        if (step_ == 2 && center_ && start_) {
            return CommandPreview{{*center_, *start_, *cursor_}, false, PreviewType::Arc};
        }
        return std::nullopt;
    }
    if (step_ == 1) {
        const auto& first = mode_ == Mode::StartEnd ? start_ : end_;
        if (first) return CommandPreview{{*first, *cursor_}, false, PreviewType::Arc};
        return std::nullopt;
    }
    if (step_ == 2 && start_ && end_) {
        return CommandPreview{{*start_, *end_, *cursor_}, false, PreviewType::Arc};
    }
    return std::nullopt;
}

// ---- DONUT ----

std::optional<CommandPrompt> DonutCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    CommandPrompt p;
    if (step_ == 0) {
        p.say(msg(MsgId::kDonutInsidePrompt));
        p.expects_value = true;
    } else if (step_ == 1) {
        p.say(msg(MsgId::kDonutOutsidePrompt));
        p.expects_value = true;
    } else {
        p.say(placed_ == 0 ? msg(MsgId::kDonutCenterPrompt)
                           : msg(MsgId::kDonutCenterOrDonePrompt, placed_));
        p.option(msg(MsgId::kWordDone));
        p.requires_point = true;
    }
    return p;
}

CommandResult DonutCommand::on_number(double v, cad::core::Document&) {
    if (v < 0.0) return CommandResult::error(msg(MsgId::kDonutDiameterNegative));
    if (step_ == 0) {
        inner_ = v;
        step_ = 1;
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }
    if (step_ == 1) {
        if (!inner_) return CommandResult::error(msg(MsgId::kDonutMissingInside));
        if (v <= kCoincident) return CommandResult::error(msg(MsgId::kDonutOutsidePositive));
        if (v <= *inner_) return CommandResult::error(msg(MsgId::kDonutOutsideAboveInside));
        outer_ = v;
        step_ = 2;
        return CommandResult::continued();
    }
    return CommandResult::message(msg(MsgId::kDonutSpecifyCenter));
}

CommandResult DonutCommand::place(const Point2D& center, cad::core::Document& doc) {
    if (!inner_) return CommandResult::error(msg(MsgId::kDonutMissingInside));
    if (!outer_) return CommandResult::error(msg(MsgId::kDonutMissingOutside));
    const double ro = *outer_ / 2.0, ri = *inner_ / 2.0;
    if (ro <= kCoincident) return CommandResult::error(msg(MsgId::kDonutOutsidePositive));
    if (ri > kCoincident && ri >= ro - kCoincident)
        return CommandResult::error(msg(MsgId::kDonutInsideBelowOutside));
    // A ring is one closed polyline of two half circles on the middle radius, as wide as the
    // band between the diameters; an inner diameter of 0 makes a filled disc.
    const double mid = (ro + ri) / 2.0, width = ro - ri;
    cad::core::Polyline ring = cad::core::new_polyline(
        {{center.x - mid, center.y, 0.0}, {center.x + mid, center.y, 0.0}}, true);
    ring.bulges = {1.0, 1.0};
    ring.vertex_widths = {cad::core::PolylineVertex{{}, 1.0, width, width},
                          cad::core::PolylineVertex{{}, 1.0, width, width}};
    last_ = add_with_current_properties(doc, std::move(ring));
    ++placed_;
    return CommandResult::continued();
}

CommandResult DonutCommand::finish() {
    status_ = CommandStatus::Completed;
    return CommandResult::created(*last_);
}

CommandResult DonutCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point:
            if (step_ == 2) return place(input.where(), doc);
            if (std::hypot(input.x, input.y) <= kCoincident) {
                return CommandResult::message(msg(MsgId::kDonutTypeDiameter));
            }
            return on_number(std::hypot(input.x, input.y), doc);
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return step_ == 2 ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            if (step_ == 2 && placed_ > 0) return finish();
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult DonutCommand::on_text(std::string_view text, cad::core::Document& doc) {
    const std::string word = keyword(text);
    if (step_ == 2 &&
        (word.empty() || word == "C" || word == "DONE" || word == chinese_text(MsgId::kWordDone))) {
        if (placed_ == 0) return CommandResult::message(msg(MsgId::kDonutPlaceOneFirst));
        return finish();
    }
    if (auto v = parse_finite(trim(text))) return on_number(*v, doc);
    return CommandResult::error(msg(MsgId::kInvalidInput));
}

std::optional<CommandPreview> DonutCommand::preview() const {
    if (step_ != 2 || !cursor_ || !outer_ || is_finished(status_)) return std::nullopt;
    return CommandPreview{
        {*cursor_, {cursor_->x + *outer_ / 2.0, cursor_->y}}, true, PreviewType::Circle};
}

// ---- ELLIPSE ----

std::optional<CommandPrompt> EllipseCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    if (step_ == 0) {
        CommandPrompt p = CommandPrompt::point(
            msg(by_axis_ ? MsgId::kEllipseAxisEndPrompt : MsgId::kEllipseCenterPrompt));
        p.option(msg(by_axis_ ? MsgId::kEllipseOptionCenter : MsgId::kEllipseOptionAxisEnd));
        return p;
    }
    if (step_ == 1) {
        return CommandPrompt::point(
            msg(by_axis_ ? MsgId::kEllipseOtherAxisEndPrompt : MsgId::kEllipseMajorAxisEndPrompt));
    }
    CommandPrompt p = CommandPrompt::point(msg(MsgId::kEllipseOtherRadiusPrompt));
    p.expects_value = true;
    return p;
}

CommandResult EllipseCommand::add_ellipse(double other_radius, cad::core::Document& doc) {
    if (other_radius < kCoincident)
        return CommandResult::error(msg(MsgId::kEllipseMinorRadiusZero));
    const Point2D axis{major_end_->x - center_->x, major_end_->y - center_->y};
    const double major = std::hypot(axis.x, axis.y);
    auto ellipse =
        cad::core::new_ellipse(flat(*center_), {axis.x, axis.y, 0.0}, other_radius / major);
    ellipse.start_param = 0.0;
    ellipse.end_param = kTwoPi;
    auto id = add_with_current_properties(doc, std::move(ellipse));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult EllipseCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    const Point2D p = input.where();
    switch (input.kind) {
        case CommandInput::Kind::Point:
            if (step_ == 0) {
                if (by_axis_)
                    axis_start_ = p;
                else
                    center_ = p;
                status_ = CommandStatus::Running;
                step_ = 1;
                return CommandResult::continued();
            }
            if (step_ == 1) return set_axis_end(p);
            if (!center_ || !major_end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
            return add_ellipse(distance(*center_, p), doc);
        case CommandInput::Kind::Move:
            cursor_ = p;
            return step_ != 0 ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult EllipseCommand::set_axis_end(const Point2D& p) {
    if (by_axis_) {
        if (distance(*axis_start_, p) < kCoincident)
            return CommandResult::error(msg(MsgId::kEllipseAxisEndsCoincide));
        center_ = Point2D{(axis_start_->x + p.x) / 2.0, (axis_start_->y + p.y) / 2.0};
    } else if (distance(*center_, p) < kCoincident) {
        return CommandResult::error(msg(MsgId::kEllipseMajorEndIsCenter));
    }
    major_end_ = p;
    step_ = 2;
    return CommandResult::continued();
}

CommandResult EllipseCommand::on_text(std::string_view text, cad::core::Document&) {
    const std::string word = keyword(text);
    if (step_ != 0) return CommandResult::unhandled();
    if (word == "A" || word == chinese_text(MsgId::kEllipseWordAxisEnd))
        by_axis_ = true;
    else if (word == "C" || word == chinese_text(MsgId::kEllipseWordCenter))
        by_axis_ = false;
    else
        return CommandResult::unhandled();
    return CommandResult::continued();
}

CommandResult EllipseCommand::on_number(double v, cad::core::Document& doc) {
    if (v <= 0.0) return CommandResult::error(msg(MsgId::kEllipseValuePositive));
    if (step_ == 1) {
        // A typed length runs toward the cursor: the half axis from the centre, or the whole
        // axis from its first end.
        const Point2D from = by_axis_ ? *axis_start_ : *center_;
        const double angle = cursor_ ? angle_to(from, *cursor_) : 0.0;
        return set_axis_end({from.x + v * std::cos(angle), from.y + v * std::sin(angle)});
    }
    if (step_ == 2) {
        if (!center_ || !major_end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
        return add_ellipse(v, doc);
    }
    return CommandResult::error(msg(MsgId::kArcStepTakesNoNumber));
}

std::optional<CommandPreview> EllipseCommand::preview() const {
    if (!cursor_ || is_finished(status_)) return std::nullopt;
    if (step_ == 1 && by_axis_ && axis_start_) {
        return CommandPreview{{*axis_start_, *cursor_}, false, PreviewType::Line};
    }
    if (step_ == 1 && center_)
        return CommandPreview{{*center_, *cursor_}, false, PreviewType::Ellipse};
    if (step_ == 2 && center_ && major_end_) {
        return CommandPreview{{*center_, *major_end_, *cursor_}, false, PreviewType::Ellipse};
    }
    return std::nullopt;
}

std::unique_ptr<Command> make_circle() { return std::make_unique<CircleCommand>(); }
std::unique_ptr<Command> make_arc() { return std::make_unique<ArcCommand>(); }
std::unique_ptr<Command> make_donut() { return std::make_unique<DonutCommand>(); }
std::unique_ptr<Command> make_ellipse() { return std::make_unique<EllipseCommand>(); }

}  // namespace cad::cmd
