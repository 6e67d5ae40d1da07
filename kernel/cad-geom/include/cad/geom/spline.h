// B-spline curves as the spline record holds them (control points, degree, knots, optional
// weights): evaluation, splitting by knot insertion and straight extension past an end.
#pragma once

#include <optional>
#include <vector>

#include "cad/core/entity.h"

namespace cad::geom {

// A spline record brought into a consistent form: a clamped knot vector of n + p + 1 values
// (a uniform clamped one when the record's knots do not fit its control points) and one weight
// per control point (1 when the record has none or too few).
struct BSpline {
    std::vector<core::Point3D> points;
    std::vector<double> weights;
    std::vector<double> knots;
    int degree = 1;

    double lo() const { return knots[static_cast<std::size_t>(degree)]; }
    double hi() const { return knots[knots.size() - 1 - static_cast<std::size_t>(degree)]; }
    core::Point3D point(double u) const;
    // The first derivative, by a central difference of the exact evaluation.
    core::Point3D derivative(double u) const;
};

// A closed (or periodic) record on an unclamped knot vector whose control points do not
// already repeat describes one period of a periodic curve: the same record with its first
// `degree` control points (and weights) repeated at the end and its knot spacing repeated with
// the period, so that its valid range runs round the whole curve. None when the record is drawn
// as it stands.
std::optional<core::Spline> wrapped_periodic_spline(const core::Spline& spline);

// None for a record with fewer than two control points. A periodic record is wrapped first.
std::optional<BSpline> bspline_of(const core::Spline& spline);

// The curve cut at u (strictly inside the domain) into the part before and the part after,
// each an exact clamped B-spline of the same degree.
std::pair<BSpline, BSpline> split_bspline(const BSpline& s, double u);

// The part between u0 < u1 (clamped to the domain).
BSpline bspline_between(const BSpline& s, double u0, double u1);

// The curve with a straight piece added at its end (or, with at_start, before its start) that
// runs along the end tangent to `to`. The joint keeps the tangent direction; the rest of the
// curve is unchanged and the knot vector stays clamped and consistent.
BSpline extend_bspline_straight(const BSpline& s, const core::Point3D& to, bool at_start);

// Writes the curve back into a record: control points, weights (none when all are 1), knots and
// degree. Fit points and the file's closed and periodic flags are cleared: they no longer
// describe the changed curve.
void store_bspline(core::Spline& record, const BSpline& s);

}  // namespace cad::geom
