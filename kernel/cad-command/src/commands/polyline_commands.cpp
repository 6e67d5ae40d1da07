// POLYLINE, RECTANGLE, POLYGON and SPLINE: the drawing commands that make polylines and splines,
// from clicked points, two corners, a centre and a radius, or control points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "commands/draw_support.h"

namespace cad::cmd {

using cad::core::Point2D;
using cad::core::Point3D;

namespace {

// Collects points until a double click (a click on the last point), a right click or Enter
// finishes; POLYLINE and SPLINE differ in what they add and how many points they need.
class PointChainCommand : public StatusCommand {
public:
    // SPLINE uses this handler as it stands; PolylineCommand takes over Point input and passes the
    // other kinds back to it.
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    // Gives a meaning to empty text alone, which is Enter; words are left to the derived command.
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

protected:
    // Adds the entity from the collected points, or refuses with an error (points kept).
    virtual CommandResult finish(cad::core::Document& doc) = 0;
    // What Enter needs before it tries to finish.
    virtual std::size_t points_for_right_click() const = 0;
    // Enter (or a right click): finishes, or ends the command when no point worth keeping is held.
    CommandResult enter(cad::core::Document& doc);

    // In click order. Neighbours lie at least kCoincident apart, because a click closer than that
    // to the last point finishes the command instead of being stored.
    std::vector<cad::core::Point2D> points_;
    // The last pointer position, recorded even before the first click and read by the previews; it
    // never becomes a vertex by itself.
    std::optional<cad::core::Point2D> cursor_;
    // Empty until finish has added the entity; a refused finish leaves it empty.
    std::optional<cad::core::EntityId> created_;
};

// Straight segments, or after A tangent arcs (each leaving the last point in the direction the
// polyline arrived there); C closes, U takes back the last vertex.
class PolylineCommand final : public PointChainCommand {
public:
    std::string name() const override { return "POLYLINE"; }
    std::optional<CommandPrompt> prompt() const override;
    // Point input is handled here rather than in the base class, because each new vertex needs its
    // entry in bulges_ as well.
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;

protected:
    CommandResult finish(cad::core::Document& doc) override;
    // With no vertex or just one, Enter cancels; from two on it finishes.
    std::size_t points_for_right_click() const override { return 2; }

private:
    // The direction the polyline arrives at its last point in (+x before the first segment).
    cad::core::Point2D end_tangent() const;
    // The bulge of the tangent arc from the last point to p.
    double arc_bulge_to(const cad::core::Point2D& p) const;

