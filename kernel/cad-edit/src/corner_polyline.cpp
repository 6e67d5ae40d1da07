// Fillet and chamfer at the corners of one polyline, and the picks of the two commands.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/core/entity_store.h"
#include "cad/edit/corner.h"
#include "cad/edit/transform.h"
#include "cad/geom/primitives.h"
#include "corner_sides.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;
using namespace detail;
using Err = CornerEditError;

namespace {

// A corner's replacement: two points where the segments are cut and the bulge of the piece
// between them (0 for a chamfer).
struct CornerCut {
    double back = 0.0;   // distance back along the incoming segment
    double ahead = 0.0;  // distance on along the outgoing segment
    double bulge = 0.0;
};

// Walks the corners and rebuilds the polyline with the cuts `shape` gives (none: kept). A cut
// must fit in what its two segments have left after the neighbouring corners' cuts.
template <typename Shape>
std::size_t rebuild_corners(Polyline& pl, std::optional<std::size_t> only, Shape shape) {
    const std::size_t n = pl.vertices.size();
    if (n < 3) return 0;
    const std::size_t segments = pl.closed ? n : n - 1;
    std::vector<double> len(segments), used_start(segments, 0.0), used_end(segments, 0.0);
    for (std::size_t i = 0; i < segments; ++i) {
        len[i] = norm(flat(pl.vertices[(i + 1) % n]) - flat(pl.vertices[i]));
    }
    auto straight = [&](std::size_t seg) {
        return std::fabs(bulge_at(pl, seg)) <= 1e-12 && len[seg] > 1e-12;
    };

    std::vector<std::optional<CornerCut>> cuts(n);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!pl.closed && (i == 0 || i == n - 1)) continue;
        if (only && *only != i) continue;
        const std::size_t in = (i + n - 1) % n, out = i;
        if (!straight(in) || !straight(out)) continue;
        const Point2D cur = flat(pl.vertices[i]);
        const Point2D u_in = (1.0 / len[in]) * (cur - flat(pl.vertices[in]));
        const Point2D u_out = (1.0 / len[out]) * (flat(pl.vertices[(i + 1) % n]) - cur);
        auto cut = shape(u_in, u_out);
        if (!cut) continue;
        const double slack = 1e-9 * std::max(1.0, len[in] + len[out]);
        if (cut->back > len[in] - used_start[in] + slack ||
            cut->ahead > len[out] - used_end[out] + slack) {
            continue;
        }
        used_end[in] = cut->back;
        used_start[out] = cut->ahead;
        cuts[i] = cut;
        ++count;
    }
    if (count == 0) return 0;

    VertexSink sink(pl);
    auto emit = [&](const Point3D& p, double bulge, PolylineVertex w) { sink.emit(p, bulge, w); };
    for (std::size_t i = 0; i < n; ++i) {
        const PolylineVertex w = widths_at(pl, i);
        if (!cuts[i]) {
            emit(pl.vertices[i], bulge_at(pl, i), w);
            continue;
        }
        const std::size_t in = (i + n - 1) % n;
        const Point2D cur = flat(pl.vertices[i]);
        const Point2D u_in = (1.0 / len[in]) * (cur - flat(pl.vertices[in]));
        const Point2D u_out = (1.0 / len[i]) * (flat(pl.vertices[(i + 1) % n]) - cur);
        const Point2D a = cur - cuts[i]->back * u_in, b = cur + cuts[i]->ahead * u_out;
        // The new piece between the cuts runs from the incoming width's end to the outgoing
        // width's start.
        const PolylineVertex before = widths_at(pl, in);
        emit({a.x, a.y, pl.vertices[i].z}, cuts[i]->bulge,
             PolylineVertex{{}, 0.0, before.end_width, w.start_width});
        emit({b.x, b.y, pl.vertices[i].z}, bulge_at(pl, i), w);
    }
    pl = std::move(sink.out);
    return count;
}

template <typename Edit>
std::variant<std::size_t, CornerEditError> edit_polyline(Document& doc, const EntityId& id,
                                                         Edit edit) {
    const Entity* e = get_entity(doc, id);
    if (!e) return Err{Err::Kind::EntityNotFound, {}};
    const auto* pl = entity_if<Polyline>(e);
    if (!pl) return Err{Err::Kind::Unsupported, kind_error_name(*e)};
    if (on_locked_layer(doc, *e)) return Err{Err::Kind::LockedLayer, {}};
    Polyline changed = *pl;
    const std::size_t count = edit(changed);
    if (count > 0) replace_entity(doc, id, Entity{std::move(changed)});
    return count;
}

