// A hatch's kept boundary paths read back into edges: the pairs of each path walked as the file
// reader walks them, each edge turned round where the reader joins it turned round, so that the
// edges of a loop run the way its points do.
#include "cad/geom/hatch_edges.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include <fast_float/fast_float.h>

#include "cad/core/entity.h"
#include "cad/geom/boundary.h"
#include "cad/geom/boundary_path.h"

namespace cad::geom {

using core::Point2D;

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

struct PathPair {
    std::int16_t code = 0;
    double value = 0.0;
    bool number = false;
};

double pair_real(std::string_view text, bool& ok) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    double v = 0.0;
    const auto [end, ec] = fast_float::from_chars(text.data(), text.data() + text.size(), v);
    ok = ec == std::errc() && end == text.data() + text.size() && std::isfinite(v);
    return ok ? v : 0.0;
}

class Walk {
public:
    explicit Walk(const std::vector<PathPair>& pairs) : p_(pairs) {}
    bool done() const { return i_ >= p_.size(); }
    std::int16_t code() const { return done() ? 0 : p_[i_].code; }
    std::int16_t next_code() const { return i_ + 1 < p_.size() ? p_[i_ + 1].code : 0; }
    double real() const { return p_[i_].value; }
    bool readable() const { return p_[i_].number; }
    void advance() { ++i_; }
    double take_or(std::int16_t c, double fallback) {
        if (done() || code() != c) return fallback;
        return p_[i_++].value;
    }

private:
    const std::vector<PathPair>& p_;
    std::size_t i_ = 0;
};

double edge_gap(const Point2D& a, const Point2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The sweep of an arc edge brought into (0, 2π] as the flattening brings it.
double edge_sweep(double sweep) {
    constexpr double kTurn = 2.0 * 3.14159265358979323846;
    if (!std::isfinite(sweep)) return kTurn;
    if (sweep <= 1e-12 || sweep > kTurn + 1e-9) {
        sweep = std::fmod(sweep, kTurn);
        if (sweep <= 1e-12) sweep += kTurn;
    }
    return sweep;
}

LoopEdge arc_edge(double cx, double cy, double mx, double my, double ratio, double start,
                  double sweep_as_given, bool ccw) {
    LoopEdge e;
    e.arc = true;
    e.center = {cx, cy};
    e.major = {mx, my};
    e.ratio = ratio;
    const double sweep = edge_sweep(sweep_as_given);
    // A clockwise edge keeps its angles mirrored: it runs clockwise from -start.
    e.start = ccw ? start : -start;
    e.sweep = ccw ? sweep : -sweep;
    return e;
}

LoopEdge straight(std::vector<Point2D> pts) {
    LoopEdge e;
    e.points = std::move(pts);
    return e;
}

// The segment from a to b: straight, or the arc of its bulge.
LoopEdge bulge_edge(const Point2D& a, const Point2D& b, double bulge) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    if (std::fabs(bulge) < 1e-10 || chord < 1e-12) return straight({a, b});
    const double offset = chord * (1.0 - bulge * bulge) / (4.0 * bulge);
    const double cx = (a.x + b.x) / 2 - dy / chord * offset;
    const double cy = (a.y + b.y) / 2 + dx / chord * offset;
    LoopEdge e;
    e.arc = true;
    e.center = {cx, cy};
    e.major = {std::hypot(a.x - cx, a.y - cy), 0.0};
    e.start = std::atan2(a.y - cy, a.x - cx);
    e.sweep = 4.0 * std::atan(bulge);
    e.pieces = 16;
    return e;
}