    // Kept the same length as points_: clicks push to both and undo pops from both. The last entry
    // stays 0 until the next click or C decides the segment that leaves that vertex.
    std::vector<double> bulges_;  // of the segment that starts at each vertex
    // Applies to the segments still to come. Switching it leaves stored bulges alone, so one
    // polyline can mix lines and arcs.
    bool arc_mode_ = false;
    // Set by the close option just before it calls finish, which hands it to the new polyline.
    bool closed_ = false;
};

// Treats the clicked points as control points. It inherits the clicking and Enter rules unchanged
// and adds the minimum count that the degree demands.
class SplineCommand final : public PointChainCommand {
public:
    std::string name() const override { return "SPLINE"; }
    std::optional<CommandPrompt> prompt() const override;
    std::optional<CommandPreview> preview() const override;

protected:
    CommandResult finish(cad::core::Document& doc) override;
    // With one point held, Enter goes on to finish, which refuses with an error and keeps the
    // point; with none, it cancels.
    std::size_t points_for_right_click() const override { return 1; }

private:
    // A spline of degree d needs d + 1 control points, so the value 3 asks for four.
    std::uint32_t degree_ = 3;
};

// Two clicks make a closed four-vertex polyline with sides parallel to the axes. The status tracks
// the step: Active before the first corner, Running while the opposite one is awaited, Completed
// once the entity is added.
class RectangleCommand final : public StatusCommand {
public:
    std::string name() const override { return "RECTANGLE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    // Empty until the first click. Its presence decides whether a click sets the first corner or
    // finishes the rectangle.
    std::optional<cad::core::Point2D> corner_;
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

// Takes a centre, then a radius that is either clicked or typed, and adds a closed polyline. A
// typed number is a side count before the centre is set or while asking_sides_ is on, and a radius
// otherwise, so on_number depends on the state the other handlers leave.
class PolygonCommand final : public StatusCommand {
public:
    std::string name() const override { return "POLYGON"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    // Reads a side count from the argument text; false means it held no usable count and sides_ is
    // unchanged.
    bool apply_arguments(std::string_view text) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    CommandResult add_polygon(double radius, double start_angle, cad::core::Document& doc);
    // Shared by typed numbers and the S forms, so both obey the same limits and give the same
    // errors.
    CommandResult set_sides(std::string_view digits);
    // The vertices for a radius to the cursor direction `start`: to a vertex when inscribed, to
    // an edge's midpoint when circumscribed.
    std::vector<cad::core::Point2D> vertices(double radius, double start) const;

    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> cursor_;
    // Stays between 3 and kMaxSides: side_count writes to it only after the value has passed both
    // limits.
    std::uint32_t sides_ = 6;
    // Chosen at the radius step. It changes what the radius measures, not the number of sides.
    bool circumscribed_ = false;
    // On after S until a valid count is given or a point is clicked; a refused count leaves it on,
    // so the question is repeated.
    bool asking_sides_ = false;
    std::optional<cad::core::EntityId> created_;
};

}  // namespace

namespace {

using core::kTwoPi;

// Lifts the 2D working points with flat, as new_polyline and new_spline are given 3D points.
std::vector<Point3D> flat_all(const std::vector<Point2D>& points) {
    std::vector<Point3D> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(flat(p));
    return out;
}

// The corners go round the outline, not in click order: (0,0) and (4,3) give (0,0), (4,0), (4,3),
// (0,3). Listing both clicked corners first would make the closed outline cross itself.
std::vector<Point2D> rectangle(const Point2D& c, const Point2D& p) {
    return {{c.x, c.y}, {p.x, c.y}, {p.x, p.y}, {c.x, p.y}};
}

// Places n vertices at equal angles on a circle of radius r, the first at angle start. With n = 4
// and start = 0 they are (r,0), (0,r), (-r,0), (0,-r) about the centre. The first vertex is not
// repeated at the end; callers close the outline with a flag.
std::vector<Point2D> polygon(const Point2D& c, double r, std::uint32_t n, double start) {
    std::vector<Point2D> out;
    out.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        const double a = start + kTwoPi * k / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

// Past this count a polygon is indistinguishable from its circle, and every preview frame
// would build the whole vertex list: larger counts are refused before anything is allocated.
constexpr std::uint32_t kMaxSides = 1024;

// The two failures are kept apart so that set_sides can tell the user which limit was missed.
enum class SideCount { Ok, TooFew, TooMany };

// All ASCII digits of the text, in order, as a side count between 3 and kMaxSides.
SideCount side_count(std::string_view text, std::uint32_t& out) {
    std::uint64_t n = 0;
    bool any = false;
    for (char c : text) {
        // Other characters are skipped, not refused, so "8 sides" reads as 8. A sign or decimal
        // point would vanish too, which is why on_number rejects negative and fractional values
        // first.
        if (c < '0' || c > '9') continue;
        any = true;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so a long run of digits stops early and n cannot overflow.
        // "1200" passes 1, 12 and 120, then stops at 1200; "1024" is still accepted.
        if (n > kMaxSides) return SideCount::TooMany;
    }
    // Text without digits is reported like 0, 1 or 2, and out is left as it was.
    if (!any || n < 3) return SideCount::TooFew;
    out = static_cast<std::uint32_t>(n);
    return SideCount::Ok;
}

}  // namespace

// ---- POLYLINE and SPLINE ----

CommandResult PointChainCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            const Point2D p = input.where();
            // The second click of a double click lands on the last point: it finishes.
            if (!points_.empty() && distance(points_.back(), p) < kCoincident) return finish(doc);
            points_.push_back(p);
            status_ = CommandStatus::Running;
            return CommandResult::continued();
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            // The cursor is stored either way, but before the first point there is no preview to
            // update, so the move counts as unhandled.
            return points_.empty() ? CommandResult::unhandled() : CommandResult::continued();
        case CommandInput::Kind::RightClick:
            return enter(doc);
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult PointChainCommand::on_text(std::string_view text, cad::core::Document& doc) {
    if (trim(text).empty()) return enter(doc);
    return CommandResult::unhandled();
}

CommandResult PointChainCommand::enter(cad::core::Document& doc) {
    // A single point makes nothing and is no work to lose: Enter ends the command.
    if (points_.size() <= 1 && points_.size() < points_for_right_click()) {
        status_ = CommandStatus::Cancelled;
        return CommandResult::cancelled();
    }
    return finish(doc);
}

namespace {

// The points of the arc from a to b with the given bulge, b included and a not.
void append_arc(const Point2D& a, const Point2D& b, double bulge, std::vector<Point2D>& out) {
    // A bulge this small is a straight segment. It has to leave here, since the centre formula
    // below divides by the bulge.
    if (std::abs(bulge) < 1e-12) {
        out.push_back(b);
        return;
    }
    // The bulge is the tangent of a quarter of the sweep, positive for counter-clockwise: 1 gives
    // a half circle, and about 0.4142 a quarter.
    const double sweep = 4.0 * std::atan(bulge);
    const Point2D chord{b.x - a.x, b.y - a.y};
    // k is the distance from the chord's midpoint to the centre, in chord lengths along the
    // chord's left normal. From (1,0) to (0,1) with bulge 0.4142, k is 0.5 and the centre comes
    // out at (0,0). With bulge 1, k is 0 and the centre is the midpoint.
    const double k = (1.0 - bulge * bulge) / (4.0 * bulge);
    const Point2D c{(a.x + b.x) / 2.0 - chord.y * k, (a.y + b.y) / 2.0 + chord.x * k};
    const double r = distance(c, a);
    const double start = angle_to(c, a);
    constexpr int kSteps = 24;
    // Starts at 1 because a is already in the list, and stops before the last step because b is
    // added exactly below. Rounding in cos and sin therefore cannot shift a vertex the user
    // clicked.
    for (int i = 1; i < kSteps; ++i) {
        const double t = start + sweep * i / kSteps;
        out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    out.push_back(b);
}

}  // namespace

std::optional<CommandPrompt> PolylineCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    if (points_.empty()) return CommandPrompt::point(msg(MsgId::kLineStartPrompt));
    CommandPrompt p = CommandPrompt::point(
        msg(arc_mode_ ? MsgId::kPolylineArcEndPrompt : MsgId::kPolylineNextVertexPrompt,
            points_.size()));
    p.option(msg(arc_mode_ ? MsgId::kPolylineOptionLine : MsgId::kPolylineOptionArc));
    // Closing needs two vertices, the same condition on_text tests before it accepts C.
    if (points_.size() >= 2) p.option(msg(MsgId::kOptionClose));
    p.option(msg(MsgId::kOptionUndo));
    return p;
}

Point2D PolylineCommand::end_tangent() const {
    const std::size_t n = points_.size();
    // With a single vertex there is no arriving segment, so a first arc leaves along +x.
    if (n < 2) return {1.0, 0.0};
    const Point2D& a = points_[n - 2];
    const Point2D& b = points_[n - 1];
    const double chord = angle_to(a, b);
    // An arc arrives turned by half its sweep from its chord.
    const double turn = 2.0 * std::atan(bulges_[n - 2]);
    // A half circle from (0,0) to (0,2) with bulge 1 has its chord at 90 degrees and turns by
    // another 90, so it arrives heading along -x. A straight segment has turn 0 and keeps its
    // chord's direction.
    return {std::cos(chord + turn), std::sin(chord + turn)};
}

double PolylineCommand::arc_bulge_to(const Point2D& p) const {
    const Point2D t = end_tangent();
    const Point2D& from = points_.back();
    const Point2D c{p.x - from.x, p.y - from.y};
    // The arc's sweep is twice the angle from the tangent to the chord; straight back is no arc.
    double alpha = std::atan2(t.x * c.y - t.y * c.x, t.x * c.x + t.y * c.y);
    // At exactly half a turn the tangent below would run off towards infinity; the limit keeps the
    // bulge within about two million either way.
    constexpr double kLimit = 3.14159265358979323846 - 1e-6;
    alpha = std::clamp(alpha, -kLimit, kLimit);
    // The sweep is 2 * alpha and a bulge is the tangent of a quarter sweep, hence alpha / 2.
    // Leaving (0,0) along +x for (0,2), alpha is 90 degrees and the bulge is 1.
    return std::tan(alpha / 2.0);
}

CommandResult PolylineCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    if (input.kind != CommandInput::Kind::Point) return PointChainCommand::on_input(input, doc);
    const Point2D p = input.where();
    // The second click of a double click lands on the last point: it finishes.
    if (!points_.empty() && distance(points_.back(), p) < kCoincident) return finish(doc);
    // Decides the segment leaving the previous vertex, which was unknown until this click. It must
    // run before the push, because arc_bulge_to measures from the last point and back() must still
    // be the old vertex's entry.
    if (!points_.empty()) bulges_.back() = arc_mode_ ? arc_bulge_to(p) : 0.0;
    points_.push_back(p);
    bulges_.push_back(0.0);
    status_ = CommandStatus::Running;
    return CommandResult::continued();
}

CommandResult PolylineCommand::on_text(std::string_view text, cad::core::Document& doc) {
    const std::string word = keyword(text);
    // An empty word is passed to the base class, where Enter finishes or cancels.
    if (word.empty()) return PointChainCommand::on_text(text, doc);
    if (word == "A" || word == "ARC" || word == chinese_text(MsgId::kPolylineWordArc)) {
        arc_mode_ = true;
        return CommandResult::continued();
    }
    if (word == "L" || word == "LINE" || word == chinese_text(MsgId::kPolylineWordLine)) {
        arc_mode_ = false;
        return CommandResult::continued();
    }
    if ((word == "C" || word == "CLOSE" || word == chinese_text(MsgId::kWordClose)) &&
        points_.size() >= 2) {
        // The closing segment starts at the last vertex, so its bulge takes the last entry. In arc
        // mode it leaves along the current tangent and ends at the first vertex.
        bulges_.back() = arc_mode_ ? arc_bulge_to(points_.front()) : 0.0;
        closed_ = true;
        return finish(doc);
    }
    if (is_undo_keyword(word) && !points_.empty()) {
        // The two lists are popped together, or later bulges would belong to the wrong vertices.
        points_.pop_back();
        bulges_.pop_back();
        // The vertex that is now last had a bulge for the segment just removed; it goes back to 0
        // until a new segment is chosen.
        if (!bulges_.empty()) bulges_.back() = 0.0;
        // With nothing left the command is back at its start, and the prompt asks for a first
        // point again.
        if (points_.empty()) status_ = CommandStatus::Active;
        return CommandResult::continued();
    }
    return CommandResult::unhandled();
}

CommandResult PolylineCommand::finish(cad::core::Document& doc) {
    if (points_.size() < 2) return CommandResult::error(msg(MsgId::kPolylineNeedsTwoVertices));
    auto polyline = cad::core::new_polyline(flat_all(points_), closed_);
    // Bulges are attached only when some segment is curved. The whole list is then copied, zeros
    // included, so that entries still match vertices by position.
    for (double b : bulges_) {
        if (b != 0.0) {
            polyline.bulges = bulges_;
            break;
        }
    }
    auto id = add_with_current_properties(doc, std::move(polyline));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

std::optional<CommandPreview> PolylineCommand::preview() const {
    if (!cursor_ || points_.empty() || is_finished(status_)) return std::nullopt;
    // Starts with the first vertex because append_arc leaves out the start of each segment; this
    // way shared vertices appear once.
    std::vector<Point2D> points{points_.front()};
    for (std::size_t i = 1; i < points_.size(); ++i)
        append_arc(points_[i - 1], points_[i], bulges_[i - 1], points);
    // The segment to the cursor uses the same bulge rule as a click, so it shows what clicking
    // there would add. With the cursor on the last vertex it is left out, as a click there would
    // finish.
    if (distance(points_.back(), *cursor_) >= kCoincident) {
        append_arc(points_.back(), *cursor_, arc_mode_ ? arc_bulge_to(*cursor_) : 0.0, points);
    }
    return CommandPreview{std::move(points), false, PreviewType::Polyline};
}

std::optional<CommandPrompt> SplineCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    if (points_.empty()) return CommandPrompt::point(msg(MsgId::kSplineStartPrompt, degree_));
    return CommandPrompt::point(msg(MsgId::kSplineNextPointPrompt, points_.size(), degree_ + 1));
}

CommandResult SplineCommand::finish(cad::core::Document& doc) {
    // Three points at degree 3 are refused here with the status and points untouched, so the user
    // can go on clicking.
    if (points_.size() < degree_ + 1) {
        return CommandResult::error(msg(MsgId::kSplineTooFewPoints, degree_ + 1, degree_));
    }
    auto id = add_with_current_properties(doc, cad::core::new_spline(flat_all(points_), degree_));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

std::optional<CommandPreview> SplineCommand::preview() const {
    if (!cursor_ || points_.empty() || is_finished(status_)) return std::nullopt;
    // Works on a copy, so the cursor serves as a trial last control point without entering
    // points_.
    std::vector<Point2D> points = points_;
    points.push_back(*cursor_);
    return CommandPreview{std::move(points), false, PreviewType::Spline};
}

// ---- RECTANGLE ----

std::optional<CommandPrompt> RectangleCommand::prompt() const {
    // The status alone selects the question; once completed or cancelled, there is none.
    if (status_ == CommandStatus::Active)
        return CommandPrompt::point(msg(MsgId::kRectangleFirstCornerPrompt));
    if (status_ == CommandStatus::Running)
        return CommandPrompt::point(msg(MsgId::kRectangleOppositeCornerPrompt));
    return std::nullopt;
}

CommandResult RectangleCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            const Point2D p = input.where();
            if (!corner_) {
                corner_ = p;
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            // The first corner is kept after this error, so another click can still finish the
            // rectangle.
            if (distance(*corner_, p) < kCoincident) {
                return CommandResult::error(msg(MsgId::kRectangleCornerCoincides));
            }
            auto id = add_with_current_properties(
                doc, cad::core::new_polyline(flat_all(rectangle(*corner_, p)), true));
            created_ = id;
            status_ = CommandStatus::Completed;
            return CommandResult::created(id);
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return corner_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

std::optional<CommandPreview> RectangleCommand::preview() const {
    // Before the first corner, or once the command has ended, there is no outline to show.
    if (!corner_ || !cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    return CommandPreview{rectangle(*corner_, *cursor_), true, PreviewType::Rectangle};
}

// ---- POLYGON ----

std::optional<CommandPrompt> PolygonCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    // Tested before the centre and radius steps, because S can be used at either one and must hide
    // that step's question until it is answered.
    if (asking_sides_) {
        CommandPrompt p;
        p.say(msg(MsgId::kPolygonSidesPrompt, kMaxSides));
        p.requires_input = true;
        p.expects_value = true;
        return p;
    }
    if (status_ == CommandStatus::Active) {
        // A bare number here is the side count, as the prompt's options say.
        CommandPrompt p = CommandPrompt::point(msg(MsgId::kPolygonCentrePrompt, sides_));
        p.option(msg(MsgId::kPolygonOptionSides));
        p.expects_value = true;
        return p;
    }
    CommandPrompt p = CommandPrompt::point(msg(
        circumscribed_ ? MsgId::kPolygonRadiusCircumscribedPrompt : MsgId::kPolygonRadiusPrompt));
    p.option(msg(MsgId::kPolygonOptionSides));
    p.option(msg(MsgId::kPolygonOptionInscribed));
    p.option(msg(MsgId::kPolygonOptionCircumscribed));
    p.expects_value = true;
    return p;
}

std::vector<Point2D> PolygonCommand::vertices(double radius, double start) const {
    if (!circumscribed_) return polygon(*center_, radius, sides_, start);
    // Half the angle between neighbouring vertices. An edge's midpoint lies cos(half) times the
    // vertex radius from the centre, so dividing by it puts the midpoints at the given radius. For
    // a square of radius 1, half is 45 degrees and the vertices lie at 1.414. Adding half to start
    // turns a midpoint, not a vertex, towards start.
    const double half = kTwoPi / (2.0 * sides_);
    return polygon(*center_, radius / std::cos(half), sides_, start + half);
}

CommandResult PolygonCommand::add_polygon(double radius, double start_angle,
                                          cad::core::Document& doc) {
    auto id = add_with_current_properties(
        doc, cad::core::new_polyline(flat_all(vertices(radius, start_angle)), true));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult PolygonCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            const Point2D p = input.where();
            // A click answers the point question and drops a pending side question; the count in
            // force stays.
            asking_sides_ = false;
            if (!center_) {
                center_ = p;
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            const double r = distance(*center_, p);
            // A click on the centre gives no radius; the centre is kept and the radius is asked
            // for again.
            if (r < kCoincident) return CommandResult::error(msg(MsgId::kPolygonRadiusZero));
            // A circumscribed polygon puts an edge's midpoint at the click, so it turns toward it.
            return add_polygon(r, circumscribed_ ? angle_to(*center_, p) : 0.0, doc);
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return center_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult PolygonCommand::set_sides(std::string_view digits) {
    // On either failure sides_ keeps its old value and the command stays at the same step.
    switch (side_count(trim(digits), sides_)) {
        case SideCount::Ok:
            asking_sides_ = false;
            return CommandResult::continued();
        case SideCount::TooFew:
            return CommandResult::error(msg(MsgId::kPolygonTooFewSides));
        case SideCount::TooMany:
            return CommandResult::error(msg(MsgId::kPolygonTooManySides, kMaxSides));
    }
    return CommandResult::unhandled();
}

CommandResult PolygonCommand::on_number(double value, cad::core::Document& doc) {
    if (asking_sides_ || !center_) {
        // side_count reads digits alone, so "-6" would pass as 6; such values have to be stopped
        // before the number becomes text.
        if (value != std::floor(value) || value < 0.0)
            return CommandResult::error(msg(MsgId::kPolygonSidesWhole));
        return set_sides(number_text(value));
    }
    if (value <= 0.0) return CommandResult::error(msg(MsgId::kPolygonRadiusPositive));
    // A typed radius has no direction of its own, so it takes the one from the centre to the last
    // cursor position, or +x when no move has been seen.
    const double start = cursor_ ? angle_to(*center_, *cursor_) : 0.0;
    return add_polygon(value, start, doc);
}

CommandResult PolygonCommand::on_text(std::string_view raw, cad::core::Document&) {
    std::string_view text = trim(raw);
    const std::string word = keyword(text);
    if (word == "I" || word == chinese_text(MsgId::kPolygonWordInscribed)) {
        if (!center_) return CommandResult::unhandled();
        circumscribed_ = false;
        return CommandResult::continued();
    }
    if (word == "C" || word == chinese_text(MsgId::kPolygonWordCircumscribed)) {
        if (!center_) return CommandResult::unhandled();
        circumscribed_ = true;
        return CommandResult::continued();
    }
    if (word == "S" || word == chinese_text(MsgId::kPolygonWordSides)) {
        // A bare S asks for the count, which arrives next through on_number; "S8" skips the
        // question and is read further down.
        asking_sides_ = true;
        return CommandResult::continued();
    }
    // Text that does not begin with S is declined, so digits alone are not taken as a side count
    // on this path.
    if (text.empty() || (text.front() != 's' && text.front() != 'S'))
        return CommandResult::unhandled();
    while (!text.empty() && (text.front() == 's' || text.front() == 'S')) text.remove_prefix(1);
    // After the leading S letters are stripped, "s8" leaves "8". Letters that remain do no harm,
    // as side_count skips them.
    return set_sides(text);
}

bool PolygonCommand::apply_arguments(std::string_view text) {
    return side_count(text, sides_) == SideCount::Ok;
}

std::optional<CommandPreview> PolygonCommand::preview() const {
    if (!center_ || !cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    const double r = distance(*center_, *cursor_);
    // Uses the same radius and angle as a click at the cursor would, so the outline matches what
    // that click adds.
    return CommandPreview{vertices(r, circumscribed_ ? angle_to(*center_, *cursor_) : 0.0), true,
                          PreviewType::Polygon};
}

std::unique_ptr<Command> make_polyline() { return std::make_unique<PolylineCommand>(); }
std::unique_ptr<Command> make_rectangle() { return std::make_unique<RectangleCommand>(); }
std::unique_ptr<Command> make_polygon() { return std::make_unique<PolygonCommand>(); }
std::unique_ptr<Command> make_spline() { return std::make_unique<SplineCommand>(); }

}  // namespace cad::cmd
