// Chamfer: the straight cut across the corner of two lines (or end segments of open polylines),
// set back from where they meet by a distance along each.
#include <cmath>
#include <limits>

#include "cad/core/entity_store.h"
#include "cad/edit/corner.h"
#include "corner_sides.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;
using namespace detail;
using Err = CornerEditError;

namespace {

// Without a pick, a side keeps the part towards its end point, or towards its start point when
// the end point is the corner itself.
Point2D kept_end(const Side& s, Point2D corner) {
    Point2D p, q;
    if (const auto* l = entity_if<Line>(&s.record)) {
        p = flat(l->start), q = flat(l->end);
    } else if (const auto* a = entity_if<Arc>(&s.record)) {
        p = s.c + a->radius * Point2D{std::cos(a->start_angle), std::sin(a->start_angle)};
        q = s.c + a->radius * Point2D{std::cos(a->end_angle), std::sin(a->end_angle)};
    } else {
        const auto& pl = entity_get<Polyline>(s.record);
        p = flat(pl.vertices[s.segment]);
        q = flat(pl.vertices[(s.segment + 1) % pl.vertices.size()]);
    }
    return norm(q - corner) > kCornerEps ? q : p;
}

// The end points of the side's own piece (the line, the arc, the polyline segment).
std::pair<Point2D, Point2D> ends_of(const Side& s) {
    if (const auto* a = entity_if<Arc>(&s.record)) {
        return {s.c + a->radius * Point2D{std::cos(a->start_angle), std::sin(a->start_angle)},
                s.c + a->radius * Point2D{std::cos(a->end_angle), std::sin(a->end_angle)}};
    }
    if (const auto* l = entity_if<Line>(&s.record)) return {flat(l->start), flat(l->end)};
    const auto& pl = entity_get<Polyline>(s.record);
    return {flat(pl.vertices[s.segment]), flat(pl.vertices[(s.segment + 1) % pl.vertices.size()])};
}

// Of the points where the carriers meet, the corner meant: nearest the picks, or without picks
// nearest the objects' own ends.
Point2D choose_corner(const std::vector<Point2D>& meets, const Side& s1, const Side& s2,
                      bool picked) {
    Point2D best = meets.front();
    double best_score = std::numeric_limits<double>::infinity();
    for (Point2D m : meets) {
        double score;
        if (picked) {
            score = norm(m - s1.pick) + norm(m - s2.pick);
        } else {
            const auto [p1, q1] = ends_of(s1);
            const auto [p2, q2] = ends_of(s2);
            score = std::min(norm(m - p1), norm(m - q1)) + std::min(norm(m - p2), norm(m - q2));
        }
        if (score < best_score) best_score = score, best = m;
    }
    return best;
}

}  // namespace

CornerResult chamfer_entities(Document& doc, const EntityId& first, const EntityId& second,
                              double d1, double d2, bool trim, std::optional<Point2D> first_pick,
                              std::optional<Point2D> second_pick) {
    if (!get_entity(doc, first) || !get_entity(doc, second))
        return Err{Err::Kind::EntityNotFound, {}};
    // Arcs and arc segments take part, measured along their circles; a circle has no end to
    // cut back.
    auto side1 = side_of(doc, first, first_pick.value_or(Point2D{}), true);
    if (auto* e = std::get_if<Err>(&side1)) return *e;
    auto side2 = side_of(doc, second, second_pick.value_or(Point2D{}), true);
    if (auto* e = std::get_if<Err>(&side2)) return *e;
    for (const auto* side : {&side1, &side2}) {
        if (std::get<Side>(*side).kind == Side::Kind::Circle)
            return Err{Err::Kind::Unsupported, "Circle"};
    }
    if (d1 < 0.0 || d2 < 0.0) return Err{Err::Kind::InvalidDistance, {}};
    Side s1 = std::get<Side>(side1);
    Side s2 = std::get<Side>(side2);

    if (first == second) {
        if (s1.kind != Side::Kind::PolylineSegment) return Err{Err::Kind::NoCorner, {}};
        const auto& pl = entity_get<Polyline>(s1.record);
        const std::size_t n = pl.vertices.size();
        // The picks name two adjacent segments; the first one picked is cut by d1.
        std::size_t corner;
        bool reversed = false;
        if ((s1.segment + 1) % n == s2.segment && (pl.closed || s2.segment != 0)) {
            corner = s2.segment;
        } else if ((s2.segment + 1) % n == s1.segment && (pl.closed || s1.segment != 0)) {
            corner = s1.segment;
            reversed = true;
        } else {
            return Err{Err::Kind::Unsupported, "Polyline"};
        }
        Polyline out = pl;
        const double back = reversed ? d2 : d1, ahead = reversed ? d1 : d2;
        const bool cut = s1.straight && s2.straight
                             ? cut_polyline_corners(out, back, ahead, corner) > 0
                             : chamfer_polyline_vertex(out, corner, back, ahead);
        if (!cut) {
            return Err{Err::Kind::InvalidDistance, {}};
        }
        replace_entity(doc, first, Entity{std::move(out)});
        return std::vector<EntityId>{};
    }

    const auto meets = carrier_meets(s1, s2, 0.0, 0.0);
    if (meets.empty()) return Err{Err::Kind::ParallelLines, {}};
    const Point2D x = choose_corner(meets, s1, s2, first_pick && second_pick);
    if (!first_pick) s1.pick = kept_end(s1, x);
    if (!second_pick) s2.pick = kept_end(s2, x);

    // The kept directions from the corner, then the cut points along them.
    const auto dir1 = cut_side(s1, x, x), dir2 = cut_side(s2, x, x);
    if (!dir1 || !dir2) return Err{Err::Kind::InvalidDistance, {}};
    const Point2D a = along_carrier(s1, x, dir1->into_kept, d1);
    const Point2D b = along_carrier(s2, x, dir2->into_kept, d2);
    const auto cut1 = cut_side(s1, a, x), cut2 = cut_side(s2, b, x);
    // A distance longer than the kept part leaves nothing of the line.
    if (!cut1 || !cut2) return Err{Err::Kind::InvalidDistance, {}};

    // Every refusal is found above; the store calls below cannot fail, so the drawing is not
    // copied into a transaction.
    std::vector<EntityId> added;
    if (norm(a - b) > 1e-12) {
        Entity line = new_line({a.x, a.y, 0.0}, {b.x, b.y, 0.0});
        entity_props(line) = entity_props(s1.record);
        added.push_back(add_with_new_id(doc, std::move(line)));
    }
    if (trim) {
        replace_entity(doc, first, cut_record(s1, *cut1));
        replace_entity(doc, second, cut_record(s2, *cut2));
    }
    return added;
}

}  // namespace cad::edit
