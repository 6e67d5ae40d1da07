// The objects of a fillet or chamfer as sides on a line or circle, and how each is cut back or
// lengthened to a new end point.
#include "corner_sides.h"

#include <algorithm>
#include <limits>

#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"
#include "cad/geom/primitives.h"
#include "edit_common.h"

namespace cad::edit::detail {

using namespace cad::core;
using Err = CornerEditError;

namespace {

// The segment of the polyline nearest to the point (the closing one when closed).
std::size_t nearest_segment(const Polyline& pl, Point2D p) {
    const auto spans = geom::polyline_spans(pl);
    std::size_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const double d = geom::distance_to_span(spans[i], p);
        if (d < best_d) best_d = d, best = i;
    }
    return best;
}

// The kept direction of a straight piece from p to q cut at `at`, and whether anything of it is
// left beyond `at`: the end farthest along `dir` must lie ahead.
bool reaches(Point2D p, Point2D q, Point2D at, Point2D dir) {
    return std::max(dot(p - at, dir), dot(q - at, dir)) > kCornerEps;
}

}  // namespace

Point2D Side::foot(Point2D p) const {
    if (straight) return a + dot(p - a, d) * d;
    const Point2D v = p - c;
    const double len = norm(v);
    if (len < 1e-15) return c + Point2D{radius, 0.0};
    return c + (radius / len) * v;
}

std::variant<Side, CornerEditError> side_of(const Document& doc, const EntityId& id, Point2D pick,
                                            bool allow_curves) {
    const Entity* e = get_entity(doc, id);
    if (!e) return Err{Err::Kind::EntityNotFound, {}};
    if (on_locked_layer(doc, *e)) return Err{Err::Kind::LockedLayer, {}};
    Side s;
    s.id = id;
    s.record = *e;
    s.pick = pick;
    auto set_line = [&](Point2D p, Point2D q) -> bool {
        const double len = norm(q - p);
        if (len < 1e-12) return false;
        s.a = p;
        s.d = (1.0 / len) * (q - p);
        return true;
    };
    if (const auto* l = entity_if<Line>(e)) {
        s.kind = Side::Kind::Line;
        if (!set_line(flat(l->start), flat(l->end))) return Err{Err::Kind::ParallelLines, {}};
        return s;
    }
    if (const auto* pl = entity_if<Polyline>(e)) {
        if (pl->vertices.size() < 2) return Err{Err::Kind::Unsupported, kind_error_name(*e)};
        s.kind = Side::Kind::PolylineSegment;
        s.segment = nearest_segment(*pl, pick);
        const std::size_t j = (s.segment + 1) % pl->vertices.size();
        const double bulge = bulge_at(*pl, s.segment);
        if (std::fabs(bulge) > 1e-12) {
            // An arc segment runs on its circle; only a fillet takes it.
            const geom::ArcSpan arc =
                geom::bulge_span(flat(pl->vertices[s.segment]), flat(pl->vertices[j]), bulge);
            if (!allow_curves || !(arc.radius > 1e-12)) {
                return Err{Err::Kind::Unsupported, kind_error_name(*e)};
            }
            s.straight = false;
            s.c = arc.center;
            s.radius = arc.radius;
            // The chord's direction still tells which way along the segment the pick lies.
            set_line(flat(pl->vertices[s.segment]), flat(pl->vertices[j]));
            return s;
        }
        if (!set_line(flat(pl->vertices[s.segment]), flat(pl->vertices[j]))) {
            return Err{Err::Kind::Unsupported, kind_error_name(*e)};
        }
        return s;
    }
    if (allow_curves) {
        if (const auto* a = entity_if<Arc>(e); a && a->radius > 1e-12) {
            s.kind = Side::Kind::Arc;
            s.straight = false;
            s.c = flat(a->center);
            s.radius = a->radius;
            return s;
        }
        if (const auto* c = entity_if<Circle>(e); c && c->radius > 1e-12 && !circle_is_tilted(*c)) {
            s.kind = Side::Kind::Circle;
            s.straight = false;
            s.c = flat(c->center);
            s.radius = c->radius;
            return s;
        }
    }
    return Err{Err::Kind::Unsupported, kind_error_name(*e)};
}

