// REVISIONCLOUD: a closed outline of quarter-circle arcs around a clicked path or a rectangle,
// each arc spanning a chord no longer than the arc length; or a picked closed curve turned into
// such an outline in place. The calligraphy style draws each arc as a pen stroke, thin at its
// start and wide at its end.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/entity_store.h"
#include "curve_pick.h"
#include "draw_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// The bulge of a 90-degree arc: tan(22.5 degrees).
constexpr double kQuarterBulge = 0.41421356237;

struct CloudOutline {
    std::vector<Point3D> vertices;
    std::vector<double> bulges;
};

// The chord of one arc for an arc length as typed: a thousandth at least.
double cloud_step(double arc_length) {
    return std::isnan(arc_length) || arc_length < 0.001 ? 0.001 : arc_length;
}

// A path needing more arcs than this is refused before any is made: a long side at a short arc
// length (or one past the numbers a drawing holds) would otherwise never finish.
constexpr double kMaxCloudArcs = 100000;

// The arcs the outline of a closed path takes at chords of `step`; infinite when a side's
// length is not a finite number.
double cloud_arc_count(const std::vector<Point2D>& path, double step) {
    if (path.size() < 2) return 0.0;
    double arcs = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const double d = distance(path[i], path[(i + 1) % path.size()]);
        if (!std::isfinite(d)) return std::numeric_limits<double>::infinity();
        if (d >= 1e-12) arcs += std::max(1.0, std::ceil(d / step));
    }
    return arcs;
}

// The outline of a closed path (the last point joins the first) cut into arcs of at most
// `arc_length` chords; none when the path is too short. The caller has counted its arcs.
std::optional<CloudOutline> cloud_outline(const std::vector<Point2D>& path, double arc_length) {
    if (path.size() < 2) return std::nullopt;
    const double step = cloud_step(arc_length);
    CloudOutline out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Point2D a = path[i], b = path[(i + 1) % path.size()];
        const double d = distance(a, b);
        if (d < 1e-12) continue;
        const double k = std::max(1.0, std::ceil(d / step));
        for (double j = 1; j <= k; ++j) {
            if (out.vertices.empty()) {
                out.vertices.push_back(flat(a));
                out.bulges.push_back(kQuarterBulge);
            } else {
                out.bulges.back() = kQuarterBulge;
            }
            out.vertices.push_back({a.x + (b.x - a.x) * j / k, a.y + (b.y - a.y) * j / k, 0.0});
            out.bulges.push_back(0.0);
        }
    }
    if (out.vertices.size() < 3) return std::nullopt;
    out.bulges.resize(out.vertices.size(), 0.0);
    out.bulges.back() = 0.0;
    out.bulges[out.bulges.size() - 2] = kQuarterBulge;
    return out;
}

enum class CloudStyle { Normal, Calligraphy };

// A calligraphy stroke ends this wide, as a share of its arc's chord.
constexpr double kStrokeWidth = 0.15;

Polyline cloud_polyline(CloudOutline outline, CloudStyle style) {
    Polyline p = new_polyline(std::move(outline.vertices), true);
    p.bulges = std::move(outline.bulges);
    if (style == CloudStyle::Calligraphy) {
        const std::size_t n = p.vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point3D& a = p.vertices[i];
            const Point3D& b = p.vertices[(i + 1) % n];
            const double chord = i + 1 < n ? std::hypot(b.x - a.x, b.y - a.y) : 0.0;
            p.vertex_widths.push_back({a, p.bulges[i], 0.0, kStrokeWidth * chord});
        }
    }
    return p;
}

// Points around a circle or ellipse for `chords` chords of the arc length: 3 to 4096 (3 when the
// ratio is not a number), counted as a real so that no ratio overflows the integer.
int sample_count(double chords) {
    const double n = std::ceil(chords);
    if (n >= 4096) return 4096;
    return n >= 3 ? static_cast<int>(n) : 3;
}

