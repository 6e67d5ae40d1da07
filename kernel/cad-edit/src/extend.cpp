// Extend: the target's end runs on along its own course (straight, round its circle or ellipse,
// or along a spline's end tangent) to the first boundary it meets.
#include <cmath>
#include <numbers>

#include "cad/core/transaction.h"
#include "cad/edit/curve_edit.h"
#include "cad/geom/spline.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;

namespace {

using geom::kTau;
// The least advance that counts as extending. first_hit compares it with a length, the arc and
// ellipse code also with an angle or parameter.
constexpr double kAhead = 1e-6;

// The course past an end: a ray, or the rest of a circle or ellipse beyond the end.
struct Course {
    Entity path;
    // How far along the course a parameter lies (larger is farther).
    double sign = 1.0;
    // Parameter of the present end on the path; (t - from) * sign is how far ahead t lies.
    double from = 0.0;
};

// The nearest meeting point ahead on the course, as its parameter on the course.
std::optional<double> first_hit(const Course& course, const std::vector<geom::Curve>& edges,
                                double scale) {
    const auto cv = geom::Curve::of(course.path);
    if (!cv) return std::nullopt;
    std::optional<double> best;
    for (const geom::Curve& edge : edges) {
        for (double t : cv->intersections(edge)) {
            const double ahead = (t - course.from) * course.sign;
            // scale turns the advance into a length: 1 for a unit ray, the radius for angles. A
            // boundary touching the end is passed over for the next one, and the negated test also
            // drops NaN.
            if (!(ahead * scale > kAhead)) continue;
            if (!best || ahead < (*best - course.from) * course.sign) best = t;
        }
    }
    return best;
}

// dir has to be of unit length, so that parameters on the ray are distances.
Course ray_course(Point2D from, Point2D dir) {
    return {new_ray({from.x, from.y, 0.0}, {dir.x, dir.y, 0.0}), 1.0, 0.0};
}

// The rest of the circle past an end angle, counter-clockwise (forward) or clockwise.
Course circle_course(const Point3D& c, double r, double angle, double gap, bool forward) {
    if (forward) return {new_arc(c, r, angle, angle + gap), 1.0, geom::normalize_angle(angle)};
    // The path still runs counter-clockwise, so the present end is its upper limit and progress
    // counts downwards. For a start at pi/2 with gap 3pi/2, the path begins at pi and from =
    // 5pi/2; a hit at 2pi lies pi/2 ahead.
    const double from = geom::normalize_angle(angle - gap);
    return {new_arc(c, r, angle - gap, angle), -1.0, from + gap};
}

// Result of one extension. record is meaningful when ok is set; the default value stands for
// "nothing reached" or a shape without a usable direction.
struct Extended {
    Entity record;
    bool ok = false;
};

// Boundaries are searched in plan, so z is dropped here.
Point2D p2(const Point3D& p) { return {p.x, p.y}; }

// Casts a ray from the chosen end, away from the other end, and moves the end to the hit. Its z
// stays as it was.
Extended extend_line(Line l, const std::vector<geom::Curve>& edges, bool at_start) {
    const Point3D& from = at_start ? l.start : l.end;
    const Point3D& other = at_start ? l.end : l.start;
    const double dx = from.x - other.x, dy = from.y - other.y, len = std::hypot(dx, dy);
    // Too short in plan to give a direction, as with a vertical line.
    if (len < 1e-6) return {};
    const auto hit = first_hit(ray_course(p2(from), {dx / len, dy / len}), edges, 1.0);
    if (!hit) return {};
    Point3D& moved = at_start ? l.start : l.end;
    // from and moved are the same point, so the direction has to be computed before this write.
    // For a line (0, 0) to (3, 4) and a hit at 10, the end becomes (3 + 6, 4 + 8) = (9, 12).
    moved.x = from.x + dx / len * *hit;
    moved.y = from.y + dy / len * *hit;
    return {l, true};
}

Extended extend_arc(Arc a, const std::vector<geom::Curve>& edges, bool at_start) {
    double sweep = geom::normalize_angle(a.end_angle - a.start_angle);
    // Ends that coincide normalize to a sweep of 0, which cannot be told from a full circle;
    // neither is extended.
    if (sweep < 1e-12) return {};
    const double gap = kTau - sweep;
    const Course course =
        circle_course(a.center, a.radius, at_start ? a.start_angle : a.end_angle, gap, !at_start);
    const auto hit = first_hit(course, edges, a.radius);
    if (!hit) return {};
    const double moved = (*hit - course.from) * course.sign;
    // An advance of nearly the whole gap would bring the end onto the other one, and the sweep
    // would then read as 0.
    if (!(moved > kAhead) || !(moved < gap - kAhead)) return {};
    if (at_start) {
        // The start moves clockwise, so its angle falls and may become negative; it is not
        // normalized here.
        a.start_angle -= moved;
    } else {
        a.end_angle += moved;
    }
    return {a, true};
}

Extended extend_ellipse(Ellipse e, const std::vector<geom::Curve>& edges, bool at_start) {
    double sweep = geom::normalize_angle(e.end_param - e.start_param);
    if (sweep < 1e-12) return {};
    const double gap = kTau - sweep;
    Ellipse rest = e;
    // rest is the missing part of the ellipse, from the present end round to the other one, with
    // its parameters increasing.
    rest.start_param = at_start ? e.start_param - gap : e.end_param;
    rest.end_param = at_start ? e.start_param : e.end_param + gap;
    const auto cv = geom::Curve::of(rest);
    if (!cv) return {};
    std::optional<double> best;
    for (const geom::Curve& edge : edges) {
        for (double t : cv->intersections(edge)) {
            // Measured from the limit of rest where the present end lies, so it does not matter
            // how the curve normalizes its range. For an end at pi/2 and a hit at pi, the advance
            // is pi/2.
            const double moved = at_start ? cv->hi() - t : t - cv->lo();
            if (moved > kAhead && moved < gap - kAhead && (!best || moved < *best)) best = moved;
        }
    }
    if (!best) return {};
    (at_start ? e.start_param : e.end_param) += at_start ? -*best : *best;
    return {e, true};
}

// Extends the first or last segment along its own line or circle, moving the end vertex and, for
// an arc, its bulge. A closed polyline has no end to move.
Extended extend_polyline(Polyline pl, const std::vector<geom::Curve>& edges, bool at_start) {
    const std::size_t n = pl.vertices.size();
    if (n < 2 || pl.closed) return {};
    // The end piece, from its inner vertex to the end vertex.
    const std::size_t end = at_start ? 0 : n - 1, inner = at_start ? 1 : n - 2;
    // A bulge belongs to the segment that starts at its index. With 4 vertices, the start uses
    // vertices 0 and 1 with bulge 0, the end vertices 3 and 2 with bulge 2.
    const std::size_t bulge_at = at_start ? 0 : n - 2;
    const double bulge = bulge_at < pl.bulges.size() ? pl.bulges[bulge_at] : 0.0;
    const Point2D a = p2(pl.vertices[inner]), b = p2(pl.vertices[end]);
    Point2D hit_point;
    if (std::fabs(bulge) < geom::kDegenerate) {
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        if (len < 1e-6) return {};
        const auto hit = first_hit(ray_course(b, {dx / len, dy / len}), edges, 1.0);
        if (!hit) return {};
        hit_point = {b.x + dx / len * *hit, b.y + dy / len * *hit};
    } else {
        // Travelling from the inner vertex to the end vertex the arc turns the bulge's way, or
        // the other way when that travel runs against the polyline's direction.
        const double signed_sweep = 4.0 * std::atan(bulge) * (at_start ? -1.0 : 1.0);
        // The span needs the segment in the polyline's own order, whichever end is being extended,
        // as the bulge's sign refers to that order.
        const geom::ArcSpan span = geom::bulge_span(at_start ? b : a, at_start ? a : b, bulge);
        const double end_angle = std::atan2(b.y - span.center.y, b.x - span.center.x);
        const double gap = kTau - std::fabs(signed_sweep);
        const Course course = circle_course({span.center.x, span.center.y, 0.0}, span.radius,
                                            end_angle, gap, signed_sweep > 0.0);
        const auto hit = first_hit(course, edges, span.radius);
        if (!hit) return {};
        const double moved = (*hit - course.from) * course.sign;
        if (!(moved > kAhead) || !(moved < gap - kAhead)) return {};
        const double new_sweep = std::fabs(signed_sweep) + moved;
        const double ang = end_angle + (signed_sweep > 0.0 ? moved : -moved);
        hit_point = {span.center.x + span.radius * std::cos(ang),
                     span.center.y + span.radius * std::sin(ang)};
        // The sweep grows but the segment keeps its direction, so the sign is the old bulge's. A
        // quarter turn (bulge 0.4142) advanced by 90 degrees becomes a half turn with bulge 1.
        const double b_new = geom::bulge_of_sweep(new_sweep) * (bulge > 0.0 ? 1.0 : -1.0);
        // The index is in range: a bulge that is not zero was read from this entry.
        pl.bulges[bulge_at] = b_new;
        // vertex_widths holds its own copy of the bulge, and below of the point, which have to
        // agree with the main lists.
        if (bulge_at < pl.vertex_widths.size()) pl.vertex_widths[bulge_at].bulge = b_new;
    }
    pl.vertices[end].x = hit_point.x;
    pl.vertices[end].y = hit_point.y;
    if (end < pl.vertex_widths.size()) pl.vertex_widths[end].point = pl.vertices[end];
    return {pl, true};
}

// Finds a hit along the end tangent, then lets geom::extend_bspline_straight lengthen the curve to
// it and stores the result back in the record.
Extended extend_spline(Spline s, const std::vector<geom::Curve>& edges, bool at_start) {
    const auto b = geom::bspline_of(s);
    if (!b) return {};
    const double u = at_start ? b->lo() : b->hi();
    const Point3D p = b->point(u);
    Point3D d = b->derivative(u);
    // The derivative points into the curve at its start, so it is reversed to point outwards.
    if (at_start) d = {-d.x, -d.y, -d.z};
    const double len = std::hypot(d.x, d.y);
    if (len < 1e-12) return {};
    const auto hit = first_hit(ray_course(p2(p), {d.x / len, d.y / len}), edges, 1.0);
    if (!hit) return {};
    // The tangent is scaled by its plan length and its z is ignored, so the added part ends at the
    // end point's height.
    const Point3D to{p.x + d.x / len * *hit, p.y + d.y / len * *hit, p.z};
    geom::store_bspline(s, geom::extend_bspline_straight(*b, to, at_start));
    return {s, true};
}

// A ray has one end, its origin, so there is no choice of end; the origin moves backwards and the
// direction stays.
Extended extend_ray(Ray r, const std::vector<geom::Curve>& edges) {
    const double len = std::hypot(r.direction.x, r.direction.y);
    if (len < 1e-12) return {};
    const Point2D back{-r.direction.x / len, -r.direction.y / len};
    const auto hit = first_hit(ray_course(p2(r.origin), back), edges, 1.0);
    if (!hit) return {};
    r.origin.x += back.x * *hit;
    r.origin.y += back.y * *hit;
    return {r, true};
}

}  // namespace

