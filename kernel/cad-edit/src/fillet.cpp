// Fillet: the arc of a given radius tangent to two lines, arcs, circles or polyline segments
// (straight or arcs), with the objects cut back (or lengthened) to where the arc touches them.
#include <cmath>
#include <limits>

#include "cad/core/entity_store.h"
#include "cad/edit/corner.h"
#include "cad/geom/primitives.h"
#include "corner_sides.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;
using namespace detail;
using Err = CornerEditError;

std::string CornerEditError::message() const {
    switch (kind) {
        case Kind::EntityNotFound:
            return "Entity not found";
        case Kind::Unsupported:
            return "Unsupported: " + detail;
        case Kind::ParallelLines:
            return "Lines are parallel";
        case Kind::InvalidDistance:
            return "Invalid distance";
        case Kind::TransactionFailed:
            return "Transaction failed";
        case Kind::LockedLayer:
            return "Object is on a locked layer";
        case Kind::RadiusTooLarge:
            return "Radius is too large";
        case Kind::NoCorner:
            return "Objects do not meet";
    }
    return {};
}

namespace {

// Stores the cut records and adds `extra`; answers the added ids. Every check has run before,
// and these store calls cannot fail, so no transaction (a copy of the whole drawing) is needed.
CornerResult apply(Document& doc, const std::vector<std::pair<EntityId, Entity>>& replaced,
                   std::optional<Entity> extra) {
    std::vector<EntityId> added;
    for (const auto& [id, record] : replaced) replace_entity(doc, id, record);
    if (extra) added.push_back(add_with_new_id(doc, std::move(*extra)));
    return added;
}

// Two adjacent segments of one polyline: their shared vertex becomes an arc inside it.
CornerResult fillet_inside_polyline(Document& doc, const Side& s1, const Side& s2, double r) {
    const auto& pl = entity_get<Polyline>(s1.record);
    const std::size_t n = pl.vertices.size();
    std::size_t corner;
    if ((s1.segment + 1) % n == s2.segment && (pl.closed || s2.segment != 0)) {
        corner = s2.segment;
    } else if ((s2.segment + 1) % n == s1.segment && (pl.closed || s1.segment != 0)) {
        corner = s1.segment;
    } else {
        return Err{Err::Kind::Unsupported, "Polyline"};
    }
    if (r <= 0.0) return std::vector<EntityId>{};
    Polyline out = pl;
    const bool rounded = s1.straight && s2.straight
                             ? detail::round_polyline_corners(out, r, corner) > 0
                             : detail::fillet_polyline_vertex(out, corner, r);
    if (!rounded) return Err{Err::Kind::RadiusTooLarge, {}};
    return apply(doc, {{s1.id, Entity{std::move(out)}}}, std::nullopt);
}

// A cut line or arc as an open polyline of one segment (an arc runs counter-clockwise, so its
// bulge is positive); none for other kinds.
std::optional<Polyline> as_polyline_segment(const Entity& cut) {
    if (const auto* l = entity_if<Line>(&cut)) {
        return new_polyline({l->start, l->end}, false);
    }
    if (const auto* a = entity_if<Arc>(&cut)) {
        const geom::ArcSpan span = geom::arc_span(*a);
        const Point2D from = span.start_point(), to = span.end_point();
        Polyline pl =
            new_polyline({{from.x, from.y, a->center.z}, {to.x, to.y, a->center.z}}, false);
        pl.bulges = {std::tan(span.sweep / 4.0), 0.0};
        return pl;
    }
    return std::nullopt;
}

// An open polyline filleted at an end with another open polyline, a line or an arc takes the
// other in, the fillet arc between them as a bulge segment: the polyline keeps its id and header
// (the first's when both are polylines), the other is erased. `bulge` runs from the first side's
// cut to the second's. None when they cannot be joined (closed, 3D, a middle segment, a circle).
std::optional<CornerResult> join_polylines(Document& doc, const Side& s1, const Cut& c1,
                                           const Side& s2, const Cut& c2, double bulge) {
    const bool p1 = s1.kind == Side::Kind::PolylineSegment;
    const bool p2 = s2.kind == Side::Kind::PolylineSegment;
    if (!p1 && !p2) return std::nullopt;
    // The polyline that stays leads; the taken-in object follows through the fillet.
    const Side& keep = p1 ? s1 : s2;
    const Side& take = p1 ? s2 : s1;
    const Cut& keep_cut = p1 ? c1 : c2;
    const Cut& take_cut = p1 ? c2 : c1;
    const Entity r1 = cut_record(keep, keep_cut), r2 = cut_record(take, take_cut);
    std::optional<Polyline> other = take.kind == Side::Kind::PolylineSegment
                                        ? std::optional(entity_get<Polyline>(r2))
                                        : as_polyline_segment(r2);
    if (!other) return std::nullopt;
    auto joined = join_at_fillet(entity_get<Polyline>(r1), keep_cut.at, *other, take_cut.at,
                                 p1 ? bulge : -bulge);
    if (!joined) return std::nullopt;
    if (std::holds_alternative<EntityError>(erase_entity(doc, take.id))) return std::nullopt;
    replace_entity(doc, keep.id, Entity{std::move(*joined)});
    return CornerResult{std::vector<EntityId>{}};
}

struct Choice {
    Cut cut1, cut2;
    Point2D centre;
    bool ccw = true;
    double score = std::numeric_limits<double>::infinity();
};

// The meeting point of the carriers nearest to p, or p's own foot when they do not meet.
Point2D corner_near(const std::vector<Point2D>& meets, Point2D p, Point2D fallback) {
    Point2D best = fallback;
    double best_d = std::numeric_limits<double>::infinity();
    for (Point2D m : meets) {
        if (norm(m - p) < best_d) best_d = norm(m - p), best = m;
    }
    return best;
}

}  // namespace

