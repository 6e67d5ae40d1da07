// REVISIONCLOUD: a closed outline of quarter-circle arcs around a clicked path or a rectangle,
// each arc spanning a chord no longer than the arc length; or a picked closed curve turned into
// such an outline in place. The calligraphy style draws each arc as a pen stroke, thin at its
// start and wide at its end.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/entity_store.h"
#include "cad/core/text_case.h"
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

// The outline of a closed path (the last point joins the first) cut into arcs of at most
// `arc_length` chords; none when the path is too short.
std::optional<CloudOutline> cloud_outline(const std::vector<Point2D>& path, double arc_length) {
    if (path.size() < 2) return std::nullopt;
    const double step = std::isnan(arc_length) || arc_length < 0.001 ? 0.001 : arc_length;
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

// The closed path of a picked curve that can become a cloud: a polyline's vertices, or a circle
// or ellipse sampled at chords of the arc length.
std::optional<std::vector<Point2D>> curve_path(const Entity& e, double arc_length) {
    std::vector<Point2D> path;
    if (const auto* pl = entity_if<Polyline>(&e)) {
        for (const Point3D& v : pl->vertices) path.push_back({v.x, v.y});
        if (path.size() > 2 && distance(path.front(), path.back()) < kCoincident) path.pop_back();
    } else if (const auto* c = entity_if<Circle>(&e)) {
        const double around = 2 * std::numbers::pi * c->radius;
        const int n = std::clamp(static_cast<int>(std::ceil(around / arc_length)), 3, 4096);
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
        const int n = std::clamp(static_cast<int>(std::ceil(around / arc_length)), 3, 4096);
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

enum class Step {
    Start,
    ArcLengthEntry,
    Path,
    RectFirstCorner,
    RectOppositeCorner,
    Done,
    Object,
    StyleEntry
};

class RevisionCloudCommand final : public StatusCommand {
public:
    std::string name() const override { return "REVISIONCLOUD"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case Step::Start:
                p = CommandPrompt::point(msg(MsgId::kCloudStartPrompt));
                for (const MsgId option : {MsgId::kWipeoutRectangle, MsgId::kCloudWordArcLength,
                                           MsgId::kCloudWordObject, MsgId::kMlineOptionStyle}) {
                    p.option(msg(option));
                }
                return p;
            case Step::StyleEntry:
                p.say(msg(MsgId::kCloudStylePrompt,
                          msg(style_ == CloudStyle::Normal ? MsgId::kCloudStyleNormal
                                                           : MsgId::kCloudStyleCalligraphy)));
                p.option(msg(MsgId::kCloudStyleNormal));
                p.option(msg(MsgId::kCloudStyleCalligraphy));
                p.requires_input = true;
                return p;
            case Step::ArcLengthEntry:
                p.say(msg(MsgId::kCloudArcLengthPrompt, arc_length_));
                p.expects_value = true;
                return p;
            case Step::Path:
                p = CommandPrompt::point(
                    msg(MsgId::kCloudNextPointPrompt, points_.size(), arc_length_));
                p.option(msg(MsgId::kWordDone));
                return p;
            case Step::RectFirstCorner:
                return CommandPrompt::point(msg(MsgId::kCloudRectFirstCornerPrompt));
            case Step::RectOppositeCorner:
                return CommandPrompt::point(msg(MsgId::kOppositeCornerPrompt));
            case Step::Object:
                return CommandPrompt::selecting(msg(MsgId::kCloudObjectPrompt));
            case Step::Done:
                break;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == Step::Path && points_.size() >= 2) return build(doc, points_);
                // The page's Enter keeps the arc length offered.
                if (step_ == Step::ArcLengthEntry || step_ == Step::StyleEntry)
                    return on_text("", doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (step_) {
            case Step::Start:
                points_.push_back(p);
                step_ = Step::Path;
                return CommandResult::continued();
            case Step::ArcLengthEntry:
                return CommandResult::message(msg(MsgId::kCloudTypeArcLength));
            case Step::Path:
                points_.push_back(p);
                return CommandResult::continued();
            case Step::RectFirstCorner:
                corner_ = p;
                step_ = Step::RectOppositeCorner;
                return CommandResult::continued();
            case Step::RectOppositeCorner: {
                if (!corner_) return CommandResult::error(msg(MsgId::kCloudMissingCorner));
                const Point2D c = *corner_;
                return build(doc, {c, {p.x, c.y}, p, {c.x, p.y}});
            }
            case Step::Object:
                return convert(doc, p);
            case Step::StyleEntry:
            case Step::Done:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, Document&) override {
        if (step_ != Step::ArcLengthEntry)
            return CommandResult::message(msg(MsgId::kCloudNoNumberNow));
        if (!(value > 1e-6)) return CommandResult::error(msg(MsgId::kCloudArcLengthPositive));
        arc_length_ = value;
        step_ = Step::Start;
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string word = to_upper_unicode(trim(text));
        switch (step_) {
            case Step::Start:
                if (word == "A" || word == "ARCLENGTH" ||
                    word == chinese_text(MsgId::kCloudWordArcLength)) {
                    step_ = Step::ArcLengthEntry;
                    return CommandResult::continued();
                }
                if (word == "R" || word == "RECT" ||
                    word == chinese_text(MsgId::kWipeoutRectangle)) {
                    step_ = Step::RectFirstCorner;
                    return CommandResult::continued();
                }
                if (word == "O" || word == "OBJECT" ||
                    word == chinese_text(MsgId::kCloudWordObject)) {
                    step_ = Step::Object;
                    return CommandResult::continued();
                }
                if (word == "S" || word == "STYLE" ||
                    word == chinese_text(MsgId::kMlineOptionStyle)) {
                    step_ = Step::StyleEntry;
                    return CommandResult::continued();
                }
                if (auto v = parse_real(word)) return on_number(*v, doc);
                return CommandResult::error(msg(MsgId::kCloudInvalidOption));
            case Step::ArcLengthEntry: {
                if (word.empty()) {
                    step_ = Step::Start;
                    return CommandResult::continued();
                }
                const auto v = parse_real(word);
                if (!v) return CommandResult::error(msg(MsgId::kCloudInvalidArcLength));
                return on_number(*v, doc);
            }
            case Step::StyleEntry:
                if (word == "N" || word == "NORMAL" ||
                    word == chinese_text(MsgId::kCloudStyleNormal)) {
                    style_ = CloudStyle::Normal;
                } else if (word == "C" || word == "CALLIGRAPHY" ||
                           word == chinese_text(MsgId::kCloudStyleCalligraphy)) {
                    style_ = CloudStyle::Calligraphy;
                } else if (!word.empty()) {
                    return CommandResult::error(msg(MsgId::kCloudInvalidOption));
                }
                step_ = Step::Start;
                return CommandResult::continued();
            case Step::Path:
                if (word.empty() || word == "C" || word == "DONE" ||
                    word == chinese_text(MsgId::kWordDone)) {
                    if (points_.size() < 2)
                        return CommandResult::message(msg(MsgId::kCloudNeedsTwoPoints));
                    return build(doc, points_);
                }
                return CommandResult::error(msg(MsgId::kInvalidInput));
            default:
                return CommandResult::unhandled();
        }
    }

    std::optional<CommandPreview> preview() const override {
        if (!cursor_) return std::nullopt;
        CommandPreview p;
        if (step_ == Step::Path && !points_.empty()) {
            p.points = {points_.back(), *cursor_};
            p.preview_type = PreviewType::Line;
            return p;
        }
        if (step_ == Step::RectOppositeCorner && corner_) {
            const Point2D c = *corner_, q = *cursor_;
            p.points = {c, {q.x, c.y}, q, {c.x, q.y}};
            p.closed = true;
            p.preview_type = PreviewType::Polyline;
            return p;
        }
        return std::nullopt;
    }

private:
    CommandResult build(Document& doc, const std::vector<Point2D>& path) {
        auto outline = cloud_outline(path, arc_length_);
        if (!outline) return CommandResult::error(msg(MsgId::kCloudPathTooShort));
        created_ = add_with_current_properties(doc, cloud_polyline(std::move(*outline), style_));
        status_ = CommandStatus::Completed;
        step_ = Step::Done;
        return CommandResult::created(*created_);
    }

    // The picked curve becomes the cloud: the same entity, layer and colour, changed in place.
    CommandResult convert(Document& doc, Point2D at) {
        const auto id = pick_nearest_curve(doc, at);
        const Entity* picked = id ? get_entity(doc, *id) : nullptr;
        if (!picked) return CommandResult::message(msg(MsgId::kCloudNothingPicked));
        const auto path = curve_path(*picked, std::max(arc_length_, 0.001));
        if (!path) return CommandResult::message(msg(MsgId::kCloudOnlyClosedCurves));
        auto outline = cloud_outline(*path, arc_length_);
        if (!outline) return CommandResult::error(msg(MsgId::kCloudPathTooShort));
        Polyline cloud = cloud_polyline(std::move(*outline), style_);
        cloud.props = entity_props(*picked);
        replace_entity(doc, *id, Entity{std::move(cloud)});
        created_ = *id;
        status_ = CommandStatus::Completed;
        step_ = Step::Done;
        return CommandResult::created(*id);
    }

    double arc_length_ = 0.5;
    CloudStyle style_ = CloudStyle::Normal;
    std::vector<Point2D> points_;
    std::optional<Point2D> corner_, cursor_;
    Step step_ = Step::Start;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_revisioncloud() { return std::make_unique<RevisionCloudCommand>(); }

}  // namespace cad::cmd
