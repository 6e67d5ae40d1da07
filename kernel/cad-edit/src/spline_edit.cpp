// Spline edit: control points, degree, weights, closing and direction of one spline, keeping
// the record's knot vector valid and the curve's shape where the operation promises it.
#include "cad/edit/spline_edit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"
#include "cad/geom/spline.h"

namespace cad::edit {

using namespace cad::core;
using SplineErr = SplineEditError;
using SplineReason = SplineEditError::Reason;

namespace {

// A count or index as the error's values hold it.
std::int64_t spline_edit_count(std::size_t n) { return static_cast<std::int64_t>(n); }

using H = std::array<double, 4>;  // a control point in homogeneous form (w·x, w·y, w·z, w)

// With the coordinates multiplied by the weight, a rational curve can be blended linearly, weights
// included. Blending plain points would bend any curve whose weights differ.
H lift(const Point3D& p, double w) { return {p.x * w, p.y * w, p.z * w, w}; }
H mix(const H& a, const H& b, double t) {  // (1 - t)·a + t·b
    return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]),
            a[3] + t * (b[3] - a[3])};
}

// The functions below rely on one knot more than points plus degree: 4 points at degree 3 go with
// 8 knots.
struct Homogeneous {
    std::vector<H> points;
    std::vector<double> knots;
    int degree = 1;
};

// Reads a weight for each point, so the curve must carry as many weights as points.
Homogeneous lift(const geom::BSpline& s) {
    Homogeneous h;
    h.degree = s.degree;
    h.knots = s.knots;
    for (std::size_t i = 0; i < s.points.size(); ++i)
        h.points.push_back(lift(s.points[i], s.weights[i]));
    return h;
}

// Undoes lift. The division needs non-zero weights; blending positive weights with t between 0 and
// 1 keeps them positive.
geom::BSpline drop(const Homogeneous& h) {
    geom::BSpline s;
    s.degree = h.degree;
    s.knots = h.knots;
    for (const H& p : h.points) {
        s.points.push_back({p[0] / p[3], p[1] / p[3], p[2] / p[3]});
        s.weights.push_back(p[3]);
    }
    return s;
}

// Inserts u once (Boehm): one more control point, the same curve.
void insert_knot(Homogeneous& h, double u) {
    const int p = h.degree;
    const int n = static_cast<int>(h.points.size());
    // The span holding u: k stops at the last knot not above u, starting from the first span of
    // the domain and going no further than the last.
    int k = p;
    while (k + 1 < n && h.knots[static_cast<std::size_t>(k + 1)] <= u) ++k;
    std::vector<H> q(static_cast<std::size_t>(n + 1));
    // Points up to k - p and from k on carry over, and the p between them are blended. For degree
    // 2 on knots 0,0,0,1,1,1 and u = 0.5, k is 2: P0 and P2 stay and the midpoints of P0P1 and
    // P1P2 replace P1.
    for (int i = 0; i <= n; ++i) {
        if (i <= k - p) {
            q[static_cast<std::size_t>(i)] = h.points[static_cast<std::size_t>(i)];
        } else if (i > k) {
            q[static_cast<std::size_t>(i)] = h.points[static_cast<std::size_t>(i - 1)];
        } else {
            const double lo = h.knots[static_cast<std::size_t>(i)],
                         hi = h.knots[static_cast<std::size_t>(i + p)];
            // The blend factors read the old knots, so u is added to the knot list only after all
            // points are done.
            const double a = hi > lo ? (u - lo) / (hi - lo) : 0.0;
            q[static_cast<std::size_t>(i)] = mix(h.points[static_cast<std::size_t>(i - 1)],
                                                 h.points[static_cast<std::size_t>(i)], a);
        }
    }
    h.points = std::move(q);
    h.knots.insert(h.knots.begin() + k + 1, u);
}