// The closed path of a picked curve that can become a cloud: a polyline's vertices, or a circle
// or ellipse sampled at chords of the arc length.
std::optional<std::vector<Point2D>> curve_path(const Entity& e, double arc_length) {
    std::vector<Point2D> path;
    if (const auto* pl = entity_if<Polyline>(&e)) {
        for (const Point3D& v : pl->vertices) path.push_back({v.x, v.y});
        if (path.size() > 2 && distance(path.front(), path.back()) < kCoincident) path.pop_back();
    } else if (const auto* c = entity_if<Circle>(&e)) {
        const int n = sample_count(2 * std::numbers::pi * c->radius / arc_length);
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            path.push_back(
                {c->center.x + c->radius * std::cos(t), c->center.y + c->radius * std::sin(t)});
        }
    } else if (const auto* el = entity_if<Ellipse>(&e)) {
        const double a = std::hypot(el->major_axis.x, el->major_axis.y);
        const double b = a * std::fabs(el->radius_ratio);
        const double around =
            std::numbers::pi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
        const int n = sample_count(around / arc_length);
        const double ux = el->major_axis.x / a, uy = el->major_axis.y / a;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            const double x = a * std::cos(t), y = b * std::sin(t);
            path.push_back({el->center.x + x * ux - y * uy, el->center.y + x * uy + y * ux});
        }
    } else {
        return std::nullopt;
    }
    return path;
}

// The options of the first step, in the order its prompt lists them.
constexpr StepKeyword kCloudStartOptions[] = {
    {"R", "RECT", MsgId::kWipeoutRectangle, MsgId::kWipeoutRectangle},
    {"A", "ARCLENGTH", MsgId::kCloudWordArcLength, MsgId::kCloudWordArcLength},
    {"O", "OBJECT", MsgId::kCloudWordObject, MsgId::kCloudWordObject},
    {"S", "STYLE", MsgId::kMlineOptionStyle, MsgId::kMlineOptionStyle},
};
enum CloudStartOption : int { kCloudRect, kCloudArcLength, kCloudObject, kCloudStyle };

constexpr StepKeyword kCloudDone[] = {{"C", "DONE", MsgId::kWordDone, MsgId::kWordDone}};

constexpr StepKeyword kCloudStyles[] = {
    {"N", "NORMAL", MsgId::kCloudStyleNormal, MsgId::kCloudStyleNormal},
    {"C", "CALLIGRAPHY", MsgId::kCloudStyleCalligraphy, MsgId::kCloudStyleCalligraphy},
};

class RevisionCloudCommand final : public ShownStepCommand<RevisionCloudCommand> {
public:
    using S = cad::cmd::Step<RevisionCloudCommand>;
    static const S kStart, kArcLength, kPath, kRectFirst, kRectOpposite, kObject, kStyle;

    std::string name() const override { return "REVISIONCLOUD"; }
    std::optional<EntityId> created_id() const override { return created_; }

    // A number anywhere but at the arc length is answered, not refused.
    CommandResult on_number(double value, Document& doc) override {
        if (at_ == &kArcLength && !is_finished(status_))
            return ShownStepCommand::on_number(value, doc);
        return CommandResult::message(msg(MsgId::kCloudNoNumberNow));
    }

    std::optional<CommandPreview> preview() const override {
        if (!cursor_) return std::nullopt;
        CommandPreview p;
        if (at_ == &kPath && !points_.empty()) {
            p.points = {points_.back(), *cursor_};
            p.preview_type = PreviewType::Line;
            return p;
        }
        if (at_ == &kRectOpposite && corner_) {
            const Point2D c = *corner_, q = *cursor_;
            p.points = {c, {q.x, c.y}, q, {c.x, q.y}};
            p.closed = true;
            p.preview_type = PreviewType::Polyline;
            return p;
        }
        return std::nullopt;
    }

private:
    const S* step() const override { return at_; }

