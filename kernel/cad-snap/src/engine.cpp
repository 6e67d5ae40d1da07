// Object snap: pre-selection through the spatial index, the settings of the moment, candidates
// per entity kind, intersections between nearby entities, ranking and JSON.
#include "cad/snap/engine.h"

#include <algorithm>
#include <cmath>

#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/core/object_plane.h"
#include "cad/geom/primitives.h"

namespace cad::snap {

using core::Point2D;
using geom::dist;
using geom::p2;

namespace {

void read_settings(SnapState& state, const core::SysVars& vars) {
    if (auto osmode = vars.get_sysvar_int("OSMODE")) {
        state.modes = SnapModes::from_osmode(*osmode);
        state.running_snaps_off = (*osmode & kOsmodeSnapsOff) != 0;
    }
    // Typed as a whole number ("POLARANG 30") the angle is stored as an integer; it is the same
    // angle.
    if (auto angle = vars.get_sysvar_real("POLARANG");
        angle && std::isfinite(*angle) && *angle > 0.0) {
        state.polar_angle = *angle;
    }
    if (auto polar = vars.get_sysvar_int("POLARMODE")) state.polar_on = (*polar & 1) != 0;
    if (auto autosnap = vars.get_sysvar_int("AUTOSNAP")) state.otrack_on = (*autosnap & 16) != 0;
    if (auto otrack = vars.get_sysvar_int("OTRACKMODE")) {
        state.otrack_on = *otrack != 0;
        if (*otrack == 0) state.acquired.clear();
    }
}

bool box_near(double min_x, double min_y, double max_x, double max_y, Point2D p, double margin) {
    return p.x >= min_x - margin && p.x <= max_x + margin && p.y >= min_y - margin &&
           p.y <= max_y + margin;
}

bool vertices_near(const std::vector<core::Point3D>& vertices, Point2D p, double margin) {
    if (vertices.empty()) return false;
    double min_x = vertices[0].x, max_x = min_x, min_y = vertices[0].y, max_y = min_y;
    for (const auto& v : vertices) {
        min_x = std::min(min_x, v.x);
        max_x = std::max(max_x, v.x);
        min_y = std::min(min_y, v.y);
        max_y = std::max(max_y, v.y);
    }
    return box_near(min_x, min_y, max_x, max_y, p, margin);
}

bool line_near(const core::Line& l, Point2D p, double margin) {
    return box_near(std::min(l.start.x, l.end.x), std::min(l.start.y, l.end.y),
                    std::max(l.start.x, l.end.x), std::max(l.start.y, l.end.y), p, margin);
}

// The pre-test before an entity offers its own points: lines, polylines and points must be
// close; every other kind passes.
bool passes_near_test(const core::Entity& e, Point2D p, double margin) {
    if (const auto* l = core::entity_if<core::Line>(&e)) return line_near(*l, p, margin);
    if (const auto* pl = core::entity_if<core::Polyline>(&e))
        return vertices_near(pl->vertices, p, margin);
    if (const auto* pt = core::entity_if<core::PointEntity>(&e)) {
        return dist(p2(pt->location), p) <= margin;
    }
    return true;
}

// Collects the candidates of one entity, dropping those beyond the aperture.
class Offer {
public:
    Offer(std::vector<SnapCandidate>& out, const SnapModes& modes, Point2D position,
          const core::EntityId& id, double aperture)
        : out_(out), modes_(modes), position_(position), id_(id), aperture_(aperture) {}

    bool wants(SnapKind kind) const { return modes_.has(kind); }

    // How far from the position a point may lie and still be kept.
    double aperture() const { return aperture_; }
    // A light test that passes every point the aperture keeps, for walks over many points.
    bool may_keep(Point2D point) const {
        return std::fabs(point.x - position_.x) <= aperture_ &&
               std::fabs(point.y - position_.y) <= aperture_;
    }