// Raises the degree by one without changing the curve: split into Bézier pieces (every inner
// knot to multiplicity p), raise each piece, and join them again at knots of multiplicity p + 1.
void elevate(Homogeneous& h) {
    const int p = h.degree;
    // The first and last knots of the domain. The splitting below assumes a clamped curve, whose
    // first piece starts at control point 0.
    const double lo = h.knots[static_cast<std::size_t>(p)];
    const double hi = h.knots[h.knots.size() - 1 - static_cast<std::size_t>(p)];
    std::vector<double> inner;
    for (double k : h.knots) {
        // Collects distinct inner knots; repeats are adjacent because the knots are sorted, so
        // comparing with the last one is enough.
        if (k > lo && k < hi && (inner.empty() || inner.back() != k)) inner.push_back(k);
    }
    for (double u : inner) {
        // A knot that already has multiplicity p needs no insertion. Afterwards the points number
        // pieces times p plus 1, neighbouring pieces sharing an end point.
        const auto count = std::count(h.knots.begin(), h.knots.end(), u);
        for (auto c = count; c < p; ++c) insert_knot(h, u);
    }
    const std::size_t pieces = inner.size() + 1;
    std::vector<H> out;
    for (std::size_t s = 0; s < pieces; ++s) {
        const std::size_t base = s * static_cast<std::size_t>(p);
        std::vector<H> raised(static_cast<std::size_t>(p + 2));
        raised.front() = h.points[base];
        raised.back() = h.points[base + static_cast<std::size_t>(p)];
        // The ends stay, and each inner point lies between two old neighbours. For p = 2 the new
        // points are P0, a third of P0 plus two thirds of P1, two thirds of P1 plus a third of P2,
        // and P2.
        for (int i = 1; i <= p; ++i) {
            const double a = static_cast<double>(i) / static_cast<double>(p + 1);
            raised[static_cast<std::size_t>(i)] =
                mix(h.points[base + static_cast<std::size_t>(i)],
                    h.points[base + static_cast<std::size_t>(i - 1)], a);
        }
        // Later pieces leave out their first point, which is the last point of the piece before.
        out.insert(out.end(), raised.begin() + (s == 0 ? 0 : 1), raised.end());
    }
    // The inner knots stay at the multiplicity of the new degree, so the point count grows by more
    // than one: a cubic of 5 points with one inner knot becomes a quartic of 9.
    std::vector<double> knots(static_cast<std::size_t>(p + 2), lo);
    for (double u : inner) knots.insert(knots.end(), static_cast<std::size_t>(p + 1), u);
    knots.insert(knots.end(), static_cast<std::size_t>(p + 2), hi);
    h.points = std::move(out);
    h.knots = std::move(knots);
    h.degree = p + 1;
}

// The spline behind the id for editing, or the refusal.
std::variant<Spline*, SplineErr> editable_spline(Document& doc, const EntityId& id) {
    Entity* e = get_entity(doc, id);
    // A missing entity is a selection error; a wrong type or a locked layer is an input error.
    if (!e) return SplineErr{SplineErr::Kind::InvalidSelection, SplineErr::Reason::EntityNotFound};
    auto* s = entity_if<Spline>(e);
    if (!s) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotSpline};
    if (on_locked_layer(doc, *e))
        return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::LayerLocked};
    return s;
}

// Runs `change` on a copy of the spline and stores it when it answers no error.
template <typename F>
SplineEditResult change_spline(Document& doc, const EntityId& id, F change) {
    auto found = editable_spline(doc, id);
    if (auto* e = std::get_if<SplineErr>(&found)) return *e;
    Spline copy = *std::get<Spline*>(found);
    // A value here is a refusal, returned before anything is stored, so a change may give up after
    // altering its copy.
    if (auto refused = change(copy)) return refused;
    replace_entity(doc, id, Entity{std::move(copy)});
    // An empty result means success in all the functions that answer SplineEditResult.
    return std::nullopt;
}

// Evenly spread clamped knots for n control points of degree p.
std::vector<double> uniform_knots(std::size_t n, std::size_t p) {
    // Needs n greater than p. Five points at degree 3 give 0,0,0,0,1,2,2,2,2, which is n + p + 1 =
    // 9 knots.
    std::vector<double> k(p + 1, 0.0);
    for (std::size_t i = 1; i + p < n; ++i) k.push_back(static_cast<double>(i));
    k.insert(k.end(), p + 1, static_cast<double>(n - p));
    return k;
}

