// Curves from records: their pieces, evaluation, the nearest point to a position, arc lengths and
// the parameter at a length.
#include "cad/geom/curve.h"

#include <algorithm>
#include <cmath>

namespace cad::geom {

using namespace cad::core;

namespace {

Point2D perp(Point2D v) { return {-v.y, v.x}; }

// Brings t into [lo, hi), so hi itself maps to lo: on 0 to 4, -0.5 gives 3.5 and 4 gives 0.
double wrap_into(double t, double lo, double hi) {
    const double span = hi - lo;
    double r = std::fmod(t - lo, span);
    if (r < 0.0) r += span;
    // Adding the span to a tiny negative remainder can round to the span itself, which would
    // return hi.
    if (r >= span) r = 0.0;
    return lo + r;
}

// The parameter ta is where the piece stands at a, and d is the move per unit of parameter.
// Polyline segment 2 has ta = 2, so its parameter 2.5 is its midpoint.
Piece line_piece(Point2D a, Point2D d, double t0, double t1, double ta) {
    Piece p;
    p.kind = Piece::Kind::Line;
    p.a = a;
    p.d = d;
    p.t0 = t0;
    p.t1 = t1;
    p.ta = ta;
    return p;
}

// The angle is alpha0 at ta and changes by omega per unit of parameter; the sign of omega gives
// the direction of travel.
Piece arc_piece(Point2D c, double r, double alpha0, double omega, double t0, double t1, double ta) {
    Piece p;
    p.kind = Piece::Kind::Arc;
    p.c = c;
    p.r = r;
    p.alpha0 = alpha0;
    p.omega = omega;
    p.t0 = t0;
    p.t1 = t1;
    p.ta = ta;
    return p;
}

// Five-point Gauss-Legendre nodes and weights on [-1, 1].
constexpr double kGaussX[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                               0.9061798459386640};
constexpr double kGaussW[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                               0.2369268850561891, 0.2369268850561891};

double speed(const Piece& p, double t) {
    const Point2D v = p.derivative(t);
    return std::hypot(v.x, v.y);
}

// Expects a <= b. Lines and arcs have constant speed and need no integration; ellipses and splines
// are summed numerically.
double piece_length(const Piece& p, double a, double b) {
    switch (p.kind) {
        case Piece::Kind::Line:
            return std::hypot(p.d.x, p.d.y) * (b - a);
        case Piece::Kind::Arc:
            return p.r * std::fabs(p.omega) * (b - a);
        default:
            break;
    }
    // Integrated span by span: the speed of a spline may jump at a knot.
    std::vector<double> cuts{a};
    if (p.kind == Piece::Kind::Spline) {
        for (double k : p.spline->knots) {
            // The strict comparison with the last cut skips repeated knots, which would only add
            // empty spans.
            if (k > cuts.back() && k < b) cuts.push_back(k);
        }
    }
    cuts.push_back(b);
    double sum = 0.0;
    for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
        const int parts = 16;
        const double h = (cuts[s + 1] - cuts[s]) / parts;
        for (int i = 0; i < parts; ++i) {
            const double m = cuts[s] + (i + 0.5) * h;
            // The nodes are scaled from [-1, 1] to a part of width h, hence the factor h / 2 on
            // both the node and the weight.
            for (int k = 0; k < 5; ++k)
                sum += kGaussW[k] * speed(p, m + kGaussX[k] * h / 2.0) * h / 2.0;
        }
    }
    return sum;
}

double piece_nearest(const Piece& p, Point2D q) {
    switch (p.kind) {
        case Piece::Kind::Line: {
            const double dd = p.d.x * p.d.x + p.d.y * p.d.y;
            // A segment of no length would divide by zero, so any finite start serves as the
            // answer.
            if (!(dd > 0.0)) return std::isfinite(p.t0) ? p.t0 : p.ta;
            // Projection onto the line: from a = (0,0) with d = (4,0), the point (1,3) gives t =
            // 4/16 = 0.25. The clamp then holds it to the piece, and infinite bounds leave it
            // alone.
            const double t = p.ta + ((q.x - p.a.x) * p.d.x + (q.y - p.a.y) * p.d.y) / dd;
            return std::clamp(t, p.t0, p.t1);
        }
        case Piece::Kind::Arc: {
            if (auto t = p.arc_param(std::atan2(q.y - p.c.y, q.x - p.c.x))) {
                return std::clamp(*t, p.t0, p.t1);
            }
            // The direction from the centre misses the sweep, so the nearest point is one of the
            // two ends.
            return dist(p.point(p.t0), q) <= dist(p.point(p.t1), q) ? p.t0 : p.t1;
        }
        default:
            break;
    }
    // An ellipse or spline can have several local minima in distance. Coarse sampling picks the
    // neighbourhood, and golden-section search then refines within one step either side of the
    // best sample.
    const int n = p.kind == Piece::Kind::Spline ? 256 : 128;
    double best_t = p.t0, best = kInf;
    for (int i = 0; i <= n; ++i) {
        const double t = p.t0 + (p.t1 - p.t0) * i / n;
        const double d = dist(p.point(t), q);
        if (d < best) {
            best = d;
            best_t = t;
        }
    }
    const double step = (p.t1 - p.t0) / n;
    double a = std::max(p.t0, best_t - step), b = std::min(p.t1, best_t + step);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 80 && b - a > 1e-15 * (1.0 + std::fabs(a)); ++i) {
        const double x1 = b - g * (b - a), x2 = a + g * (b - a);
        if (dist(p.point(x1), q) <= dist(p.point(x2), q)) {
            b = x2;
        } else {
            a = x1;
        }
    }
    const double t = (a + b) / 2.0;
    // The search presumes a single minimum in its bracket; if that fails and the result is worse
    // than the sample, the sample is kept.
    return dist(p.point(t), q) <= best ? t : best_t;
}

}  // namespace

