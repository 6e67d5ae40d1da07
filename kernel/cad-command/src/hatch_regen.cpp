// Associative hatches follow their boundary objects: run after every edit step, inside the same
// undo step, so undoing the edit brings the hatch back with it; a hatch whose loops run along
// arcs is saved with them as arcs.
#include "cad/cmd/hatch_regen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "cad/core/change_journal.h"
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
    // Loop 0 is taken as the outer one. With fewer than three vertices it encloses nothing, so the
    // caller gets no seed.
    if (loops.empty() || loops[0].size() < 3) return std::nullopt;
    const Loop& outer = loops[0];
    // The sign of the doubled area tells which side of an edge is the inside: turn is 1 for a
    // positive area and -1 otherwise, and it flips the edge normal used for p.
    const double turn = cad::geom::loop_area2(outer) > 0 ? 1.0 : -1.0;
    std::vector<std::pair<double, std::size_t>> edges;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const auto& a = outer[i];
        const auto& b = outer[(i + 1) % outer.size()];
        // The length is stored negated, so the plain ascending sort puts the longest edge first
        // and breaks ties by the lower index.
        edges.push_back({-std::hypot(b.x - a.x, b.y - a.y), i});
    }
    std::sort(edges.begin(), edges.end());
    // At most eight edges at three depths each are tried, which caps the work at 24 inside tests
    // on a loop of thousands of edges.
    for (std::size_t k = 0; k < std::min<std::size_t>(edges.size(), 8); ++k) {
        const auto& a = outer[edges[k].second];
        const auto& b = outer[(edges[k].second + 1) % outer.size()];
        const double len = -edges[k].first;
        // Repeated vertices give a zero length, which would be divided by below; the negated test
        // turns away NaN as well.
        if (!(len > 0)) continue;
        // Depths are fractions of the edge length. For an edge from (0,0) to (10,0) in a loop of
        // positive area, 0.01 gives d = 0.1 and p = (5, 0.1); the next tries lie at y = 1 and y =
        // 3.
        for (double step : {0.01, 0.1, 0.3}) {
            const double d = len * step;
            const cad::core::Point2D p{(a.x + b.x) / 2 - turn * (b.y - a.y) / len * d,
                                       (a.y + b.y) / 2 + turn * (b.x - a.x) / len * d};
            if (cad::geom::inside_loops(loops, p)) return p;
        }
    }
    return std::nullopt;
}

// Only codes 1 and 2 are singled out; 0 and any unexpected value are treated as Normal.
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

// The loops, and in `arcs` the same loops with their arcs whole.
std::vector<Loop> refit(const cad::core::Document& doc, const cad::core::Hatch& h,
                        std::vector<cad::geom::BulgeLoop>& arcs) {
    // Two routes: if every referenced object is a closed curve, the loops are taken from the
    // objects themselves; a single open one sends the whole hatch to the search from a point. An
    // empty result tells the caller that the boundary is lost.
    bool all_closed = true;
    for (const EntityId& id : h.boundary_refs) {
        const auto* e = cad::core::get_entity(doc, id);
        // One vanished object is enough to give up, even when the others still exist.
        if (!e) return {};
        const auto curve = cad::geom::Curve::of(*e);
        all_closed = all_closed && curve && curve->closed();
    }
    if (all_closed)
        return cad::geom::loops_of_objects(doc, h.boundary_refs, island_style(h), &arcs);
    // The hatch still holds the loops from before the edit, so the seed lies inside the old region
    // and may fall outside the new one.
    const auto old = cad::geom::hatch_loops(h);
    const auto seed = inner_point(old);
    if (!seed) return {};
    cad::geom::BoundaryOptions options;
    options.boundary_set = h.boundary_refs;
    options.islands = island_style(h);
    const auto found = cad::geom::find_hatch_boundary(doc, seed->x, seed->y, options);
    if (!found.result) return {};
    // The outer loop goes first and the islands follow in the order found; keep_arc_paths pairs
    // these with arc_loops by index.
    std::vector<Loop> loops{found.result->outer};
    for (const Loop& island : found.result->islands) loops.push_back(island);
    arcs = found.result->arc_loops;
    return loops;
}

}  // namespace