// Closedness is read from the control points, not from a flag: the first and last must coincide in
// plan, heights not compared.
bool ends_meet(const Spline& s) {
    if (s.control_points.size() < 3) return false;
    const Point3D& a = s.control_points.front();
    const Point3D& b = s.control_points.back();
    return std::hypot(a.x - b.x, a.y - b.y) < 1e-9;
}

}  // namespace

SplineEditResult move_spline_control_point(Document& doc, const EntityId& id, std::size_t index,
                                           Point2D point) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        if (index >= s.control_points.size()) {
            return SplineErr{
                SplineErr::Kind::InvalidInput,
                SplineReason::IndexOutOfRangeOf,
                {spline_edit_count(index), spline_edit_count(s.control_points.size())}};
        }
        // The given point has no height, so the control point is placed at z = 0. The count does
        // not change, so weights and knots still fit.
        s.control_points[index] = {point.x, point.y, 0.0};
        // Fit points describe the curve before the edit and would contradict the moved control
        // point.
        s.fit_points.clear();
        return std::nullopt;
    });
}

SplineEditResult delete_spline_control_point(Document& doc, const EntityId& id, std::size_t index) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        const std::size_t n = s.control_points.size();
        if (index >= n)
            return SplineErr{SplineErr::Kind::InvalidInput,
                             SplineReason::IndexOutOfRange,
                             {spline_edit_count(index)}};
        // A curve of degree p needs p + 1 control points, so a cubic of four refuses, with the
        // values 4 and 3 in the error.
        if (n <= s.degree + 1) {
            return SplineErr{SplineErr::Kind::InvalidInput,
                             SplineReason::DeleteTooFew,
                             {spline_edit_count(s.degree + 1), spline_edit_count(s.degree)}};
        }
        s.control_points.erase(s.control_points.begin() + static_cast<std::ptrdiff_t>(index));
        // The count n was taken before the erase; a weight list of another length has no entry
        // known to belong to this point and is left alone.
        if (s.weights.size() == n)
            s.weights.erase(s.weights.begin() + static_cast<std::ptrdiff_t>(index));
        if (s.knots.size() == n + s.degree + 1) {
            // One inner knot goes with the point: the one nearest the middle of its support.
            const std::size_t p = s.degree;
            // The clamp keeps the end knots intact: with 6 points at degree 3 the inner knots are
            // at 4 and 5, so index 0 gives 4 and index 5 gives 5. The count check above ensures
            // that the lower bound does not exceed the upper.
            const std::size_t k = std::clamp(index + (p + 1) / 2, p + 1, n - 1);
            s.knots.erase(s.knots.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            // A record whose knot list does not match its points gets a fresh even one for the
            // reduced count.
            s.knots = uniform_knots(n - 1, s.degree);
        }
        s.fit_points.clear();
        return std::nullopt;
    });
}

SplineEditResult set_spline_degree(Document& doc, const EntityId& id, std::uint32_t degree) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        if (degree < 2 || degree > 6)
            return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::DegreeOutOfRange};
        const std::size_t n = s.control_points.size();
        if (n <= degree) {
            return SplineErr{
                SplineErr::Kind::InvalidInput,
                SplineReason::DegreeTooFew,
                {spline_edit_count(degree), spline_edit_count(degree + 1), spline_edit_count(n)}};
        }
        auto curve = geom::bspline_of(s);
        if (!curve) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotSpline};
        // Raising is exact: one elevation per degree, with more control points and the same curve.
        // With the degree unchanged no elevation runs and the curve is stored back.
        if (degree >= static_cast<std::uint32_t>(curve->degree)) {
            Homogeneous h = lift(*curve);
            while (h.degree < static_cast<int>(degree)) elevate(h);
            geom::store_bspline(s, drop(h));
        } else {
            // Lowering keeps the control points and weights but spreads new knots evenly, so the
            // shape changes.
            s.degree = degree;
            s.knots = uniform_knots(n, degree);
            s.fit_points.clear();
        }
        return std::nullopt;
    });
}

