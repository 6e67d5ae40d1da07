// The record of a part of a curve: a line, ray, arc, elliptical arc, polyline run (bulges and
// widths carried over, partial pieces cut to size) or spline between two parameters.
#include <algorithm>
#include <cmath>

#include "cad/geom/curve.h"

namespace cad::geom {

using namespace cad::core;

namespace {

Point3D at_z(Point2D p, double z) { return {p.x, p.y, z}; }

double lerp(double a, double b, double f) { return a + (b - a) * f; }

// Parameters count segments: 1.25 is a quarter of the way along segment 1. From 1.25 to 3.5 the
// loop writes segment 1 from 0.25, all of 2 and half of 3, then the end point is added. On a
// closed polyline t may run past the last segment and wraps to the first.
std::optional<Entity> polyline_part(const Curve& cv, const Polyline& pl, double t0, double t1) {
    const std::size_t n = pl.vertices.size();
    const std::size_t segs = cv.pieces().size();
    const bool widths = !pl.vertex_widths.empty();
    // The copy carries over everything but the lists, which are refilled, and the closed flag,
    // since a part is open.
    Polyline out = pl;
    out.vertices.clear();
    out.bulges.clear();
    out.vertex_widths.clear();
    out.closed = false;
    auto seg_of = [&](double t) {
        const double k = std::floor(t);
        return static_cast<std::size_t>(k) % segs;
    };
    auto width_at = [&](std::size_t i, double f) {
        if (i >= pl.vertex_widths.size()) return 0.0;
        const auto& w = pl.vertex_widths[i];
        return lerp(w.start_width, w.end_width, f);
    };
    auto push = [&](Point3D p, double bulge, double sw, double ew) {
        out.vertices.push_back(p);
        out.bulges.push_back(bulge);
        if (widths) out.vertex_widths.push_back({p, bulge, sw, ew});
    };
    double t = t0;
    while (t < t1 - 1e-12) {
        // The nudge makes a parameter just under a whole number start the next segment instead of
        // leaving a sliver; the clamp below then keeps f0 from going negative.
        const double base = std::floor(t + 1e-12);
        const std::size_t i = seg_of(base);
        const double next = std::min(base + 1.0, t1);
        const double f0 = std::clamp(t - base, 0.0, 1.0), f1 = std::clamp(next - base, 0.0, 1.0);
        const Piece& p = cv.pieces()[i];
        // Only the kept share of the sweep is turned into a bulge: half of a quarter turn is π/4,
        // whose bulge is tan(π/16), about 0.199.
        const double bulge = p.kind == Piece::Kind::Arc ? bulge_of_sweep(p.omega * (f1 - f0)) : 0.0;
        const double z = pl.vertices[i].z;
        // Uses i + f0 rather than t, which on a second lap lies beyond the piece's own range.
        const Point2D start = p.point(static_cast<double>(i) + f0);
        push(at_z(start, z), bulge, width_at(i, f0), width_at(i, f1));
        t = next;
    }
    // Stepping back picks the segment that ends at t1: for t1 = 3 that is segment 2, whose z the
    // end point takes.
    const std::size_t last = seg_of(std::max(t1 - 1e-9, t0));
    const Point2D end = cv.point(t1);
    push(at_z(end, pl.vertices[last % n].z), 0.0, 0.0, 0.0);
    if (out.vertices.size() < 2) return std::nullopt;
    return out;
}

}  // namespace

std::optional<Entity> Curve::part(double t0, double t1) const {
    // Written as a negation so that NaN is refused too.
    if (!(t1 > t0)) return std::nullopt;
    // A part through the seam is measured in two runs: on a range of 0 to 4, from 3 to 5 is 3 to 4
    // plus 0 to 1. Infinite parts skip the test.
    if (std::isfinite(t0) && std::isfinite(t1) &&
        length(t0, std::min(t1, hi_)) +
                (t1 > hi_ && closed_ ? length(lo_, t1 - (hi_ - lo_)) : 0.0) <
            kMinLength) {
        return std::nullopt;
    }
    const EntityProperties& props = entity_props(source_);
    auto line = [&](double a, double b, double za, double zb) {
        Line l = new_line(at_z(point(a), za), at_z(point(b), zb));
        l.props = props;
        return Entity{l};
    };
    if (const auto* l = entity_if<Line>(&source_)) {
        return line(t0, t1, lerp(l->start.z, l->end.z, t0), lerp(l->start.z, l->end.z, t1));
    }
    if (entity_is<Ray>(source_) || entity_is<XLine>(source_)) {
        const bool ray = entity_is<Ray>(source_);
        const Point3D o = ray ? entity_get<Ray>(source_).origin : entity_get<XLine>(source_).origin;
        const Point3D v =
            ray ? entity_get<Ray>(source_).direction : entity_get<XLine>(source_).direction;
        if (std::isfinite(t0) && std::isfinite(t1)) return line(t0, t1, o.z, o.z);
        if (!std::isfinite(t0) && !std::isfinite(t1)) return source_;
        // With one open end the new ray starts at the finite one; if the open end is t0, it must
        // point against the source's direction.
        Ray r = new_ray(at_z(point(std::isfinite(t0) ? t0 : t1), o.z), v);
        if (!std::isfinite(t0)) r.direction = {-v.x, -v.y, -v.z};
        r.props = props;
        return Entity{r};
    }
    if (entity_is<Circle>(source_) || entity_is<Arc>(source_)) {
        const bool circle = entity_is<Circle>(source_);
        const Point3D c =
            circle ? entity_get<Circle>(source_).center : entity_get<Arc>(source_).center;
        const double r =
            circle ? entity_get<Circle>(source_).radius : entity_get<Arc>(source_).radius;
        // A full turn returns the source, since its normalized start and end would coincide.
        if (t1 - t0 >= kTau - 1e-12) return source_;
        Arc a = new_arc(c, r, normalize_angle(t0), normalize_angle(t1));
        a.props = props;
        return Entity{a};
    }
    if (const auto* e = entity_if<Ellipse>(&source_)) {
        Ellipse out = *e;
        if (t1 - t0 >= kTau - 1e-12) return source_;
        out.start_param = normalize_angle(t0);
        out.end_param = normalize_angle(t1);
        // The end must stay above the start: 6 to 7 normalizes to 6 and 0.717, and the added turn
        // restores 7.
        if (out.end_param <= out.start_param) out.end_param += kTau;
        return Entity{out};
    }
    if (const auto* pl = entity_if<Polyline>(&source_)) return polyline_part(*this, *pl, t0, t1);
    if (const auto* sp = entity_if<Spline>(&source_)) {
        Spline out = *sp;
        if (t1 <= hi_) {
            store_bspline(out, bspline_between(*spline_, t0, t1));
            return Entity{out};
        }
        // Through the seam of a closed spline: the run to the end, then the run from the start,
        // joined where they meet (the second run's weights scaled so the joint keeps its weight).
        BSpline first = bspline_between(*spline_, t0, hi_);
        BSpline second = bspline_between(*spline_, lo_, t1 - (hi_ - lo_));
        const double shift = first.hi() - second.lo();
        // Scaling all weights of a rational spline by one factor leaves its shape unchanged.
        const double k = first.weights.back() / second.weights.front();
        // One knot of the first run and the leading degree + 1 of the second go, matching the
        // single shared point. Two cubics of 4 points and 8 knots give 7 points and 7 + 4 = 11
        // knots, which is points + degree + 1.
        first.knots.pop_back();
        for (std::size_t i = static_cast<std::size_t>(second.degree) + 1; i < second.knots.size();
             ++i) {
            first.knots.push_back(second.knots[i] + shift);
        }
        for (std::size_t i = 1; i < second.points.size(); ++i) {
            first.points.push_back(second.points[i]);
            first.weights.push_back(second.weights[i] * k);
        }
        store_bspline(out, first);
        return Entity{out};
    }
    return std::nullopt;
}

}  // namespace cad::geom