void keep_arc_paths(cad::core::Document& doc, const EntityId& id, const std::vector<Loop>& loops,
                    const std::vector<cad::geom::BulgeLoop>& arcs) {
    namespace core = cad::core;
    namespace geom = cad::geom;
    const auto* h = core::entity_if<core::Hatch>(core::get_entity(doc, id));
    // Loops and arcs are matched by position, so differing counts leave nothing that could be
    // paired.
    if (!h || arcs.size() != loops.size()) return;
    const bool any_arc = std::any_of(arcs.begin(), arcs.end(), [](const geom::BulgeLoop& l) {
        return std::any_of(l.bulges.begin(), l.bulges.end(), [](double b) { return b != 0.0; });
    });
    if (!any_arc) return;
    // Depths and fingerprint are read from the stored hatch, so the new boundaries must already be
    // in the document when this runs.
    const auto depths = geom::loop_depths(h->boundaries);
    core::HatchAsRead kept;
    kept.boundaries_fingerprint = core::loops_fingerprint(h->boundaries);
    // Codes and values grow together: the n-th code belongs to the n-th newline-ended line of
    // values.
    auto pair = [&](std::int16_t code, const std::string& value) {
        kept.codes.push_back(code);
        kept.values += value;
        kept.values += '\n';
    };
    std::int32_t loop = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        // A skipped loop does not advance the loop counter: if loops[1] has two vertices, loops[2]
        // is recorded as loop 1 and takes depths[1], while its arcs still come from arcs[2].
        if (loops[i].size() < 3) continue;
        // Leaving here drops the local record whole, so a half-built one never reaches the
        // document.
        if (static_cast<std::size_t>(loop) >= depths.size()) return;
        const geom::BulgeLoop& arc = arcs[i];
        const std::size_t depth = depths[static_cast<std::size_t>(loop)];
        core::HatchPathAsRead path;
        // Depth 0 gives 7, depth 1 gives 22 and anything deeper gives 6.
        path.flags = 6 | (depth == 0 ? 1 : 0) | (depth == 1 ? 16 : 0);
        path.loop = loop++;
        // Three leading pairs plus three per vertex, so four vertices make 15. This must agree
        // with the pair calls below.
        path.pair_count = static_cast<std::uint32_t>(3 + 3 * arc.vertices.size());
        pair(72, "1");
        pair(73, "1");
        pair(93, std::to_string(arc.vertices.size()));
        for (std::size_t k = 0; k < arc.vertices.size(); ++k) {
            pair(10, fmt::format("{}", arc.vertices[k].x));
            pair(20, fmt::format("{}", arc.vertices[k].y));
            pair(42, fmt::format("{}", k < arc.bulges.size() ? arc.bulges[k] : 0.0));
        }
        kept.paths.push_back(path);
    }
    core::edit_member<&core::Document::hatches_as_read>(doc)[id] = std::move(kept);
}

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
        // A hatch that was itself changed in this step is left alone, even if its boundary changed
        // along with it.
        if (!h || !h->associative || h->boundary_refs.empty() || touched.count(h->props.id))
            continue;
        if (std::any_of(h->boundary_refs.begin(), h->boundary_refs.end(),
                        [&](const EntityId& id) { return touched.count(id) != 0; }))
            due.push_back(h->props.id);
    }
    // unique only removes neighbouring duplicates, so the sort has to come first.
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    return due;
}

// Each id must name a hatch present in the document, as those from hatches_to_follow do: the
// record is dereferenced without a check.
void follow_hatch_boundaries(cad::core::Document& doc, const std::vector<EntityId>& due) {
    for (const EntityId& id : due) {
        cad::core::Hatch h =
            cad::core::entity_get<cad::core::Hatch>(*cad::core::get_entity(doc, id));
        std::vector<cad::geom::BulgeLoop> arcs;
        const auto loops = refit(doc, h, arcs);
        // The last known boundaries stay, but the link is cut, so hatches_to_follow will not
        // return this hatch again.
        if (loops.empty()) {
            h.associative = false;
            h.boundary_refs.clear();
        } else {
            h.boundaries = cad::geom::hatch_boundaries(loops);
        }
        // The replacement has to precede keep_arc_paths, which looks the hatch up again by id; h
        // is moved from here and must not be read afterwards.
        cad::core::replace_entity(doc, id, std::move(h));
        // Re-found from objects with round edges, it is saved with them as arcs again.
        if (!loops.empty()) keep_arc_paths(doc, id, loops, arcs);
    }
}

}  // namespace cad::cmd