SplineEditResult add_spline_control_point(Document& doc, const EntityId& id, Point2D near) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        auto curve = geom::bspline_of(s);
        if (!curve) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotSpline};
        // The parameter nearest to the point: a fine sweep, then golden-section refinement.
        const double lo = curve->lo(), hi = curve->hi();
        // The squared distance in plan has its minimum at the same parameter as the distance
        // itself, so no root is needed.
        auto d2 = [&](double u) {
            const Point3D p = curve->point(u);
            return (p.x - near.x) * (p.x - near.x) + (p.y - near.y) * (p.y - near.y);
        };
        constexpr int kSteps = 256;
        // The coarse sweep is there because the distance may have several local minima, and the
        // refinement finds just one. Ties go to the earlier sample.
        int best = 0;
        for (int i = 1; i <= kSteps; ++i) {
            if (d2(lo + (hi - lo) * i / kSteps) < d2(lo + (hi - lo) * best / kSteps)) best = i;
        }
        // The bracket spans one sample on either side of the best and is cut off at the ends of
        // the domain.
        double a = lo + (hi - lo) * std::max(best - 1, 0) / kSteps,
               b = lo + (hi - lo) * std::min(best + 1, kSteps) / kSteps;
        // Each round keeps about 0.618 of the bracket, so 80 rounds shrink it to the limit of
        // double precision.
        for (int it = 0; it < 80; ++it) {
            const double m1 = a + (b - a) * 0.381966, m2 = b - (b - a) * 0.381966;
            if (d2(m1) < d2(m2))
                b = m2;
            else
                a = m1;
        }
        const double u = 0.5 * (a + b);
        // The limits scale with the domain's length. A knot at either end would not split any
        // span, so a nearest point there is refused.
        if (u <= lo + 1e-12 * (hi - lo) || u >= hi - 1e-12 * (hi - lo)) {
            return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::AddAtEnd};
        }
        // The point only selects the parameter. Knot insertion leaves the curve where it was, and
        // the neighbouring control points shift to make room for the extra one.
        Homogeneous h = lift(*curve);
        insert_knot(h, u);
        geom::store_bspline(s, drop(h));
        return std::nullopt;
    });
}

SplineEditResult set_spline_weight(Document& doc, const EntityId& id, std::size_t index,
                                   double weight) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        const std::size_t n = s.control_points.size();
        if (index >= n)
            return SplineErr{SplineErr::Kind::InvalidInput,
                             SplineReason::IndexOutOfRange,
                             {spline_edit_count(index)}};
        // The negated comparison also refuses NaN, and isfinite refuses infinity; drop later
        // divides by the weight.
        if (!(weight > 0.0) || !std::isfinite(weight))
            return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::WeightNotPositive};
        // A record without a full weight list is taken as having all weights equal to 1, so the
        // list is written out before one entry changes.
        if (s.weights.size() != n) s.weights.assign(n, 1.0);
        s.weights[index] = weight;
        s.fit_points.clear();
        return std::nullopt;
    });
}

SplineEditResult close_spline(Document& doc, const EntityId& id) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        if (ends_meet(s))
            return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::AlreadyClosed};
        auto curve = geom::bspline_of(s);
        if (!curve || curve->points.size() < 3)
            return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::TooFewToClose};
        // A periodic curve: the control polygon wrapped round by the degree, evenly spaced
        // knots; stored in the clamped form of the same closed curve.
        const std::size_t p = static_cast<std::size_t>(curve->degree);
        geom::BSpline loop;
        loop.degree = curve->degree;
        loop.points = curve->points;
        loop.weights = curve->weights;
        // The first p points are repeated at the end with their weights. A cubic of 5 points
        // becomes 8 points with 12 knots, 0 to 11, and runs over the knots 3 to 8.
        for (std::size_t i = 0; i < p; ++i) {
            loop.points.push_back(curve->points[i]);
            loop.weights.push_back(curve->weights[i]);
        }
        Spline unclamped = s;
        geom::store_bspline(unclamped, loop);
        // The loop was stored without knots of its own, so the even, unclamped ones are written
        // into the record directly before it is read back as a curve.
        unclamped.knots.clear();
        for (std::size_t i = 0; i < loop.points.size() + p + 1; ++i)
            unclamped.knots.push_back(static_cast<double>(i));
        auto clamped = geom::bspline_of(unclamped);
        if (!clamped) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::TooFewToClose};
        // In clamped form the first and last control points sit on the curve's ends, which
        // coincide here; ends_meet recognises the closed curve by that.
        geom::store_bspline(s, *clamped);
        return std::nullopt;
    });
}