    void operator()(SnapKind kind, Point2D point, double weight) {
        if (!wants(kind)) return;
        const double d = dist(point, position_);
        if (!(d <= aperture_)) return;
        out_.push_back({point.x, point.y, id_, d, d * weight, kind});
    }

private:
    std::vector<SnapCandidate>& out_;
    const SnapModes& modes_;
    Point2D position_;
    const core::EntityId& id_;
    double aperture_;
};

void line_candidates(const core::Line& line, Point2D p, double extension_range, Offer& offer) {
    const Point2D a = p2(line.start), b = p2(line.end);
    offer(SnapKind::Endpoint, a, 1.0);
    offer(SnapKind::Endpoint, b, 1.0);
    offer(SnapKind::Midpoint, {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}, 2.0);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len < kDegenerate) return;
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (len * len);
    const double tc = std::clamp(t, 0.0, 1.0);
    const Point2D foot{a.x + tc * dx, a.y + tc * dy};
    offer(SnapKind::Perpendicular, foot, 3.0);
    offer(SnapKind::Nearest, foot, 4.0);
    // How far beyond the nearer end the foot on the infinite line falls.
    const double beyond = t < 0.0 ? -t * len : (t - 1.0) * len;
    if ((t < 0.0 || t > 1.0) && beyond <= extension_range) {
        offer(SnapKind::Extension, {a.x + t * dx, a.y + t * dy}, 3.5);
    }
}

void tangent_candidates(const geom::ArcSpan& arc, Point2D p, Offer& offer) {
    if (!offer.wants(SnapKind::Tangent)) return;
    const double dx = p.x - arc.center.x, dy = p.y - arc.center.y;
    const double d = std::hypot(dx, dy);
    if (!(d > arc.radius)) return;
    const double base = std::atan2(dy, dx);
    const double spread = std::acos(arc.radius / d);
    for (double angle : {base + spread, base - spread}) {
        if (arc.contains_angle(angle)) offer(SnapKind::Tangent, arc.at(angle), 3.0);
    }
}

void circle_candidates(const core::Circle& circle, Point2D p, Offer& offer) {
    if (core::circle_is_tilted(circle)) {
        // Seen from above a tilted circle is an ellipse: its centre is the one point to offer.
        const core::Point3D w = core::circle_world_center(circle);
        offer(SnapKind::Center, {w.x, w.y}, 1.5);
        return;
    }
    const Point2D c = p2(circle.center);
    const double r = circle.radius;
    offer(SnapKind::Center, c, 1.5);
    offer(SnapKind::Quadrant, {c.x + r, c.y}, 2.5);
    offer(SnapKind::Quadrant, {c.x, c.y + r}, 2.5);
    offer(SnapKind::Quadrant, {c.x - r, c.y}, 2.5);
    offer(SnapKind::Quadrant, {c.x, c.y - r}, 2.5);
    const geom::ArcSpan whole = geom::circle_span(circle);
    Point2D near;
    if (offer.wants(SnapKind::Nearest) && geom::nearest_on_span(whole, p, near)) {
        offer(SnapKind::Nearest, near, 4.0);
    }
    tangent_candidates(whole, p, offer);
}

void arc_candidates(const core::Arc& arc, Point2D p, Offer& offer) {
    const geom::ArcSpan span = geom::arc_span(arc);
    offer(SnapKind::Center, span.center, 1.5);
    offer(SnapKind::Endpoint, span.start_point(), 1.0);
    offer(SnapKind::Endpoint, span.end_point(), 1.0);
    offer(SnapKind::Midpoint, span.mid_point(), 2.0);
    tangent_candidates(span, p, offer);
}

Point2D span_midpoint(const geom::Span& span) {
    if (const auto* s = std::get_if<geom::Segment>(&span)) {
        return {(s->a.x + s->b.x) / 2.0, (s->a.y + s->b.y) / 2.0};
    }
    return std::get<geom::ArcSpan>(span).mid_point();
}

// Offers each vertex as `kind`; a polyline may have millions, of which only those that pass the
// light test are measured.
void vertex_candidates(const core::Polyline& pl, SnapKind kind, double weight, Offer& offer) {
    if (!offer.wants(kind)) return;
    for (const auto& v : pl.vertices) {
        if (offer.may_keep(p2(v))) offer(kind, p2(v), weight);
    }
}

// Distances that differ from the aperture by rounding alone still count as within it.
constexpr double kApertureSlack = 1e-6;

void polyline_candidates(const core::Polyline& pl, Point2D p, Offer& offer) {
    vertex_candidates(pl, SnapKind::Endpoint, 1.0, offer);
    if (offer.wants(SnapKind::Midpoint) || offer.wants(SnapKind::Nearest)) {
        // Only spans that come within the aperture can offer a point it keeps.
        const std::vector<geom::Span> spans =
            geom::polyline_spans_near(pl, p, offer.aperture() + kApertureSlack);
        for (const auto& span : spans) offer(SnapKind::Midpoint, span_midpoint(span), 2.0);
        if (offer.wants(SnapKind::Nearest)) {
            for (const auto& span : spans) {
                Point2D near;
                if (geom::nearest_on_span(span, p, near)) offer(SnapKind::Nearest, near, 4.0);
            }
        }
    }
    vertex_candidates(pl, SnapKind::Node, 1.5, offer);
}

void entity_candidates(const SnapState& state, const core::Entity& e, Point2D p, Offer& offer) {
    if (const auto* line = core::entity_if<core::Line>(&e)) {
        line_candidates(*line, p, state.extension_range, offer);
    } else if (const auto* circle = core::entity_if<core::Circle>(&e)) {
        circle_candidates(*circle, p, offer);
    } else if (const auto* arc = core::entity_if<core::Arc>(&e)) {
        arc_candidates(*arc, p, offer);
    } else if (const auto* pl = core::entity_if<core::Polyline>(&e)) {
        polyline_candidates(*pl, p, offer);
    } else if (const auto* pt = core::entity_if<core::PointEntity>(&e)) {
        offer(SnapKind::Node, p2(pt->location), 1.5);
    } else if (const auto* block = core::entity_if<core::BlockEntity>(&e)) {
        offer(SnapKind::Insertion, p2(block->insert_point), 2.0);
    }
}

// A meeting point within the aperture lies on both curves within the aperture, so only the
// spans that come that close take part: the pairs left are few even where the drawing is dense,
// and the points offered are the same as when every near curve were paired.
void intersection_candidates(const SnapState& state, Point2D p, const SnapModes& modes,
                             std::vector<SnapCandidate>& out) {
    struct Near {
        const core::Entity* entity;
        std::vector<geom::Span> spans;
    };
    std::vector<Near> near;
    for (const core::Entity& e : state.nearby) {
        if (!passes_near_test(e, p, state.search_margin)) continue;
        const double reach = state.aperture + kApertureSlack;
        const auto* pl = core::entity_if<core::Polyline>(&e);
        std::vector<geom::Span> spans =
            pl ? geom::polyline_spans_near(*pl, p, reach) : geom::intersection_spans(e);
        std::erase_if(
            spans, [&](const geom::Span& s) { return !(geom::distance_to_span(s, p) <= reach); });
        if (!spans.empty()) near.push_back({&e, std::move(spans)});
    }

    std::vector<Point2D> points;
    for (std::size_t i = 0; i < near.size(); ++i) {
        Offer offer(out, modes, p, core::entity_id(*near[i].entity), state.aperture);
        for (std::size_t j = i + 1; j < near.size(); ++j) {
            for (const auto& a : near[i].spans) {
                for (const auto& b : near[j].spans) {
                    points.clear();
                    geom::intersect(a, b, points);
                    for (Point2D q : points) offer(SnapKind::Intersection, q, 1.2);
                }
            }
        }
    }
}

}  // namespace

