// Offset curves by kind: straight and circular records exactly, polylines piece by piece with
// their corners joined, ellipses and splines as arc-piece polylines through exact offset points.
#include "cad/geom/offset.h"

#include <algorithm>
#include <cmath>

#include "cad/geom/curve.h"

namespace cad::geom {

using namespace cad::core;

namespace {

// Quarter turn to the left, scaled to length one: (3, 4) gives (-0.8, 0.6). A zero vector gives
// zero, so a point offset along it stays put.
Point2D unit_left(Point2D d) {
    const double len = std::hypot(d.x, d.y);
    if (!(len > 0.0)) return {0.0, 0.0};
    return {-d.y / len, d.x / len};
}

// k is a distance when v has unit length, and a line parameter when v is a line's full direction.
Point2D add(Point2D p, Point2D v, double k) { return {p.x + v.x * k, p.y + v.y * k}; }

// +1 when the side point lies left of the curve where the curve passes nearest to it.
double side_sign(const Curve& cv, Point2D side) {
    const double t = cv.nearest_param(side);
    const Piece& p = cv.piece_at(t);
    Point2D n = unit_left(p.derivative(t));
    if (p.kind == Piece::Kind::Arc) {
        // Measured against the centre: robust also when the nearest point is an end.
        const double out = dist(side, p.c) > p.r ? 1.0 : -1.0;
        // The left of a counter-clockwise arc faces its centre, so a side point outside the circle
        // lies to the right; for a clockwise arc it is the reverse.
        return p.omega > 0.0 ? -out : out;
    }
    const Point2D q = p.point(t);
    const double s = (side.x - q.x) * n.x + (side.y - q.y) * n.y;
    // A side point exactly on the curve counts as right.
    return s > 0.0 ? 1.0 : -1.0;
}

// One polyline piece after its offset. The corner joins move its ends in place, and sw and ew
// carry the start and end widths through to the output.
struct OffPiece {
    bool arc = false;
    Point2D start, end;
    Point2D c;
    double r = 0.0;
    bool ccw = true;
    double sw = 0.0, ew = 0.0;
};

// Sweep from start to end, positive counter-clockwise and negative clockwise, with a size below a
// whole turn. From (1, 0) to (0, 1) about the origin it is a quarter turn counter-clockwise, or
// minus three quarters clockwise.
double signed_sweep(const OffPiece& p) {
    const double a0 = std::atan2(p.start.y - p.c.y, p.start.x - p.c.x);
    const double a1 = std::atan2(p.end.y - p.c.y, p.end.x - p.c.x);
    return p.ccw ? normalize_angle(a1 - a0) : -normalize_angle(a0 - a1);
}

// Carrier meeting points of two offset pieces.
std::vector<Point2D> carrier_meets(const OffPiece& a, const OffPiece& b) {
    // Lines count as endless and arcs as full circles, so a corner may lie beyond the ends of both
    // pieces. Empty when the carriers are parallel or do not meet.
    std::vector<Point2D> out;
    if (!a.arc && !b.arc) {
        const Point2D da{a.end.x - a.start.x, a.end.y - a.start.y};
        for (double t :
             line_line_params(a.start, da, b.start, {b.end.x - b.start.x, b.end.y - b.start.y})) {
            out.push_back(add(a.start, da, t));
        }
    } else if (a.arc != b.arc) {
        const OffPiece& l = a.arc ? b : a;
        const OffPiece& c = a.arc ? a : b;
        const Point2D d{l.end.x - l.start.x, l.end.y - l.start.y};
        for (double t : line_circle_params(l.start, d, c.c, c.r)) out.push_back(add(l.start, d, t));
    } else {
        intersect(ArcSpan{a.c, a.r, 0.0, kTau}, ArcSpan{b.c, b.r, 0.0, kTau}, out);
    }
    return out;
}

// Whether moving the piece's end (or start) to q keeps its direction of travel.
bool keeps_direction(const OffPiece& p, Point2D q, bool move_end) {
    OffPiece m = p;
    (move_end ? m.end : m.start) = q;
    if (!p.arc) {
        // A non-positive dot product means the end passed the start. A line from 0 to 4 whose end
        // moves to -1 would run backwards.
        const double dot = (m.end.x - m.start.x) * (p.end.x - p.start.x) +
                           (m.end.y - m.start.y) * (p.end.y - p.start.y);
        return dot > 0.0;
    }
    // Moving an arc's end back past its start wraps the sweep: from 0.2 and moved back by 0.3, it
    // becomes about 6.18. The jump exceeds half a turn, so the move is refused.
    const double before = signed_sweep(p), after = signed_sweep(m);
    return std::fabs(after) > 1e-9 && std::fabs(after) < kTau - 1e-9 &&
           std::fabs(after - before) < kPi;
}

// Offsets each piece alone, joins neighbours at their corners, then writes vertices and bulges
// anew. A positive delta moves to the left. Returns nullopt when no piece survives.
std::optional<Entity> offset_polyline(const Curve& cv, const Polyline& pl, double delta) {
    std::vector<OffPiece> pieces;
    for (std::size_t i = 0; i < cv.pieces().size(); ++i) {
        const Piece& p = cv.pieces()[i];
        const Point2D a = p.point(p.t0), b = p.point(p.t1);
        // Without distinct ends a line piece has no direction to offset along, so it is left out
        // and its neighbours become adjacent.
        if (dist(a, b) < 1e-12) continue;
        OffPiece o;
        // Widths are read by the source index i, so a dropped piece takes its widths with it and
        // the others keep theirs.
        if (i < pl.vertex_widths.size()) {
            o.sw = pl.vertex_widths[i].start_width;
            o.ew = pl.vertex_widths[i].end_width;
        }
        if (p.kind == Piece::Kind::Line) {
            const Point2D n = unit_left(p.d);
            o.start = add(a, n, delta);
            o.end = add(b, n, delta);
        } else {
            o.arc = true;
            o.ccw = p.omega > 0.0;
            o.c = p.c;
            // Moving left shrinks a counter-clockwise arc and grows a clockwise one: radius 5 and
            // delta 2 give 3 or 7.
            o.r = p.r + (o.ccw ? -delta : delta);
            // An arc whose radius is used up disappears, and the pieces on either side are joined
            // directly.
            if (!(o.r > 1e-9)) continue;
            o.start = add(p.c, {a.x - p.c.x, a.y - p.c.y}, o.r / p.r);
            o.end = add(p.c, {b.x - p.c.x, b.y - p.c.y}, o.r / p.r);
        }
        pieces.push_back(o);
    }
    if (pieces.empty()) return std::nullopt;
    // Joins: each corner is where the two carriers meet nearest to the gap between the pieces.
    const std::size_t n = pieces.size();
    // Set for corners without a usable meeting point; the output then bridges the gap with a
    // straight segment.
    std::vector<bool> link_after(n, false);
    // A closed curve also has the corner from its last piece back to the first.
    const std::size_t corners = cv.closed() ? n : n - 1;
    for (std::size_t k = 0; k < corners; ++k) {
        OffPiece& a = pieces[k];
        OffPiece& b = pieces[(k + 1) % n];
        // Smooth joints already coincide after the offset. Copying the point avoids intersecting
        // carriers that are almost tangent there, where the result is least accurate.
        if (dist(a.end, b.start) < 1e-9) {
            b.start = a.end;
            continue;
        }
        const Point2D mid{(a.end.x + b.start.x) / 2.0, (a.end.y + b.start.y) / 2.0};
        std::optional<Point2D> best;
        for (Point2D q : carrier_meets(a, b)) {
            // A line and a circle, or two circles, can meet twice; the point nearest the gap is
            // the one at this corner.
            if (!best || dist(q, mid) < dist(*best, mid)) best = q;
        }
        // Both pieces must accept the corner before either is changed. Trimming is done in place,
        // so the next corner is checked against the already moved start of its first piece.
        if (best && keeps_direction(a, *best, true) && keeps_direction(b, *best, false)) {
            a.end = *best;
            b.start = *best;
        } else {
            link_after[k] = true;
        }
    }
    // Copying the source keeps its other fields; only the geometry lists are cleared and refilled.
    Polyline out = pl;
    out.vertices.clear();
    out.bulges.clear();
    out.vertex_widths.clear();
    // Each output vertex takes the z of the first source vertex.
    const double z = pl.vertices.front().z;
    const bool widths = !pl.vertex_widths.empty();
    auto push = [&](Point2D p, double bulge, double sw, double ew) {
        out.vertices.push_back({p.x, p.y, z});
        out.bulges.push_back(bulge);
        if (widths) out.vertex_widths.push_back({{p.x, p.y, z}, bulge, sw, ew});
    };
    for (std::size_t k = 0; k < n; ++k) {
        const OffPiece& p = pieces[k];
        // The bulge is worked out from the final ends, because trimming or extending at the
        // corners changes an arc's sweep.
        push(p.start, p.arc ? bulge_of_sweep(signed_sweep(p)) : 0.0, p.sw, p.ew);
        if (link_after[k]) push(p.end, 0.0, 0.0, 0.0);
    }
    // Each piece wrote only its start, so an open curve still needs its last end. A closed one
    // returns to its first vertex.
    if (!cv.closed()) push(pieces.back().end, 0.0, 0.0, 0.0);
    out.closed = cv.closed();
    if (out.vertices.size() < 2) return std::nullopt;
    return Entity{out};
}

// Arc pieces through points of the exact offset: each piece passes through the offset points at
// both ends of a parameter step and at its middle.
std::optional<Entity> offset_sampled(const Curve& cv, double delta, int steps) {
    auto off = [&](double t) { return add(cv.point(t), unit_left(cv.derivative(t)), delta); };
    Polyline out = new_polyline({}, cv.closed());
    out.props = entity_props(cv.source());
    // steps is a divisor and must be at least one.
    const double h = (cv.hi() - cv.lo()) / steps;
    for (int i = 0; i < steps; ++i) {
        const double t = cv.lo() + h * i;
        const Point2D a = off(t), m = off(t + h / 2.0), b = off(t + h);
        const double chord = dist(a, b);
        double bulge = 0.0;
        // When both ends nearly coincide the piece stays straight, since no reliable turn can be
        // measured.
        if (chord > 1e-12) {
            // Signed angle between the two half chords, from their cross and dot products. For (1,
            // 0), (0.707, 0.707) and (0, 1) it is 45 degrees, which gives a 90 degree arc.
            const double ang = std::atan2((m.x - a.x) * (b.y - m.y) - (m.y - a.y) * (b.x - m.x),
                                          (m.x - a.x) * (b.x - m.x) + (m.y - a.y) * (b.y - m.y));
            // The turn at the middle point is half the included angle of the arc.
            bulge = bulge_of_sweep(2.0 * ang);
        }
        out.vertices.push_back({a.x, a.y, 0.0});
        out.bulges.push_back(bulge);
    }
    // The loop stored only the start of each step, so an open curve needs its final point added.
    if (!cv.closed()) {
        const Point2D e = off(cv.hi());
        out.vertices.push_back({e.x, e.y, 0.0});
        out.bulges.push_back(0.0);
    }
    return Entity{out};
}

}  // namespace

// Only the size of distance matters; the side point chooses the direction. Returns nullopt for a
// zero or non-finite distance, for an entity without a curve and for a radius that shrinks away.
std::optional<Entity> offset_curve(const Entity& entity, double distance, Point2D side) {
    distance = std::fabs(distance);
    if (!(distance > 0.0) || !std::isfinite(distance)) return std::nullopt;
    const auto cv = Curve::of(entity);
    if (!cv) return std::nullopt;
    const double delta = distance * side_sign(*cv, side);
    if (const auto* l = entity_if<Line>(&entity)) {
        const Point2D n = unit_left({l->end.x - l->start.x, l->end.y - l->start.y});
        // Working on a copy keeps z and the remaining fields as they were.
        Line out = *l;
        out.start.x += n.x * delta;
        out.start.y += n.y * delta;
        out.end.x += n.x * delta;
        out.end.y += n.y * delta;
        return Entity{out};
    }
    if (entity_is<Ray>(entity) || entity_is<XLine>(entity)) {
        Entity out = entity;
        visit_entity(
            [&](auto& r) {
                // The visitor is compiled for each entity type, so the requires test limits the
                // body to types that have both members.
                if constexpr (requires {
                                  r.origin;
                                  r.direction;
                              }) {
                    const Point2D n = unit_left({r.direction.x, r.direction.y});
                    r.origin.x += n.x * delta;
                    r.origin.y += n.y * delta;
                }
            },
            out);
        return out;
    }
    if (entity_is<Circle>(entity) || entity_is<Arc>(entity)) {
        Entity out = entity;
        double& r =
            entity_is<Circle>(out) ? entity_get<Circle>(out).radius : entity_get<Arc>(out).radius;
        // Left of a counter-clockwise circle is its inside.
        r -= delta;
        // Radius 5 offset inwards by 2 becomes 3; inwards by 6 it would be -1, and there is no
        // curve.
        if (!(r > 1e-12)) return std::nullopt;
        return out;
    }
    if (const auto* pl = entity_if<Polyline>(&entity)) return offset_polyline(*cv, *pl, delta);
    if (entity_is<Ellipse>(entity)) {
        // 128 steps for a whole turn and at least 16: half an ellipse gets 64.
        const int steps =
            std::max(16, static_cast<int>(std::ceil((cv->hi() - cv->lo()) / kTau * 128)));
        return offset_sampled(*cv, delta, steps);
    }
    if (const auto* sp = entity_if<Spline>(&entity)) {
        // Detail grows with the control points: ten of them give 320 steps.
        return offset_sampled(*cv, delta, 32 * static_cast<int>(sp->control_points.size()));
    }
    return std::nullopt;
}

}  // namespace cad::geom
