// B-spline evaluation (de Boor in homogeneous coordinates), knot insertion, splitting, clamping
// and straight extension.
#include "cad/geom/spline.h"

#include <algorithm>
#include <cmath>

namespace cad::geom {

using core::Point3D;

namespace {

// Evaluates and edits rational B-splines by blending points in homogeneous form, (x·w, y·w, z·w,
// w), and dividing by w only at the end. A record enters through bspline_of, which wraps a
// periodic one, falls back to default knots and weights where the stored ones do not fit, and
// clamps both ends. Splitting and trimming then raise a knot to multiplicity p and cut there,
// extension appends a straight piece, and store_bspline writes the result back. The code relies
// throughout on there being n + p + 1 knots in ascending order for n points of degree p.
struct H {
    double x, y, z, w;
};

H lift(const Point3D& p, double w) { return {p.x * w, p.y * w, p.z * w, w}; }
Point3D drop(const H& h) { return {h.x / h.w, h.y / h.w, h.z / h.w}; }
H mix(const H& a, const H& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
}

std::size_t count_points(const BSpline& s) { return s.points.size(); }

// The span k with knots[k] <= u < knots[k+1], kept within [p, n-1]; at the domain's end the
// last non-empty span.
std::size_t find_span(const BSpline& s, double u) {
    const std::size_t p = static_cast<std::size_t>(s.degree);
    const std::size_t n = count_points(s);
    // At the domain's end no knot up to index n is greater than u, so the search below would give
    // a span past n - 1 with no points of its own. Stepping back over zero-length spans finds the
    // last real one: degree 2, knots 0 0 0 1 1 1 and u = 1 give k = 2.
    if (u >= s.knots[n]) {
        std::size_t k = n - 1;
        while (k > p && !(s.knots[k] < s.knots[k + 1])) --k;
        return k;
    }
    if (u <= s.knots[p]) {
        std::size_t k = p;
        while (k + 1 < n && !(s.knots[k] < s.knots[k + 1])) ++k;
        return k;
    }
    // The first knot above u, less one, is the last of a run of equal knots. With p = 2 and knots
    // 0 0 0 1 2 2 2, u = 1 finds index 4 and returns 3.
    const auto it = std::upper_bound(s.knots.begin() + static_cast<long>(p),
                                     s.knots.begin() + static_cast<long>(n) + 1, u);
    return static_cast<std::size_t>(it - s.knots.begin()) - 1;
}

std::size_t multiplicity(const BSpline& s, double u) {
    // Exact comparison is enough because insertion stores u itself, not a recomputed value.
    return static_cast<std::size_t>(std::count(s.knots.begin(), s.knots.end(), u));
}

// Boehm's insertion of u once.
void insert_knot(BSpline& s, double u) {
    const std::size_t p = static_cast<std::size_t>(s.degree);
    const std::size_t k = find_span(s, u);
    std::vector<H> q;
    q.reserve(count_points(s) + 1);
    // One point more comes out than went in. Points up to k - p are kept, those after k move up by
    // one, and the p between are blends of old neighbours. For degree 2, knots 0 0 0 1 1 1 and u =
    // 0.5, k is 2, so points 1 and 2 are midpoints and points 0 and 3 are the old ends.
    for (std::size_t i = 0; i <= count_points(s); ++i) {
        if (i + p <= k) {
            q.push_back(lift(s.points[i], s.weights[i]));
        } else if (i > k) {
            q.push_back(lift(s.points[i - 1], s.weights[i - 1]));
        } else {
            const double den = s.knots[i + p] - s.knots[i];
            const double a = den > 0.0 ? (u - s.knots[i]) / den : 0.0;
            q.push_back(
                mix(lift(s.points[i - 1], s.weights[i - 1]), lift(s.points[i], s.weights[i]), a));
        }
    }
    // The knot goes in only after the blends, which read the old knots. Position k + 1 keeps the
    // list ascending.
    s.knots.insert(s.knots.begin() + static_cast<long>(k) + 1, u);
    s.points.clear();
    s.weights.clear();
    for (const H& h : q) {
        s.points.push_back(drop(h));
        s.weights.push_back(h.w);
    }
}

// Each pass adds one knot equal to u, so the loop ends; a u that is already frequent enough
// changes nothing.
void insert_to(BSpline& s, double u, std::size_t mult) {
    while (multiplicity(s, u) < mult) insert_knot(s, u);
}

// After u has multiplicity p: the part before u (keep_left) or after it.
BSpline cut(const BSpline& s, double u, bool keep_left) {
    const std::size_t p = static_cast<std::size_t>(s.degree);
    // With multiplicity p the curve passes through point first - 1, which both parts keep as their
    // shared end. One more copy of u then clamps the cut. For degree 2 and knots 0 0 0 .5 .5 1 1
    // 1, first is 3: the left part takes points 0 to 2, the right part 2 to 4. There must be a
    // point before the first u, so u may not be the start of an already clamped curve.
    const std::size_t first =
        static_cast<std::size_t>(std::find(s.knots.begin(), s.knots.end(), u) - s.knots.begin());
    BSpline r;
    r.degree = s.degree;
    if (keep_left) {
        r.knots.assign(s.knots.begin(), s.knots.begin() + static_cast<long>(first + p));
        r.knots.push_back(u);
        r.points.assign(s.points.begin(), s.points.begin() + static_cast<long>(first));
        r.weights.assign(s.weights.begin(), s.weights.begin() + static_cast<long>(first));
    } else {
        r.knots.push_back(u);
        r.knots.insert(r.knots.end(), s.knots.begin() + static_cast<long>(first), s.knots.end());
        r.points.assign(s.points.begin() + static_cast<long>(first - 1), s.points.end());
        r.weights.assign(s.weights.begin() + static_cast<long>(first - 1), s.weights.end());
    }
    return r;
}

bool knots_fit(const std::vector<double>& knots, std::size_t n, std::size_t p) {
    if (knots.size() != n + p + 1) return false;
    for (std::size_t i = 1; i < knots.size(); ++i) {
        // Written as a negation so that a NaN, which fails every comparison, is rejected too.
        if (!(knots[i] >= knots[i - 1]) || !std::isfinite(knots[i])) return false;
    }
    return knots[p] < knots[n];
}

// The same curve run backwards, its parameters mirrored through sum / 2.
BSpline reversed(const BSpline& s, double sum) {
    BSpline r = s;
    std::reverse(r.points.begin(), r.points.end());
    std::reverse(r.weights.begin(), r.weights.end());
    r.knots.clear();
    // Reading backwards and subtracting keeps the knots ascending: 0 0 0 1 3 3 3 with sum 3
    // becomes 0 0 0 2 3 3 3.
    for (auto it = s.knots.rbegin(); it != s.knots.rend(); ++it) r.knots.push_back(sum - *it);
    return r;
}

}  // namespace

Point3D BSpline::point(double u) const {
    const std::size_t p = static_cast<std::size_t>(degree);
    u = std::clamp(u, lo(), hi());
    const std::size_t k = find_span(*this, u);
    std::vector<H> d(p + 1);
    for (std::size_t j = 0; j <= p; ++j) d[j] = lift(points[j + k - p], weights[j + k - p]);
    for (std::size_t r = 1; r <= p; ++r) {
        // j runs downwards because d[j] needs the previous round's d[j - 1], which an upward loop
        // would already have overwritten.
        for (std::size_t j = p; j >= r; --j) {
            const std::size_t i = j + k - p;
            const double den = knots[i + p + 1 - r] - knots[i];
            const double a = den > 0.0 ? (u - knots[i]) / den : 0.0;
            d[j] = mix(d[j - 1], d[j], a);
        }
    }
    return drop(d[p]);
}

Point3D BSpline::derivative(double u) const {
    const double span = hi() - lo();
    const double h = span * 1e-6;
    // A central difference over a millionth of the domain to each side; at an end it becomes
    // one-sided, as point() would clamp the parameter anyway.
    const double a = std::max(lo(), u - h), b = std::min(hi(), u + h);
    const Point3D pa = point(a), pb = point(b);
    const double dt = b - a;
    if (!(dt > 0.0)) return {};
    return {(pb.x - pa.x) / dt, (pb.y - pa.y) / dt, (pb.z - pa.z) / dt};
}

std::optional<core::Spline> wrapped_periodic_spline(const core::Spline& rec) {
    const std::size_t n = rec.control_points.size();
    if ((rec.closure_flags & 3) == 0 || n < 2) return std::nullopt;
    const std::size_t p = std::min<std::size_t>(rec.degree == 0 ? 3 : rec.degree, n - 1);
    const std::vector<double>& u = rec.knots;
    if (u.size() < n + 1) return std::nullopt;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (!std::isfinite(u[i]) || (i > 0 && u[i] < u[i - 1])) return std::nullopt;
    }
    // A clamped start means the curve is drawn from its own ends already.
    if (u[p] == u[0]) return std::nullopt;
    const auto same = [](const core::Point3D& a, const core::Point3D& b) {
        return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) <= 1e-9;
    };
    // When the last p points equal the first p, the record already carries its wrap, and adding it
    // again would run over the start twice.
    bool repeats = n > p;
    for (std::size_t i = 0; repeats && i < p; ++i)
        repeats = same(rec.control_points[i], rec.control_points[n - p + i]);
    if (repeats) return std::nullopt;

    core::Spline out = rec;
    for (std::size_t i = 0; i < p; ++i) out.control_points.push_back(rec.control_points[i]);
    if (rec.weights.size() == n) {
        for (std::size_t i = 0; i < p; ++i) out.weights.push_back(rec.weights[i]);
    }
    const std::size_t count = n + 2 * p + 1;
    out.knots.assign(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(std::min(u.size(), count)));
    while (out.knots.size() < count) {
        const std::size_t k = out.knots.size() - 1;
        // Each new knot repeats the step taken n knots earlier, which continues the period. With n
        // = 4 and knots 0 1 3 4 6 the next are 7 and 9, that is 1 and 3 plus the period 6.
        out.knots.push_back(out.knots[k] + (out.knots[k + 1 - n] - out.knots[k - n]));
    }
    out.degree = static_cast<std::uint32_t>(p);
    return out;
}

