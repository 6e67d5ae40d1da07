// Picking curves for the curve-editing commands: candidates from the spatial index, measured by
// their true distance (arcs, ellipses, bulges and splines followed), the nearest winning.
#include "commands/curve_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "cad/cmd/command_text.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/core/ordered_id_set.h"
#include "cad/geom/curve.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// The ids a pick leaves out, looked up by hash when there are more than a handful: a fence over a
// whole drawing's boundaries must not scan them once per curve it meets.
class ExcludedIds {
public:
    explicit ExcludedIds(const std::vector<EntityId>& ids) : ids_(ids) {
        if (ids.size() > kScanned) hashed_.insert(ids.begin(), ids.end());
    }
    bool holds(const EntityId& id) const {
        if (ids_.size() > kScanned) return hashed_.count(id) != 0;
        return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
    }

private:
    static constexpr std::size_t kScanned = 16;
    const std::vector<EntityId>& ids_;
    std::unordered_set<EntityId, UuidHash> hashed_;
};

// Candidates of the current space in drawing order, so that ties go to the earlier entity. Each
// is placed by its own place in the order, not by a walk of the whole drawing's order.
std::vector<const Entity*> in_order(const Document& doc, double x1, double y1, double x2,
                                    double y2) {
    std::vector<const Entity*> found = entities_in_rect(doc, x1, y1, x2, y2);
    const CurrentSpace here(doc);
    std::erase_if(found, [&](const Entity* e) { return !here.holds(*e); });
    if (found.size() < 2) return found;
    std::vector<std::pair<std::size_t, const Entity*>> placed;
    placed.reserve(found.size());
    for (const Entity* e : found) {
        if (auto place = doc.draw_order.place_of(entity_id(*e))) placed.emplace_back(*place, e);
    }
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Entity*> out;
    out.reserve(placed.size());
    for (const auto& [place, e] : placed) out.push_back(e);
    return out;
}

}  // namespace

std::optional<EntityId> pick_nearest_curve(const Document& doc, Point2D at,
                                           const std::vector<EntityId>& exclude, double tolerance) {
    std::optional<EntityId> best;
    double best_distance = std::numeric_limits<double>::infinity();
    const ExcludedIds excluded(exclude);
    for (const Entity* e :
         in_order(doc, at.x - tolerance, at.y - tolerance, at.x + tolerance, at.y + tolerance)) {
        const EntityId id = entity_id(*e);
        if (excluded.holds(id) || is_entity_hidden(doc.layers, *e)) continue;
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
    const ExcludedIds excluded(exclude);
    for (const Entity* e : in_order(doc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                    std::max(a.y, b.y))) {
        const EntityId id = entity_id(*e);
        if (excluded.holds(id) || is_entity_hidden(doc.layers, *e)) continue;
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
    // Each id once, in order: a whole drawing selected before the command is read in one pass.
    OrderedIdSet ids;
    std::string_view rest = text.substr(4);
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of(" ,;\t");
        const std::string_view word = rest.substr(0, cut);
        if (auto id = parse_entity_id(word)) ids.insert(*id);
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);
    }
    return std::vector<EntityId>(ids);
}

bool append_unique(std::vector<EntityId>& ids, const EntityId& id) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return false;
    ids.push_back(id);
    return true;
}

}  // namespace cad::cmd
