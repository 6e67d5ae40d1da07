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
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/geom/primitives.h"
#include "commands/curve_pick.h"
#include "commands/draw_support.h"

namespace cad::cmd {

using cad::core::Point2D;

namespace {

// The ways CIRCLE offers before its first point, in the order its prompt lists them.
constexpr StepKeyword kCircleModes[] = {
    {"3P", "", MsgId::kCircleWordThreePoints, MsgId::kCircleOptionThreePoints},
    {"2P", "", MsgId::kCircleWordTwoPoints, MsgId::kCircleOptionTwoPoints},
    {"T", "TTR", MsgId::kCircleWordTangentTangentRadius, MsgId::kCircleOptionTangentTangentRadius},
};

// Listed at the radius; typing it answers nothing yet.
constexpr StepKeyword kCircleDiameter[] = {{"D", "", MsgId::kNone, MsgId::kCircleOptionDiameter}};

// The current step is not stored: `step()` works it out from `mode_`, `center_`, `rim_` and
// `touched_`, so a handler moves the command on by filling one of these. Points and keywords
// arrive through the `take_` handlers, typed radii through `on_number`, and every way of drawing
// ends in `add_circle`.
class CircleCommand final : public ShownStepCommand<CircleCommand> {
public:
    // A centre and a radius, two ends of a diameter, three points on the circle, or two objects
    // it touches and a radius.
    enum class Mode { Center, TwoPoints, ThreePoints, TangentTangentRadius };
    using S = cad::cmd::Step<CircleCommand>;
    // Steps are told apart by address, as in `&s == &kRadius`, so they must stay single static
    // objects and never be copied for comparison. The arrays are indexed by the number of points
    // or picks already held.
    static const S kCenter, kRadius, kDiameterEnds[2], kRimPoints[3], kTangents[2], kTangentRadius;

