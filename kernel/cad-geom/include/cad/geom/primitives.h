// Straight segments and circular arcs in the plane (a circle is an arc with a full sweep), how
// line, circle, arc and polyline records break into them, and where two of them meet.
#pragma once

#include <cmath>
#include <variant>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::geom {

using core::Point2D;

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTau = 2.0 * kPi;
inline constexpr double kDegree = kPi / 180.0;
// Slack on segment parameters and sweep angles, so that a meeting point computed exactly at an
// end is not lost to rounding.
inline constexpr double kParamSlack = 1e-9;
// Below this, directions count as parallel and segments, bulges and radii as degenerate.
inline constexpr double kDegenerate = 1e-10;

inline Point2D p2(const core::Point3D& p) { return {p.x, p.y}; }
inline double dist(Point2D a, Point2D b) { return std::hypot(a.x - b.x, a.y - b.y); }

// An angle in radians taken into [0, 2π).
double normalize_angle(double radians);

struct Segment {
    Point2D a;
    Point2D b;
};

// Counter-clockwise from `start` (radians, in [0, 2π)) through `sweep` (radians, in [0, 2π]).
struct ArcSpan {
    Point2D center;
    double radius = 0.0;
    double start = 0.0;
    double sweep = kTau;

    bool contains_angle(double radians) const;
    Point2D at(double radians) const {
        return {center.x + radius * std::cos(radians), center.y + radius * std::sin(radians)};
    }
    Point2D start_point() const { return at(start); }
    Point2D end_point() const { return at(start + sweep); }
    Point2D mid_point() const { return at(start + sweep / 2.0); }
};

// From an arc record: angles as stored (radians, counter-clockwise, not normalised). Equal
// angles give an empty sweep, a difference of a whole turn a full one.
ArcSpan arc_span(const core::Arc& arc);
ArcSpan circle_span(const core::Circle& circle);

using Span = std::variant<Segment, ArcSpan>;

// The arc of a polyline piece from a to b with the given non-zero bulge (tan of a quarter of
// the included angle; positive runs counter-clockwise).
ArcSpan bulge_span(Point2D a, Point2D b, double bulge);

// The spans of a polyline in vertex order: one per pair of consecutive vertices and, when
// closed, one back from the last vertex to the first; a non-zero bulge makes an arc.
std::vector<Span> polyline_spans(const core::Polyline& polyline);

// The spans of polyline_spans, in the same order, less those that surely stay farther than
// `reach` from p: each piece is tested by its box first, so that a polyline of millions of
// vertices costs one light pass and makes only the spans near p.
std::vector<Span> polyline_spans_near(const core::Polyline& polyline, Point2D p, double reach);

// The spans an entity takes part in intersections with: lines, circles, arcs and polylines.
std::vector<Span> intersection_spans(const core::Entity& entity);

// Where two spans meet, appended to `out`, in the order the supported pairs define: line-line
// one point; line-arc the roots of the segment equation, the larger one first (a touching line
// gives its point twice); arc-arc the two points of the circles, or one where they touch.
void intersect(const Span& first, const Span& second, std::vector<Point2D>& out);

// Parameters along the infinite line a + t·d where it meets another infinite line b + u·e (one
// value, none when parallel) or a circle (two values, the smaller first; one when it touches
// within kDegenerate of the radius; none when it misses or d is degenerate).
std::vector<double> line_line_params(Point2D a, Point2D d, Point2D b, Point2D e);
std::vector<double> line_circle_params(Point2D a, Point2D d, Point2D c, double r);

// The point of the span nearest to p (segments clamped to their ends, arcs to their sweep);
// none for a segment shorter than kDegenerate or p at an arc's centre.
bool nearest_on_span(const Span& span, Point2D p, Point2D& out);

// The distance from p to the nearest point of the span.
double distance_to_span(const Span& span, Point2D p);

}  // namespace cad::geom
