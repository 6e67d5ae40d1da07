// Where two curves meet: exact for lines, circular arcs and line-ellipse pairs; for the other
// pairs with ellipses or splines, chord crossings refined by Newton's method on both parameters.
#include <algorithm>
#include <cmath>

#include "cad/geom/curve.h"

namespace cad::geom {

namespace {

using Kind = Piece::Kind;

// Tolerance on parameters: in_range scales it by the piece's span, while line_ellipse also uses it
// directly as an angle in radians.
constexpr double kSlack = 1e-9;

// Starts inside out, so the first add sets both corners; a box that gets no point stays inverted,
// as for a line with no finite end.
struct Box {
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    void add(Point2D p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void grow(double m) {
        x0 -= m;
        y0 -= m;
        x1 += m;
        y1 += m;
    }
};

// The slack grows with the span but is at least 1e-9: a span of 1000 allows 1e-6 past either end,
// and an infinite span counts as 1. An accepted t may therefore lie just outside the piece, so
// callers clamp it before storing it.
bool in_range(const Piece& p, double t) {
    const double slack =
        kSlack * std::max(1.0, std::fabs(p.t1 - p.t0) < kInf ? std::fabs(p.t1 - p.t0) : 1.0);
    return t >= p.t0 - slack && t <= p.t1 + slack;
}

double clamp_to(const Piece& p, double t) { return std::clamp(t, p.t0, p.t1); }

// Projects q onto the line, so a point off the line gives the parameter of its foot. The direction
// must not be zero. With a = (0, 0), d = (2, 0) and ta = 3, the point (4, 5) gives 3 + 8 / 4 = 5.
double line_param(const Piece& p, Point2D q) {
    const double dd = p.d.x * p.d.x + p.d.y * p.d.y;
    return p.ta + ((q.x - p.a.x) * p.d.x + (q.y - p.a.y) * p.d.y) / dd;
}

// Parameter of the point q, known to lie on the piece's carrier, or none when off its range.
std::optional<double> param_of(const Piece& p, Point2D q) {
    switch (p.kind) {
        case Kind::Line: {
            const double t = line_param(p, q);
            if (!in_range(p, t)) return std::nullopt;
            return clamp_to(p, t);
        }
        case Kind::Arc:
            // Only the direction from the centre counts here; the distance of q from the circle is
            // not checked.
            return p.arc_param(std::atan2(q.y - p.c.y, q.x - p.c.x));
        default:
            return std::nullopt;
    }
}

// The box may be larger than the piece: an arc gives its whole circle, an ellipse a square
// reaching the major axis length each way, whatever its rotation. Infinite line ends are left out,
// so the box of such a line must not be used to reject a pair.
Box piece_box(const Piece& p) {
    Box b;
    switch (p.kind) {
        case Kind::Line:
            if (std::isfinite(p.t0)) b.add(p.point(p.t0));
            if (std::isfinite(p.t1)) b.add(p.point(p.t1));
            break;
        case Kind::Arc:
            b.add({p.c.x - p.r, p.c.y - p.r});
            b.add({p.c.x + p.r, p.c.y + p.r});
            break;
        case Kind::Ellipse: {
            const double m = std::hypot(p.major.x, p.major.y);
            b.add({p.c.x - m, p.c.y - m});
            b.add({p.c.x + m, p.c.y + m});
            break;
        }
        case Kind::Spline:
            // With positive weights a spline stays within the hull of its control points, so their
            // box holds the curve.
            for (const auto& q : p.spline->points) b.add({q.x, q.y});
            break;
    }
    return b;
}

// The finite parameter range of a line piece inside a box (with its own ends where finite).
std::pair<double, double> line_range_in(const Piece& p, Box b) {
    double lo = kInf, hi = -kInf;
    // The extremes of a box projected on a line fall at corners, so these four bound any crossing
    // inside it. If the line's own range misses them, lo ends up above hi and samples returns
    // nothing.
    for (Point2D q :
         {Point2D{b.x0, b.y0}, Point2D{b.x1, b.y0}, Point2D{b.x0, b.y1}, Point2D{b.x1, b.y1}}) {
        const double t = line_param(p, q);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return {std::max(lo, p.t0), std::min(hi, p.t1)};
}

// s belongs to the first piece of the pair and t to the second, even where the solvers swap the
// roles.
struct Hit {
    double s, t;
};

void exact_pair(const Piece& a, const Piece& b, std::vector<Hit>& out) {
    if (a.kind == Kind::Line && b.kind == Kind::Line) {
        // The solver measures s from a.a in units of a.d, so ta is added to reach the piece's own
        // parameter.
        for (double s : line_line_params(a.a, a.d, b.a, b.d)) {
            const double ss = a.ta + s;
            const Point2D q = a.point(ss);
            if (!in_range(a, ss)) continue;
            if (auto t = param_of(b, q)) out.push_back({clamp_to(a, ss), *t});
        }
        return;
    }
    if (a.kind == Kind::Line || b.kind == Kind::Line) {
        const Piece& line = a.kind == Kind::Line ? a : b;
        const Piece& arc = a.kind == Kind::Line ? b : a;
        for (double s : line_circle_params(line.a, line.d, arc.c, arc.r)) {
            const double ls = line.ta + s;
            if (!in_range(line, ls)) continue;
            const auto at = param_of(arc, line.point(ls));
            if (!at) continue;
            // The line may have been either argument, so the hit is written back in the caller's
            // order.
            if (a.kind == Kind::Line) {
                out.push_back({clamp_to(line, ls), *at});
            } else {
                out.push_back({*at, clamp_to(line, ls)});
            }
        }
        return;
    }
    std::vector<Point2D> pts;
    // The full circles are intersected first; param_of then drops points outside either arc's
    // range.
    intersect(ArcSpan{a.c, a.r, 0.0, kTau}, ArcSpan{b.c, b.r, 0.0, kTau}, pts);
    for (Point2D q : pts) {
        const auto s = param_of(a, q);
        const auto t = param_of(b, q);
        if (s && t) out.push_back({*s, *t});
    }
}

// A line against an ellipse piece, exact: in the ellipse's own frame the ellipse is the unit
// circle and the line stays a line.
void line_ellipse(const Piece& line, const Piece& e, bool line_first, std::vector<Hit>& out) {
    const double m = std::hypot(e.major.x, e.major.y);
    const Point2D u{e.major.x / m, e.major.y / m}, v{-u.y, u.x};
    auto to_frame = [&](Point2D p) {
        const double x = p.x - e.c.x, y = p.y - e.c.y;
        return Point2D{(x * u.x + y * u.y) / m, (x * v.x + y * v.y) / (m * e.ratio)};
    };
    const Point2D a = to_frame(line.a);
    // A direction is scaled but not shifted, and not made unit length, so s means the same on both
    // lines. For major (4, 0), ratio 0.5 and centre (0, 0), a = (-8, 0) and d = (2, 0) become (-2,
    // 0) and (0.5, 0); s = 2 and 6 give x = -4 and 4 on the original line.
    const Point2D d{(line.d.x * u.x + line.d.y * u.y) / m,
                    (line.d.x * v.x + line.d.y * v.y) / (m * e.ratio)};
    for (double s : line_circle_params(a, d, {0.0, 0.0}, 1.0)) {
        const double ls = line.ta + s;
        if (!in_range(line, ls)) continue;
        // The angle on the unit circle is the ellipse's own parameter, not the direction seen from
        // its centre in the drawing.
        const double ang = std::atan2(a.y + s * d.y, a.x + s * d.x);
        double t = e.t0 + normalize_angle(ang - e.t0);
        // A hit a hair before e.t0 is normalized to almost a full turn after it; stepping back
        // lets in_range accept it and the clamp put it on the start.
        if (t > e.t1 + kSlack && t - kTau >= e.t0 - kSlack) t -= kTau;
        if (!in_range(e, t)) continue;
        if (line_first) {
            out.push_back({clamp_to(line, ls), clamp_to(e, t)});
        } else {
            out.push_back({clamp_to(e, t), clamp_to(line, ls)});
        }
    }
}

// Cuts a piece into n chords with the parameter at each joint. A line needs one chord, being
// straight, but must first be cut to the box because it may be infinite. An arc's chords span at
// most 0.05 radians: a quarter turn gives 1.5708 / 0.05, rounded up to 32.
std::vector<std::pair<double, Point2D>> samples(const Piece& p, const Box& around) {
    double t0 = p.t0, t1 = p.t1;
    int n = 1;
    if (p.kind == Kind::Line) {
        std::tie(t0, t1) = line_range_in(p, around);
        if (!(t1 >= t0)) return {};
    } else if (p.kind == Kind::Arc) {
        n = std::max(4, static_cast<int>(std::ceil(std::fabs(p.omega) * (t1 - t0) / 0.05)));
    } else if (p.kind == Kind::Ellipse) {
        n = std::max(8, static_cast<int>(std::ceil((t1 - t0) / 0.02)));
    } else {
        n = 64 * static_cast<int>(p.spline->points.size());
    }
    std::vector<std::pair<double, Point2D>> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + (t1 - t0) * i / n;
        out.push_back({t, p.point(t)});
    }
    return out;
}

// Solves a(s) = b(t) by Cramer's rule on the two tangents, changing s and t in place even when it
// fails. Clamping holds both on their pieces, so a crossing beyond an end gets stuck there and
// fails the last distance test. Near-parallel tangents stop the steps, yet the point still counts
// if the gap is under 1e-9 of the scale.
bool newton(const Piece& a, const Piece& b, double& s, double& t, double scale) {
    for (int it = 0; it < 40; ++it) {
        const Point2D pa = a.point(s), pb = b.point(t);
        const double fx = pa.x - pb.x, fy = pa.y - pb.y;
        if (std::hypot(fx, fy) < 1e-13 * scale) return true;
        const Point2D da = a.derivative(s), db = b.derivative(t);
        const double det = da.x * (-db.y) - da.y * (-db.x);
        if (std::fabs(det) < 1e-300) break;
        const double ds = (-fx * (-db.y) - (-fy) * (-db.x)) / det;
        const double dt = (da.x * (-fy) - da.y * (-fx)) / det;
        s = std::clamp(s + ds, a.t0, a.t1);
        t = std::clamp(t + dt, b.t0, b.t1);
    }
    const Point2D pa = a.point(s), pb = b.point(t);
    return dist(pa, pb) < 1e-9 * scale;
}

void numeric_pair(const Piece& a, const Piece& b, std::vector<Hit>& out) {
    Box ba = piece_box(a), bb = piece_box(b);
    // A line's own box may be unbounded, so the other piece alone sets the working area.
    Box both = a.kind == Kind::Line ? bb : ba;
    if (a.kind != Kind::Line && b.kind != Kind::Line) {
        both.add({bb.x0, bb.y0});
        both.add({bb.x1, bb.y1});
    }
    const double scale = std::max({1.0, both.x1 - both.x0, both.y1 - both.y0});
    Box grown = both;
    // The margin keeps a crossing on the box's edge from falling at the very end of the line's
    // chord.
    grown.grow(scale * 1e-3);
    const auto sa = samples(a, a.kind == Kind::Line ? grown : both);
    const auto sb = samples(b, b.kind == Kind::Line ? grown : both);
    for (std::size_t i = 0; i + 1 < sa.size(); ++i) {
        for (std::size_t j = 0; j + 1 < sb.size(); ++j) {
            const Point2D p0 = sa[i].second, p1 = sa[i + 1].second;
            const Point2D q0 = sb[j].second, q1 = sb[j + 1].second;
            const Point2D d{p1.x - p0.x, p1.y - p0.y}, e{q1.x - q0.x, q1.y - q0.y};
            const auto u = line_line_params(p0, d, q0, e);
            if (u.empty()) continue;
            const double ua = u[0];
            // The small overlap keeps a crossing at a joint from slipping between neighbouring
            // chords. It may be found twice; Curve::intersections drops the repeat.
            if (ua < -1e-6 || ua > 1.0 + 1e-6) continue;
            const Point2D hit{p0.x + ua * d.x, p0.y + ua * d.y};
            const double ee = e.x * e.x + e.y * e.y;
            const double ub = ee > 0.0 ? ((hit.x - q0.x) * e.x + (hit.y - q0.y) * e.y) / ee : 0.0;
            if (ub < -1e-6 || ub > 1.0 + 1e-6) continue;
            // The place along each chord, read as a share of its parameter step, is Newton's
            // starting guess: halfway between 0.2 and 0.3 starts at 0.25.
            double s = sa[i].first + (sa[i + 1].first - sa[i].first) * std::clamp(ua, 0.0, 1.0);
            double t = sb[j].first + (sb[j + 1].first - sb[j].first) * std::clamp(ub, 0.0, 1.0);
            if (newton(a, b, s, t, scale)) out.push_back({s, t});
        }
    }
}

bool finite_box(const Piece& p) {
    return p.kind != Kind::Line || (std::isfinite(p.t0) && std::isfinite(p.t1));
}

void intersect_pieces(const Piece& a, const Piece& b, std::vector<Hit>& out) {
    if (finite_box(a) && finite_box(b)) {
        const Box ba = piece_box(a), bb = piece_box(b);
        // The margin follows the size of the coordinates, so boxes that only touch are not
        // rejected through rounding.
        const double m = 1e-9 * std::max({1.0, std::fabs(ba.x0), std::fabs(ba.y1), std::fabs(bb.x0),
                                          std::fabs(bb.y1)});
        if (ba.x1 + m < bb.x0 || bb.x1 + m < ba.x0 || ba.y1 + m < bb.y0 || bb.y1 + m < ba.y0)
            return;
    }
    const bool exact_a = a.kind == Kind::Line || a.kind == Kind::Arc;
    const bool exact_b = b.kind == Kind::Line || b.kind == Kind::Arc;
    if (exact_a && exact_b) return exact_pair(a, b, out);
    if (a.kind == Kind::Line && b.kind == Kind::Ellipse) return line_ellipse(a, b, true, out);
    if (a.kind == Kind::Ellipse && b.kind == Kind::Line) return line_ellipse(b, a, false, out);
    numeric_pair(a, b, out);
}

}  // namespace

std::vector<double> Curve::intersections(const Curve& other) const {
    std::vector<Hit> hits;
    for (const Piece& a : pieces_) {
        for (const Piece& b : other.pieces_) intersect_pieces(a, b, hits);
    }
    std::vector<std::pair<double, Point2D>> found;
    for (const Hit& h : hits) {
        double s = h.s;
        // A hit at the end of a closed curve is moved to its start, so the seam has one parameter.
        if (closed_ && s >= hi_ - 1e-12) s = lo_;
        found.push_back({s, point(s)});
    }
    // Sorting puts repeats from neighbouring pieces or chords side by side, so comparing with the
    // last kept point finds them.
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<double> out;
    Point2D last{};
    for (const auto& [s, q] : found) {
        const double tol = 1e-9 * std::max({1.0, std::fabs(q.x), std::fabs(q.y)});
        bool same = !out.empty() && dist(q, last) < tol;
        // On a closed curve the seam's two parameters are one point.
        if (!same && closed_ && !out.empty() && dist(q, point(out.front())) < tol) same = true;
        if (same) continue;
        out.push_back(s);
        last = q;
    }
    return out;
}

}  // namespace cad::geom