SplineEditResult open_spline(Document& doc, const EntityId& id) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        if (!ends_meet(s)) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotClosed};
        // One point is about to go, and degree + 1 must remain.
        if (s.control_points.size() <= s.degree + 1) {
            return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::TooFewToOpen};
        }
        // The seam's repeated control point goes; the curve no longer returns to its start.
        const std::size_t n = s.control_points.size();
        // The count was taken first, so the weight check still compares against the old number of
        // points.
        s.control_points.pop_back();
        if (s.weights.size() == n) s.weights.pop_back();
        s.knots = uniform_knots(n - 1, s.degree);
        s.fit_points.clear();
        return std::nullopt;
    });
}

SplineEditResult reverse_spline(Document& doc, const EntityId& id) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        auto curve = geom::bspline_of(s);
        if (!curve) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotSpline};
        std::reverse(curve->points.begin(), curve->points.end());
        std::reverse(curve->weights.begin(), curve->weights.end());
        // Mirroring each knot to a + b - k while reading backwards keeps the list ascending over
        // the same range: 0,0,0,1,3,3,3 becomes 0,0,0,2,3,3,3.
        const double a = curve->knots.front(), b = curve->knots.back();
        std::vector<double> knots;
        for (auto it = curve->knots.rbegin(); it != curve->knots.rend(); ++it)
            knots.push_back(a + b - *it);
        curve->knots = std::move(knots);
        // The fit points are reversed before the store and put back after it, so they are kept
        // whatever the store does to the record.
        std::vector<Point3D> fit(s.fit_points.rbegin(), s.fit_points.rend());
        geom::store_bspline(s, *curve);
        s.fit_points = std::move(fit);
        return std::nullopt;
    });
}

SplineEditResult join_splines(Document& doc, const EntityId& id, const EntityId& other) {
    // The second spline is erased at the end, so joining one to itself would delete the result.
    if (id == other) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::JoinSelf};
    // The other spline must be editable too, because a successful join removes it. Its curve is
    // read before the first one is changed.
    auto found = editable_spline(doc, other);
    if (auto* e = std::get_if<SplineErr>(&found)) return *e;
    auto second = geom::bspline_of(*std::get<Spline*>(found));
    if (!second) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotSpline};
    const SplineEditResult joined = change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        auto first = geom::bspline_of(s);
        if (!first) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotSpline};
        // The joint is compared in all three dimensions, unlike ends_meet.
        auto meet = [](const Point3D& a, const Point3D& b) {
            return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) <= 1e-6;
        };
        // Takes its curve by value and mirrors points, weights and knots the way reverse_spline
        // does.
        auto reversed = [](geom::BSpline c) {
            std::reverse(c.points.begin(), c.points.end());
            std::reverse(c.weights.begin(), c.weights.end());
            const double a = c.knots.front(), b = c.knots.back();
            std::reverse(c.knots.begin(), c.knots.end());
            for (double& k : c.knots) k = a + b - k;
            return c;
        };
        geom::BSpline a = *first, b = *second;
        // Turn the curves so that the first ends where the second starts.
        if (meet(a.points.back(), b.points.back())) {
            // The cases are tried in this order and the first that fits wins: end to end, start to
            // start, start to end. A first curve already ending at the second's start needs no
            // turning.
            b = reversed(b);
        } else if (meet(a.points.front(), b.points.front())) {
            a = reversed(a);
        } else if (meet(a.points.front(), b.points.back())) {
            // Here the other spline leads, so the result runs through it first although it is
            // stored under the first id.
            std::swap(a, b);
        } else if (!meet(a.points.back(), b.points.front())) {
            return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::EndsApart};
        }
        Homogeneous ha = lift(a), hb = lift(b);
        while (ha.degree < hb.degree) elevate(ha);
        while (hb.degree < ha.degree) elevate(hb);
        // Scaling every weight of a curve keeps its shape; the joint's weights must agree.
        const double scale = ha.points.back()[3] / hb.points.front()[3];
        // All four components are scaled, since x, y and z already contain the weight. If the
        // first curve ends with weight 2 and the second starts with 0.5, the scale is 4.
        for (H& q : hb.points) {
            for (double& v : q) v *= scale;
        }
        const std::size_t p = static_cast<std::size_t>(ha.degree);
        // Moves the second curve's knots so that they start where the first curve's end, which
        // keeps the joined list ascending.
        const double shift = ha.knots.back() - hb.knots.front();
        Homogeneous joined_curve;
        joined_curve.degree = ha.degree;
        joined_curve.points = ha.points;
        // The two end points may differ by up to the tolerance, so the shared one is their
        // midpoint. The second curve's own first point is then skipped.
        joined_curve.points.back() = mix(ha.points.back(), hb.points.front(), 0.5);
        joined_curve.points.insert(joined_curve.points.end(), hb.points.begin() + 1,
                                   hb.points.end());
        // The joint knot is left with multiplicity p: the first curve gives up one of its last p +
        // 1 and the second all of its first p + 1. Two cubics on 0,0,0,0,1,1,1,1 give
        // 0,0,0,0,1,1,1,2,2,2,2 with 7 points.
        joined_curve.knots.assign(ha.knots.begin(), ha.knots.end() - 1);
        for (std::size_t i = p + 1; i < hb.knots.size(); ++i) {
            joined_curve.knots.push_back(hb.knots[i] + shift);
        }
        geom::store_bspline(s, drop(joined_curve));
        return std::nullopt;
    });
    // The other spline goes only after the joined one has been stored; a refusal leaves both in
    // place.
    if (joined) return joined;
    erase_entity(doc, other);
    return std::nullopt;
}