std::optional<BSpline> bspline_of(const core::Spline& rec) {
    if (auto wrapped = wrapped_periodic_spline(rec)) {
        // Cleared flags make the wrapping test decline, so the recursion goes one level deep.
        wrapped->closure_flags = 0;
        return bspline_of(*wrapped);
    }
    const std::size_t n = rec.control_points.size();
    if (n < 2) return std::nullopt;
    BSpline s;
    s.points = rec.control_points;
    std::size_t p = rec.degree == 0 ? 3 : rec.degree;
    p = std::min(p, n - 1);
    s.degree = static_cast<int>(p);
    s.weights.assign(n, 1.0);
    if (rec.weights.size() == n &&
        std::all_of(rec.weights.begin(), rec.weights.end(), [](double w) { return w > 0.0; })) {
        s.weights = rec.weights;
    }
    // Stored knots count only for the stored degree; if that was 0 or had to be lowered, uniform
    // clamped knots replace them. Five points of degree 3 get 0 0 0 0 1 2 2 2 2.
    if (rec.degree == p && knots_fit(rec.knots, n, p)) {
        s.knots = rec.knots;
    } else {
        for (std::size_t i = 0; i <= p; ++i) s.knots.push_back(0.0);
        for (std::size_t i = 1; i + p < n; ++i) s.knots.push_back(static_cast<double>(i));
        for (std::size_t i = 0; i <= p; ++i) s.knots.push_back(static_cast<double>(n - p));
    }
    // An unclamped record is brought to the clamped form of the same curve.
    const double lo = s.lo(), hi = s.hi();
    if (multiplicity(s, lo) < p + 1 || s.knots.front() != lo) {
        insert_to(s, lo, p);
        s = cut(s, lo, false);
    }
    if (multiplicity(s, hi) < p + 1 || s.knots.back() != hi) {
        insert_to(s, hi, p);
        s = cut(s, hi, true);
    }
    return s;
}

