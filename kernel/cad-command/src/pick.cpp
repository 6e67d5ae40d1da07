// Picking the entity under a point: candidates from the spatial index, measured kind by kind,
// the nearest within the tolerance winning.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cad/cmd/command_helpers.h"
#include "cad/cmd/selection.h"
#include "cad/core/document.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/reference_extents.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

double segment_distance(double px, double py, const Point3D& a, const Point3D& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Whether the angle lies on the counter-clockwise sweep from start to end.
bool angle_on_arc(double angle, double start, double end) {
    const double two_pi = 2.0 * std::numbers::pi;
    double sweep = std::fmod(end - start, two_pi);
    if (sweep < 0.0) sweep += two_pi;
    double offset = std::fmod(angle - start, two_pi);
    if (offset < 0.0) offset += two_pi;
    return offset <= sweep;
}

double box_distance(double px, double py, const Bounds& b) {
    const double dx = std::max({b.min_x - px, 0.0, px - b.max_x});
    const double dy = std::max({b.min_y - py, 0.0, py - b.max_y});
    return std::hypot(dx, dy);
}

// Distance to the infinite line (or, for a ray, the half-line) through origin along direction.
double line_distance(double px, double py, const Point3D& origin, const Point3D& direction,
                     bool half) {
    const double len2 = direction.x * direction.x + direction.y * direction.y;
    if (len2 <= 0.0) return std::hypot(px - origin.x, py - origin.y);
    double t = ((px - origin.x) * direction.x + (py - origin.y) * direction.y) / len2;
    if (half) t = std::max(t, 0.0);
    return std::hypot(px - (origin.x + t * direction.x), py - (origin.y + t * direction.y));
}

double pick_distance(const Entity& entity, double px, double py) {
    if (const auto* l = entity_if<Line>(&entity)) return segment_distance(px, py, l->start, l->end);
    if (const auto* c = entity_if<Circle>(&entity); c && !circle_is_tilted(*c)) {
        return std::abs(std::hypot(px - c->center.x, py - c->center.y) - c->radius);
    }
    if (const auto* a = entity_if<Arc>(&entity)) {
        const double angle = std::atan2(py - a->center.y, px - a->center.x);
        if (angle_on_arc(angle, a->start_angle, a->end_angle)) {
            return std::abs(std::hypot(px - a->center.x, py - a->center.y) - a->radius);
        }
        auto end_distance = [&](double t) {
            return std::hypot(px - (a->center.x + a->radius * std::cos(t)),
                              py - (a->center.y + a->radius * std::sin(t)));
        };
        return std::min(end_distance(a->start_angle), end_distance(a->end_angle));
    }
    if (const auto* p = entity_if<Polyline>(&entity)) {
        const auto& v = p->vertices;
        double best = std::numeric_limits<double>::infinity();
        if (v.size() == 1) best = std::hypot(px - v[0].x, py - v[0].y);
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            best = std::min(best, segment_distance(px, py, v[i], v[i + 1]));
        }
        if (p->closed && v.size() >= 3)
            best = std::min(best, segment_distance(px, py, v.back(), v.front()));
        return best;
    }
    if (const auto* pt = entity_if<PointEntity>(&entity)) {
        return std::hypot(px - pt->location.x, py - pt->location.y);
    }
    // Construction lines have boxes of a billion units: measured by their box, they would be
    // picked wherever the user clicks.
    if (const auto* xl = entity_if<XLine>(&entity))
        return line_distance(px, py, xl->origin, xl->direction, false);
    if (const auto* ray = entity_if<Ray>(&entity))
        return line_distance(px, py, ray->origin, ray->direction, true);
    return box_distance(px, py, entity_bounds(entity));
}

// A reference is as near as the nearest thing it draws (nested references followed), or its
// attributes' box; one that draws nothing is measured at its insertion point. Only what lies
// within `near` of the point is placed: anything farther cannot be picked anyway.
double placed_distance(const Document& doc, const Entity& entity, double px, double py, int depth,
                       const Bounds& near, PlacementBudget& budget) {
    const auto* ref = entity_if<BlockEntity>(&entity);
    if (!ref) {
        // What these draw reaches past their own stored points (a turned text's letters, a
        // multileader's block, a dimension's picture): their filed box measures them.
        if (entity_is<TextEntity>(entity) || entity_is<MLeaderEntity>(entity) ||
            entity_is<DimensionEntity>(entity))
            return box_distance(px, py, entity_index_box(doc, entity));
        return pick_distance(entity, px, py);
    }
    double best = std::numeric_limits<double>::infinity();
    const bool drew = for_each_placed_member(
        doc, *ref, depth, budget,
        [&](const Entity& member, int inner) {
            best = std::min(best, placed_distance(doc, member, px, py, inner, near, budget));
        },
        &near);
    if (!ref->attributes.empty()) {
        BlockEntity bare = *ref;
        bare.name.clear();
        bare.entity_ids.clear();
        best = std::min(best, box_distance(px, py, entity_index_box(doc, Entity{bare})));
    } else if (!drew) {
        best = std::min(best, std::hypot(px - ref->insert_point.x, py - ref->insert_point.y));
    }
    return best;
}

}  // namespace

namespace {
// One engine delivers one click at a time; each thread keeps its own.
thread_local double current_click_reach = kPickDistance;
}  // namespace

double click_reach() { return current_click_reach; }

ScopedClickReach::ScopedClickReach(double reach) : before_(current_click_reach) {
    current_click_reach = reach;
}

ScopedClickReach::~ScopedClickReach() { current_click_reach = before_; }

std::optional<EntityId> pick_entity_at_point(const Document& doc, double x, double y,
                                             double tolerance, const std::optional<Space>& space) {
    std::optional<EntityId> best;
    double best_distance = std::numeric_limits<double>::infinity();
    const auto members = block_member_set(doc);
    const Bounds near{x - tolerance, y - tolerance, 0, x + tolerance, y + tolerance, 0};
    for (const Entity* e :
         entities_in_rect(doc, x - tolerance, y - tolerance, x + tolerance, y + tolerance)) {
        if (is_entity_hidden(doc.layers, *e) || members.count(entity_id(*e))) continue;
        if (space && !(entity_props(*e).space == *space)) continue;
        PlacementBudget budget;
        const double d = placed_distance(doc, *e, x, y, 0, near, budget);
        if (d <= tolerance && d < best_distance) {
            best_distance = d;
            best = entity_id(*e);
        }
    }
    return best;
}

}  // namespace cad::cmd