namespace detail {

std::vector<Point2D> carrier_meets(const Side& s1, const Side& s2, double off1, double off2) {
    std::vector<Point2D> out;
    if (s1.straight && s2.straight) {
        const Point2D a = s1.a + off1 * perp(s1.d), b = s2.a + off2 * perp(s2.d);
        for (double t : geom::line_line_params(a, s1.d, b, s2.d)) out.push_back(a + t * s1.d);
        return out;
    }
    if (s1.straight != s2.straight) {
        const Side& l = s1.straight ? s1 : s2;
        const Side& c = s1.straight ? s2 : s1;
        const double lo = s1.straight ? off1 : off2, co = s1.straight ? off2 : off1;
        const double radius = c.radius + co;
        if (radius < -1e-12) return out;
        const Point2D a = l.a + lo * perp(l.d);
        if (std::fabs(radius) <= 1e-12) {
            if (std::fabs(cross(c.c - a, l.d)) < 1e-9) out.push_back(c.c);
            return out;
        }
        for (double t : geom::line_circle_params(a, l.d, c.c, radius)) out.push_back(a + t * l.d);
        return out;
    }
    const double r1 = s1.radius + off1, r2 = s2.radius + off2;
    if (r1 < -1e-12 || r2 < -1e-12) return out;
    const Point2D v = s2.c - s1.c;
    const double dd = norm(v);
    if (dd < 1e-12) return out;
    const double x = (dd * dd + r1 * r1 - r2 * r2) / (2.0 * dd);
    double h2 = r1 * r1 - x * x;
    if (h2 < -1e-9 * std::max(1.0, r1 * r1)) return out;
    h2 = std::max(h2, 0.0);
    const Point2D u = (1.0 / dd) * v;
    const Point2D m = s1.c + x * u;
    const double h = std::sqrt(h2);
    out.push_back(m + h * perp(u));
    if (h > 1e-12) out.push_back(m - h * perp(u));
    return out;
}

}  // namespace detail