    std::string name() const override { return "CIRCLE"; }
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    const S* step() const override;
    Takes shown(const S& s) const override;
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult take_center(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_radius(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_rim(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_tangent(const StepAnswer& a, cad::core::Document& doc);
    CommandResult add_circle(double radius, cad::core::Document& doc);
    CommandResult add_tangent_circle(double radius, cad::core::Document& doc);

    // Changed only by a keyword, and keywords that change it are taken only at the first step of a
    // way, while no point or pick is held. That is why switching has nothing to clear.
    Mode mode_ = Mode::Center;
    // The objects picked in the tangent mode, with the clicks that picked them.
    std::vector<std::pair<cad::core::EntityId, cad::core::Point2D>> touched_;
    std::vector<cad::core::Point2D> rim_;  // points given in the two- and three-point modes
    // Given by the user only in the centre mode. The other modes calculate it just before calling
    // `add_circle`, which reads it from here.
    std::optional<cad::core::Point2D> center_;
    // The last pointer position, kept for the preview alone; it never becomes part of the circle.
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

// ARC has no Chinese words of its own for its options: they are typed by letter or English word.
constexpr StepKeyword kArcModes[] = {
    {"C", "CENTER", MsgId::kNone, MsgId::kArcOptionCenter},
    {"E", "END", MsgId::kNone, MsgId::kArcOptionEnd},
    {"", "ENDPOINT"},
};

// Unlike CIRCLE, this command stores its step in `at_`, and the handlers move it forward. Three
// routes exist: start, end, direction; centre, start, end; and end, start, direction. The first
// and last meet again at `kDirection`, where a click gives a point on the arc and a typed number
// gives its radius.
class ArcCommand final : public ShownStepCommand<ArcCommand> {
public:
    enum class Mode { StartEnd, CenterStartEnd, EndStart };
    using S = cad::cmd::Step<ArcCommand>;
    // Start, end, direction; centre, start, end; end, start, direction.
    static const S kStart, kEnd, kDirection, kCenter, kCenterStart, kCenterEnd, kEndFirst,
        kEndThenStart;

    std::string name() const override { return "ARC"; }
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    const S* step() const override { return at_; }
    Takes shown(const S& s) const override;
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override;
    // Whether the command has its first point (the preview and pointer moves start there).
    bool started() const { return at_ != &kStart && at_ != &kCenter && at_ != &kEndFirst; }
    CommandResult take_start(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_end(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_direction(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_center(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_center_start(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_center_end(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_end_first(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_end_then_start(const StepAnswer& a, cad::core::Document& doc);
    CommandResult three_point_arc(const cad::core::Point2D& q, cad::core::Document& doc);
    CommandResult add_arc(const cad::core::Point2D& center, double radius, double start_angle,
                          double end_angle, cad::core::Document& doc);

    std::optional<cad::core::Point2D> start_;
    std::optional<cad::core::Point2D> end_;
    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> cursor_;
    // Always the address of one of the static steps, since `started`, `shown`, `on_number` and
    // `preview` compare it by address. A handler must fill the points the next step reads before
    // it moves this pointer.
    const S* at_ = &kStart;
    Mode mode_ = Mode::StartEnd;
    std::optional<cad::core::EntityId> created_;
};

constexpr StepKeyword kDonutDone[] = {{"C", "DONE", MsgId::kWordDone, MsgId::kWordDone}};

// Two diameters are asked for once, then rings are placed at click after click until the user
// finishes. The step follows from which diameters are set, and as neither is ever cleared, the
// command stays at the placing step from then on.
class DonutCommand final : public ShownStepCommand<DonutCommand> {
public:
    using S = cad::cmd::Step<DonutCommand>;
    static const S kInside, kOutside, kPlace;

    std::string name() const override { return "DONUT"; }
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return last_; }

private:
    const S* step() const override;
    Takes shown(const S& s) const override;
    Message prompt_words(const S& s) const override;
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult take_diameter(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_place(const StepAnswer& a, cad::core::Document& doc);
    CommandResult diameter(double v);
    CommandResult place(const cad::core::Point2D& center, cad::core::Document& doc);
    CommandResult finish();

    std::optional<double> inner_;
    std::optional<double> outer_;
    std::optional<cad::core::Point2D> cursor_;
    // Counts the rings added in this run. It selects the prompt and guards `finish`, which may run
    // only when this is above zero.
    unsigned placed_ = 0;
    // The newest ring only: each placement overwrites it, so `created_id` and the final result
    // name the last ring and not the earlier ones.
    std::optional<cad::core::EntityId> last_;
};

// Both ways are typed at the first step; its prompt offers the one not in use.
constexpr StepKeyword kEllipseByCenter[] = {
    {"A", "", MsgId::kEllipseWordAxisEnd, MsgId::kEllipseOptionAxisEnd},
    {"C", "", MsgId::kEllipseWordCenter},
};
// The keywords must stand in the same order as in `kEllipseByCenter`, because `take_first` reads
// index 0 as A whichever list is in use.
constexpr StepKeyword kEllipseByAxis[] = {
    {"A", "", MsgId::kEllipseWordAxisEnd},
    {"C", "", MsgId::kEllipseWordCenter, MsgId::kEllipseOptionCenter},
};

// The command collects a centre and one end of the major axis, then a radius for the other axis.
// Both ways of starting lead to the same pair, `center_` and `major_end_`, so the last step and
// `add_ellipse` need not know which way was used.
class EllipseCommand final : public ShownStepCommand<EllipseCommand> {
public:
    using S = cad::cmd::Step<EllipseCommand>;
    static const S kCenterFirst, kAxisFirst, kMajorEnd, kOtherAxisEnd, kOtherRadius;

    std::string name() const override { return "ELLIPSE"; }
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    const S* step() const override;
    Takes shown(const S& s) const override;
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override;
    // Stage 0 has no point, stage 1 has the first point, stage 2 has the major axis. When starting
    // from an axis end, `center_` stays empty through stage 1 and is filled together with
    // `major_end_`, so the test must look at `axis_start_` as well.
    int stage() const { return !axis_start_ && !center_ ? 0 : !major_end_ ? 1 : 2; }
    CommandResult take_first(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_axis_end(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_other_radius(const StepAnswer& a, cad::core::Document& doc);
    CommandResult set_axis_end(const cad::core::Point2D& p);
    CommandResult add_ellipse(double other_radius, cad::core::Document& doc);

    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> major_end_;
    std::optional<cad::core::Point2D> cursor_;
    // A: the first point is an end of the major axis, the second its other end; C (the start):
    // the first point is the centre.
    bool by_axis_ = false;
    // Set only when `by_axis_` is true; `set_axis_end` and `on_number` dereference it on that
    // condition.
    std::optional<cad::core::Point2D> axis_start_;
    std::optional<cad::core::EntityId> created_;
};

}  // namespace

namespace {

using core::kTwoPi;

// Whether the angle lies on the counter-clockwise sweep from start to end.
bool on_sweep(double angle, double start, double end) {
    // `std::fmod` keeps the sign of its first argument, so a negative remainder is lifted by a
    // full turn. From 270 to 90 degrees the difference is -180, which becomes a sweep of 180. An
    // angle of 0 then has offset -270, lifted to 90, and lies on the sweep.
    double sweep = std::fmod(end - start, kTwoPi);
    if (sweep < 0.0) sweep += kTwoPi;
    double offset = std::fmod(angle - start, kTwoPi);
    if (offset < 0.0) offset += kTwoPi;
    // Both ends count as on the sweep. When start and end are equal the sweep is 0, so only that
    // one angle passes, not the full turn.
    return offset <= sweep;
}

}  // namespace

// ---- CIRCLE ----

namespace {

// The centre of the circle through three points, or none when they lie on one line.
std::optional<Point2D> circumcenter(const Point2D& a, const Point2D& b, const Point2D& c) {
    // This is four times the signed area of the triangle, so it is zero for points on one line and
    // changes sign with their order. The sign cancels in the divisions below.
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const double scale = std::max({distance(a, b), distance(b, c), distance(a, c)});
    // The area grows with the square of the size, so the limit is scaled by the longest side
    // squared and a triangle gets the same verdict whether it is tiny or huge. Three equal points
    // give 0 <= 0 and are refused too, which keeps the division below from dividing by zero.
    if (std::abs(d) <= 1e-12 * scale * scale) return std::nullopt;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    // For (0,0), (2,0) and (0,2), `d` is 8 and the squared lengths are 0, 4 and 4, giving x = 4 *
    // 2 / 8 = 1 and y = 4 * 2 / 8 = 1, so the centre is (1,1).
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
    // Must be set together with `straight`, which decides how this point and the two fields below
    // are read: `direction` has a meaning only for a line and `radius` only for a circle.
    Point2D origin;     // a point of the line, or the circle's centre
    Point2D direction;  // the line's unit direction
    double radius = 0.0;

    Point2D foot(const Point2D& p) const {
        if (straight) {
            // The projection is correct only because `direction` has length 1. With origin (0,0),
            // direction (1,0) and p (3,4), t is 3 and the foot is (3,0).
            const double t = (p.x - origin.x) * direction.x + (p.y - origin.y) * direction.y;
            return {origin.x + t * direction.x, origin.y + t * direction.y};
        }
        const double d = distance(p, origin);
        // A point at the centre has no direction to follow, so the rightmost point of the circle
        // stands in and the division by `d` is avoided.
        if (d < kCoincident) return {origin.x + radius, origin.y};
        return {origin.x + (p.x - origin.x) * radius / d, origin.y + (p.y - origin.y) * radius / d};
    }
};

std::optional<TangentTarget> tangent_target(const cad::core::Entity& entity, const Point2D& pick) {
    // `nearest` below points into this vector, so the vector must outlive it. The returned target
    // holds copies and does not depend on either.
    const std::vector<cad::geom::Span> spans = cad::geom::intersection_spans(entity);
    const cad::geom::Span* nearest = nullptr;
    double best = 0.0;
    for (const cad::geom::Span& span : spans) {
        const double d = cad::geom::distance_to_span(span, pick);
        // The first span is taken whatever its distance, since `best` has no meaning until then.
        // On a tie the earlier span stays.
        if (!nearest || d < best) nearest = &span, best = d;
    }
    // An entity that yields no spans cannot be a tangent target; the callers turn the empty result
    // into the message asking for a curve.
    if (!nearest) return std::nullopt;
    TangentTarget t;
    if (const auto* seg = std::get_if<cad::geom::Segment>(nearest)) {
        const double len = distance(seg->a, seg->b);
        // A segment with no length has no direction, and dividing by `len` would spoil the unit
        // vector that `foot` and `centre_loci` rely on.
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
    // A circle touching from outside has its centre at the sum of the radii, one touching from
    // inside, or enclosing the target, at their difference. With a target radius of 5 and r = 2
    // the loci have radii 7 and 3.
    std::vector<CentreLocus> loci{{false, t.origin, {}, t.radius + r}};
    // With equal radii the second locus would shrink to the target's own centre, where the new
    // circle would coincide with the target, so it is left out.
    if (std::abs(t.radius - r) > kCoincident)
        loci.push_back({false, t.origin, {}, std::abs(t.radius - r)});
    return loci;
}

// Adds the points the two loci have in common to `out` without clearing it, so that
// `tangent_centre` can gather the results of several pairs in one vector.
void meet(const CentreLocus& a, const CentreLocus& b, std::vector<Point2D>& out) {
    auto along = [](const CentreLocus& l, double t) {
        return Point2D{l.origin.x + t * l.direction.x, l.origin.y + t * l.direction.y};
    };
    if (a.straight && b.straight) {
        // The parameters are measured along `a`, so they must be turned into points with `a` and
        // not with `b`.
        for (double t : cad::geom::line_line_params(a.origin, a.direction, b.origin, b.direction))
            out.push_back(along(a, t));
    } else if (a.straight || b.straight) {
        // The mixed case is handled once by sorting out which locus is the line, as the parameters
        // returned below run along the line.
        const CentreLocus& line = a.straight ? a : b;
        const CentreLocus& circle = a.straight ? b : a;
        for (double t : cad::geom::line_circle_params(line.origin, line.direction, circle.origin,
                                                      circle.radius))
            out.push_back(along(line, t));
    } else {
        // Only centre and radius are filled in; the other members of the spans keep their default
        // values.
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
    // Each target has up to two loci, so up to four pairs are tried. Two crossing lines, for
    // example, give four centres, one in each corner.
    std::vector<Point2D> centres;
    for (const CentreLocus& a : centre_loci(first, r))
        for (const CentreLocus& b : centre_loci(second, r)) meet(a, b, centres);
    std::optional<Point2D> best;
    double best_score = 0.0;
    for (const Point2D& c : centres) {
        // Take the x and y axes as targets, r = 1 and clicks at (3,0) and (0,3). Centre (1,1) has
        // feet (1,0) and (0,1) and scores 2 + 2 = 4, (-1,1) and (1,-1) score 6, and (-1,-1) scores
        // 8, so the corner between the clicks wins.
        const double score =
            distance(first.foot(c), first_pick) + distance(second.foot(c), second_pick);
        if (!best || score < best_score) best = c, best_score = score;
    }
    return best;
}

}  // namespace

// Everything that asks where the command stands goes through this derivation, so a handler that
// undoes its change, as `take_rim` does for points in line, also returns to the earlier step.
const CircleCommand::S* CircleCommand::step() const {
    switch (mode_) {
        case Mode::Center:
            return center_ ? &kRadius : &kCenter;
        case Mode::TwoPoints:
            // After the last point `rim_` holds one more point than there are steps left to index.
            // The cap keeps the index inside the array when the step is asked for after
            // completion; the three-point case below does the same.
            return &kDiameterEnds[std::min<std::size_t>(rim_.size(), 1)];
        case Mode::ThreePoints:
            return &kRimPoints[std::min<std::size_t>(rim_.size(), 2)];
        case Mode::TangentTangentRadius:
            return touched_.size() < 2 ? &kTangents[touched_.size()] : &kTangentRadius;
    }
    return nullptr;
}

// Before the first point every way's first step takes the words of the others; the radius
// steps take typed values through `on_number`, and the tangent radius answers a third pick.
Takes CircleCommand::shown(const S& s) const {
    // Number is added here although the step itself does not accept it, because a typed radius
    // goes to `on_number` instead of the step's handler.
    if (&s == &kRadius) return Takes::Point | Takes::Keyword | Takes::Number;
    if (&s == &kTangentRadius) return Takes::Number;
    if (&s == &kCenter) return s.accepts;
    return takes(s.accepts, Takes::Selection) ? Takes::Selection : Takes::Point;
}

CommandResult CircleCommand::on_pointer(const CommandInput& input, cad::core::Document&) {
    switch (input.kind) {
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            // The position is stored in either case, but the move counts as handled only once a
            // centre, a rim point or a pick exists, since before that there is nothing to draw
            // from.
            return center_ || !rim_.empty() || !touched_.empty() ? CommandResult::continued()
                                                                 : CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
        case CommandInput::Kind::RightClick:
            // The radius has no default to take: the circle still waits for one, and says so,
            // rather than ending with nothing drawn.
            if (step() == &kRadius || step() == &kTangentRadius)
                return CommandResult::error(msg(MsgId::kCircleTypeRadius));
            break;
        case CommandInput::Kind::Point:
            break;
    }
    return CommandResult::unhandled();
}

// Needs `center_` to be set, as it is dereferenced without a check, and a radius already tested by
// the caller. It completes the command, so it must be the last thing a handler does.
CommandResult CircleCommand::add_circle(double radius, cad::core::Document& doc) {
    auto id = add_with_current_properties(doc, cad::core::new_circle(flat(*center_), radius));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

// Also serves `take_rim` and `take_tangent`, which pass their keywords on here, so the mode words
// behave alike at the first step of each way.
CommandResult CircleCommand::take_center(const StepAnswer& a, cad::core::Document&) {
    if (a.kind == StepAnswer::Kind::Point) {
        center_ = a.point;
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }
    // Indexed by the position of the keyword, so the order must match `kCircleModes`: 0 is 3P, 1
    // is 2P and 2 is T. A word added to one list needs its mode at the same place in the other.
    static constexpr Mode kModes[] = {Mode::ThreePoints, Mode::TwoPoints,
                                      Mode::TangentTangentRadius};
    mode_ = kModes[a.keyword];
    return CommandResult::continued();
}

CommandResult CircleCommand::take_radius(const StepAnswer& a, cad::core::Document& doc) {
    if (a.kind != StepAnswer::Kind::Point) return CommandResult::unhandled();
    // The click is a point on the circle: with centre (1,1) and a click at (4,5) the radius is 5.
    // A click on the centre is refused and the step stays, so the user can click again.
    const double r = distance(*center_, a.point);
    if (r < kCoincident) return CommandResult::error(msg(MsgId::kCircleRadiusZero));
    return add_circle(r, doc);
}

CommandResult CircleCommand::take_rim(const StepAnswer& a, cad::core::Document& doc) {
    if (a.kind == StepAnswer::Kind::Keyword) return take_center(a, doc);
    const Point2D p = a.point;
    // The new point is compared with all earlier ones before it is stored. Two equal points would
    // give a circle of radius 0 in the two-point mode and no definite circle in the three-point
    // mode.
    for (const Point2D& q : rim_) {
        if (distance(q, p) < kCoincident) return CommandResult::error(msg(MsgId::kPointsCoincide));
    }
    rim_.push_back(p);
    status_ = CommandStatus::Running;
    if (mode_ == Mode::TwoPoints && rim_.size() == 2) {
        // The two points are the ends of a diameter: (0,0) and (6,8) give the centre (3,4) and,
        // from half their distance, the radius 5.
        center_ = midpoint(rim_[0], rim_[1]);
        return add_circle(distance(rim_[0], rim_[1]) / 2.0, doc);
    }
    if (mode_ == Mode::ThreePoints && rim_.size() == 3) {
        center_ = circumcenter(rim_[0], rim_[1], rim_[2]);
        if (!center_) {
            // Dropping the third point takes `step()` back to asking for it, while the first two
            // stay. `center_` is already empty here, because the failed calculation was assigned
            // to it.
            rim_.pop_back();
            return CommandResult::error(msg(MsgId::kCircleThreePointsInLine));
        }
        return add_circle(distance(*center_, rim_[0]), doc);
    }
    return CommandResult::continued();
}

CommandResult CircleCommand::take_tangent(const StepAnswer& a, cad::core::Document& doc) {
    if (a.kind == StepAnswer::Kind::Keyword) return take_center(a, doc);
    const Point2D p = a.point;
    // This handler also serves the radius step, so a third click arrives here; it is answered with
    // a request to type the radius and changes nothing.
    if (touched_.size() == 2) return CommandResult::error(msg(MsgId::kCircleTypeRadius));
    const auto id = pick_nearest_curve(doc, p);
    const cad::core::Entity* entity = id ? cad::core::get_entity(doc, *id) : nullptr;
    // The target is calculated only to find out whether the object is usable near this click, so a
    // bad pick is refused at once. Its result is dropped: `touched_` keeps the id and the click,
    // and `add_tangent_circle` works the geometry out again.
    if (!entity || !tangent_target(*entity, p))
        return CommandResult::error(msg(MsgId::kCircleSelectCurve));
    touched_.emplace_back(*id, p);
    status_ = CommandStatus::Running;
    return CommandResult::continued();
}

CommandResult CircleCommand::add_tangent_circle(double radius, cad::core::Document& doc) {
    std::optional<TangentTarget> targets[2];
    // The objects are looked up afresh by id, so the circle follows their present shape, and one
    // that can no longer be found ends in an error instead of a null dereference.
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

CommandResult CircleCommand::on_number(double value, cad::core::Document& doc) {
    // The tangent mode is tested first because its `center_` is still empty while the radius is
    // awaited, and the general check below would refuse the number.
    if (mode_ == Mode::TangentTangentRadius) {
        if (touched_.size() < 2)
            return CommandResult::error(msg(MsgId::kCircleSelectTwoObjectsFirst));
        if (value <= 0.0) return CommandResult::error(msg(MsgId::kCircleRadiusPositive));
        return add_tangent_circle(value, doc);
    }
    // In the two- and three-point modes the radius follows from the points, so a typed number is
    // refused there even after points were given.
    if (!center_ || mode_ != Mode::Center)
        return CommandResult::error(msg(MsgId::kCircleCenterFirst));
    if (value <= 0.0) return CommandResult::error(msg(MsgId::kCircleRadiusPositive));
    return add_circle(value, doc);
}

std::optional<CommandPreview> CircleCommand::preview() const {
    // A preview needs a position to draw to and a command that has begun and not yet ended; a
    // keyword alone does not set CIRCLE running, only a point or a pick does.
    if (!cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    if (mode_ == Mode::Center) {
        if (!center_) return std::nullopt;
        // The preview takes the centre and a point on the rim. The two other circle previews below
        // follow the same form, with a calculated centre and the cursor on the rim.
        return CommandPreview{{*center_, *cursor_}, true, PreviewType::Circle};
    }
    if (mode_ == Mode::TwoPoints && rim_.size() == 1) {
        return CommandPreview{{midpoint(rim_[0], *cursor_), *cursor_}, true, PreviewType::Circle};
    }
    if (mode_ == Mode::ThreePoints && rim_.size() == 2) {
        // While the cursor is in line with the two points no circle exists, and the preview
        // disappears instead of showing one of enormous size.
        if (auto c = circumcenter(rim_[0], rim_[1], *cursor_)) {
            return CommandPreview{{*c, *cursor_}, true, PreviewType::Circle};
        }
    }
    return std::nullopt;
}

using CircleStep = CircleCommand::S;
constexpr Takes kCirclePointOrMode = Takes::Point | Takes::Keyword;
const CircleStep CircleCommand::kCenter{MsgId::kCenterPrompt, kCirclePointOrMode,
                                        &CircleCommand::take_center, kCircleModes};
const CircleStep CircleCommand::kRadius{MsgId::kCircleRadiusOrDiameterPrompt,
                                        Takes::Point | Takes::Keyword, &CircleCommand::take_radius,
                                        kCircleDiameter};
// Only the first entry carries the mode words. Offering them later would allow a change of mode
// while `rim_` already holds a point, which the mode switch does not clear.
const CircleStep CircleCommand::kDiameterEnds[2] = {
    {MsgId::kCircleDiameterFirstEndPrompt, kCirclePointOrMode, &CircleCommand::take_rim,
     kCircleModes},
    {MsgId::kCircleDiameterSecondEndPrompt, Takes::Point, &CircleCommand::take_rim},
};
const CircleStep CircleCommand::kRimPoints[3] = {
    {MsgId::kCircleFirstPointPrompt, kCirclePointOrMode, &CircleCommand::take_rim, kCircleModes},
    {MsgId::kCircleSecondPointPrompt, Takes::Point, &CircleCommand::take_rim},
    {MsgId::kCircleThirdPointPrompt, Takes::Point, &CircleCommand::take_rim},
};
// Clicks here pick objects: snapping them to an end would move the tangent point.
const CircleStep CircleCommand::kTangents[2] = {
    {MsgId::kCircleFirstTangentPrompt, Takes::Selection | Takes::Keyword,
     &CircleCommand::take_tangent, kCircleModes},
    {MsgId::kCircleSecondTangentPrompt, Takes::Selection, &CircleCommand::take_tangent},
};
const CircleStep CircleCommand::kTangentRadius{MsgId::kCircleRadiusPrompt, Takes::Point,
                                               &CircleCommand::take_tangent};

// ---- ARC ----

Takes ArcCommand::shown(const S& s) const {
    // The direction step also takes a radius, which reaches `on_number` and not the step's
    // handler, so Number is shown here without being in the step's own set.
    if (&s == &kDirection) return Takes::Point | Takes::Number;
    if (&s == &kStart) return s.accepts;
    return Takes::Point;
}

// The mode words are taken at the first step only, where any other text is left to the engine.
CommandResult ArcCommand::take_start(const StepAnswer& a, cad::core::Document&) {
    switch (a.kind) {
        case StepAnswer::Kind::Point:
            start_ = a.point;
            status_ = CommandStatus::Running;
            at_ = &kEnd;
            return CommandResult::continued();
        case StepAnswer::Kind::Keyword:
            // Keyword 0 is C; the other two, E and ENDPOINT, both mean that the end comes first.
            // The test depends on the order of `kArcModes`.
            mode_ = a.keyword == 0 ? Mode::CenterStartEnd : Mode::EndStart;
            at_ = a.keyword == 0 ? &kCenter : &kEndFirst;
            status_ = CommandStatus::Running;
            return CommandResult::continued();
        case StepAnswer::Kind::Number:
        case StepAnswer::Kind::Text:
            break;
    }
    return CommandResult::unhandled();
}

CommandResult ArcCommand::take_end(const StepAnswer& a, cad::core::Document&) {
    // Equal ends leave no chord to build the arc on. On refusal `at_` is unchanged, so the end is
    // asked for again; `start_` is certain to be set, as `take_start` fills it before moving to
    // this step.
    if (distance(*start_, a.point) < kCoincident)
        return CommandResult::error(msg(MsgId::kArcEndIsStart));
    end_ = a.point;
    at_ = &kDirection;
    return CommandResult::continued();
}

CommandResult ArcCommand::take_direction(const StepAnswer& a, cad::core::Document& doc) {
    return three_point_arc(a.point, doc);
}

CommandResult ArcCommand::take_center(const StepAnswer& a, cad::core::Document&) {
    center_ = a.point;
    status_ = CommandStatus::Running;
    at_ = &kCenterStart;
    return CommandResult::continued();
}

CommandResult ArcCommand::take_center_start(const StepAnswer& a, cad::core::Document&) {
    // This distance will be the radius, so a start on the centre is refused here, before it can
    // become an arc of radius 0.
    if (distance(*center_, a.point) < kCoincident)
        return CommandResult::error(msg(MsgId::kArcStartIsCenter));
    start_ = a.point;
    at_ = &kCenterEnd;
    return CommandResult::continued();
}

CommandResult ArcCommand::take_center_end(const StepAnswer& a, cad::core::Document& doc) {
    if (!center_ || !start_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
    const double r = distance(*center_, *start_);
    if (r < kCoincident) return CommandResult::error(msg(MsgId::kArcStartIsCenter));
    // The start fixes the radius, while the last click gives only an angle and its distance is
    // ignored. With centre (0,0), start (2,0) and a click at (0,9), the arc has radius 2 and runs
    // a quarter turn from the start, ending at (0,2).
    return add_arc(*center_, r, angle_to(*center_, *start_), angle_to(*center_, a.point), doc);
}

CommandResult ArcCommand::take_end_first(const StepAnswer& a, cad::core::Document&) {
    end_ = a.point;
    status_ = CommandStatus::Running;
    at_ = &kEndThenStart;
    return CommandResult::continued();
}

// Fills the same `start_` and `end_` as the ordinary route, only in the opposite order, so the
// direction step can serve both without knowing which was taken.
CommandResult ArcCommand::take_end_then_start(const StepAnswer& a, cad::core::Document&) {
    start_ = a.point;
    at_ = &kDirection;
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

// Builds the circle through the start, the end and `q`, then chooses which of its two arcs between
// the ends contains `q`. The point `q` decides the shape but is not stored.
CommandResult ArcCommand::three_point_arc(const Point2D& q, cad::core::Document& doc) {
    if (!start_ || !end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
    const Point2D s = *start_, e = *end_;
    // Zero when the three points lie on one line, and also when two of them coincide, so one test
    // covers both and protects the divisions below.
    const double d = 2.0 * (q.x * (s.y - e.y) + s.x * (e.y - q.y) + e.x * (q.y - s.y));
    if (std::abs(d) < kCoincident) return CommandResult::error(msg(MsgId::kArcThreePointsInLine));
    const double a = s.x * s.x + s.y * s.y;
    const double b = e.x * e.x + e.y * e.y;
    const double c = q.x * q.x + q.y * q.y;
    // With s = (1,0), e = (-1,0) and q = (0,1), `d` is -4 and the three squared lengths are 1. The
    // terms of each sum cancel and the centre is (0,0).
    const Point2D center{(a * (e.y - q.y) + b * (q.y - s.y) + c * (s.y - e.y)) / d,
                         (a * (q.x - e.x) + b * (s.x - q.x) + c * (e.x - s.x)) / d};
    // For s = (1,0) and e = (-1,0) these are 0 and 180 degrees. A `q` at (0,1) lies on that sweep
    // and the order stays; a `q` at (0,-1) does not, so the angles are swapped and the arc runs
    // from 180 degrees through the bottom to 0.
    double start_angle = angle_to(center, s);
    double end_angle = angle_to(center, e);
    // The record runs counter-clockwise from its start angle; when that way round misses the
    // direction point, the arc through it runs from the end point back to the start point.
    if (!on_sweep(angle_to(center, q), start_angle, end_angle)) std::swap(start_angle, end_angle);
    return add_arc(center, distance(s, center), start_angle, end_angle, doc);
}

CommandResult ArcCommand::on_pointer(const CommandInput& input, cad::core::Document&) {
    switch (input.kind) {
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            // The cursor is remembered before the first point as well, but the move is reported as
            // handled only when there is a point to draw from.
            return started() ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
        case CommandInput::Kind::RightClick:
        case CommandInput::Kind::Point:
            break;
    }
    return CommandResult::unhandled();
}

// Only the direction step takes a radius; elsewhere a number is refused with the reason.
CommandResult ArcCommand::on_number(double r, cad::core::Document& doc) {
    // Tested before the step, so a zero or negative number gets the message about the radius at
    // whichever step it is typed.
    if (r <= 0.0) return CommandResult::error(msg(MsgId::kCircleRadiusPositive));
    if (at_ != &kDirection) return CommandResult::error(msg(MsgId::kArcStepTakesNoNumber));
    if (!start_ || !end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
    const Point2D s = *start_, e = *end_;
    const double d = distance(s, e);
    // `take_end_then_start` stores the start without comparing it with the end, so equal points
    // can arrive here; the check comes before the divisions by `d`.
    if (d < kCoincident) return CommandResult::error(msg(MsgId::kArcStartEndCoincide));
    // The smallest circle through both ends has the chord as its diameter. Ends 10 apart need a
    // radius of at least 5, and the message reports both figures.
    if (r < d / 2.0) {
        return CommandResult::error(msg(MsgId::kArcRadiusTooSmall, d, d / 2.0));
    }
    const Point2D u{(e.x - s.x) / d, (e.y - s.y) / d};
    // The sign of the cross product tells on which side of the line from start to end the cursor
    // lies, and the centre goes to that side. Without a cursor, or with one exactly on the line,
    // the left side is used.
    double side = 1.0;
    if (cursor_ && u.x * (cursor_->y - s.y) - u.y * (cursor_->x - s.x) < 0.0) side = -1.0;
    // Distance of the centre from the middle of the chord, by Pythagoras: a radius of 5 over a
    // chord of 6 gives 4. The lower bound of 0 keeps rounding from sending a negative value to the
    // square root when the radius is just half the chord.
    const double h = std::sqrt(std::max(0.0, r * r - (d / 2.0) * (d / 2.0)));
    const Point2D c{(s.x + e.x) / 2.0 + side * h * -u.y, (s.y + e.y) / 2.0 + side * h * u.x};
    // The arc always runs from start to end without swapping, so the side of the centre decides
    // its length. With s = (0,0), e = (6,0) and r = 5, the centre (3,4) gives the short arc of
    // about 74 degrees and (3,-4) the long one of about 286.
    return add_arc(c, r, angle_to(c, s), angle_to(c, e), doc);
}

std::optional<CommandPreview> ArcCommand::preview() const {
    if (!cursor_ || !started() || is_finished(status_)) return std::nullopt;
    if (at_ == &kCenterStart && center_)
        return CommandPreview{{*center_, *cursor_}, false, PreviewType::Line};
    if (at_ == &kCenterEnd && center_ && start_)
        return CommandPreview{{*center_, *start_, *cursor_}, false, PreviewType::Arc};
    if (at_ == &kEnd || at_ == &kEndThenStart) {
        // Both routes have one fixed point at this stage, the start in one and the end in the
        // other, so the preview runs from whichever was given first.
        const auto& first = at_ == &kEnd ? start_ : end_;
        if (first) return CommandPreview{{*first, *cursor_}, false, PreviewType::Arc};
        return std::nullopt;
    }
    if (at_ == &kDirection && start_ && end_) {
        return CommandPreview{{*start_, *end_, *cursor_}, false, PreviewType::Arc};
    }
    return std::nullopt;
}

using ArcStep = ArcCommand::S;
const ArcStep ArcCommand::kStart{MsgId::kArcStartPrompt,
                                 Takes::Point | Takes::Keyword | Takes::Text,
                                 &ArcCommand::take_start, kArcModes};
const ArcStep ArcCommand::kEnd{MsgId::kLineEndPrompt, Takes::Point, &ArcCommand::take_end};
// Accepts points only; the radius that the prompt also mentions is handled by `on_number`, which
// allows it at this step and no other.
const ArcStep ArcCommand::kDirection{MsgId::kArcDirectionOrRadiusPrompt, Takes::Point,
                                     &ArcCommand::take_direction};
const ArcStep ArcCommand::kCenter{MsgId::kCenterPrompt, Takes::Point, &ArcCommand::take_center};
const ArcStep ArcCommand::kCenterStart{MsgId::kLineStartPrompt, Takes::Point,
                                       &ArcCommand::take_center_start};
const ArcStep ArcCommand::kCenterEnd{MsgId::kLineEndPrompt, Takes::Point,
                                     &ArcCommand::take_center_end};
const ArcStep ArcCommand::kEndFirst{MsgId::kArcEndPointPrompt, Takes::Point,
                                    &ArcCommand::take_end_first};
const ArcStep ArcCommand::kEndThenStart{MsgId::kLineStartPrompt, Takes::Point,
                                        &ArcCommand::take_end_then_start};

// ---- DONUT ----

const DonutCommand::S* DonutCommand::step() const {
    // The order of the tests sets the order of the questions: inside, outside, place. `place` and
    // `preview` rely on it, since reaching `kPlace` means both diameters are known.
    if (!inner_) return &kInside;
    return outer_ ? &kPlace : &kOutside;
}

// The diameters answer a click (its distance from the origin) and text they refuse; the place
// answers a typed value with a hint.
Takes DonutCommand::shown(const S& s) const {
    return &s == &kPlace ? Takes::Point | Takes::Keyword : Takes::Number;
}

Message DonutCommand::prompt_words(const S& s) const {
    // From the first ring on, the prompt shows the count and offers to finish, which `take_place`
    // refuses before that.
    if (&s == &kPlace && placed_ > 0) return msg(MsgId::kDonutCenterOrDonePrompt, placed_);
    return msg(s.prompt);
}

// Serves both diameters and decides by what is still empty which one the value is for. A refused
// value stores nothing, so the same question is asked again.
CommandResult DonutCommand::diameter(double v) {
    if (v < 0.0) return CommandResult::error(msg(MsgId::kDonutDiameterNegative));
    if (!inner_) {
        inner_ = v;
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }
    if (!outer_) {
        if (v <= kCoincident) return CommandResult::error(msg(MsgId::kDonutOutsidePositive));
        // Zero is allowed for the inside, but the outside must be strictly larger than it: after
        // an inside of 10, an outside of 10 is refused and 10.5 is taken.
        if (v <= *inner_) return CommandResult::error(msg(MsgId::kDonutOutsideAboveInside));
        outer_ = v;
        return CommandResult::continued();
    }
    // Reached when a number is typed at the placing step, through `take_place`. The diameters are
    // fixed by then, so the user is only reminded to give a centre.
    return CommandResult::message(msg(MsgId::kDonutSpecifyCenter));
}

CommandResult DonutCommand::take_diameter(const StepAnswer& a, cad::core::Document&) {
    switch (a.kind) {
        case StepAnswer::Kind::Point: {
            const double v = std::hypot(a.point.x, a.point.y);
            // A click at (3,4) means a diameter of 5, but one at the origin is answered with a
            // hint instead of being taken as 0. A filled disc therefore needs its inside diameter
            // of 0 typed as a number.
            if (v <= kCoincident) return CommandResult::message(msg(MsgId::kDonutTypeDiameter));
            return diameter(v);
        }
        case StepAnswer::Kind::Number:
            return diameter(a.number);
        case StepAnswer::Kind::Keyword:
        case StepAnswer::Kind::Text:
            break;
    }
    return CommandResult::error(msg(MsgId::kInvalidInput));
}

// Enter or Done ends the run once a ring is placed.
CommandResult DonutCommand::take_place(const StepAnswer& a, cad::core::Document& doc) {
    switch (a.kind) {
        case StepAnswer::Kind::Point:
            return place(a.point, doc);
        case StepAnswer::Kind::Number:
            return diameter(a.number);
        case StepAnswer::Kind::Text:
            if (!a.text.empty()) return CommandResult::error(msg(MsgId::kInvalidInput));
            break;
        case StepAnswer::Kind::Keyword:
            break;
    }
    // Finishing with no ring would dereference the empty `last_`, so the command stays open and
    // asks for one first.
    if (placed_ == 0) return CommandResult::message(msg(MsgId::kDonutPlaceOneFirst));
    return finish();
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
    // The two vertices are opposite ends of a diameter of the middle circle, and the polyline must
    // be closed, as the second half circle runs from the last vertex back to the first.
    cad::core::Polyline ring = cad::core::new_polyline(
        {{center.x - mid, center.y, 0.0}, {center.x + mid, center.y, 0.0}}, true);
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle. Both have
    // the same sign, so the halves turn the same way and together form a full circle.
    ring.bulges = {1.0, 1.0};
    // Each record repeats the bulge of its half circle and gives the same width twice, so the band
    // does not taper. The bulges here and in `bulges` must be kept equal.
    ring.vertex_widths = {cad::core::PolylineVertex{{}, 1.0, width, width},
                          cad::core::PolylineVertex{{}, 1.0, width, width}};
    last_ = add_with_current_properties(doc, std::move(ring));
    ++placed_;
    // The status stays running and `step()` still yields `kPlace`, so the next click places
    // another ring of the same size.
    return CommandResult::continued();
}

// Call only after a ring was placed: `last_` is dereferenced without a check, and both callers
// test `placed_` first.
CommandResult DonutCommand::finish() {
    status_ = CommandStatus::Completed;
    return CommandResult::created(*last_);
}

CommandResult DonutCommand::on_pointer(const CommandInput& input, cad::core::Document&) {
    switch (input.kind) {
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return step() == &kPlace ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            // A right click does the same as Done, but before the first ring it is left unhandled
            // instead of being answered with a hint.
            if (step() == &kPlace && placed_ > 0) return finish();
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
        case CommandInput::Kind::Point:
            break;
    }
    return CommandResult::unhandled();
}

std::optional<CommandPreview> DonutCommand::preview() const {
    // The step test must come first in spirit as well as in order: only at `kPlace` is `outer_`
    // certain to be set, and it is dereferenced below.
    if (step() != &kPlace || !cursor_ || is_finished(status_)) return std::nullopt;
    // Only the outer circle is shown, as its centre and the rim point to the right; an outside of
    // 10 puts that point 5 units from the cursor. The hole does not appear in the preview.
    return CommandPreview{
        {*cursor_, {cursor_->x + *outer_ / 2.0, cursor_->y}}, true, PreviewType::Circle};
}

using DonutStep = DonutCommand::S;
constexpr Takes kDonutDiameterInput = Takes::Point | Takes::Number | Takes::Text;
// Both diameter steps use one handler, so they differ only in their prompt; `diameter` tells them
// apart by what is already set.
const DonutStep DonutCommand::kInside{MsgId::kDonutInsidePrompt, kDonutDiameterInput,
                                      &DonutCommand::take_diameter};
const DonutStep DonutCommand::kOutside{MsgId::kDonutOutsidePrompt, kDonutDiameterInput,
                                       &DonutCommand::take_diameter};
const DonutStep DonutCommand::kPlace{MsgId::kDonutCenterPrompt,
                                     Takes::Point | Takes::Keyword | Takes::Number | Takes::Text,
                                     &DonutCommand::take_place, kDonutDone};

// ---- ELLIPSE ----

const EllipseCommand::S* EllipseCommand::step() const {
    switch (stage()) {
        case 0:
            return by_axis_ ? &kAxisFirst : &kCenterFirst;
        case 1:
            return by_axis_ ? &kOtherAxisEnd : &kMajorEnd;
        default:
            return &kOtherRadius;
    }
}

// Typed lengths reach the axis steps through `on_number`; only the last prompt asks for one.
Takes EllipseCommand::shown(const S& s) const {
    if (&s == &kOtherRadius) return Takes::Point | Takes::Number;
    return s.accepts;
}

CommandResult EllipseCommand::add_ellipse(double other_radius, cad::core::Document& doc) {
    // Tested before anything is stored, so after a refusal the major axis remains and the other
    // radius can be given again.
    if (other_radius < kCoincident)
        return CommandResult::error(msg(MsgId::kEllipseMinorRadiusZero));
    // The vector from the centre to one end, so half of the major axis. It is not zero, because
    // `set_axis_end` refuses coinciding points, and the division by `major` depends on that.
    const Point2D axis{major_end_->x - center_->x, major_end_->y - center_->y};
    const double major = std::hypot(axis.x, axis.y);
    // The other axis is passed as a ratio, not a length: a centre (0,0), an axis end (4,0) and
    // another radius of 2 give 0.5.
    auto ellipse =
        cad::core::new_ellipse(flat(*center_), {axis.x, axis.y, 0.0}, other_radius / major);
    // The parameters 0 to a full turn make the ellipse closed; they are set explicitly and not
    // left to what `new_ellipse` provides.
    ellipse.start_param = 0.0;
    ellipse.end_param = kTwoPi;
    auto id = add_with_current_properties(doc, std::move(ellipse));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult EllipseCommand::take_first(const StepAnswer& a, cad::core::Document&) {
    if (a.kind == StepAnswer::Kind::Keyword) {
        // Choosing a way stores no point, so the stage stays 0 and `step()` merely changes to the
        // first prompt of the other way. The words can be typed back and forth until a point is
        // given.
        by_axis_ = a.keyword == 0;
        return CommandResult::continued();
    }
    if (by_axis_)
        axis_start_ = a.point;
    else
        center_ = a.point;
    status_ = CommandStatus::Running;
    return CommandResult::continued();
}

CommandResult EllipseCommand::take_axis_end(const StepAnswer& a, cad::core::Document&) {
    return set_axis_end(a.point);
}

CommandResult EllipseCommand::take_other_radius(const StepAnswer& a, cad::core::Document& doc) {
    if (!center_ || !major_end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
    // The distance from the centre counts in whatever direction the click lies; it is not measured
    // along the other axis. With the centre at (0,0), a click at (3,4) gives a radius of 5.
    return add_ellipse(distance(*center_, a.point), doc);
}

CommandResult EllipseCommand::on_pointer(const CommandInput& input, cad::core::Document&) {
    switch (input.kind) {
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return stage() != 0 ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
        case CommandInput::Kind::RightClick:
        case CommandInput::Kind::Point:
            break;
    }
    return CommandResult::unhandled();
}

// Used for clicked and typed ends alike, so both pass the same checks. Nothing is stored on an
// error, and success moves the command to stage 2.
CommandResult EllipseCommand::set_axis_end(const Point2D& p) {
    if (by_axis_) {
        if (distance(*axis_start_, p) < kCoincident)
            return CommandResult::error(msg(MsgId::kEllipseAxisEndsCoincide));
        // The centre is halfway between the two ends: from (0,0) to (10,0) it is (5,0), and with
        // `major_end_` at (10,0) the half axis is 5.
        center_ = Point2D{(axis_start_->x + p.x) / 2.0, (axis_start_->y + p.y) / 2.0};
    } else if (distance(*center_, p) < kCoincident) {
        return CommandResult::error(msg(MsgId::kEllipseMajorEndIsCenter));
    }
    major_end_ = p;
    return CommandResult::continued();
}

CommandResult EllipseCommand::on_number(double v, cad::core::Document& doc) {
    if (v <= 0.0) return CommandResult::error(msg(MsgId::kEllipseValuePositive));
    // After completion `stage()` still returns 2, so without this test a further number would add
    // a second ellipse.
    if (is_finished(status_)) return CommandResult::error(msg(MsgId::kArcStepTakesNoNumber));
    if (stage() == 1) {
        // A typed length runs toward the cursor: the half axis from the centre, or the whole
        // axis from its first end.
        const Point2D from = by_axis_ ? *axis_start_ : *center_;
        // Without a cursor position the length runs along the positive x axis. From a centre at
        // (2,3), a length of 4 with the cursor straight above gives the end (2,7).
        const double angle = cursor_ ? angle_to(from, *cursor_) : 0.0;
        return set_axis_end({from.x + v * std::cos(angle), from.y + v * std::sin(angle)});
    }
    if (stage() == 2) {
        if (!center_ || !major_end_) return CommandResult::error(msg(MsgId::kArcMissingPoint));
        return add_ellipse(v, doc);
    }
    // Only stage 0 gets here: the first point cannot be given as a length.
    return CommandResult::error(msg(MsgId::kArcStepTakesNoNumber));
}

std::optional<CommandPreview> EllipseCommand::preview() const {
    if (!cursor_ || is_finished(status_)) return std::nullopt;
    // Between two axis ends the width of the ellipse is still open, so a plain line is shown; when
    // starting from the centre, the preview below already uses the ellipse type with two points.
    if (stage() == 1 && by_axis_ && axis_start_) {
        return CommandPreview{{*axis_start_, *cursor_}, false, PreviewType::Line};
    }
    if (stage() == 1 && center_)
        return CommandPreview{{*center_, *cursor_}, false, PreviewType::Ellipse};
    if (stage() == 2 && center_ && major_end_) {
        return CommandPreview{{*center_, *major_end_, *cursor_}, false, PreviewType::Ellipse};
    }
    return std::nullopt;
}

using EllipseStep = EllipseCommand::S;
constexpr Takes kEllipseFirstInput = Takes::Point | Takes::Keyword;
// This step and `kAxisFirst` share a handler and differ in prompt and keyword list, so that each
// offers the way not in use.
const EllipseStep EllipseCommand::kCenterFirst{MsgId::kEllipseCenterPrompt, kEllipseFirstInput,
                                               &EllipseCommand::take_first, kEllipseByCenter};
const EllipseStep EllipseCommand::kAxisFirst{MsgId::kEllipseAxisEndPrompt, kEllipseFirstInput,
                                             &EllipseCommand::take_first, kEllipseByAxis};
const EllipseStep EllipseCommand::kMajorEnd{MsgId::kEllipseMajorAxisEndPrompt, Takes::Point,
                                            &EllipseCommand::take_axis_end};
const EllipseStep EllipseCommand::kOtherAxisEnd{MsgId::kEllipseOtherAxisEndPrompt, Takes::Point,
                                                &EllipseCommand::take_axis_end};
const EllipseStep EllipseCommand::kOtherRadius{MsgId::kEllipseOtherRadiusPrompt, Takes::Point,
                                               &EllipseCommand::take_other_radius};

// Each call makes a fresh object owned by the caller. The commands keep their points and status in
// members and have no reset, so a new run needs a new object.
std::unique_ptr<Command> make_circle() { return std::make_unique<CircleCommand>(); }
std::unique_ptr<Command> make_arc() { return std::make_unique<ArcCommand>(); }
std::unique_ptr<Command> make_donut() { return std::make_unique<DonutCommand>(); }
std::unique_ptr<Command> make_ellipse() { return std::make_unique<EllipseCommand>(); }

}  // namespace cad::cmd