void read_snap_settings(SnapState& state, double x, double y, const core::Document& doc) {
    state.nearby.clear();
    const double m = state.search_margin;
    for (const core::Entity* e : core::entities_in_rect(doc, x - m, y - m, x + m, y + m)) {
        // What the drawing does not show offers nothing to snap to.
        if (!core::is_entity_hidden(doc.layers, *e)) state.nearby.push_back(std::cref(*e));
    }
    read_settings(state, doc.sys_vars);
}

std::vector<SnapCandidate> snap_candidates(const SnapState& state, Point2D position,
                                           const SnapModes& modes) {
    std::vector<SnapCandidate> out;
    if (modes.none()) return out;
    for (const core::Entity& e : state.nearby) {
        if (!passes_near_test(e, position, state.search_margin)) continue;
        Offer offer(out, modes, position, core::entity_id(e), state.aperture);
        entity_candidates(state, e, position, offer);
    }
    if (modes.has(SnapKind::Intersection)) intersection_candidates(state, position, modes, out);
    return out;
}

void rank_candidates(std::vector<SnapCandidate>& candidates) {
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const SnapCandidate& a, const SnapCandidate& b) { return a.score < b.score; });
}

std::optional<SnapCandidate> query_snap_point(const SnapState& state, Point2D position,
                                              const SnapModes& modes) {
    std::vector<SnapCandidate> all = snap_candidates(state, position, modes);
    if (all.empty()) return std::nullopt;
    // The first of the lowest scores: what a stable sort would put first.
    auto best = all.begin();
    for (auto it = all.begin() + 1; it != all.end(); ++it) {
        if (it->score < best->score) best = it;
    }
    return *best;
}

}  // namespace cad::snap
