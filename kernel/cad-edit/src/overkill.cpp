// Overkill: duplicate lines and circles, and lines lying on other lines, found through the
// spatial index so that a large drawing is not compared pair by pair.
#include "cad/edit/overkill.h"

#include <algorithm>
#include <cmath>

#include <tsl/robin_map.h>

#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;

namespace {

using detail::dist3;

bool same_ends(const Line& a, const Line& b, double d) {
    return (dist3(a.start, b.start) <= d && dist3(a.end, b.end) <= d) ||
           (dist3(a.start, b.end) <= d && dist3(a.end, b.start) <= d);
}

// Whether b lies on a: both of b's ends within d of a's supporting line and between its ends
// (with d of slack), b being no longer than a by more than d.
bool lies_on(const Line& b, const Line& a, double d) {
    if (same_ends(a, b, d)) return true;
    const double ax = a.end.x - a.start.x, ay = a.end.y - a.start.y;
    const double len2 = ax * ax + ay * ay;
    if (dist3(b.start, b.end) > dist3(a.start, a.end) + d) return false;
    if (len2 < 1e-18) return dist3(b.start, a.start) <= d && dist3(b.end, a.start) <= d;
    const double len = std::sqrt(len2);
    for (const Point3D& p : {b.start, b.end}) {
        const double px = p.x - a.start.x, py = p.y - a.start.y;
        if (std::fabs(ax * py - ay * px) / len > d) return false;
        const double t = (ax * px + ay * py) / len2;
        if (t < -d / len || t > 1.0 + d / len) return false;
    }
    return true;
}

}  // namespace

std::vector<EntityId> find_overkill(const Document& doc, const std::vector<EntityId>& ids,
                                    double tolerance) {
    const double d = std::isnan(tolerance) ? 1e-12 : std::max(tolerance, 1e-12);
    tsl::robin_map<EntityId, std::size_t, UuidHash> place;
    place.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
    std::vector<char> marked(ids.size(), 0);
    std::vector<char> locked(ids.size(), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Entity* e = get_entity(doc, ids[i]);
        locked[i] = e && on_locked_layer(doc, *e);
    }
    auto mark = [&](std::size_t i) {
        if (locked[i]) return false;
        marked[i] = 1;
        return true;
    };
    std::vector<std::size_t> later;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (marked[i]) continue;
        const Entity* a = get_entity(doc, ids[i]);
        if (!a || !(entity_is<Line>(*a) || entity_is<Circle>(*a))) continue;
        const Bounds box = entity_bounds(*a);
        later.clear();
        for (const EntityId& other :
             ids_in_rect(doc, box.min_x - d, box.min_y - d, box.max_x + d, box.max_y + d)) {
            auto it = place.find(other);
            if (it != place.end() && it->second > i && !marked[it->second])
                later.push_back(it->second);
        }
        std::sort(later.begin(), later.end());
        later.erase(std::unique(later.begin(), later.end()), later.end());
        for (std::size_t j : later) {
            const Entity* b = get_entity(doc, ids[j]);
            if (!b) continue;
            if (const auto* la = entity_if<Line>(a)) {
                const auto* lb = entity_if<Line>(b);
                if (!lb) continue;
                if (same_ends(*la, *lb, d) || lies_on(*lb, *la, d)) {
                    mark(j);
                } else if (lies_on(*la, *lb, d) && mark(i)) {
                    break;
                }
            } else if (const auto* ca = entity_if<Circle>(a)) {
                const auto* cb = entity_if<Circle>(b);
                // Centres compare only within one plane.
                if (cb && ca->extrusion == cb->extrusion && dist3(ca->center, cb->center) <= d &&
                    std::fabs(ca->radius - cb->radius) <= d)
                    mark(j);
            }
        }
    }
    std::vector<EntityId> out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (marked[i]) out.push_back(ids[i]);
    }
    return out;
}

std::vector<EntityId> overkill_entities(Document& doc, const std::vector<EntityId>& ids,
                                        double tolerance) {
    std::vector<EntityId> removed;
    for (const EntityId& id : find_overkill(doc, ids, tolerance)) {
        if (drop_entity(doc, id)) removed.push_back(id);
    }
    return removed;
}

}  // namespace cad::edit