// A polyline path: its vertices with the bulge of each segment; none when a point is unreadable.
LoopEdges polyline_path(Walk& w) {
    bool has_bulge = false, closed = true, seen_count = false;
    while (!w.done() && w.code() != 10) {
        if (w.code() == 72) has_bulge = w.real() != 0.0;
        if (w.code() == 73) closed = w.real() != 0.0;
        if (w.code() == 93) seen_count = true;
        if (w.code() == 97 && !seen_count && w.next_code() != 10) break;
        w.advance();
    }
    std::vector<Point2D> vertices;
    std::vector<double> bulges;
    while (!w.done() && w.code() == 10) {
        if (!w.readable()) return {};
        Point2D p{w.real(), 0.0};
        w.advance();
        p.y = w.take_or(20, 0.0);
        vertices.push_back(p);
        bulges.push_back(has_bulge ? w.take_or(42, 0.0) : 0.0);
    }
    LoopEdges out;
    const std::size_t n = vertices.size();
    for (std::size_t k = 0; k + 1 < n; ++k)
        out.push_back(bulge_edge(vertices[k], vertices[k + 1], bulges[k]));
    if (closed && n > 1) out.push_back(bulge_edge(vertices[n - 1], vertices[0], bulges[n - 1]));
    return out;
}

// A spline edge as the reader samples it: its control points with degree, knots and weights, or
// the points it is fitted through.
LoopEdge spline_edge(Walk& w) {
    core::Spline spline;
    while (!w.done() && (w.code() == 94 || w.code() == 73 || w.code() == 74 || w.code() == 95 ||
                         w.code() == 96 || w.code() == 40)) {
        if (w.code() == 94)
            spline.degree =
                static_cast<std::uint32_t>(std::clamp(static_cast<int>(w.real()), 1, 25));
        if (w.code() == 40) spline.knots.push_back(w.real());
        w.advance();
    }
    bool weighted = false;
    while (!w.done() && w.code() == 10) {
        const double x = w.real();
        w.advance();
        spline.control_points.push_back({x, w.take_or(20, 0.0), 0.0});
        if (w.code() == 42) {
            spline.weights.push_back(w.real());
            weighted = true;
            w.advance();
        } else {
            spline.weights.push_back(1.0);
        }
    }
    for (std::size_t k = 0; !w.done() && w.code() == 42; ++k) {
        if (!weighted && k < spline.weights.size()) spline.weights[k] = w.real();
        w.advance();
    }
    const std::int16_t next = w.next_code();
    if (w.code() == 97 && (next == 11 || next == 12 || next == 13 || next == 97)) {
        w.advance();
        while (!w.done() && w.code() == 11) {
            const double x = w.real();
            w.advance();
            spline.fit_points.push_back({x, w.take_or(21, 0.0), 0.0});
        }
        for (std::int16_t c : {12, 22, 13, 23}) w.take_or(c, 0.0);
    }
    std::vector<Point2D> pts;
    const auto push = [&](double x, double y) {
        if (pts.empty() || pts.back().x != x || pts.back().y != y) pts.push_back({x, y});
    };
    if (spline.control_points.size() >= 2) {
        if (spline.degree == 0) spline.degree = 3;
        for (const Point2D& p : curve_points(core::Entity{spline})) push(p.x, p.y);
    } else {
        for (const auto& p : spline.fit_points) push(p.x, p.y);
    }
    return straight(std::move(pts));
}

// Adds an edge as the reader's join adds its points: an edge met by its end is turned round, and
// when the second edge meets the first only at that one's start, the first is turned round.
void join(LoopEdges& loop, LoopEdge edge, bool second) {
    if (!edge.arc && edge.points.empty()) return;
    if (!loop.empty()) {
        const Point2D head = loop.front().front(), tail = loop.back().back();
        const double ahead = std::min(edge_gap(tail, edge.front()), edge_gap(tail, edge.back()));
        const double behind = std::min(edge_gap(head, edge.front()), edge_gap(head, edge.back()));
        if (second && behind < ahead) {
            std::reverse(loop.begin(), loop.end());
            for (LoopEdge& e : loop) e.reverse();
        }
        const Point2D end = loop.back().back();
        if (edge_gap(end, edge.back()) < edge_gap(end, edge.front())) edge.reverse();
    }
    loop.push_back(std::move(edge));
}

