// One corner of a polyline whose segments may be arcs, rounded or cut in place, and two open
// polylines joined through the fillet or square corner that connects their ends.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/geom/primitives.h"
#include "corner_sides.h"

namespace cad::edit::detail {

using namespace cad::core;

namespace {

// One segment of a polyline: from p to q, straight or on the circle (c, radius) turning
// counter-clockwise (turn 1) or clockwise (turn -1) through `sweep`.
struct Segment {
    Point2D p, q;
    bool straight = true;
    Point2D c;
    double radius = 0.0;
    double turn = 1.0;
    double sweep = 0.0;

    double length() const { return straight ? norm(q - p) : radius * sweep; }
    // Where x lies along the segment, 0 at p and 1 at q (x on the carrier).
    double param(Point2D x) const {
        if (straight) {
            const Point2D v = q - p;
            return dot(x - p, v) / dot(v, v);
        }
        double a = ccw(turn * (angle_of(x - c) - angle_of(p - c)));
        // Just behind p counts as before it, not nearly a whole turn on.
        if (a > sweep + 0.5 * (geom::kTau - sweep)) a -= geom::kTau;
        return a / sweep;
    }
    // The direction of travel at x.
    Point2D tangent(Point2D x) const {
        if (straight) return (1.0 / norm(q - p)) * (q - p);
        return (turn / radius) * perp(x - c);
    }
    // The point at distance s along the segment's carrier from x (backwards when s < 0).
    Point2D along(Point2D x, double s) const {
        if (straight) return x + s * tangent(x);
        const double a = angle_of(x - c) + turn * s / radius;
        return c + radius * Point2D{std::cos(a), std::sin(a)};
    }
    // The bulge of the piece of this segment from a to b (both on it, a before b).
    double bulge_between(Point2D a, Point2D b) const {
        if (straight) return 0.0;
        return turn * std::tan(ccw(turn * (angle_of(b - c) - angle_of(a - c))) / 4.0);
    }
    Side side() const {
        Side s;
        s.straight = straight;
        if (straight) {
            s.a = p;
            s.d = tangent(p);
        } else {
            s.c = c;
            s.radius = radius;
        }
        return s;
    }
};

std::optional<Segment> segment_of(const Polyline& pl, std::size_t i) {
    const std::size_t n = pl.vertices.size();
    Segment s;
    s.p = flat(pl.vertices[i]);
    s.q = flat(pl.vertices[(i + 1) % n]);
    if (norm(s.q - s.p) < 1e-12) return std::nullopt;
    const double b = bulge_at(pl, i);
    if (std::fabs(b) > 1e-12) {
        const geom::ArcSpan arc = geom::bulge_span(s.p, s.q, b);
        if (!(arc.radius > 1e-12)) return std::nullopt;
        s.straight = false;
        s.c = arc.center;
        s.radius = arc.radius;
        s.turn = b > 0 ? 1.0 : -1.0;
        s.sweep = 4.0 * std::atan(std::fabs(b));
    }
    return s;
}

// Replaces vertex k by the points a (on the incoming segment) and b (on the outgoing one) joined
// by a piece of the given bulge; the two segments keep their circles up to a and from b.
void replace_corner(Polyline& pl, std::size_t k, const Segment& in, const Segment& out, Point2D a,
                    Point2D b, double bulge) {
    const std::size_t n = pl.vertices.size();
    const std::size_t prev = (k + n - 1) % n;
    VertexSink sink(pl);
    auto emit = [&](const Point3D& p, double b_out, PolylineVertex w) { sink.emit(p, b_out, w); };
    const double z = pl.vertices[k].z;
    for (std::size_t i = 0; i < n; ++i) {
        const PolylineVertex w = widths_at(pl, i);
        if (i == k) {
            emit({a.x, a.y, z}, bulge,
                 PolylineVertex{{}, 0.0, widths_at(pl, prev).end_width, w.start_width});
            emit({b.x, b.y, z}, out.bulge_between(b, out.q), w);
        } else if (i == prev) {
            emit(pl.vertices[i], in.bulge_between(in.p, a), w);
        } else {
            emit(pl.vertices[i], bulge_at(pl, i), w);
        }
    }
    pl = std::move(sink.out);
}

// The two segments meeting at vertex k, when it is a corner (every vertex of a closed
// polyline, the inner ones of an open polyline).
std::optional<std::pair<Segment, Segment>> corner_segments(const Polyline& pl, std::size_t k) {
    const std::size_t n = pl.vertices.size();
    if (n < 3 || k >= n || (!pl.closed && (k == 0 || k == n - 1))) return std::nullopt;
    auto in = segment_of(pl, (k + n - 1) % n), out = segment_of(pl, k);
    if (!in || !out) return std::nullopt;
    return std::pair{*in, *out};
}

constexpr double kInside = 1e-9;

// A vertex where the path runs on in the same direction is no corner.
bool smooth(const Segment& in, const Segment& out, Point2D corner) {
    const Point2D a = in.tangent(corner), b = out.tangent(corner);
    return std::fabs(cross(a, b)) < 1e-9 && dot(a, b) > 0.0;
}

}  // namespace

std::vector<Point2D> fillet_centres(const Side& s1, const Side& s2, double r) {
    std::vector<Point2D> out;
    for (double o1 : {r, -r}) {
        for (double o2 : {r, -r}) {
            for (Point2D p : carrier_meets(s1, s2, o1, o2)) out.push_back(p);
        }
    }
    return out;
}

bool fillet_polyline_vertex(Polyline& pl, std::size_t k, double r) {
    if (!(r > 0.0)) return false;
    const auto segs = corner_segments(pl, k);
    if (!segs) return false;
    const auto& [in, out] = *segs;
    const Point2D corner = flat(pl.vertices[k]);
    if (smooth(in, out, corner)) return false;
    struct Best {
        Point2D t1, t2;
        double bulge;
        double score;
    };
    std::optional<Best> best;
    for (Point2D centre : fillet_centres(in.side(), out.side(), r)) {
        const Point2D t1 = in.side().foot(centre), t2 = out.side().foot(centre);
        const double u1 = in.param(t1), u2 = out.param(t2);
        if (!(u1 > kInside && u1 < 1.0 - kInside && u2 > kInside && u2 < 1.0 - kInside)) continue;
        // The arc leaves the incoming segment and enters the outgoing one along their own
        // directions of travel.
        const Point2D n1 = (1.0 / r) * perp(t1 - centre), n2 = (1.0 / r) * perp(t2 - centre);
        const double o = dot(n1, in.tangent(t1)) > 0.0 ? 1.0 : -1.0;
        if (dot(o * n1, in.tangent(t1)) < 1.0 - 1e-6) continue;
        if (dot(o * n2, out.tangent(t2)) < 1.0 - 1e-6) continue;
        const double sweep = ccw(o * (angle_of(t2 - centre) - angle_of(t1 - centre)));
        if (sweep < 1e-12 || sweep > geom::kPi + 1e-9) continue;
        const double score = norm(t1 - corner) + norm(t2 - corner);
        if (!best || score < best->score) best = Best{t1, t2, o * std::tan(sweep / 4.0), score};
    }
    if (!best) return false;
    replace_corner(pl, k, in, out, best->t1, best->t2, best->bulge);
    return true;
}

bool chamfer_polyline_vertex(Polyline& pl, std::size_t k, double d1, double d2) {
    if (d1 < 0.0 || d2 < 0.0 || (d1 == 0.0 && d2 == 0.0)) return false;
    const auto segs = corner_segments(pl, k);
    if (!segs) return false;
    const auto& [in, out] = *segs;
    if (d1 >= in.length() - kInside || d2 >= out.length() - kInside) return false;
    const Point2D corner = flat(pl.vertices[k]);
    if (smooth(in, out, corner)) return false;
    replace_corner(pl, k, in, out, in.along(corner, -d1), out.along(corner, d2), 0.0);
    return true;
}

Point2D along_carrier(const Side& side, Point2D x, Point2D dir, double s) {
    if (side.straight) return x + s * dir;
    const double o = dot(perp(x - side.c), dir) >= 0.0 ? 1.0 : -1.0;
    const double a = angle_of(x - side.c) + o * s / side.radius;
    return side.c + side.radius * Point2D{std::cos(a), std::sin(a)};
}

namespace {

// The polyline run the other way: vertices reversed, each segment's bulge negated and its
// widths swapped, still on the segment it belongs to.
Polyline reversed_open(const Polyline& pl) {
    const std::size_t n = pl.vertices.size();
    Polyline out = pl;
    for (std::size_t i = 0; i < n; ++i) {
        out.vertices[i] = pl.vertices[n - 1 - i];
        if (i < out.bulges.size()) out.bulges[i] = 0.0;
    }
    if (!pl.bulges.empty()) out.bulges.resize(n, 0.0);
    const bool widths = !pl.vertex_widths.empty();
    if (widths) out.vertex_widths.assign(n, PolylineVertex{});
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t old = n - 2 - i;
        if (!out.bulges.empty()) out.bulges[i] = -bulge_at(pl, old);
        if (widths) {
            const PolylineVertex w = widths_at(pl, old);
            out.vertex_widths[i].start_width = w.end_width;
            out.vertex_widths[i].end_width = w.start_width;
        }
    }
    for (std::size_t i = 0; i < n && widths; ++i) {
        out.vertex_widths[i].point = out.vertices[i];
        out.vertex_widths[i].bulge = bulge_at(out, i);
    }
    return out;
}

}  // namespace

