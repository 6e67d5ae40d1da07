// Moving entities, marking hatches whose boundary entities moved, and the closed region around
// a point.
#include "cad/cmd/command_helpers.h"

#include <algorithm>
#include <cmath>

#include "cad/cmd/dimension_regen.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Shifts entities while keeping the hatches and dimensions that depend on them in step, and finds
// the closed polyline around a point with its islands. move_entities swaps each movable entity for
// a translated copy, then flags hatches and regenerates dimensions. find_region_at_point works on
// plain vertex loops: contains and area choose the boundary, and edges_cross rejects loops that
// cut it.
bool on_locked_layer(const Document& doc, const Entity& entity) {
    const Layer* layer = find_layer_by_id(doc.layers, entity_props(entity).layer);
    // A layer id that is not found counts as unlocked.
    return layer && layer->locked;
}

// Even-odd rule with a ray toward +x: an edge counts when exactly one end lies above y and the
// crossing lies right of x.
bool contains(const std::vector<Point2D>& polygon, double x, double y) {
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one and starts at the last vertex, so the closing edge is tested too. For an
    // empty polygon n - 1 wraps around, but the body never runs.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2D& a = polygon[i];
        const Point2D& b = polygon[j];
        // Horizontal edges fail this test, so the division below never has a zero divisor.
        if ((a.y > y) != (b.y > y)) {
            const double cross_x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (cross_x > x) inside = !inside;
        }
    }
    return inside;
}

// Shoelace sum; the absolute value makes the winding direction irrelevant. A 4 by 3 rectangle at
// the origin sums to 24 and gives 12.
double area(const std::vector<Point2D>& polygon) {
    double sum = 0.0;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        sum += polygon[j].x * polygon[i].y - polygon[i].x * polygon[j].y;
    }
    return std::abs(sum) / 2.0;
}

// Cross product: positive when p lies left of the line from a to b, negative on the right, zero on
// it.
double side(const Point2D& a, const Point2D& b, const Point2D& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Each segment's ends lie strictly on opposite sides of the other's line.
bool crosses_properly(const Point2D& a, const Point2D& b, const Point2D& c, const Point2D& d) {
    const double d1 = side(a, b, c), d2 = side(a, b, d);
    const double d3 = side(c, d, a), d4 = side(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Tries each edge pair, closing edges included. Loops that only touch, or lie one within the
// other, give false.
bool edges_cross(const std::vector<Point2D>& p, const std::vector<Point2D>& q) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point2D& a = p[i];
        const Point2D& b = p[(i + 1) % p.size()];
        for (std::size_t j = 0; j < q.size(); ++j) {
            if (crosses_properly(a, b, q[j], q[(j + 1) % q.size()])) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<EntityId> move_entities(Document& doc, const std::vector<EntityId>& ids,
                                    const Point2D& from, const Point2D& to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    std::vector<EntityId> moved;
    for (const EntityId& id : ids) {
        const Entity* stored = get_entity(std::as_const(doc), id);
        // Ids skipped here are also left out of the returned list, so callers learn what really
        // moved.
        if (!stored || on_locked_layer(doc, *stored)) continue;
        Entity copy = *stored;
        translate_entity(copy, dx, dy);
        replace_entity(doc, id, std::move(copy));
        moved.push_back(id);
    }
    // Follow-up work waits until the loop has placed every entity, so dimensions are regenerated
    // once, from final positions.
    for (const EntityId& id : moved) mark_dependent_hatches(doc, id);
    regenerate_dimensions(doc);
    return moved;
}

void mark_dependent_hatches(Document& doc, const EntityId& id) {
    // Ids are gathered first and replaced in a second loop, so no collected pointer is used after
    // a replacement has begun.
    std::vector<EntityId> hatches;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* hatch = std::get_if<Hatch>(e);
        if (hatch && !hatch->dirty &&
            std::find(hatch->boundary_refs.begin(), hatch->boundary_refs.end(), id) !=
                hatch->boundary_refs.end()) {
            hatches.push_back(hatch->props.id);
        }
    }
    for (const EntityId& h : hatches) {
        Entity copy = *get_entity(std::as_const(doc), h);
        std::get<Hatch>(copy).dirty = true;
        replace_entity(doc, h, std::move(copy));
    }
}

std::optional<RegionLoops> find_region_at_point(const Document& doc, double x, double y) {
    std::vector<std::vector<Point2D>> candidates;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* pl = std::get_if<Polyline>(e);
        if (!pl || !pl->closed || pl->vertices.size() < 3) continue;
        std::vector<Point2D> loop;
        loop.reserve(pl->vertices.size());
        for (const auto& v : pl->vertices) loop.push_back({v.x, v.y});
        candidates.push_back(std::move(loop));
    }
    const std::vector<Point2D>* outer = nullptr;
    double outer_area = 0.0;
    for (const auto& c : candidates) {
        if (!contains(c, x, y)) continue;
        const double a = area(c);
        // The smallest enclosing loop wins: with nested squares of area 100 and 16 around the
        // point, 16 is taken. On a tie the earlier one stays.
        if (!outer || a < outer_area) {
            outer = &c;
            outer_area = a;
        }
    }
    if (!outer) return std::nullopt;
    RegionLoops loops{*outer, {}};
    for (const auto& c : candidates) {
        if (&c == outer) continue;  // the boundary itself is never its own island
        const bool inside = std::all_of(c.begin(), c.end(), [&](const Point2D& p) {
            return contains(*outer, p.x, p.y);
        });
        // Vertices inside are not enough when the boundary is concave, since an edge can leave it
        // and come back. Loops nested within an island are listed as islands as well.
        if (inside && !edges_cross(*outer, c)) loops.islands.push_back(c);
    }
    return loops;
}

}  // namespace cad::cmd
