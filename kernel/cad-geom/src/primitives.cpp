// Segments and arcs: building them from records, meeting points between them and the nearest
// point of one.
#include "cad/geom/primitives.h"

#include <algorithm>

namespace cad::geom {

// Maps an angle in radians into the range from 0 up to but not including a whole turn: minus a
// quarter turn becomes three quarters.
double normalize_angle(double radians) {
    double a = std::fmod(radians, kTau);
    if (a < 0.0) a += kTau;
    // fmod of a tiny negative number can round up to a whole turn.
    if (a >= kTau) a = 0.0;
    return a;
}

// Measures how far the angle lies counter-clockwise from the start and compares that with the
// sweep, allowing kParamSlack at both ends.
bool ArcSpan::contains_angle(double radians) const {
    // A full circle accepts any angle, so no seam appears at its start.
    if (sweep >= kTau) return true;
    double offset = normalize_angle(radians - start);
    // Just below a whole turn is just before the start.
    if (offset > kTau - kParamSlack) offset -= kTau;
    // An arc starting at 350 degrees with a sweep of 20 contains 5 degrees, at an offset of 15,
    // but not 15 degrees, at an offset of 25.
    return offset >= -kParamSlack && offset <= sweep + kParamSlack;
}

// Converts the record's two angles into a start and a counter-clockwise sweep, so an end angle
// below the start angle runs through zero.
ArcSpan arc_span(const core::Arc& arc) {
    ArcSpan span{p2(arc.center), arc.radius, normalize_angle(arc.start_angle), 0.0};
    const double raw = arc.end_angle - arc.start_angle;
    double sweep = normalize_angle(raw);
    // A whole turn normalizes to 0 just as equal angles do. The raw difference tells them apart: 0
    // to a whole turn is a full circle, while 0 to 0 stays an empty sweep.
    if (sweep == 0.0 && raw != 0.0 && std::fabs(raw) >= kTau * (1.0 - 1e-12)) sweep = kTau;
    span.sweep = sweep;
    return span;
}

ArcSpan circle_span(const core::Circle& circle) {
    return {p2(circle.center), circle.radius, 0.0, kTau};
}

// The bulge is the tangent of a quarter of the included angle, positive when the arc runs
// counter-clockwise from a to b. It must not be zero, as it is a divisor; polyline_span turns flat
// pieces into segments first.
ArcSpan bulge_span(Point2D a, Point2D b, double bulge) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    const double k = (1.0 - bulge * bulge) / (4.0 * bulge);
    // The centre sits on the chord's perpendicular bisector, k chord lengths to the left. From (0,
    // 0) to (2, 0) with bulge 1, k is 0, the centre (1, 0), the radius 1 and the sweep half a
    // turn.
    const Point2D center{(a.x + b.x) / 2.0 - k * dy, (a.y + b.y) / 2.0 + k * dx};
    const double radius = chord * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    const double included = 4.0 * std::atan(std::fabs(bulge));
    // An ArcSpan runs counter-clockwise, so a clockwise piece is described from its other end. The
    // span's start is therefore not always the piece's first vertex.
    const Point2D from = bulge > 0.0 ? a : b;
    return {center, radius, normalize_angle(std::atan2(from.y - center.y, from.x - center.x)),
            std::min(included, kTau)};
}

namespace {

Span polyline_span(const core::Polyline& pl, std::size_t i, std::size_t j) {
    const Point2D a = p2(pl.vertices[i]);
    const Point2D b = p2(pl.vertices[j]);
    // The bulge list may be shorter than the vertex list; vertices without an entry start straight
    // pieces.
    const double bulge = i < pl.bulges.size() ? pl.bulges[i] : 0.0;
    // Tiny bulges and coincident vertices become segments, which keeps near-zero divisors out of
    // bulge_span.
    if (std::fabs(bulge) < kDegenerate || dist(a, b) < kDegenerate) return Segment{a, b};
    return bulge_span(a, b, bulge);
}

}  // namespace