CornerResult fillet_entities(Document& doc, const EntityId& first, const EntityId& second,
                             double radius, Point2D first_pick, Point2D second_pick, bool trim) {
    auto side1 = side_of(doc, first, first_pick, true);
    if (auto* e = std::get_if<Err>(&side1)) return *e;
    auto side2 = side_of(doc, second, second_pick, true);
    if (auto* e = std::get_if<Err>(&side2)) return *e;
    const Side& s1 = std::get<Side>(side1);
    const Side& s2 = std::get<Side>(side2);
    if (first == second) {
        if (s1.kind == Side::Kind::PolylineSegment)
            return fillet_inside_polyline(doc, s1, s2, radius);
        return Err{Err::Kind::NoCorner, {}};
    }
    const auto meets = carrier_meets(s1, s2);
    if (s1.straight && s2.straight && meets.empty()) return Err{Err::Kind::ParallelLines, {}};
    const Point2D pick_mid = 0.5 * (first_pick + second_pick);

    if (radius <= 0.0) {
        // A square corner: both objects end where their carriers meet.
        std::optional<Choice> best;
        for (Point2D x : meets) {
            auto c1 = cut_side(s1, x, x), c2 = cut_side(s2, x, x);
            if (!c1 || !c2) continue;
            const double score = norm(x - pick_mid);
            if (!best || score < best->score) best = Choice{*c1, *c2, x, true, score};
        }
        if (!best) return Err{meets.empty() ? Err::Kind::NoCorner : Err::Kind::RadiusTooLarge, {}};
        if (trim) {
            if (auto joined = join_polylines(doc, s1, best->cut1, s2, best->cut2, 0.0))
                return *joined;
        }
        std::vector<std::pair<EntityId, Entity>> replaced;
        if (s1.trimmable()) replaced.emplace_back(s1.id, cut_record(s1, best->cut1));
        if (s2.trimmable()) replaced.emplace_back(s2.id, cut_record(s2, best->cut2));
        return apply(doc, replaced, std::nullopt);
    }

    std::optional<Choice> best;
    bool any_centre = false;
    for (Point2D centre : fillet_centres(s1, s2, radius)) {
        any_centre = true;
        const Point2D t1 = s1.foot(centre), t2 = s2.foot(centre);
        if (norm(t1 - t2) < 1e-12) continue;
        const Point2D ref = corner_near(meets, centre, 0.5 * (t1 + t2));
        auto c1 = cut_side(s1, t1, ref), c2 = cut_side(s2, t2, ref);
        if (!c1 || !c2) continue;
        // The arc continues each object's direction: it leaves the first object at t1 running
        // away from the first's kept part and enters the second's kept part at t2.
        const double o1 = dot(perp(t1 - centre), -1.0 * c1->into_kept);
        const double o2 = dot(perp(t2 - centre), c2->into_kept);
        const double tiny = 1e-9 * radius;
        int orient = 0;
        if (std::fabs(o1) > tiny && std::fabs(o2) > tiny) {
            if ((o1 > 0) != (o2 > 0)) continue;
            orient = o1 > 0 ? 1 : -1;
        } else if (std::fabs(o1) > tiny) {
            orient = o1 > 0 ? 1 : -1;
        } else if (std::fabs(o2) > tiny) {
            orient = o2 > 0 ? 1 : -1;
        } else {
            orient = cross(t1 - centre, t2 - centre) >= 0.0 ? 1 : -1;
        }
        const double a1 = std::atan2(t1.y - centre.y, t1.x - centre.x);
        const double a2 = std::atan2(t2.y - centre.y, t2.x - centre.x);
        const double sweep = geom::normalize_angle(orient > 0 ? a2 - a1 : a1 - a2);
        // A corner is rounded by less than a half turn; more would loop round the far side.
        if (sweep > geom::kPi + 1e-9) continue;
        const double score = norm(t1 - first_pick) + norm(t2 - second_pick);
        if (!best || score < best->score) best = Choice{*c1, *c2, centre, orient > 0, score};
    }
    if (!best) return Err{any_centre ? Err::Kind::RadiusTooLarge : Err::Kind::NoCorner, {}};

    const Point2D t1 = best->cut1.at, t2 = best->cut2.at, c = best->centre;
    const double a1 = std::atan2(t1.y - c.y, t1.x - c.x);
    const double a2 = std::atan2(t2.y - c.y, t2.x - c.x);
    if (trim) {
        // A polyline filleted at its end takes the other object in, the fillet arc between them.
        const double sweep = geom::normalize_angle(best->ccw ? a2 - a1 : a1 - a2);
        const double bulge = (best->ccw ? 1.0 : -1.0) * std::tan(sweep / 4.0);
        if (auto joined = join_polylines(doc, s1, best->cut1, s2, best->cut2, bulge))
            return *joined;
    }
    Entity arc = new_arc({c.x, c.y, 0.0}, radius, best->ccw ? a1 : a2, best->ccw ? a2 : a1);
    entity_props(arc) = entity_props(s1.record);
    std::vector<std::pair<EntityId, Entity>> replaced;
    if (trim && s1.trimmable()) replaced.emplace_back(s1.id, cut_record(s1, best->cut1));
    if (trim && s2.trimmable()) replaced.emplace_back(s2.id, cut_record(s2, best->cut2));
    return apply(doc, replaced, std::move(arc));
}

}  // namespace cad::edit
