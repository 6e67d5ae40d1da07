// Picking curves for the curve-editing commands: candidates from the spatial index, measured by
// their true distance (arcs, ellipses, bulges and splines followed), the nearest winning.
#include "commands/curve_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/cmd/command_text.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/geom/curve.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

bool excluded(const std::vector<EntityId>& ids, const EntityId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Candidates of the current space in drawing order, so that ties go to the earlier entity.
std::vector<const Entity*> in_order(const Document& doc, double x1, double y1, double x2,
                                    double y2) {
    std::vector<const Entity*> found = entities_in_rect(doc, x1, y1, x2, y2);
    const CurrentSpace here(doc);
    std::erase_if(found, [&](const Entity* e) { return !here.holds(*e); });
    if (found.size() < 2) return found;
    std::vector<const Entity*> out;
    out.reserve(found.size());
    std::vector<EntityId> ids;
    for (const Entity* e : found) ids.push_back(entity_id(*e));
    for (const EntityId& id : doc.draw_order) {
        auto it = std::find(ids.begin(), ids.end(), id);
        if (it != ids.end()) out.push_back(found[static_cast<std::size_t>(it - ids.begin())]);
    }
    return out;
}

}  // namespace

std::optional<EntityId> pick_nearest_curve(const Document& doc, Point2D at,
                                           const std::vector<EntityId>& exclude, double tolerance) {
    std::optional<EntityId> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (const Entity* e :
         in_order(doc, at.x - tolerance, at.y - tolerance, at.x + tolerance, at.y + tolerance)) {
        const EntityId id = entity_id(*e);
        if (excluded(exclude, id) || is_entity_hidden(doc.layers, *e)) continue;
        const auto cv = geom::Curve::of(*e);
        if (!cv) continue;
        const double d = cv->distance(at);
        if (d <= tolerance && d < best_distance) {
            best_distance = d;
            best = id;
        }
    }
    return best;
}

std::vector<FenceHit> fence_crossings(const Document& doc, Point2D a, Point2D b,
                                      const std::vector<EntityId>& exclude) {
    std::vector<FenceHit> out;
    const auto fence = geom::Curve::of(Entity{new_line({a.x, a.y, 0.0}, {b.x, b.y, 0.0})});
    if (!fence) return out;
    for (const Entity* e : in_order(doc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                    std::max(a.y, b.y))) {
        const EntityId id = entity_id(*e);
        if (excluded(exclude, id) || is_entity_hidden(doc.layers, *e)) continue;
        const auto cv = geom::Curve::of(*e);
        if (!cv) continue;
        const std::vector<double> along = fence->intersections(*cv);
        if (!along.empty()) out.push_back({id, fence->point(along.front())});
    }
    return out;
}

std::optional<std::vector<EntityId>> selection_argument(std::string_view text) {
    text = trim(text);
    if (text.substr(0, 4) != "sel:") return std::nullopt;
    std::vector<EntityId> ids;
    std::string_view rest = text.substr(4);
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of(" ,;\t");
        const std::string_view word = rest.substr(0, cut);
        if (auto id = parse_entity_id(word)) append_unique(ids, *id);
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);
    }
    return ids;
}

bool append_unique(std::vector<EntityId>& ids, const EntityId& id) {
    if (excluded(ids, id)) return false;
    ids.push_back(id);
    return true;
}

}  // namespace cad::cmd