std::optional<Cut> cut_side(const Side& side, Point2D at, Point2D ref) {
    Cut cut;
    cut.at = at;
    switch (side.kind) {
        case Side::Kind::Line: {
            const auto& l = entity_get<Line>(side.record);
            double along = dot(side.pick - ref, side.d);
            // A pick right at the corner keeps the longer part.
            if (std::fabs(along) < kCornerEps) {
                along = std::fabs(dot(flat(l.end) - ref, side.d)) >=
                                std::fabs(dot(flat(l.start) - ref, side.d))
                            ? dot(flat(l.end) - ref, side.d)
                            : dot(flat(l.start) - ref, side.d);
            }
            cut.keep_dir = along >= 0.0 ? side.d : -1.0 * side.d;
            if (!reaches(flat(l.start), flat(l.end), at, cut.keep_dir)) return std::nullopt;
            cut.into_kept = cut.keep_dir;
            return cut;
        }
        case Side::Kind::PolylineSegment: {
            const auto& pl = entity_get<Polyline>(side.record);
            const std::size_t n = pl.vertices.size();
            const std::size_t i = side.segment, j = (i + 1) % n;
            // Only an end of an open polyline can move: its first vertex (the body lies ahead
            // along d) or its last one (the body lies behind).
            const bool first_moves = !pl.closed && i == 0;
            const bool last_moves = !pl.closed && j == n - 1;
            bool keep_forward;
            if (first_moves && last_moves) {
                keep_forward = dot(side.pick - ref, side.d) >= 0.0;
            } else if (first_moves || last_moves) {
                keep_forward = first_moves;
            } else {
                return std::nullopt;
            }
            if (!side.straight) {
                // The kept part runs on the circle from `at` to the fixed vertex, turning the
                // way the segment turns; it must not grow nearer a whole turn than it shrinks.
                const double turn = bulge_at(pl, i) > 0 ? 1.0 : -1.0;
                auto span = [&](Point2D from, Point2D to) {
                    return ccw(turn * (angle_of(to - side.c) - angle_of(from - side.c)));
                };
                const Point2D from = flat(pl.vertices[i]), to = flat(pl.vertices[j]);
                const double old_span = span(from, to);
                const double new_span = keep_forward ? span(at, to) : span(from, at);
                if (new_span <= kCornerEps / side.radius ||
                    new_span >= old_span + 0.5 * (geom::kTau - old_span)) {
                    return std::nullopt;
                }
                const Point2D tangent = (turn / side.radius) * perp(at - side.c);
                cut.keep_dir = keep_forward ? side.d : -1.0 * side.d;
                cut.into_kept = keep_forward ? tangent : -1.0 * tangent;
                cut.move_start = keep_forward;
                return cut;
            }
            cut.keep_dir = keep_forward ? side.d : -1.0 * side.d;
            const Point2D fixed = flat(pl.vertices[keep_forward ? j : i]);
            if (dot(fixed - at, cut.keep_dir) <= kCornerEps) return std::nullopt;
            cut.into_kept = cut.keep_dir;
            return cut;
        }
        case Side::Kind::Arc: {
            const auto& a = entity_get<Arc>(side.record);
            const double a0 = a.start_angle;
            double sweep = ccw(a.end_angle - a0);
            if (sweep < 1e-15) sweep = geom::kTau;
            const double t_at = ccw(angle_of(at - side.c) - a0);
            const double t_ref = ccw(angle_of(ref - side.c) - a0);
            if (t_ref <= sweep) {
                // The corner lies on the arc: keep the piece between it and the end that holds
                // the pick (a pick just past an end counts for that end).
                const double t_pick = ccw(angle_of(side.pick - side.c) - a0);
                if (t_pick <= sweep) {
                    cut.move_start = t_pick > t_ref;
                } else {
                    cut.move_start = (t_pick - sweep) < (geom::kTau - t_pick);
                }
            } else {
                // The corner lies off the arc: the nearer end moves out to it.
                cut.move_start = (geom::kTau - t_ref) < (t_ref - sweep);
            }
            // The new end must leave some of the arc: inside it, short of the fixed end, or
            // out past the moving end (nearer to that end than to the fixed one).
            const double eps = kCornerEps / side.radius;
            const bool inside = t_at <= sweep;
            const bool valid =
                cut.move_start ? (inside ? t_at < sweep - eps : geom::kTau - t_at < t_at - sweep)
                               : (inside ? t_at > eps : t_at - sweep < geom::kTau - t_at);
            if (!valid) return std::nullopt;
            const Point2D tangent = (1.0 / side.radius) * perp(at - side.c);
            cut.into_kept = cut.move_start ? tangent : -1.0 * tangent;
            return cut;
        }
        case Side::Kind::Circle:
            return cut;
    }
    return std::nullopt;
}

Entity cut_record(const Side& side, const Cut& cut) {
    Entity out = side.record;
    const Point3D at{cut.at.x, cut.at.y, 0.0};
    if (auto* l = entity_if<Line>(&out)) {
        // The end behind the kept direction moves.
        if (dot(flat(l->start) - cut.at, cut.keep_dir) < dot(flat(l->end) - cut.at, cut.keep_dir)) {
            l->start = at;
        } else {
            l->end = at;
        }
    } else if (auto* pl = entity_if<Polyline>(&out)) {
        const std::size_t n = pl->vertices.size();
        const std::size_t i = side.segment, j = (i + 1) % n;
        if (!side.straight) {
            // The arc segment keeps its circle and its turn; its bulge follows the new span.
            const std::size_t moving = cut.move_start ? i : j;
            pl->vertices[moving] = at;
            if (moving < pl->vertex_widths.size()) pl->vertex_widths[moving].point = at;
            const double turn = pl->bulges[i] > 0 ? 1.0 : -1.0;
            const double span = ccw(turn * (angle_of(flat(pl->vertices[j]) - side.c) -
                                            angle_of(flat(pl->vertices[i]) - side.c)));
            pl->bulges[i] = turn * std::tan(span / 4.0);
            return out;
        }
        const std::size_t moving = dot(side.d, cut.keep_dir) > 0.0 ? i : j;
        pl->vertices[moving] = at;
        if (moving < pl->vertex_widths.size()) pl->vertex_widths[moving].point = at;
    } else if (auto* a = entity_if<Arc>(&out)) {
        const double angle = std::atan2(cut.at.y - side.c.y, cut.at.x - side.c.x);
        if (cut.move_start) {
            a->start_angle = angle;
        } else {
            a->end_angle = angle;
        }
    }
    return out;
}

}  // namespace cad::edit::detail