// One span per piece in vertex order, so span i starts at vertex i. Pieces of zero length are kept
// to preserve that match.
std::vector<Span> polyline_spans(const core::Polyline& pl) {
    std::vector<Span> spans;
    const std::size_t n = pl.vertices.size();
    if (n < 2) return spans;
    spans.reserve(n);
    for (std::size_t i = 0; i + 1 < n; ++i) spans.push_back(polyline_span(pl, i, i + 1));
    // With two vertices the way back retraces the only segment.
    if (pl.closed && n > 2) spans.push_back(polyline_span(pl, n - 1, 0));
    return spans;
}

namespace {

// Whether the piece from vertex i to vertex j may come within `reach` of p. A piece bowing out
// at most a half circle stays within its sagitta of the chord, a larger one within its diameter
// of either end; a little more room covers the rounding of the points made on it.
bool piece_may_reach(const core::Polyline& pl, std::size_t i, std::size_t j, Point2D p,
                     double reach) {
    const core::Point3D& a = pl.vertices[i];
    const core::Point3D& b = pl.vertices[j];
    double widen = reach;
    const double bulge = i < pl.bulges.size() ? std::fabs(pl.bulges[i]) : 0.0;
    if (bulge != 0.0) {
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        // With a chord of 4, bulge 0.5 widens the box by the sagitta 1, and bulge 2 by the
        // diameter 5.
        widen += bulge <= 1.0 ? bulge * chord / 2.0 : chord * (1.0 + bulge * bulge) / (2.0 * bulge);
    }
    widen += 1e-9 * (std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y) + widen);
    // Only a box test: it can let through a piece that is out of reach, which costs time but
    // leaves the exact distance to be measured later.
    return p.x >= std::min(a.x, b.x) - widen && p.x <= std::max(a.x, b.x) + widen &&
           p.y >= std::min(a.y, b.y) - widen && p.y <= std::max(a.y, b.y) + widen;
}

}  // namespace

// Gives the same spans in the same order as polyline_spans, minus those whose box is too far from
// p. A span's index therefore no longer tells its vertex.
std::vector<Span> polyline_spans_near(const core::Polyline& pl, Point2D p, double reach) {
    std::vector<Span> spans;
    const std::size_t n = pl.vertices.size();
    if (n < 2) return spans;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (piece_may_reach(pl, i, i + 1, p, reach)) spans.push_back(polyline_span(pl, i, i + 1));
    }
    if (pl.closed && n > 2 && piece_may_reach(pl, n - 1, 0, p, reach))
        spans.push_back(polyline_span(pl, n - 1, 0));
    return spans;
}

// Flattens an entity into segments and arcs for intersect. Kinds without such a form give an empty
// list.
std::vector<Span> intersection_spans(const core::Entity& entity) {
    if (const auto* line = core::entity_if<core::Line>(&entity)) {
        return {Segment{p2(line->start), p2(line->end)}};
    }
    if (const auto* circle = core::entity_if<core::Circle>(&entity)) {
        // Seen in the xy plane a tilted circle is not a circle, so no ArcSpan can describe it.
        if (core::circle_is_tilted(*circle)) return {};
        return {circle_span(*circle)};
    }
    if (const auto* arc = core::entity_if<core::Arc>(&entity)) return {arc_span(*arc)};
    if (const auto* pl = core::entity_if<core::Polyline>(&entity)) return polyline_spans(*pl);
    return {};
}