// The parameter is not held to t0..t1, so lines and arcs run on past their ends when asked.
Point2D Piece::point(double t) const {
    switch (kind) {
        case Kind::Line:
            return {a.x + (t - ta) * d.x, a.y + (t - ta) * d.y};
        case Kind::Arc: {
            const double ang = alpha0 + (t - ta) * omega;
            return {c.x + r * std::cos(ang), c.y + r * std::sin(ang)};
        }
        case Kind::Ellipse: {
            const Point2D v = perp(major);
            // For an ellipse t is the parameter of the axes' cosine and sine, not the polar angle,
            // and ta plays no part.
            return {c.x + major.x * std::cos(t) + ratio * v.x * std::sin(t),
                    c.y + major.y * std::cos(t) + ratio * v.y * std::sin(t)};
        }
        case Kind::Spline: {
            const Point3D p = spline->point(t);
            return {p.x, p.y};
        }
    }
    return {};
}

// The rate is per unit of parameter, so its length is the speed that piece_length integrates. On a
// polyline's straight segment it equals the whole segment length.
Point2D Piece::derivative(double t) const {
    switch (kind) {
        case Kind::Line:
            return d;
        case Kind::Arc: {
            const double ang = alpha0 + (t - ta) * omega;
            return {-r * omega * std::sin(ang), r * omega * std::cos(ang)};
        }
        case Kind::Ellipse: {
            const Point2D v = perp(major);
            return {-major.x * std::sin(t) + ratio * v.x * std::cos(t),
                    -major.y * std::sin(t) + ratio * v.y * std::cos(t)};
        }
        case Kind::Spline: {
            const Point3D p = spline->derivative(t);
            return {p.x, p.y};
        }
    }
    return {};
}

// Turns a direction from the centre into the arc's parameter, or nothing if the sweep misses it.
// Needs a non-zero omega. With t0 = 2 and omega = π, a direction a quarter turn past the start
// gives 2.5.
std::optional<double> Piece::arc_param(double angle) const {
    const double sweep = std::fabs(omega) * (t1 - t0);
    const double from = alpha0 + (t0 - ta) * omega;
    double off = omega > 0.0 ? normalize_angle(angle - from) : normalize_angle(from - angle);
    // A direction a hair before the start comes out as almost a full turn. Taking the turn off
    // makes it a tiny negative, which the tolerance below accepts as the start.
    if (off > kTau - 1e-9 && off > sweep + 1e-9) off -= kTau;
    if (off < -1e-9 || off > sweep + 1e-9) return std::nullopt;
    // The tolerance can let the result pass t1 slightly, which is why piece_nearest clamps it.
    return t0 + std::max(0.0, off) / std::fabs(omega);
}

