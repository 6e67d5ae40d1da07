// Lengthen (a curve's size set at one end: prolonged along its own course or cut back) and
// offset copies added to the document.
#include <cmath>
#include <numbers>

#include "cad/edit/curve_edit.h"
#include "cad/geom/offset.h"
#include "cad/geom/spline.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;

namespace {

using geom::kTau;

// Delta adds to the current size, Percent scales it (150 of 10 gives 15), and any other mode takes
// the value as the new size. The negated comparison also turns away NaN.
std::optional<double> new_size(LengthenMode mode, double value, double current) {
    double n = value;
    if (mode == LengthenMode::Delta) n = current + value;
    if (mode == LengthenMode::Percent) n = current * value / 100.0;
    if (!(n > 0.0) || !std::isfinite(n)) return std::nullopt;
    return n;
}

std::optional<Entity> lengthen_line(Line l, LengthenMode mode, double value, bool at_end) {
    const double dx = l.end.x - l.start.x, dy = l.end.y - l.start.y;
    const double current =
        std::sqrt(dx * dx + dy * dy + (l.end.z - l.start.z) * (l.end.z - l.start.z));
    const auto n = new_size(mode, value, current);
    const double d = std::hypot(dx, dy);
    // Without extent in x and y there is no direction to move the end in, and the divisions below
    // would be by zero.
    if (!n || d < 1e-10) return std::nullopt;
    if (at_end) {
        // The moved end is placed from the fixed one. For a flat line from (0, 0) to (3, 4) with
        // Delta 5, the new size is 10 and the end lands on (6, 8).
        l.end.x = l.start.x + dx * *n / d;
        l.end.y = l.start.y + dy * *n / d;
    } else {
        l.start.x = l.end.x - dx * *n / d;
        l.start.y = l.end.y - dy * *n / d;
    }
    return l;
}

// The size of an arc is its sweep in radians, not its length, so a Delta of π/2 adds a quarter
// turn whatever the radius. More than a whole turn is refused.
std::optional<Entity> lengthen_arc(Arc a, LengthenMode mode, double value, bool at_end) {
    double sweep = geom::normalize_angle(a.end_angle - a.start_angle);
    if (sweep < 1e-12) sweep = kTau;
    const auto n = new_size(mode, value, sweep);
    if (!n || *n > kTau) return std::nullopt;
    if (at_end) {
        a.end_angle = a.start_angle + *n;
    } else {
        a.start_angle = a.end_angle - *n;
    }
    return a;
}

// The end piece of a polyline prolonged by `extra` along its line or its circle.
std::optional<Entity> prolong_polyline(Polyline pl, double extra, bool at_end) {
    // Needs at least two vertices, or n - 2 would wrap round. The caller ensures this by refusing
    // curves of almost no length.
    const std::size_t n = pl.vertices.size();
    const std::size_t end = at_end ? n - 1 : 0, inner = at_end ? n - 2 : 1;
    // A bulge is stored at the vertex where its piece begins, so the last piece is found at n - 2,
    // not at the moved vertex.
    const std::size_t bi = at_end ? n - 2 : 0;
    const double bulge = bi < pl.bulges.size() ? pl.bulges[bi] : 0.0;
    Point3D& v = pl.vertices[end];
    const Point3D& w = pl.vertices[inner];
    if (std::fabs(bulge) < geom::kDegenerate) {
        const double dx = v.x - w.x, dy = v.y - w.y, d = std::hypot(dx, dy);
        if (d < 1e-10) return std::nullopt;
        v.x += dx / d * extra;
        v.y += dy / d * extra;
    } else {
        // The bulge's sign holds for the stored direction of the piece, so the span is taken in
        // that order whichever end moves.
        const Point3D& from = at_end ? w : v;
        const Point3D& to = at_end ? v : w;
        const geom::ArcSpan span = geom::bulge_span({from.x, from.y}, {to.x, to.y}, bulge);
        // Length over radius gives the added angle. A half turn of radius 2 prolonged by π gains
        // π/2, and its bulge goes from 1 to tan(3π/8) ≈ 2.414. Close to a whole turn the ends
        // would meet and the bulge grow without bound.
        const double sweep = 4.0 * std::atan(std::fabs(bulge)) + extra / span.radius;
        if (sweep >= kTau - 1e-9) return std::nullopt;
        // Travelling towards the moved end the arc turns the bulge's way (against it at the start).
        const double turn = (bulge > 0.0) == at_end ? 1.0 : -1.0;
        const double ang =
            std::atan2(v.y - span.center.y, v.x - span.center.x) + turn * extra / span.radius;
        v.x = span.center.x + span.radius * std::cos(ang);
        v.y = span.center.y + span.radius * std::sin(ang);
        // Moving the vertex alone would bend the piece onto another circle; the new bulge keeps
        // centre and radius. The per-vertex width records repeat bulge and point, so both are
        // updated too.
        pl.bulges[bi] = geom::bulge_of_sweep(sweep) * (bulge > 0.0 ? 1.0 : -1.0);
        if (bi < pl.vertex_widths.size()) pl.vertex_widths[bi].bulge = pl.bulges[bi];
    }
    if (end < pl.vertex_widths.size()) pl.vertex_widths[end].point = v;
    return pl;
}

// Any open curve: cut back to the new length, or prolonged by its own kind's rule.
std::optional<Entity> lengthen_curve(const Entity& e, LengthenMode mode, double value,
                                     bool at_end) {
    const auto cv = geom::Curve::of(e);
    if (!cv || cv->closed() || !std::isfinite(cv->lo()) || !std::isfinite(cv->hi()))
        return std::nullopt;
    const double current = cv->length();
    const auto n = new_size(mode, value, current);
    if (!n || current < 1e-10) return std::nullopt;
    if (*n < current) {
        // The end that is not picked stays put: the kept part is measured forwards from the low
        // end or, with a negative length, backwards from the high end.
        auto out = at_end ? cv->part(cv->lo(), cv->param_at_length(cv->lo(), *n))
                          : cv->part(cv->param_at_length(cv->hi(), -*n), cv->hi());
        return out;
    }
    const double extra = *n - current;
    if (extra < 1e-12) return e;
    if (const auto* pl = entity_if<Polyline>(&e)) return prolong_polyline(*pl, extra, at_end);
    if (const auto* el = entity_if<Ellipse>(&e)) {
        // The rest of the full ellipse, lying just beyond the moved end, serves as a ruler: the
        // parameter step for `extra` is measured along it, as equal steps do not give equal
        // lengths. If the rest is no longer than `extra`, the arc would close or overlap itself.
        const double gap = kTau - (cv->hi() - cv->lo());
        Ellipse rest = *el;
        rest.start_param = at_end ? el->end_param : el->start_param - gap;
        rest.end_param = at_end ? el->end_param + gap : el->start_param;
        const auto rc = geom::Curve::of(rest);
        if (!rc || rc->length() <= extra) return std::nullopt;
        Ellipse out = *el;
        if (at_end) {
            out.end_param += rc->param_at_length(rc->lo(), extra) - rc->lo();
        } else {
            out.start_param -= rc->hi() - rc->param_at_length(rc->hi(), -extra);
        }
        return out;
    }
    if (const auto* sp = entity_if<Spline>(&e)) {
        const auto b = geom::bspline_of(*sp);
        if (!b) return std::nullopt;
        const double u = at_end ? b->hi() : b->lo();
        const Point3D p = b->point(u);
        const Point3D d = b->derivative(u);
        // The derivative points towards growing parameters, which at the start is into the curve;
        // the negative length turns it outwards. A derivative of (2, 0) there with `extra` 3 puts
        // the new start 3 to the left.
        const double len = std::hypot(d.x, d.y) * (at_end ? 1.0 : -1.0);
        if (std::fabs(len) < 1e-12) return std::nullopt;
        const Point3D to{p.x + d.x / len * extra, p.y + d.y / len * extra, p.z};
        Spline out = *sp;
        geom::store_bspline(out, geom::extend_bspline_straight(*b, to, !at_end));
        return out;
    }
    return std::nullopt;
}

}  // namespace