// Checks the target, its layer and the boundaries in that order, works out the new record on a
// copy, then stores it in one transaction. nullopt means success.
std::optional<ExtendError> extend_entity(Document& doc, const EntityId& target,
                                         const std::vector<EntityId>& boundaries, bool extend_start,
                                         bool edge_extend) {
    const Entity* e = get_entity(doc, target);
    if (!e) return ExtendError{ExtendError::Kind::EntityNotFound, {}};
    if (on_locked_layer(doc, *e)) return ExtendError{ExtendError::Kind::TransactionFailed, {}};
    const auto edges = detail::boundary_curves(doc, boundaries, target, edge_extend);
    if (edges.empty()) return ExtendError{ExtendError::Kind::BoundaryNotFound, {}};
    const Entity source = *e;
    Extended out;
    bool supported = true;
    visit_entity(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Line>) {
                out = extend_line(r, edges, extend_start);
            } else if constexpr (std::is_same_v<T, Arc>) {
                out = extend_arc(r, edges, extend_start);
            } else if constexpr (std::is_same_v<T, Ellipse>) {
                const double sweep = geom::normalize_angle(r.end_param - r.start_param);
                // A full ellipse, like a closed polyline below, is reported as unsupported rather
                // than as having no intersection, since it has no end to extend.
                supported = sweep > 1e-12;
                if (supported) out = extend_ellipse(r, edges, extend_start);
            } else if constexpr (std::is_same_v<T, Polyline>) {
                supported = !r.closed;
                if (supported) out = extend_polyline(r, edges, extend_start);
            } else if constexpr (std::is_same_v<T, Spline>) {
                out = extend_spline(r, edges, extend_start);
            } else if constexpr (std::is_same_v<T, Ray>) {
                out = extend_ray(r, edges);
            } else {
                supported = false;
            }
        },
        source);
    if (!supported) {
        return ExtendError{ExtendError::Kind::UnsupportedEntityType,
                           detail::kind_error_name(source)};
    }
    if (!out.ok) return ExtendError{ExtendError::Kind::NoIntersection, {}};
    // Opened once the result is known, so the failures above leave no transaction behind.
    begin_transaction(doc);
    replace_entity(doc, target, std::move(out.record));
    // A value returned by the commit is its error.
    if (commit_transaction(doc)) return ExtendError{ExtendError::Kind::TransactionFailed, {}};
    return std::nullopt;
}

}  // namespace cad::edit