// Builds the pieces from the x and y of the record, in rising parameter order without gaps, since
// piece_at and length rely on that. Degenerate records and kinds not handled here give nullopt.
std::optional<Curve> Curve::of(const Entity& entity, Extent extent) {
    Curve cv;
    cv.source_ = entity;
    const bool wide = extent == Extent::Extended;
    // The closed flag makes evaluation wrap its parameter. Refusing an empty piece list lets
    // piece_at use back() freely.
    auto finish = [&](double lo, double hi, bool closed) -> std::optional<Curve> {
        cv.lo_ = lo;
        cv.hi_ = hi;
        cv.closed_ = closed;
        if (cv.pieces_.empty()) return std::nullopt;
        return cv;
    };
    if (const auto* l = entity_if<Line>(&entity)) {
        const Point2D a{l->start.x, l->start.y}, d{l->end.x - l->start.x, l->end.y - l->start.y};
        // Written as a negated comparison so that NaN coordinates are rejected too; the radius and
        // axis tests below do the same.
        if (!(std::hypot(d.x, d.y) > 1e-12)) return std::nullopt;
        // The direction is left unscaled, so the parameter is the fraction from start to end, and
        // an extended line keeps 0 and 1 at its own ends.
        const double lo = wide ? -kInf : 0.0, hi = wide ? kInf : 1.0;
        cv.pieces_.push_back(line_piece(a, d, lo, hi, 0.0));
        return finish(lo, hi, false);
    }
    if (entity_is<Ray>(entity) || entity_is<XLine>(entity)) {
        const bool ray = entity_is<Ray>(entity);
        const Point3D& o = ray ? entity_get<Ray>(entity).origin : entity_get<XLine>(entity).origin;
        const Point3D& v =
            ray ? entity_get<Ray>(entity).direction : entity_get<XLine>(entity).direction;
        const double len = std::hypot(v.x, v.y);
        if (!(len > 1e-12)) return std::nullopt;
        const double lo = ray && !wide ? 0.0 : -kInf;
        // The direction is made unit length, so here the parameter is a distance from the origin.
        // An extended ray also runs backwards without end.
        cv.pieces_.push_back(line_piece({o.x, o.y}, {v.x / len, v.y / len}, lo, kInf, 0.0));
        return finish(lo, kInf, false);
    }
    if (const auto* c = entity_if<Circle>(&entity)) {
        // A circle standing out of the drawing plane is no curve of the plane: trimming,
        // offsetting and snapping along it would flatten it.
        if (!(c->radius > 1e-12) || circle_is_tilted(*c)) return std::nullopt;
        cv.pieces_.push_back(
            arc_piece({c->center.x, c->center.y}, c->radius, 0.0, 1.0, 0.0, kTau, 0.0));
        return finish(0.0, kTau, true);
    }
    if (const auto* a = entity_if<Arc>(&entity)) {
        if (!(a->radius > 1e-12)) return std::nullopt;
        const double s = normalize_angle(a->start_angle);
        double sweep = normalize_angle(a->end_angle - a->start_angle);
        // Equal start and end angles mean a full turn, not an empty arc.
        if (sweep < 1e-12) sweep = kTau;
        const Point2D c{a->center.x, a->center.y};
        if (wide) {
            // The parameter is the angle itself both here and in the plain arc below, so a
            // parameter means the same place on either.
            cv.pieces_.push_back(arc_piece(c, a->radius, 0.0, 1.0, 0.0, kTau, 0.0));
            return finish(0.0, kTau, true);
        }
        // The end may exceed a full turn so that the range keeps rising: an arc from 3π/2 to π/2
        // runs from 3π/2 to 5π/2.
        cv.pieces_.push_back(arc_piece(c, a->radius, s, 1.0, s, s + sweep, s));
        return finish(s, s + sweep, false);
    }
    if (const auto* e = entity_if<Ellipse>(&entity)) {
        const Point2D major{e->major_axis.x, e->major_axis.y};
        if (!(std::hypot(major.x, major.y) > 1e-12) || !(e->radius_ratio > 1e-12))
            return std::nullopt;
        double s = e->start_param, t = e->end_param;
        double sweep = normalize_angle(t - s);
        if (sweep < 1e-12) sweep = kTau;
        const bool full = wide || sweep >= kTau - 1e-12;
        if (full) {
            // A full ellipse that is not extended keeps its recorded start as the seam.
            s = wide ? 0.0 : s;
            sweep = kTau;
        }
        Piece p;
        p.kind = Piece::Kind::Ellipse;
        p.c = {e->center.x, e->center.y};
        p.major = major;
        p.ratio = e->radius_ratio;
        p.t0 = s;
        p.t1 = s + sweep;
        cv.pieces_.push_back(p);
        return finish(s, s + sweep, full);
    }
    if (const auto* pl = entity_if<Polyline>(&entity)) {
        const std::size_t n = pl->vertices.size();
        if (n < 2) return std::nullopt;
        // With two vertices a straight closing segment would only retrace the first, so closing
        // needs a bulge on the second vertex.
        const bool closing =
            pl->closed && (n > 2 || (pl->bulges.size() > 1 && pl->bulges[1] != 0.0));
        const std::size_t segs = closing ? n : n - 1;
        for (std::size_t i = 0; i < segs; ++i) {
            const Point3D& v0 = pl->vertices[i];
            const Point3D& v1 = pl->vertices[(i + 1) % n];
            const Point2D a{v0.x, v0.y}, b{v1.x, v1.y};
            const double bulge = i < pl->bulges.size() ? pl->bulges[i] : 0.0;
            // The whole part of the parameter names the segment, and the fraction is the share of
            // its chord or sweep.
            const double t = static_cast<double>(i);
            // Coincident vertices still get a piece, which keeps piece numbers equal to segment
            // numbers.
            if (std::fabs(bulge) < kDegenerate || dist(a, b) < kDegenerate) {
                cv.pieces_.push_back(line_piece(a, {b.x - a.x, b.y - a.y}, t, t + 1.0, t));
                continue;
            }
            const ArcSpan span = bulge_span(a, b, bulge);
            // One unit of parameter covers the whole segment, so omega is the full signed sweep:
            // bulge 1 gives π.
            const double sweep = 4.0 * std::atan(bulge);
            cv.pieces_.push_back(arc_piece(span.center, span.radius,
                                           std::atan2(a.y - span.center.y, a.x - span.center.x),
                                           sweep, t, t + 1.0, t));
        }
        return finish(0.0, static_cast<double>(segs), closing);
    }
    if (const auto* sp = entity_if<Spline>(&entity)) {
        auto b = bspline_of(*sp);
        if (!b) return std::nullopt;
        // The piece holds a raw pointer to the spline. Shared ownership keeps that address valid
        // when the curve is copied, as finish does on returning it.
        cv.spline_ = std::make_shared<BSpline>(std::move(*b));
        Piece p;
        p.kind = Piece::Kind::Spline;
        p.spline = cv.spline_.get();
        p.t0 = cv.spline_->lo();
        p.t1 = cv.spline_->hi();
        cv.pieces_.push_back(p);
        const Point3D f = cv.spline_->point(p.t0), l = cv.spline_->point(p.t1);
        // Closed means only that the ends meet in x and y; the tangents there may differ.
        return finish(p.t0, p.t1, std::hypot(f.x - l.x, f.y - l.y) < 1e-9);
    }
    return std::nullopt;
}

