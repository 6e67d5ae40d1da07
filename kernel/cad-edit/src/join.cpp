// Join: lines, arcs and polylines whose ends meet chained into one polyline.
#include <cmath>
#include <deque>
#include <numbers>

#include "cad/core/entity_erase.h"
#include "cad/core/transaction.h"
#include "cad/edit/curve_edit.h"
#include "cad/geom/curve.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;

namespace {

using detail::dist3;

using geom::kTau;

// A run of vertices; bulge[i] and widths[i] describe the piece from vertex i to vertex i + 1.
struct Run {
    // The three vectors keep the same length. The last bulge and width entries describe no piece;
    // they only fill the place that append drops.
    std::vector<Point3D> v;
    std::vector<double> bulge;
    std::vector<std::pair<double, double>> widths;
    bool has_widths = false;

    // Piece i of the reversed run is old piece n - 2 - i travelled backwards, so its bulge changes
    // sign and its two widths trade places. Bulges {0.5, 0.2, 0} become {-0.2, -0.5, 0}.
    void reverse() {
        std::reverse(v.begin(), v.end());
        const std::size_t n = v.size();
        std::vector<double> b(n, 0.0);
        std::vector<std::pair<double, double>> w(n, {0.0, 0.0});
        for (std::size_t i = 0; i + 1 < n; ++i) {
            b[i] = -bulge[n - 2 - i];
            w[i] = {widths[n - 2 - i].second, widths[n - 2 - i].first};
        }
        bulge = std::move(b);
        widths = std::move(w);
    }
    // Appends `o`, whose first vertex is this run's last.
    void append(const Run& o) {
        // The trailing filler has to go first, or the pieces of `o` would sit one index too far
        // along.
        bulge.pop_back();
        widths.pop_back();
        v.insert(v.end(), o.v.begin() + 1, o.v.end());
        bulge.insert(bulge.end(), o.bulge.begin(), o.bulge.end());
        widths.insert(widths.end(), o.widths.begin(), o.widths.end());
        has_widths = has_widths || o.has_widths;
    }
};

std::optional<Run> run_of(const Entity& e) {
    Run r;
    if (const auto* l = entity_if<Line>(&e)) {
        r.v = {l->start, l->end};
    } else if (const auto* a = entity_if<Arc>(&e)) {
        if (!std::isfinite(a->end_angle - a->start_angle)) return std::nullopt;
        // Brings the sweep into (0, 2π], so equal angles count as a whole turn. From 350° to 10°
        // the difference is -340°, which becomes 20°.
        double s = std::fmod(a->end_angle - a->start_angle, kTau);
        if (s <= 0.0) s += kTau;
        auto at = [&](double ang) {
            return Point3D{a->center.x + a->radius * std::cos(ang),
                           a->center.y + a->radius * std::sin(ang), 0.0};
        };
        r.v = {at(a->start_angle)};
        // A whole turn cannot be one bulge (tan(π/2)): it goes in as two half turns.
        const int halves = s >= kTau - 1e-12 ? 2 : 1;
        for (int k = 1; k <= halves; ++k) r.v.push_back(at(a->start_angle + s * k / halves));
        // Equal pieces share one bulge: a quarter arc is one piece of tan(π/8) ≈ 0.414, a whole
        // turn is two pieces of bulge 1.
        r.bulge.assign(r.v.size(), geom::bulge_of_sweep(s / halves));
        r.bulge.back() = 0.0;
    } else if (const auto* pl = entity_if<Polyline>(&e)) {
        if (pl->vertices.empty()) return std::nullopt;
        r.v = pl->vertices;
        r.bulge = pl->bulges;
        // The bulge list may be shorter than the vertex list; pieces without an entry are
        // straight, and below, those without widths get zero.
        r.bulge.resize(r.v.size(), 0.0);
        r.has_widths = !pl->vertex_widths.empty();
        for (std::size_t i = 0; i < r.v.size(); ++i) {
            const bool w = i < pl->vertex_widths.size();
            r.widths.push_back(
                w ? std::pair{pl->vertex_widths[i].start_width, pl->vertex_widths[i].end_width}
                  : std::pair{0.0, 0.0});
        }
        // A closed polyline keeps its closing piece: the run returns to its first vertex.
        if (pl->closed && r.v.size() > 1) {
            // The old last vertex's bulge and widths now describe the closing piece, and new
            // filler entries follow for the repeated vertex.
            r.v.push_back(r.v.front());
            r.bulge.push_back(0.0);
            r.widths.push_back({0.0, 0.0});
        }
        // Leaves early because the fill after the branches would wipe the widths just read.
        return r;
    } else {
        return std::nullopt;
    }
    r.bulge.resize(r.v.size(), 0.0);
    r.widths.assign(r.v.size(), {0.0, 0.0});
    return r;
}

}  // namespace