bool lengthen_entity(Document& doc, const EntityId& id, LengthenMode mode, double value,
                     bool at_end) {
    const Entity* e = get_entity(doc, id);
    if (!e || on_locked_layer(doc, *e)) return false;
    // The document is touched only once a complete result exists, so a refused change leaves the
    // entity as it was.
    std::optional<Entity> out;
    if (const auto* l = entity_if<Line>(e)) {
        out = lengthen_line(*l, mode, value, at_end);
    } else if (const auto* a = entity_if<Arc>(e)) {
        out = lengthen_arc(*a, mode, value, at_end);
    } else if (entity_is<Polyline>(*e) || entity_is<Ellipse>(*e) || entity_is<Spline>(*e)) {
        out = lengthen_curve(*e, mode, value, at_end);
    }
    if (!out) return false;
    replace_entity(doc, id, std::move(*out));
    return true;
}

// Entities that are absent, on a locked layer or without an offset are skipped, so the result may
// be shorter than `ids` and need not match it by index.
std::vector<EntityId> offset_entity(Document& doc, const std::vector<EntityId>& ids,
                                    double distance, Point2D side) {
    std::vector<EntityId> out;
    for (const EntityId& id : ids) {
        const Entity* e = get_entity(doc, id);
        if (!e || on_locked_layer(doc, *e)) continue;
        if (auto copy = geom::offset_curve(*e, distance, side)) {
            out.push_back(detail::add_with_new_id(doc, std::move(*copy)));
        }
    }
    return out;
}

}  // namespace cad::edit