std::variant<EntityId, SplineEditError> spline_to_polyline(Document& doc, const EntityId& id,
                                                           int precision) {
    if (precision < 1 || precision > 99)
        return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::PrecisionOutOfRange};
    auto found = editable_spline(doc, id);
    if (auto* e = std::get_if<SplineErr>(&found)) return *e;
    const Spline& s = *std::get<Spline*>(found);
    auto curve = geom::bspline_of(s);
    if (!curve) return SplineErr{SplineErr::Kind::InvalidInput, SplineReason::NotSpline};
    // The start is added once, and each span then adds its points up to and including its end, so
    // no joint between spans is doubled.
    std::vector<Point3D> pts{curve->point(curve->lo())};
    const std::size_t p = static_cast<std::size_t>(curve->degree);
    for (std::size_t i = p; i + p + 1 < curve->knots.size(); ++i) {
        const double u0 = curve->knots[i], u1 = curve->knots[i + 1];
        // Repeated knots form spans of no length, which would give duplicate points. A cubic on
        // 0,0,0,0,1,2,2,2,2 has two real spans, so precision 10 yields 21 points.
        if (!(u1 > u0)) continue;
        for (int k = 1; k <= precision; ++k)
            pts.push_back(curve->point(u0 + (u1 - u0) * k / precision));
    }
    // The last point of a closed curve repeats the first and is dropped in favour of the closed
    // flag; the size check leaves at least three vertices.
    const bool closed = ends_meet(s) && pts.size() > 3;
    if (closed) pts.pop_back();
    Polyline pl;
    pl.props = s.props;
    // The polyline takes over the spline's properties but needs an id of its own, as both are in
    // the document for a moment.
    pl.props.id = EntityId::random();
    pl.vertices = std::move(pts);
    pl.bulges.assign(pl.vertices.size(), 0.0);
    pl.closed = closed;
    // s refers to the record in the document, so everything needed from it is copied before the
    // store changes.
    const EntityId added = add_entity(doc, Entity{std::move(pl)});
    erase_entity(doc, id);
    return added;
}

SplineEditResult restore_spline(Document& doc, const EntityId& id, const Spline& earlier) {
    return change_spline(doc, id, [&](Spline& s) -> SplineEditResult {
        // The current properties, id included, survive; the geometry alone comes from the earlier
        // record.
        const EntityProperties props = s.props;
        s = earlier;
        s.props = props;
        return std::nullopt;
    });
}

bool spline_is_closed(const Document& doc, const EntityId& id) {
    // A missing id or another kind of entity answers false. The layer's lock is not checked, since
    // nothing is changed.
    const Entity* e = get_entity(doc, id);
    const auto* s = e ? entity_if<Spline>(e) : nullptr;
    return s && ends_meet(*s);
}

}  // namespace cad::edit