std::optional<EntityId> join_entities(Document& doc, const std::vector<EntityId>& ids) {
    if (ids.empty()) return std::nullopt;
    struct Item {
        EntityId id;
        Run run;
    };
    std::deque<Item> rest;
    std::optional<EntityProperties> header;
    for (const EntityId& id : ids) {
        const Entity* e = get_entity(doc, id);
        if (!e) continue;
        auto run = run_of(*e);
        if (!run) continue;
        // The first usable entity supplies the properties, copied here because the sources are
        // erased before the polyline is built.
        if (!header) header = entity_props(*e);
        rest.push_back({id, std::move(*run)});
    }
    if (rest.empty()) return std::nullopt;
    Run chain = std::move(rest.front().run);
    std::vector<EntityId> joined{rest.front().id};
    rest.pop_front();
    // Passes repeat until one takes nothing, since a piece skipped early may fit later. With chain
    // 0-1 and rest 2-3, 1-2, the first pass takes only 1-2 and the second takes 2-3.
    for (bool grew = true; grew && !rest.empty();) {
        grew = false;
        for (auto it = rest.begin(); it != rest.end();) {
            Run r = it->run;
            // Tested afresh for each item, as the piece just taken may have closed the chain, and
            // a closed chain takes no more.
            const bool closed_chain =
                chain.v.size() > 2 && dist3(chain.v.front(), chain.v.back()) < 1e-6;
            bool taken = !closed_chain;
            if (taken && dist3(chain.v.back(), r.v.front()) < 1e-6) {
                chain.append(r);
            } else if (taken && dist3(chain.v.back(), r.v.back()) < 1e-6) {
                r.reverse();
                chain.append(r);
            } else if (taken && dist3(chain.v.front(), r.v.back()) < 1e-6) {
                // A piece that meets the chain's start goes in front by having the chain appended
                // to it, so the chain keeps the first entity's direction.
                r.append(chain);
                chain = std::move(r);
            } else if (taken && dist3(chain.v.front(), r.v.front()) < 1e-6) {
                r.reverse();
                r.append(chain);
                chain = std::move(r);
            } else {
                taken = false;
            }
            if (taken) {
                joined.push_back(it->id);
                it = rest.erase(it);
                grew = true;
            } else {
                ++it;
            }
        }
    }
    // Two or more objects of which none meets another join nothing: turning the first alone into
    // a polyline would be reported as a join that never happened. One object alone is turned.
    if (chain.v.size() < 2 || (joined.size() < 2 && !rest.empty())) return std::nullopt;
    const bool closed = chain.v.size() > 2 && dist3(chain.v.front(), chain.v.back()) < 1e-6;
    if (closed) {
        // The repeated vertex goes together with its filler entries; the bulge now last is that of
        // the closing piece.
        chain.v.pop_back();
        chain.bulge.pop_back();
        chain.widths.pop_back();
    } else {
        // A lone open polyline can still carry a bulge or widths on its last vertex, where no
        // piece follows.
        chain.bulge.back() = 0.0;
        chain.widths.back() = {0.0, 0.0};
    }
    // Erasing the sources and adding the polyline share one transaction, and a truthy result from
    // the commit is reported as no join.
    begin_transaction(doc);
    for (const EntityId& id : joined) erase_entity(doc, id);
    Polyline pl = new_polyline(chain.v, closed);
    pl.bulges = chain.bulge;
    // One source with widths is enough to write them for all vertices; pieces from the others get
    // zero width.
    if (chain.has_widths) {
        for (std::size_t i = 0; i < chain.v.size(); ++i) {
            pl.vertex_widths.push_back(
                {chain.v[i], chain.bulge[i], chain.widths[i].first, chain.widths[i].second});
        }
    }
    pl.props = *header;
    const EntityId id = detail::add_with_new_id(doc, pl);
    if (commit_transaction(doc)) return std::nullopt;
    return id;
}

}  // namespace cad::edit