// An edge path; none when an edge is of a kind the reader does not know.
LoopEdges edge_path(Walk& w) {
    std::int64_t edges = 0;
    if (w.code() == 93) {
        edges = static_cast<std::int64_t>(w.real());
        w.advance();
    }
    LoopEdges loop;
    for (std::int64_t e = 0; e < edges && w.code() == 72; ++e) {
        const int type = static_cast<int>(w.real());
        w.advance();
        LoopEdge edge;
        switch (type) {
            case 1: {
                const double x1 = w.take_or(10, 0), y1 = w.take_or(20, 0);
                const double x2 = w.take_or(11, 0), y2 = w.take_or(21, 0);
                edge = straight({{x1, y1}, {x2, y2}});
                break;
            }
            case 2: {
                const double cx = w.take_or(10, 0), cy = w.take_or(20, 0), r = w.take_or(40, 0);
                const double s = w.take_or(50, 0), en = w.take_or(51, 360);
                const bool ccw = w.take_or(73, 1) != 0;
                edge = arc_edge(cx, cy, r, 0.0, 1.0, s * kDegreesToRadians,
                                (en - s) * kDegreesToRadians, ccw);
                break;
            }
            case 3: {
                const double cx = w.take_or(10, 0), cy = w.take_or(20, 0);
                const double mx = w.take_or(11, 1), my = w.take_or(21, 0);
                const double ratio = std::max(w.take_or(40, 1), 1e-6);
                const double s = w.take_or(50, 0), en = w.take_or(51, 360);
                const bool ccw = w.take_or(73, 1) != 0;
                edge = arc_edge(cx, cy, mx, my, ratio, s * kDegreesToRadians,
                                (en - s) * kDegreesToRadians, ccw);
                break;
            }
            case 4:
                edge = spline_edge(w);
                break;
            default:
                return {};
        }
        while (!w.done() && w.code() != 72) w.advance();
        join(loop, std::move(edge), e == 1);
    }
    return loop;
}

bool finite_edges(const LoopEdges& loop) {
    for (const LoopEdge& e : loop) {
        for (double v : {e.center.x, e.center.y, e.major.x, e.major.y, e.ratio, e.start, e.sweep})
            if (!std::isfinite(v)) return false;
        for (const Point2D& p : e.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    return true;
}

}  // namespace

Point2D LoopEdge::front() const {
    if (!arc) return points.empty() ? Point2D{} : points.front();
    const double nx = -major.y * ratio, ny = major.x * ratio;
    return {center.x + major.x * std::cos(start) + nx * std::sin(start),
            center.y + major.y * std::cos(start) + ny * std::sin(start)};
}

Point2D LoopEdge::back() const {
    if (!arc) return points.empty() ? Point2D{} : points.back();
    const double a = start + sweep;
    const double nx = -major.y * ratio, ny = major.x * ratio;
    return {center.x + major.x * std::cos(a) + nx * std::sin(a),
            center.y + major.y * std::cos(a) + ny * std::sin(a)};
}

void LoopEdge::reverse() {
    if (!arc) {
        std::reverse(points.begin(), points.end());
        return;
    }
    start += sweep;
    sweep = -sweep;
}

bool map_loop_edges(std::vector<LoopEdges>& loops, const core::Matrix4& map) {
    const core::Point3D ex = map.apply_vector({1, 0, 0}), ey = map.apply_vector({0, 1, 0});
    const double sx = std::hypot(ex.x, ex.y), sy = std::hypot(ey.x, ey.y);
    const double det = ex.x * ey.y - ex.y * ey.x;
    // A map that flattens the plane (or overflows) leaves no curve to carry.
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(det) || !(std::fabs(det) > 1e-12 * sx * sy))
        return false;
    const auto point = [&](Point2D p) {
        const core::Point3D q = map.apply_point({p.x, p.y, 0});
        return Point2D{q.x, q.y};
    };
    const auto vector = [&](Point2D v) {
        const core::Point3D q = map.apply_vector({v.x, v.y, 0});
        return Point2D{q.x, q.y};
    };
    std::vector<LoopEdges> placed = loops;
    for (LoopEdges& loop : placed) {
        for (LoopEdge& e : loop) {
            for (Point2D& p : e.points) p = point(p);
            if (!e.arc) continue;
            // The arc c + u·cos(a) + v·sin(a) maps to c' + p·cos(a) + q·sin(a) with p, q the
            // images of its axes: two conjugate half-diameters of the placed ellipse. Its own
            // axes lie at the parameter t where p·cos(t) + q·sin(t) is longest or shortest.
            const Point2D u = e.major, v{-e.major.y * e.ratio, e.major.x * e.ratio};
            const Point2D p = vector(u), q = vector(v);
            const double pp = p.x * p.x + p.y * p.y, qq = q.x * q.x + q.y * q.y;
            const double pq = p.x * q.x + p.y * q.y;
            // Conjugate half-diameters that are already the axes (a circle kept a circle, or an
            // ellipse stretched along its own axes) keep their parameters as they are.
            double t = 0.0;
            if (std::fabs(2 * pq) > 1e-12 * (pp + qq)) t = 0.5 * std::atan2(2 * pq, pp - qq);
            Point2D major{p.x * std::cos(t) + q.x * std::sin(t),
                          p.y * std::cos(t) + q.y * std::sin(t)};
            Point2D minor{q.x * std::cos(t) - p.x * std::sin(t),
                          q.y * std::cos(t) - p.y * std::sin(t)};
            double a = std::hypot(major.x, major.y), b = std::hypot(minor.x, minor.y);
            if (b > a) {
                // The longer axis is a quarter further on: p·cos(t + π/2) + q·sin(t + π/2).
                t += std::numbers::pi / 2;
                std::swap(a, b);
                const Point2D m = major;
                major = minor;
                minor = {-m.x, -m.y};
            }
            if (!(a > 0)) return false;
            e.center = point(e.center);
            e.major = major;
            e.ratio = b / a;
            e.start -= t;
            // The minor axis as found runs a quarter clockwise of the major one where the map
            // mirrors: the arc then runs through the negated parameters.
            if (major.x * minor.y - major.y * minor.x < 0) {
                e.start = -e.start;
                e.sweep = -e.sweep;
            }
        }
    }
    for (const LoopEdges& loop : placed)
        if (!finite_edges(loop)) return false;
    loops = std::move(placed);
    return true;
}