// The distance from p to the nearest piece of the entity, for the kinds a corner edit takes.
double pick_distance(const Entity& e, Point2D p, bool curves) {
    if (!curves && !entity_is<Line>(e) && !entity_is<Polyline>(e)) {
        return std::numeric_limits<double>::infinity();
    }
    double best = std::numeric_limits<double>::infinity();
    for (const auto& span : geom::intersection_spans(e))
        best = std::min(best, geom::distance_to_span(span, p));
    return best;
}

std::optional<EntityId> pick(const Document& doc, Point2D p, bool curves) {
    constexpr double kReach = 5.0;
    std::optional<EntityId> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const EntityId& id :
         ids_in_rect(doc, p.x - kReach, p.y - kReach, p.x + kReach, p.y + kReach)) {
        const Entity* e = get_entity(doc, id);
        if (!e) continue;
        const double d = pick_distance(*e, p, curves);
        if (d <= kReach && d < best_d) best_d = d, best = id;
    }
    return best;
}

}  // namespace

namespace detail {

std::size_t round_polyline_corners(Polyline& pl, double r, std::optional<std::size_t> only) {
    if (!(r > 0.0)) return 0;
    return rebuild_corners(pl, only, [r](Point2D u_in, Point2D u_out) -> std::optional<CornerCut> {
        const double c = cross(u_in, u_out);
        if (std::fabs(c) < 1e-12) return std::nullopt;
        // The turn at the corner; the arc sweeps through it and touches both segments at r·tan
        // of half the turn from the corner.
        const double turn = std::acos(std::clamp(dot(u_in, u_out), -1.0, 1.0));
        if (turn > geom::kPi - 1e-9) return std::nullopt;
        const double d = r * std::tan(turn / 2.0);
        const double bulge = std::copysign(std::tan(turn / 4.0), c);
        return CornerCut{d, d, bulge};
    });
}

std::size_t cut_polyline_corners(Polyline& pl, double d1, double d2,
                                 std::optional<std::size_t> only) {
    if (d1 < 0.0 || d2 < 0.0 || (d1 == 0.0 && d2 == 0.0)) return 0;
    return rebuild_corners(pl, only,
                           [d1, d2](Point2D u_in, Point2D u_out) -> std::optional<CornerCut> {
                               if (std::fabs(cross(u_in, u_out)) < 1e-12) return std::nullopt;
                               return CornerCut{d1, d2, 0.0};
                           });
}

}  // namespace detail

namespace {

// The corners next to an arc segment, each rounded or cut where it fits, from the last vertex
// back so that the indices still to visit stay put.
template <typename EditVertex>
std::size_t edit_arc_corners(Polyline& pl, EditVertex edit_vertex) {
    std::size_t count = 0;
    for (std::size_t k = pl.vertices.size(); k-- > 0;) {
        const std::size_t n = pl.vertices.size();
        if (n < 3 || (!pl.closed && (k == 0 || k == n - 1))) continue;
        const bool arc_next =
            std::fabs(bulge_at(pl, (k + n - 1) % n)) > 1e-12 || std::fabs(bulge_at(pl, k)) > 1e-12;
        if (arc_next && edit_vertex(pl, k)) ++count;
    }
    return count;
}

}  // namespace

std::variant<std::size_t, CornerEditError> fillet_polyline(Document& doc, const EntityId& id,
                                                           double radius) {
    return edit_polyline(doc, id, [radius](Polyline& pl) {
        const std::size_t straight = round_polyline_corners(pl, radius);
        return straight + edit_arc_corners(pl, [radius](Polyline& p, std::size_t k) {
                   return fillet_polyline_vertex(p, k, radius);
               });
    });
}

std::variant<std::size_t, CornerEditError> chamfer_polyline(Document& doc, const EntityId& id,
                                                            double d1, double d2) {
    if (d1 < 0.0 || d2 < 0.0) return Err{Err::Kind::InvalidDistance, {}};
    return edit_polyline(doc, id, [d1, d2](Polyline& pl) {
        const std::size_t straight = cut_polyline_corners(pl, d1, d2);
        return straight + edit_arc_corners(pl, [d1, d2](Polyline& p, std::size_t k) {
                   return chamfer_polyline_vertex(p, k, d1, d2);
               });
    });
}

std::optional<EntityId> pick_fillet_object(const Document& doc, Point2D point) {
    return pick(doc, point, true);
}
std::optional<EntityId> pick_chamfer_object(const Document& doc, Point2D point) {
    return pick(doc, point, false);
}

}  // namespace cad::edit