const Piece& Curve::piece_at(double t) const {
    if (closed_) t = wrap_into(t, lo_, hi_);
    for (const Piece& p : pieces_) {
        // A joint belongs to the earlier piece: parameter 1 of a polyline is the end of segment 0.
        // Values past the end fall to the last piece.
        if (t <= p.t1) return p;
    }
    return pieces_.back();
}

Point2D Curve::point(double t) const {
    // piece_at wraps only its own copy, so t must be wrapped here as well before the piece
    // evaluates it.
    if (closed_) t = wrap_into(t, lo_, hi_);
    return piece_at(t).point(t);
}

// At a polyline corner this is the direction of the incoming segment, following the choice in
// piece_at.
Point2D Curve::derivative(double t) const {
    if (closed_) t = wrap_into(t, lo_, hi_);
    return piece_at(t).derivative(t);
}

double Curve::nearest_param(Point2D q) const {
    double best_t = lo_, best = kInf;
    for (const Piece& p : pieces_) {
        const double t = piece_nearest(p, q);
        const double d = dist(p.point(t), q);
        // Ties go to the earlier piece, so on a closed polyline a point at the first vertex gives
        // 0, not the end parameter.
        if (d < best) {
            best = d;
            best_t = t;
        }
    }
    return best_t;
}

double Curve::distance(Point2D q) const { return dist(point(nearest_param(q)), q); }

// Parameters are not wrapped: only the part of t0..t1 inside the curve's own range counts, and a
// reversed interval gives 0.
double Curve::length(double t0, double t1) const {
    double sum = 0.0;
    for (const Piece& p : pieces_) {
        const double a = std::max(t0, p.t0), b = std::min(t1, p.t1);
        if (b > a) sum += piece_length(p, a, b);
    }
    return sum;
}

double Curve::param_at_length(double from, double s) const {
    const double target = std::fabs(s);
    const double end = s >= 0.0 ? hi_ : lo_;
    // Bisection needs a finite bracket, so towards an endless side the starting parameter is
    // returned unchanged.
    if (!std::isfinite(end)) return from;
    // A length that reaches or passes the end stops there, even on a closed curve. Past this test
    // the target lies inside the bracket.
    if ((s >= 0.0 ? length(from, hi_) : length(lo_, from)) <= target) return end;
    double a = s >= 0.0 ? from : lo_, b = s >= 0.0 ? hi_ : from;
    for (int i = 0; i < 100 && b - a > 1e-15 * (1.0 + std::fabs(a)); ++i) {
        const double m = (a + b) / 2.0;
        if (s >= 0.0) {
            (length(from, m) > target ? b : a) = m;
        } else {
            (length(m, from) > target ? a : b) = m;
        }
    }
    return (a + b) / 2.0;
}

double bulge_of_sweep(double sweep) {
    // Inverse of 4·atan(bulge). A half turn is returned as exactly ±1, which the tangent would
    // miss by rounding; a quarter turn gives about 0.4142. Towards a full turn the value grows
    // without bound.
    if (std::fabs(std::fabs(sweep) - kPi) < 1e-12) return sweep > 0.0 ? 1.0 : -1.0;
    return std::tan(sweep / 4.0);
}

}  // namespace cad::geom
