// The two objects of a fillet or chamfer seen as "sides": the straight line or circle each runs
// on, where it was picked, and how it is cut back (or lengthened) to a new end point.
#pragma once

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/edit/corner.h"
#include "cad/geom/primitives.h"

namespace cad::edit::detail {

// An angle brought into [0, 2π), and the direction of a plane vector.
inline double ccw(double radians) { return geom::normalize_angle(radians); }
inline double angle_of(core::Point2D v) { return std::atan2(v.y, v.x); }

inline constexpr double kCornerEps = 1e-9;

inline Point2D operator+(Point2D a, Point2D b) { return {a.x + b.x, a.y + b.y}; }
inline Point2D operator-(Point2D a, Point2D b) { return {a.x - b.x, a.y - b.y}; }
inline Point2D operator*(double s, Point2D a) { return {s * a.x, s * a.y}; }
inline double dot(Point2D a, Point2D b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point2D a, Point2D b) { return a.x * b.y - a.y * b.x; }
inline double norm(Point2D a) { return std::hypot(a.x, a.y); }
inline Point2D perp(Point2D a) { return {-a.y, a.x}; }
inline Point2D flat(const core::Point3D& p) { return {p.x, p.y}; }

// A polyline's bulge and widths at vertex i, 0 where its lists are short.
inline double bulge_at(const core::Polyline& pl, std::size_t i) {
    return i < pl.bulges.size() ? pl.bulges[i] : 0.0;
}
inline core::PolylineVertex widths_at(const core::Polyline& pl, std::size_t i) {
    core::PolylineVertex w =
        i < pl.vertex_widths.size() ? pl.vertex_widths[i] : core::PolylineVertex{};
    w.point = pl.vertices[i];
    w.bulge = bulge_at(pl, i);
    return w;
}

// A polyline rebuilt vertex by vertex: the template's header and flags, its vertices emptied;
// widths are kept per vertex when the template has any.
struct VertexSink {
    core::Polyline out;
    bool widths;
    explicit VertexSink(const core::Polyline& like)
        : out(like), widths(!like.vertex_widths.empty()) {
        out.vertices.clear();
        out.bulges.clear();
        out.vertex_widths.clear();
    }
    void emit(const core::Point3D& p, double bulge, core::PolylineVertex w) {
        out.vertices.push_back(p);
        out.bulges.push_back(bulge);
        if (!widths) return;
        w.point = p;
        w.bulge = bulge;
        out.vertex_widths.push_back(w);
    }
};

// One object of a corner edit.
struct Side {
    enum class Kind { Line, Arc, Circle, PolylineSegment };
    Kind kind = Kind::Line;
    EntityId id;
    core::Entity record;
    Point2D pick;
    // The carrier: a straight line through `a` with unit direction `d`, or the circle (c, radius).
    bool straight = true;
    Point2D a, d;
    Point2D c;
    double radius = 0.0;
    // PolylineSegment: the segment from vertex `segment` to the next.
    std::size_t segment = 0;

    // The point of the carrier nearest to p.
    Point2D foot(Point2D p) const;
    bool trimmable() const { return kind != Kind::Circle; }
};

// Where a side is cut and which part stays: for straight sides the unit direction from the cut
// point into the kept part; for arcs whether the start angle (else the end angle) moves to it.
struct Cut {
    Point2D at;
    Point2D keep_dir;         // straight
    bool move_start = false;  // arc
    // The unit tangent at `at` pointing into the kept part.
    Point2D into_kept;
};

// The side of the entity picked at `pick`, or why it cannot take part. `allow_curves` admits arcs
// and circles (fillet); chamfers take straight sides only.
std::variant<Side, CornerEditError> side_of(const core::Document& doc, const EntityId& id,
                                            Point2D pick, bool allow_curves);

// How the side is cut at `at` (a point on its carrier). The kept part is the one on the pick's
// side of `ref` (the corner the edit works on): for a line the pick's side along it, for an arc
// the piece between its end and `ref` that holds the pick; an open polyline's end segment keeps
// the polyline's body. None when nothing of the side would remain beyond `at`, or when a
// polyline segment is no end segment that could move.
std::optional<Cut> cut_side(const Side& side, Point2D at, Point2D ref);

// The side's record cut at the point (circles unchanged).
core::Entity cut_record(const Side& side, const Cut& cut);

// Where the carriers of two sides meet, each carrier first moved sideways (a line to its left
// by the offset, a circle's radius grown by it): none for parallel lines or circles apart.
std::vector<Point2D> carrier_meets(const Side& s1, const Side& s2, double off1 = 0.0,
                                   double off2 = 0.0);

// The centres of arcs of radius r that touch both carriers.
std::vector<Point2D> fillet_centres(const Side& s1, const Side& s2, double r);

// The point at distance s from x along the side's carrier, going in direction `dir` (a unit
// tangent at x): straight on for a line, round the circle for an arc.
Point2D along_carrier(const Side& side, Point2D x, Point2D dir, double s);

// Rounds (radius r) or cuts (d1 back along the incoming segment, d2 on along the outgoing one,
// measured along arcs) the one corner at vertex k, whose segments may be straight or arcs; each
// segment keeps its circle up to the new point. False when the corner cannot take it: no corner
// there, or the arc or cut would not end inside both segments.
bool fillet_polyline_vertex(core::Polyline& pl, std::size_t k, double r);
bool chamfer_polyline_vertex(core::Polyline& pl, std::size_t k, double d1, double d2);

// The two open polylines, already cut back to the fillet, joined into one: `a` runs to its end
// at a_end, a piece of the given bulge (none when the ends meet: a square corner) leads to b_end,
// and `b` runs on from there. Either is reversed as needed; `a`'s header and flags are kept.
// None for closed or 3D polylines, or when the points are not their ends.
std::optional<core::Polyline> join_at_fillet(const core::Polyline& a, Point2D a_end,
                                             const core::Polyline& b, Point2D b_end, double bulge);

// Rounds the corners between straight segments of the polyline with radius r (only the vertex
// `only` when given); answers how many were rounded. Corners whose arcs would not fit beside
// their neighbours' are left sharp; every other vertex keeps its bulge and widths.
std::size_t round_polyline_corners(core::Polyline& pl, double r,
                                   std::optional<std::size_t> only = std::nullopt);
// Cuts the corners between straight segments with the distances d1 (back along the incoming
// segment) and d2 (on along the outgoing one); answers how many were cut.
std::size_t cut_polyline_corners(core::Polyline& pl, double d1, double d2,
                                 std::optional<std::size_t> only = std::nullopt);

}  // namespace cad::edit::detail
