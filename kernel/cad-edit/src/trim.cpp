// Trim: the target is cut at every crossing with the boundaries and loses the piece that holds
// the pick point.
#include <algorithm>

#include "cad/edit/curve_edit.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;

namespace {

// The crossings strictly inside an open curve (its own end points left out), ascending.
std::vector<double> crossings(const geom::Curve& cv, const std::vector<geom::Curve>& edges) {
    std::vector<double> out;
    for (const geom::Curve& edge : edges) {
        for (double t : cv.intersections(edge)) out.push_back(t);
    }
    // Crossings arrive grouped by boundary, and both the duplicate test below, which looks only at
    // the last kept cut, and the binary search in kept_ranges need them ascending.
    std::sort(out.begin(), out.end());
    std::vector<double> kept;
    for (double t : out) {
        const Point2D p = cv.point(t);
        // Compared as distance in the plane, not in parameter, so two boundaries through one point
        // give a single cut.
        if (!kept.empty() && geom::dist(p, cv.point(kept.back())) < 1e-9) continue;
        if (!cv.closed()) {
            // An unbounded end has no point to compare with, hence the finiteness test.
            if (std::isfinite(cv.lo()) && geom::dist(p, cv.point(cv.lo())) < 1e-9) continue;
            if (std::isfinite(cv.hi()) && geom::dist(p, cv.point(cv.hi())) < 1e-9) continue;
        }
        kept.push_back(t);
    }
    return kept;
}

// The parts kept when the piece around the pick is taken out, as parameter ranges.
std::vector<std::pair<double, double>> kept_ranges(const geom::Curve& cv,
                                                   const std::vector<double>& cuts, double pick) {
    const std::size_t n = cuts.size();
    // Counts the cuts at or before the pick: with cuts 2, 5, 8 and pick 6 it is 2, so an open
    // curve keeps lo to 5 and 8 to hi.
    const std::size_t idx =
        static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), pick) - cuts.begin());
    if (!cv.closed()) {
        std::vector<std::pair<double, double>> out;
        if (idx > 0) out.push_back({cv.lo(), cuts[idx - 1]});
        if (idx < n) out.push_back({cuts[idx], cv.hi()});
        return out;
    }
    // A single cut does not divide a closed curve, so nothing can be taken out.
    if (n < 2) return {};
    const double period = cv.hi() - cv.lo();
    if (idx == 0 || idx == n) return {{cuts[0], cuts[n - 1]}};
    // The kept part runs through the seam: cuts 1, 2, 4, period 6 and pick 3 give 4 to 8.
    return {{cuts[idx], cuts[idx - 1] + period}};
}

}  // namespace

// One pick serves every target; those missing, locked, without a curve or uncrossed stay unchanged
// and add no ids.
std::vector<EntityId> trim_entity(Document& doc, const std::vector<EntityId>& boundaries,
                                  const std::vector<EntityId>& targets, Point2D pick,
                                  bool edge_extend) {
    std::vector<EntityId> created;
    for (const EntityId& id : targets) {
        const Entity* target = get_entity(doc, id);
        if (!target || on_locked_layer(doc, *target)) continue;
        const auto cv = geom::Curve::of(*target);
        if (!cv) continue;
        // Gathered anew for each target, since an earlier pass may have altered an entity that is
        // also a boundary.
        const auto edges = detail::boundary_curves(doc, boundaries, id, edge_extend);
        const std::vector<double> cuts = crossings(*cv, edges);
        if (cuts.empty()) continue;
        const auto ranges = kept_ranges(*cv, cuts, cv->nearest_param(pick));
        if (ranges.empty()) continue;
        std::vector<Entity> pieces;
        for (const auto& [a, b] : ranges) {
            if (auto piece = cv->part(a, b)) pieces.push_back(std::move(*piece));
        }
        for (const EntityId& kept : detail::replace_keeping_first(doc, id, std::move(pieces)))
            created.push_back(kept);
    }
    return created;
}

}  // namespace cad::edit