    // The first step takes a number only to say it is not wanted there, and the arc length
    // answers a click and Enter, which its prompt does not ask for.
    Takes shown(const S& s) const override {
        if (&s == &kStart) return Takes::Point | Takes::Keyword;
        if (&s == &kArcLength) return Takes::Number;
        return s.accepts;
    }

    Message prompt_words(const S& s) const override {
        if (&s == &kStyle) {
            return msg(s.prompt, msg(style_ == CloudStyle::Normal ? MsgId::kCloudStyleNormal
                                                                  : MsgId::kCloudStyleCalligraphy));
        }
        if (&s == &kArcLength) return msg(s.prompt, arc_length_);
        if (&s == &kPath) return msg(s.prompt, points_.size(), arc_length_);
        return msg(s.prompt);
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (is_finished(status_)) return CommandResult::unhandled();
                if (at_ == &kPath && points_.size() >= 2) return build(doc, points_);
                // The page's Enter keeps the arc length or style offered.
                if (at_ == &kArcLength || at_ == &kStyle) return on_text("", doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult start(const StepAnswer& a, Document&) {
        switch (a.kind) {
            case StepAnswer::Kind::Point:
                points_.push_back(a.point);
                at_ = &kPath;
                return CommandResult::continued();
            case StepAnswer::Kind::Number:
                return CommandResult::message(msg(MsgId::kCloudNoNumberNow));
            case StepAnswer::Kind::Text:
                return CommandResult::error(msg(MsgId::kCloudInvalidOption));
            case StepAnswer::Kind::Keyword:
                break;
        }
        switch (a.keyword) {
            case kCloudRect:
                at_ = &kRectFirst;
                break;
            case kCloudArcLength:
                at_ = &kArcLength;
                break;
            case kCloudObject:
                at_ = &kObject;
                break;
            default:
                at_ = &kStyle;
                break;
        }
        return CommandResult::continued();
    }

    // Enter keeps the arc length offered.
    CommandResult arc_length(const StepAnswer& a, Document&) {
        switch (a.kind) {
            case StepAnswer::Kind::Point:
                return CommandResult::message(msg(MsgId::kCloudTypeArcLength));
            case StepAnswer::Kind::Number:
                if (!(a.number > 1e-6))
                    return CommandResult::error(msg(MsgId::kCloudArcLengthPositive));
                arc_length_ = a.number;
                break;
            case StepAnswer::Kind::Text:
            case StepAnswer::Kind::Keyword:
                if (!a.text.empty())
                    return CommandResult::error(msg(MsgId::kCloudInvalidArcLength));
                break;
        }
        at_ = &kStart;
        return CommandResult::continued();
    }

    // Enter or Done ends the path.
    CommandResult path(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) {
            points_.push_back(a.point);
            return CommandResult::continued();
        }
        if (a.kind == StepAnswer::Kind::Text && !a.text.empty())
            return CommandResult::error(msg(MsgId::kInvalidInput));
        if (points_.size() < 2) return CommandResult::message(msg(MsgId::kCloudNeedsTwoPoints));
        return build(doc, points_);
    }

    CommandResult rect_first(const StepAnswer& a, Document&) {
        corner_ = a.point;
        at_ = &kRectOpposite;
        return CommandResult::continued();
    }

    CommandResult rect_opposite(const StepAnswer& a, Document& doc) {
        if (!corner_) return CommandResult::error(msg(MsgId::kCloudMissingCorner));
        const Point2D c = *corner_, p = a.point;
        return build(doc, {c, {p.x, c.y}, p, {c.x, p.y}});
    }

    CommandResult object(const StepAnswer& a, Document& doc) { return convert(doc, a.point); }

    // Enter keeps the style offered.
    CommandResult style(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Keyword)
            style_ = a.keyword == 0 ? CloudStyle::Normal : CloudStyle::Calligraphy;
        else if (!a.text.empty())
            return CommandResult::error(msg(MsgId::kCloudInvalidOption));
        at_ = &kStart;
        return CommandResult::continued();
    }

private:
    // The outline's arcs counted before any is made; too many leave the drawing as it was.
    std::optional<CommandResult> refuse_long(const std::vector<Point2D>& path) const {
        const double arcs = cloud_arc_count(path, cloud_step(arc_length_));
        if (arcs <= kMaxCloudArcs) return std::nullopt;
        if (!std::isfinite(arcs)) return CommandResult::error(msg(MsgId::kCloudOutOfRange));
        return CommandResult::error(msg(MsgId::kCloudTooManyArcs, arcs, kMaxCloudArcs));
    }