std::pair<BSpline, BSpline> split_bspline(const BSpline& s, double u) {
    BSpline t = s;
    insert_to(t, u, static_cast<std::size_t>(s.degree));
    return {cut(t, u, true), cut(t, u, false)};
}

BSpline bspline_between(const BSpline& s, double u0, double u1) {
    u0 = std::max(u0, s.lo());
    u1 = std::min(u1, s.hi());
    BSpline r = s;
    // Strict comparisons leave out a split at an existing end, which cut cannot handle. The caller
    // must give u0 below u1.
    if (u0 > r.lo()) r = split_bspline(r, u0).second;
    if (u1 < r.hi()) r = split_bspline(r, u1).first;
    return r;
}

BSpline extend_bspline_straight(const BSpline& s, const Point3D& to, bool at_start) {
    if (at_start) {
        // Mirrored there and back through the same middle, so the old part keeps its parameters.
        const double sum = s.lo() + s.hi();
        return reversed(extend_bspline_straight(reversed(s, sum), to, false), sum);
    }
    BSpline r = s;
    const std::size_t p = static_cast<std::size_t>(s.degree);
    const Point3D e = s.points.back();
    double polygon = 0.0;
    for (std::size_t i = 1; i < s.points.size(); ++i) {
        polygon += std::hypot(s.points[i].x - s.points[i - 1].x, s.points[i].y - s.points[i - 1].y);
    }
    const double ext = std::hypot(to.x - e.x, to.y - e.y);
    // The new piece gets a share of parameter in proportion to its length against the control
    // polygon, both measured in plan. A domain of 0 to 2, a polygon of 10 and an extension of 5
    // give dt = 1. A zero result falls back to 1, so the new span is never empty.
    double dt = (s.hi() - s.lo()) * (polygon > 0.0 ? ext / polygon : 1.0);
    if (!(dt > 0.0)) dt = 1.0;
    const double end = s.hi() + dt;
    // Dropping one of the p + 1 end knots leaves p, so the old end point becomes the joint. The p
    // + 1 new knots then match the p new points.
    r.knots.pop_back();
    for (std::size_t i = 0; i <= p; ++i) r.knots.push_back(end);
    for (std::size_t j = 1; j <= p; ++j) {
        const double f = static_cast<double>(j) / static_cast<double>(p);
        r.points.push_back(
            {e.x + (to.x - e.x) * f, e.y + (to.y - e.y) * f, e.z + (to.z - e.z) * f});
        r.weights.push_back(1.0);
    }
    return r;
}

void store_bspline(core::Spline& record, const BSpline& s) {
    record.control_points = s.points;
    record.knots = s.knots;
    record.degree = static_cast<std::uint32_t>(s.degree);
    const bool plain =
        std::all_of(s.weights.begin(), s.weights.end(), [](double w) { return w == 1.0; });
    // Empty weights are read back by bspline_of as all ones, so nothing is lost.
    if (plain) {
        record.weights.clear();
    } else {
        record.weights = s.weights;
    }
    record.fit_points.clear();
    record.closure_flags = 0;
}

}  // namespace cad::geom