std::optional<Polyline> join_at_fillet(const Polyline& a, Point2D a_end, const Polyline& b,
                                       Point2D b_end, double bulge) {
    if (a.closed || b.closed || a.is_3d || b.is_3d) return std::nullopt;
    if (a.vertices.size() < 2 || b.vertices.size() < 2) return std::nullopt;
    auto at = [](const Polyline& pl, std::size_t i, Point2D p) {
        return norm(flat(pl.vertices[i]) - p) < 1e-9;
    };
    // The first runs to its moved end, the second on from its own.
    Polyline first = at(a, a.vertices.size() - 1, a_end) ? a : reversed_open(a);
    Polyline second = at(b, 0, b_end) ? b : reversed_open(b);
    if (!at(first, first.vertices.size() - 1, a_end) || !at(second, 0, b_end)) return std::nullopt;

    const bool square = norm(a_end - b_end) < 1e-9;
    const std::size_t n1 = first.vertices.size();
    const bool widths = !first.vertex_widths.empty() || !second.vertex_widths.empty();
    Polyline out = first;
    out.bulges.resize(n1, 0.0);
    if (widths) {
        out.vertex_widths.resize(n1);
        for (std::size_t i = 0; i < n1; ++i) out.vertex_widths[i] = widths_at(first, i);
    } else {
        out.vertex_widths.clear();
    }
    // The first's last vertex starts the connecting arc, or (square) is the second's first.
    const PolylineVertex second_start = widths_at(second, 0);
    if (square) {
        out.bulges[n1 - 1] = bulge_at(second, 0);
        if (widths) out.vertex_widths[n1 - 1] = second_start;
    } else {
        out.bulges[n1 - 1] = bulge;
        if (widths) {
            out.vertex_widths[n1 - 1] =
                PolylineVertex{{},
                               0.0,
                               n1 >= 2 ? widths_at(first, n1 - 2).end_width : 0.0,
                               second_start.start_width};
        }
    }
    for (std::size_t i = square ? 1 : 0; i < second.vertices.size(); ++i) {
        out.vertices.push_back(second.vertices[i]);
        out.bulges.push_back(bulge_at(second, i));
        if (widths) out.vertex_widths.push_back(widths_at(second, i));
    }
    for (std::size_t i = 0; i < out.vertex_widths.size(); ++i) {
        out.vertex_widths[i].point = out.vertices[i];
        out.vertex_widths[i].bulge = out.bulges[i];
    }
    return out;
}

}  // namespace cad::edit::detail