    CommandResult build(Document& doc, const std::vector<Point2D>& path) {
        if (auto refused = refuse_long(path)) return *refused;
        auto outline = cloud_outline(path, arc_length_);
        if (!outline) return CommandResult::error(msg(MsgId::kCloudPathTooShort));
        created_ = add_with_current_properties(doc, cloud_polyline(std::move(*outline), style_));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    // The picked curve becomes the cloud: the same entity, layer and colour, changed in place.
    CommandResult convert(Document& doc, Point2D at) {
        const auto id = pick_nearest_curve(doc, at);
        const Entity* picked = id ? get_entity(doc, *id) : nullptr;
        if (!picked) return CommandResult::message(msg(MsgId::kCloudNothingPicked));
        const auto path = curve_path(*picked, std::max(arc_length_, 0.001));
        if (!path) return CommandResult::message(msg(MsgId::kCloudOnlyClosedCurves));
        if (auto refused = refuse_long(*path)) return *refused;
        auto outline = cloud_outline(*path, arc_length_);
        if (!outline) return CommandResult::error(msg(MsgId::kCloudPathTooShort));
        Polyline cloud = cloud_polyline(std::move(*outline), style_);
        cloud.props = entity_props(*picked);
        replace_entity(doc, *id, Entity{std::move(cloud)});
        created_ = *id;
        status_ = CommandStatus::Completed;
        return CommandResult::created(*id);
    }

    double arc_length_ = 0.5;
    CloudStyle style_ = CloudStyle::Normal;
    std::vector<Point2D> points_;
    std::optional<Point2D> corner_, cursor_;
    const S* at_ = &kStart;
    std::optional<EntityId> created_;
};

using CloudStep = RevisionCloudCommand::S;
const CloudStep RevisionCloudCommand::kStart{
    MsgId::kCloudStartPrompt, Takes::Point | Takes::Keyword | Takes::Number | Takes::Text,
    &RevisionCloudCommand::start, kCloudStartOptions};
const CloudStep RevisionCloudCommand::kArcLength{MsgId::kCloudArcLengthPrompt,
                                                 Takes::Point | Takes::Number | Takes::Text,
                                                 &RevisionCloudCommand::arc_length};
const CloudStep RevisionCloudCommand::kPath{MsgId::kCloudNextPointPrompt,
                                            Takes::Point | Takes::Keyword | Takes::Text,
                                            &RevisionCloudCommand::path, kCloudDone};
const CloudStep RevisionCloudCommand::kRectFirst{MsgId::kCloudRectFirstCornerPrompt, Takes::Point,
                                                 &RevisionCloudCommand::rect_first};
const CloudStep RevisionCloudCommand::kRectOpposite{MsgId::kOppositeCornerPrompt, Takes::Point,
                                                    &RevisionCloudCommand::rect_opposite};
const CloudStep RevisionCloudCommand::kObject{MsgId::kCloudObjectPrompt, Takes::Selection,
                                              &RevisionCloudCommand::object};
const CloudStep RevisionCloudCommand::kStyle{MsgId::kCloudStylePrompt, Takes::Keyword | Takes::Text,
                                             &RevisionCloudCommand::style, kCloudStyles};

}  // namespace

std::unique_ptr<Command> make_revisioncloud() { return std::make_unique<RevisionCloudCommand>(); }

}  // namespace cad::cmd
