// Associative hatches follow their boundary objects: run after every edit step, inside the same
// undo step, so undoing the edit brings the hatch back with it.
#include "cad/cmd/hatch_regen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/geom/boundary.h"
#include "cad/geom/curve.h"
#include "cad/geom/hatch_pattern.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::geom::Loop;

namespace {

// A point just inside the old region, next to the middle of one of the outer loop's longest
// edges: the place most likely to stay inside when the boundary is reshaped.
std::optional<cad::core::Point2D> inner_point(const std::vector<Loop>& loops) {
    if (loops.empty() || loops[0].size() < 3) return std::nullopt;
    const Loop& outer = loops[0];
    const double turn = cad::geom::loop_area2(outer) > 0 ? 1.0 : -1.0;
    std::vector<std::pair<double, std::size_t>> edges;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const auto& a = outer[i];
        const auto& b = outer[(i + 1) % outer.size()];
        edges.push_back({-std::hypot(b.x - a.x, b.y - a.y), i});
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t k = 0; k < std::min<std::size_t>(edges.size(), 8); ++k) {
        const auto& a = outer[edges[k].second];
        const auto& b = outer[(edges[k].second + 1) % outer.size()];
        const double len = -edges[k].first;
        if (!(len > 0)) continue;
        for (double step : {0.01, 0.1, 0.3}) {
            const double d = len * step;
            const cad::core::Point2D p{(a.x + b.x) / 2 - turn * (b.y - a.y) / len * d,
                                       (a.y + b.y) / 2 + turn * (b.x - a.x) / len * d};
            if (cad::geom::inside_loops(loops, p)) return p;
        }
    }
    return std::nullopt;
}

cad::geom::IslandStyle island_style(const cad::core::Hatch& h) {
    switch (h.hatch_style) {
        case 1:
            return cad::geom::IslandStyle::Outer;
        case 2:
            return cad::geom::IslandStyle::Ignore;
        default:
            return cad::geom::IslandStyle::Normal;
    }
}

std::vector<Loop> refit(const cad::core::Document& doc, const cad::core::Hatch& h) {
    bool all_closed = true;
    for (const EntityId& id : h.boundary_refs) {
        const auto* e = cad::core::get_entity(doc, id);
        if (!e) return {};
        const auto curve = cad::geom::Curve::of(*e);
        all_closed = all_closed && curve && curve->closed();
    }
    if (all_closed) return cad::geom::loops_of_objects(doc, h.boundary_refs, island_style(h));
    const auto old = cad::geom::hatch_loops(h);
    const auto seed = inner_point(old);
    if (!seed) return {};
    cad::geom::BoundaryOptions options;
    options.boundary_set = h.boundary_refs;
    options.islands = island_style(h);
    const auto found = cad::geom::find_hatch_boundary(doc, seed->x, seed->y, options);
    if (!found.result) return {};
    std::vector<Loop> loops{found.result->outer};
    for (const Loop& island : found.result->islands) loops.push_back(island);
    return loops;
}

}  // namespace

std::vector<EntityId> hatches_to_follow(const cad::core::Document& doc,
                                        const std::vector<EntityId>& changed) {
    if (changed.empty() || cad::core::hatch_ids(doc).empty()) return {};
    const std::unordered_set<EntityId> touched(changed.begin(), changed.end());
    std::vector<EntityId> due;
    // Only the hatches: this runs after every edit step, which must not cost a pass over a big
    // drawing.
    for (const EntityId& id : cad::core::hatch_ids(doc)) {
        const cad::core::Entity* record = cad::core::get_entity(doc, id);
        const auto* h = record ? cad::core::entity_if<cad::core::Hatch>(record) : nullptr;
        if (!h || !h->associative || h->boundary_refs.empty() || touched.count(h->props.id))
            continue;
        if (std::any_of(h->boundary_refs.begin(), h->boundary_refs.end(),
                        [&](const EntityId& id) { return touched.count(id) != 0; }))
            due.push_back(h->props.id);
    }
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    return due;
}

void follow_hatch_boundaries(cad::core::Document& doc, const std::vector<EntityId>& due) {
    for (const EntityId& id : due) {
        cad::core::Hatch h =
            cad::core::entity_get<cad::core::Hatch>(*cad::core::get_entity(doc, id));
        const auto loops = refit(doc, h);
        if (loops.empty()) {
            h.associative = false;
            h.boundary_refs.clear();
        } else {
            h.boundaries = cad::geom::hatch_boundaries(loops);
        }
        cad::core::replace_entity(doc, id, std::move(h));
    }
}

}  // namespace cad::cmd