namespace {

// Solves for the parameters t and u at which both lines share a point. For (0, 0) to (2, 2) and
// (0, 2) to (2, 0), t is 0.5 and the point (1, 1). Parallel segments add nothing, even when they
// overlap.
void segment_segment(const Segment& s1, const Segment& s2, std::vector<Point2D>& out) {
    const double d1x = s1.b.x - s1.a.x, d1y = s1.b.y - s1.a.y;
    const double d2x = s2.b.x - s2.a.x, d2y = s2.b.y - s2.a.y;
    const double cross = d1x * d2y - d1y * d2x;
    if (std::fabs(cross) < kDegenerate) return;
    const double ex = s2.a.x - s1.a.x, ey = s2.a.y - s1.a.y;
    const double t = (ex * d2y - ey * d2x) / cross;
    const double u = (ex * d1y - ey * d1x) / cross;
    // The slack lets segments that meet end to end count despite rounding. It is a fraction of
    // each segment's length, not a distance.
    if (t < -kParamSlack || t > 1.0 + kParamSlack || u < -kParamSlack || u > 1.0 + kParamSlack) {
        return;
    }
    out.push_back({s1.a.x + t * d1x, s1.a.y + t * d1y});
}

// Puts the segment's equation into the circle's and solves the quadratic for t. A root counts only
// when it lies on the segment and its angle on the arc. At exact tangency both roots are equal,
// and the point is appended twice.
void segment_arc(const Segment& s, const ArcSpan& arc, std::vector<Point2D>& out) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double a = dx * dx + dy * dy;
    if (std::sqrt(a) < kDegenerate) return;
    const double fx = s.a.x - arc.center.x, fy = s.a.y - arc.center.y;
    const double b = 2.0 * (fx * dx + fy * dy);
    const double c = fx * fx + fy * fy - arc.radius * arc.radius;
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return;
    const double root = std::sqrt(disc);
    for (double t : {(-b + root) / (2.0 * a), (-b - root) / (2.0 * a)}) {
        if (t < -kParamSlack || t > 1.0 + kParamSlack) continue;
        const Point2D p{s.a.x + t * dx, s.a.y + t * dy};
        if (arc.contains_angle(std::atan2(p.y - arc.center.y, p.x - arc.center.x))) {
            out.push_back(p);
        }
    }
}

void arc_arc(const ArcSpan& c1, const ArcSpan& c2, std::vector<Point2D>& out) {
    const double dx = c2.center.x - c1.center.x, dy = c2.center.y - c1.center.y;
    const double d = std::hypot(dx, dy);
    // Circles too far apart, one inside the other, or with a common centre share no separate
    // points; d is also a divisor below.
    if (d > c1.radius + c2.radius || d < std::fabs(c1.radius - c2.radius) || d < kDegenerate) {
        return;
    }
    // a is the distance from the first centre to the chord shared by the circles, and h is half
    // that chord. Two radii of 5 with centres 8 apart give a = 4 and h = 3.
    const double a = (d * d + c1.radius * c1.radius - c2.radius * c2.radius) / (2.0 * d);
    // Near tangency rounding can make the difference slightly negative, which would turn the root
    // into NaN.
    const double h = std::sqrt(std::max(0.0, c1.radius * c1.radius - a * a));
    const Point2D base{c1.center.x + a * dx / d, c1.center.y + a * dy / d};
    Point2D points[2] = {{base.x - h * dy / d, base.y + h * dx / d},
                         {base.x + h * dy / d, base.y - h * dx / d}};
    // Touching circles give one point, taken on the line between the centres.
    const int count = h > kDegenerate ? 2 : 1;
    if (count == 1) points[0] = base;
    for (int i = 0; i < count; ++i) {
        const Point2D p = points[i];
        if (c1.contains_angle(std::atan2(p.y - c1.center.y, p.x - c1.center.x)) &&
            c2.contains_angle(std::atan2(p.y - c2.center.y, p.x - c2.center.x))) {
            out.push_back(p);
        }
    }
}

}  // namespace

// Appends to `out` without clearing it, so results of several pairs can be collected. For a mixed
// pair the segment is passed first, whichever order the arguments came in.
void intersect(const Span& first, const Span& second, std::vector<Point2D>& out) {
    std::visit(
        [&](const auto& x, const auto& y) {
            using X = std::decay_t<decltype(x)>;
            using Y = std::decay_t<decltype(y)>;
            if constexpr (std::is_same_v<X, Segment> && std::is_same_v<Y, Segment>) {
                segment_segment(x, y, out);
            } else if constexpr (std::is_same_v<X, Segment>) {
                segment_arc(x, y, out);
            } else if constexpr (std::is_same_v<Y, Segment>) {
                segment_arc(y, x, out);
            } else {
                arc_arc(x, y, out);
            }
        },
        first, second);
}