std::vector<core::Point3D> loop_points(const LoopEdges& loop) {
    std::vector<core::Point3D> out;
    for (const LoopEdge& e : loop) {
        if (!e.arc) {
            for (const Point2D& p : e.points) push_loop_point(out, p.x, p.y);
            continue;
        }
        const double nx = -e.major.y * e.ratio, ny = e.major.x * e.ratio;
        const int n = std::max(1, e.pieces);
        for (int k = 0; k <= n; ++k) {
            const double a = e.start + e.sweep * k / n;
            push_loop_point(out, e.center.x + e.major.x * std::cos(a) + nx * std::sin(a),
                            e.center.y + e.major.y * std::cos(a) + ny * std::sin(a));
        }
    }
    // A closed loop does not repeat its first point.
    if (out.size() > 2 &&
        std::hypot(out.front().x - out.back().x, out.front().y - out.back().y) < 1e-9)
        out.pop_back();
    return out;
}

std::vector<LoopEdges> hatch_loop_edges(const core::HatchAsRead& kept, std::size_t loop_count) {
    std::vector<LoopEdges> out(loop_count);
    core::HatchAsRead::Cursor next;
    std::vector<PathPair> pairs;
    for (const core::HatchPathAsRead& path : kept.paths) {
        pairs.clear();
        kept.for_each_pair(path, next, [&](std::int16_t code, std::string_view value) {
            PathPair p;
            p.code = code;
            p.value = pair_real(value, p.number);
            pairs.push_back(p);
        });
        if (path.loop < 0 || static_cast<std::size_t>(path.loop) >= loop_count) continue;
        Walk w(pairs);
        LoopEdges loop = (path.flags & 2) ? polyline_path(w) : edge_path(w);
        if (finite_edges(loop)) out[static_cast<std::size_t>(path.loop)] = std::move(loop);
    }
    return out;
}

std::vector<LoopEdges> hatch_loop_edges(const core::Document& doc, const core::EntityId& id,
                                        const core::Hatch& hatch) {
    if (doc.hatches_as_read.empty()) return {};
    const auto it = doc.hatches_as_read.find(id);
    if (it == doc.hatches_as_read.end() ||
        it->second.boundaries_fingerprint != core::loops_fingerprint(hatch.boundaries))
        return {};
    return hatch_loop_edges(it->second, hatch.boundaries.size());
}

}  // namespace cad::geom
