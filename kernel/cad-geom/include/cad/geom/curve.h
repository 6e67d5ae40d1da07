// A curve record (line, ray, construction line, circle, arc, ellipse, polyline, spline) seen as
// one parametrised plane curve made of smooth pieces: evaluation, nearest point, lengths,
// meeting points with another curve and the record of any part of it.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "cad/core/entity.h"
#include "cad/geom/primitives.h"
#include "cad/geom/spline.h"

namespace cad::geom {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// One smooth piece over the curve parameters [t0, t1]:
// - Line: a + (t - ta)·d (t0 or t1 may be infinite);
// - Arc: centre c, radius r, angle alpha0 + (t - ta)·omega (omega < 0 runs clockwise);
// - Ellipse: c + major·cos t + ratio·perp(major)·sin t;
// - Spline: the curve's B-spline at parameter t.
struct Piece {
    enum class Kind { Line, Arc, Ellipse, Spline } kind = Kind::Line;
    double t0 = 0.0, t1 = 1.0;
    double ta = 0.0;
    Point2D a, d;
    Point2D c;
    double r = 0.0, alpha0 = 0.0, omega = 1.0;
    Point2D major;
    double ratio = 1.0;
    const BSpline* spline = nullptr;

    Point2D point(double t) const;
    Point2D derivative(double t) const;
    // The parameter of an angle about an arc's centre, when it lies on the piece (with slack).
    std::optional<double> arc_param(double angle) const;
};

// Which records make curves, and how boundaries are widened in edge mode.
enum class Extent {
    AsDrawn,
    // Lines and rays become construction lines, arcs full circles, elliptical arcs whole
    // ellipses.
    Extended,
};

class Curve {
public:
    // None for records that are not curves or are degenerate (zero-length line, zero radius,
    // polyline without a piece, spline without two control points).
    static std::optional<Curve> of(const core::Entity& entity, Extent extent = Extent::AsDrawn);

    const std::vector<Piece>& pieces() const { return pieces_; }
    double lo() const { return lo_; }
    double hi() const { return hi_; }
    // Closed curves (circle, whole ellipse, closed polyline) run round: lo and hi are one point.
    bool closed() const { return closed_; }
    const core::Entity& source() const { return source_; }

    Point2D point(double t) const;
    Point2D derivative(double t) const;
    // The piece holding t (the first one whose range holds it).
    const Piece& piece_at(double t) const;

    // The parameter of the point of the curve nearest to p (ties: the lower parameter).
    double nearest_param(Point2D p) const;
    double distance(Point2D p) const;

    // Arc length from t0 to t1 (t0 <= t1, both finite).
    double length(double t0, double t1) const;
    double length() const { return length(lo_, hi_); }
    // The parameter at arc length s from `from` (s may be negative), clamped to the domain.
    double param_at_length(double from, double s) const;

    // Parameters on this curve where it meets `other`, ascending, duplicates merged. Tangent
    // contacts count once.
    std::vector<double> intersections(const Curve& other) const;

    // The record of the part from t0 to t1 (t0 < t1; on a closed curve t1 may pass hi, running
    // on through the seam). The source's header is copied, id included: callers give new ids.
    // None when the part is shorter than kMinLength.
    std::optional<core::Entity> part(double t0, double t1) const;

private:
    core::Entity source_;
    std::vector<Piece> pieces_;
    std::shared_ptr<BSpline> spline_;
    double lo_ = 0.0, hi_ = 0.0;
    bool closed_ = false;
};

// Parts shorter than this are dropped as degenerate.
inline constexpr double kMinLength = 1e-9;

// tan(sweep / 4) for a signed sweep with |sweep| < 2π: a half turn gives exactly ±1.
double bulge_of_sweep(double sweep);

}  // namespace cad::geom