// Returns t for the point a + t * d where two endless lines meet, with no limit to 0 to 1. Empty
// when they are parallel.
std::vector<double> line_line_params(Point2D a, Point2D d, Point2D b, Point2D e) {
    const double cross = d.x * e.y - d.y * e.x;
    const double scale = std::hypot(d.x, d.y) * std::hypot(e.x, e.y);
    // Scaling by both lengths makes this a limit on the sine of the angle between the lines,
    // independent of their size. A zero direction also fails it.
    if (!(std::fabs(cross) > kDegenerate * scale)) return {};
    return {((b.x - a.x) * e.y - (b.y - a.y) * e.x) / cross};
}

// Returns the parameters along a + t * d where an endless line meets a circle, in ascending order.
// For a = (-10, 3), d = (1, 0) and radius 5 about the origin, the foot is at t = 10 and the
// results are 6 and 14.
std::vector<double> line_circle_params(Point2D a, Point2D d, Point2D c, double r) {
    const double dd = d.x * d.x + d.y * d.y;
    if (!(dd > 0.0)) return {};
    // Solved about the foot of the perpendicular from the centre, which keeps the roots accurate
    // for lines far from the origin.
    const double tf = ((c.x - a.x) * d.x + (c.y - a.y) * d.y) / dd;
    const double fx = a.x + tf * d.x - c.x, fy = a.y + tf * d.y - c.y;
    const double h2 = r * r - (fx * fx + fy * fy);
    const double len = std::sqrt(dd);
    // A shift of kDegenerate in the radius changes its square by about 2 * r * kDegenerate. Within
    // that band on either side of zero the line counts as touching and gives the foot alone.
    if (h2 < -2.0 * r * kDegenerate) return {};
    if (h2 <= 2.0 * r * kDegenerate) return {tf};
    const double h = std::sqrt(h2) / len;
    return {tf - h, tf + h};
}

// Returns false and leaves `out` untouched when there is no single nearest point to compute: a
// segment without length, or p at the arc's centre.
bool nearest_on_span(const Span& span, Point2D p, Point2D& out) {
    if (const auto* s = std::get_if<Segment>(&span)) {
        const double dx = s->b.x - s->a.x, dy = s->b.y - s->a.y;
        const double len2 = dx * dx + dy * dy;
        if (std::sqrt(len2) < kDegenerate) return false;
        // Clamping moves projections beyond either end back to that end.
        const double t = std::clamp(((p.x - s->a.x) * dx + (p.y - s->a.y) * dy) / len2, 0.0, 1.0);
        out = {s->a.x + t * dx, s->a.y + t * dy};
        return true;
    }
    const auto& arc = std::get<ArcSpan>(span);
    if (dist(p, arc.center) < kDegenerate) return false;
    const double angle = std::atan2(p.y - arc.center.y, p.x - arc.center.x);
    if (arc.contains_angle(angle)) {
        out = arc.at(angle);
    } else {
        const Point2D s = arc.start_point(), e = arc.end_point();
        // Outside the sweep the nearest point is one of the ends; the start wins a tie.
        out = dist(p, s) <= dist(p, e) ? s : e;
    }
    return true;
}

double distance_to_span(const Span& span, Point2D p) {
    Point2D q;
    if (nearest_on_span(span, p, q)) return dist(p, q);
    // A point on a degenerate segment, or p at an arc's centre.
    if (const auto* s = std::get_if<Segment>(&span)) return dist(p, s->a);
    // From the centre each point of the arc is one radius away.
    return std::get<ArcSpan>(span).radius;
}

}  // namespace cad::geom
