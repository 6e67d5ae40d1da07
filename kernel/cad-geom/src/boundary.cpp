// Hatch boundary search. The visible curves are broken into straight pieces, cut wherever two
// pieces cross or touch, pieces hanging free are pruned and the faces of the resulting plane
// graph are traced with the region on their left. A face with positive area is a bounded
// region; the one negative face of each connected shape is that shape's outline.
#include "cad/geom/boundary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "cad/core/entity_erase.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/ordered_id_set.h"
#include "cad/geom/curve.h"
#include "cad/geom/hatch_pattern.h"

namespace cad::geom {

namespace {

using core::EntityId;

// Steps of at most 5 degrees on arcs and ellipses: the chord stays within 0.1% of the radius.
constexpr double kStepsPerTurn = 72.0;
constexpr int kSplineSteps = 128;
// Drawings with more records than this are searched in windows around the point.
constexpr std::size_t kWholeDrawingSearch = 2000;

struct Piece2 {
    Point2D a, b;
    std::size_t source;
    // The circle this straight step of an arc follows (an index into the search's circles), or
    // -1 for a piece of a line or of another curve.
    std::int64_t circle = -1;
};

struct Circle2 {
    Point2D center;
    double radius = 0.0;
};

double cross(Point2D a, Point2D b) { return a.x * b.y - a.y * b.x; }
Point2D sub(Point2D a, Point2D b) { return {a.x - b.x, a.y - b.y}; }

// Vertices merged within a tolerance through a hash grid of cells twice the tolerance wide.
class VertexPool {
public:
    explicit VertexPool(double tol) : tol_(tol), cell_(2.0 * tol) {}

    std::size_t id(Point2D p) {
        const std::int64_t cx = static_cast<std::int64_t>(std::floor(p.x / cell_));
        const std::int64_t cy = static_cast<std::int64_t>(std::floor(p.y / cell_));
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                auto it = cells_.find(key(cx + dx, cy + dy));
                if (it == cells_.end()) continue;
                for (std::size_t v : it->second) {
                    if (std::fabs(points[v].x - p.x) <= tol_ &&
                        std::fabs(points[v].y - p.y) <= tol_)
                        return v;
                }
            }
        }
        points.push_back(p);
        cells_[key(cx, cy)].push_back(points.size() - 1);
        return points.size() - 1;
    }

    std::vector<Point2D> points;

private:
    static std::uint64_t key(std::int64_t x, std::int64_t y) {
        return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
               static_cast<std::uint64_t>(y);
    }
    double tol_, cell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// Split parameters of every piece where another piece crosses, touches or overlaps it; pairs
// are found through a uniform grid over the pieces' boxes.
std::vector<std::vector<double>> split_params(const std::vector<Piece2>& pieces, double tol) {
    const std::size_t n = pieces.size();
    std::vector<std::vector<double>> params(n);
    if (n == 0) return params;
    double minx = pieces[0].a.x, maxx = minx, miny = pieces[0].a.y, maxy = miny;
    for (const Piece2& p : pieces) {
        for (Point2D q : {p.a, p.b}) {
            minx = std::min(minx, q.x), maxx = std::max(maxx, q.x);
            miny = std::min(miny, q.y), maxy = std::max(maxy, q.y);
        }
    }
    const double side = std::max({maxx - minx, maxy - miny, tol});
    const std::size_t cells = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::sqrt(static_cast<double>(n))), 1, 512);
    const double cell = side / static_cast<double>(cells) * (1.0 + 1e-9);
    auto index = [&](double v, double lo) {
        return std::min(cells - 1, static_cast<std::size_t>(std::max(0.0, (v - lo) / cell)));
    };
    std::vector<std::vector<std::size_t>> grid(cells * cells);
    for (std::size_t i = 0; i < n; ++i) {
        const Piece2& p = pieces[i];
        const std::size_t x0 = index(std::min(p.a.x, p.b.x) - tol, minx);
        const std::size_t x1 = index(std::max(p.a.x, p.b.x) + tol, minx);
        const std::size_t y0 = index(std::min(p.a.y, p.b.y) - tol, miny);
        const std::size_t y1 = index(std::max(p.a.y, p.b.y) + tol, miny);
        for (std::size_t gx = x0; gx <= x1; ++gx)
            for (std::size_t gy = y0; gy <= y1; ++gy) grid[gy * cells + gx].push_back(i);
    }
    auto project = [](Point2D a, Point2D d, double len2, Point2D q) {
        return ((q.x - a.x) * d.x + (q.y - a.y) * d.y) / len2;
    };
    for (const auto& bucket : grid) {
        for (std::size_t bi = 0; bi < bucket.size(); ++bi) {
            const std::size_t i = bucket[bi];
            const Piece2& p = pieces[i];
            const Point2D d1 = sub(p.b, p.a);
            const double l1 = std::hypot(d1.x, d1.y);
            for (std::size_t bj = bi + 1; bj < bucket.size(); ++bj) {
                const std::size_t j = bucket[bj];
                // A pair sharing several cells is met once per cell: a repeated split
                // parameter makes no new vertex.
                const Piece2& q = pieces[j];
                if (std::max(p.a.x, p.b.x) + tol < std::min(q.a.x, q.b.x) ||
                    std::max(q.a.x, q.b.x) + tol < std::min(p.a.x, p.b.x) ||
                    std::max(p.a.y, p.b.y) + tol < std::min(q.a.y, q.b.y) ||
                    std::max(q.a.y, q.b.y) + tol < std::min(p.a.y, p.b.y))
                    continue;
                const Point2D d2 = sub(q.b, q.a);
                const double l2 = std::hypot(d2.x, d2.y);
                const double c = cross(d1, d2);
                const Point2D w = sub(q.a, p.a);
                if (std::fabs(c) > 1e-12 * l1 * l2) {
                    const double s = cross(w, d2) / c;
                    const double t = cross(w, d1) / c;
                    const double s_slack = tol / l1, t_slack = tol / l2;
                    if (s >= -s_slack && s <= 1 + s_slack && t >= -t_slack && t <= 1 + t_slack) {
                        params[i].push_back(std::clamp(s, 0.0, 1.0));
                        params[j].push_back(std::clamp(t, 0.0, 1.0));
                    }
                    continue;
                }
                // Parallel: overlapping only when on one line; each takes the other's ends.
                if (std::fabs(cross(w, d1)) / l1 > tol) continue;
                for (Point2D e : {q.a, q.b}) {
                    const double s = project(p.a, d1, l1 * l1, e);
                    if (s > 0 && s < 1) params[i].push_back(s);
                }
                for (Point2D e : {p.a, p.b}) {
                    const double t = project(q.a, d2, l2 * l2, e);
                    if (t > 0 && t < 1) params[j].push_back(t);
                }
            }
        }
    }
    return params;
}

struct Graph {
    std::vector<Point2D> points;
    std::vector<std::array<std::size_t, 2>> edges;
    std::vector<std::size_t> edge_source;
    std::vector<std::int64_t> edge_circle;
};

struct Face {
    std::vector<std::size_t> vertices;
    std::vector<std::size_t> edges;
    double area2 = 0.0;
    std::size_t component = 0;
};

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
}

// Traces every face of the graph after pruning pieces that hang free.
std::vector<Face> trace_faces(const Graph& g) {
    const std::size_t nv = g.points.size(), ne = g.edges.size();
    std::vector<std::vector<std::size_t>> incident(nv);
    for (std::size_t e = 0; e < ne; ++e) {
        incident[g.edges[e][0]].push_back(e);
        incident[g.edges[e][1]].push_back(e);
    }
    std::vector<char> alive(ne, 1);
    std::vector<std::size_t> degree(nv);
    std::vector<std::size_t> stack;
    for (std::size_t v = 0; v < nv; ++v) {
        degree[v] = incident[v].size();
        if (degree[v] == 1) stack.push_back(v);
    }
    while (!stack.empty()) {
        const std::size_t v = stack.back();
        stack.pop_back();
        if (degree[v] != 1) continue;
        for (std::size_t e : incident[v]) {
            if (!alive[e]) continue;
            alive[e] = 0;
            const std::size_t other = g.edges[e][0] == v ? g.edges[e][1] : g.edges[e][0];
            --degree[v];
            if (--degree[other] == 1) stack.push_back(other);
        }
    }
    // Half-edge 2e runs from edges[e][0] to edges[e][1], 2e+1 back.
    auto from = [&](std::size_t h) { return g.edges[h / 2][h % 2]; };
    auto to = [&](std::size_t h) { return g.edges[h / 2][1 - h % 2]; };
    std::vector<std::vector<std::size_t>> out(nv);
    for (std::size_t e = 0; e < ne; ++e) {
        if (!alive[e]) continue;
        out[g.edges[e][0]].push_back(2 * e);
        out[g.edges[e][1]].push_back(2 * e + 1);
    }
    std::vector<std::size_t> position(2 * ne, 0);
    for (std::size_t v = 0; v < nv; ++v) {
        auto& list = out[v];
        const Point2D o = g.points[v];
        std::vector<std::pair<double, std::size_t>> keyed;
        for (std::size_t h : list) {
            const Point2D t = g.points[to(h)];
            keyed.push_back({std::atan2(t.y - o.y, t.x - o.x), h});
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            list[k] = keyed[k].second;
            position[list[k]] = k;
        }
    }
    std::vector<std::size_t> parent(nv);
    for (std::size_t v = 0; v < nv; ++v) parent[v] = v;
    for (std::size_t e = 0; e < ne; ++e) {
        if (alive[e]) parent[find_root(parent, g.edges[e][0])] = find_root(parent, g.edges[e][1]);
    }
    std::vector<char> used(2 * ne, 0);
    std::vector<Face> faces;
    for (std::size_t start = 0; start < 2 * ne; ++start) {
        if (!alive[start / 2] || used[start]) continue;
        Face f;
        std::size_t h = start;
        for (std::size_t guard = 0; guard <= 2 * ne && !used[h]; ++guard) {
            used[h] = 1;
            f.vertices.push_back(from(h));
            f.edges.push_back(h / 2);
            const std::size_t v = to(h);
            const auto& list = out[v];
            const std::size_t twin = h ^ 1;
            h = list[(position[twin] + list.size() - 1) % list.size()];
        }
        Loop pts;
        for (std::size_t v : f.vertices) pts.push_back(g.points[v]);
        f.area2 = loop_area2(pts);
        f.component = find_root(parent, f.vertices.front());
        faces.push_back(std::move(f));
    }
    return faces;
}

Loop face_loop(const Graph& g, const Face& f) {
    Loop out;
    for (std::size_t v : f.vertices) out.push_back(g.points[v]);
    return out;
}

// The face with each run of edges along one circle joined into one bulged segment. A run is cut
// where it would turn more than half a circle (a bulge stays at most 1, and a whole circle,
// which no single bulge can hold, becomes two halves).
BulgeLoop face_arcs(const Graph& g, const Face& f, const std::vector<Circle2>& circles) {
    BulgeLoop out;
    const std::size_t n = f.edges.size();
    if (n == 0) return out;
    // Start where a run begins, so that no run wraps past the loop's first vertex.
    std::size_t start = 0;
    const std::int64_t first = g.edge_circle[f.edges[0]];
    if (first >= 0) {
        for (std::size_t k = 1; k < n; ++k) {
            if (g.edge_circle[f.edges[k]] != first) {
                start = k;
                break;
            }
        }
    }
    auto turn = [&](const Circle2& c, Point2D a, Point2D b) {
        const Point2D u = sub(a, c.center), v = sub(b, c.center);
        return std::atan2(cross(u, v), u.x * v.x + u.y * v.y);
    };
    std::size_t k = 0;
    while (k < n) {
        const std::size_t at = (start + k) % n;
        const std::int64_t circle = g.edge_circle[f.edges[at]];
        out.vertices.push_back(g.points[f.vertices[at]]);
        if (circle < 0) {
            out.bulges.push_back(0.0);
            ++k;
            continue;
        }
        const Circle2& c = circles[static_cast<std::size_t>(circle)];
        double sweep = 0.0;
        std::size_t len = 0;
        while (k + len < n) {
            const std::size_t e = (start + k + len) % n;
            if (g.edge_circle[f.edges[e]] != circle) break;
            const double step = turn(c, g.points[f.vertices[e]], g.points[f.vertices[(e + 1) % n]]);
            if (len > 0 && std::fabs(sweep + step) > kPi + 1e-9) break;
            sweep += step;
            ++len;
        }
        out.bulges.push_back(std::tan(sweep / 4.0));
        k += len;
    }
    return out;
}

bool loop_holds(const Loop& loop, Point2D p) { return inside_loops({loop}, p); }

// Keeps the shapes of `depths` by the island style: depth 0 lies directly inside the boundary.
bool keep_depth(IslandStyle style, std::size_t depth) {
    switch (style) {
        case IslandStyle::Normal:
            return true;
        case IslandStyle::Outer:
            return depth == 0;
        case IslandStyle::Ignore:
            return false;
    }
    return false;
}

}  // namespace

double loop_area2(const Loop& loop) {
    double s = 0.0;
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2D& a = loop[i];
        const Point2D& b = loop[(i + 1) % n];
        s += a.x * b.y - b.x * a.y;
    }
    return s;
}

namespace {

// The straight steps of a curve record; with `circles`, each step's circle is named in
// `step_circle` (one per step: -1, or an index into `circles` for a step along an arc).
std::vector<Point2D> sample_curve(const core::Entity& entity, std::vector<Circle2>* circles,
                                  std::vector<std::int64_t>* step_circle) {
    const auto curve = Curve::of(entity);
    if (!curve) return {};
    std::vector<Point2D> out;
    std::int64_t circle = -1;
    auto push = [&](Point2D p) {
        if (out.empty() || out.back().x != p.x || out.back().y != p.y) {
            if (step_circle && !out.empty()) step_circle->push_back(circle);
            out.push_back(p);
        }
    };
    for (const Piece& piece : curve->pieces()) {
        if (!std::isfinite(piece.t0) || !std::isfinite(piece.t1)) return {};
        // The step onto the piece's start joins two pieces: it follows no circle.
        circle = -1;
        push(piece.point(piece.t0));
        if (circles && piece.kind == Piece::Kind::Arc && piece.r > 0 && std::isfinite(piece.r)) {
            circles->push_back({piece.c, piece.r});
            circle = static_cast<std::int64_t>(circles->size()) - 1;
        }
        const double span = piece.t1 - piece.t0;
        int steps = 1;
        switch (piece.kind) {
            case Piece::Kind::Line:
                break;
            case Piece::Kind::Arc:
                steps = static_cast<int>(
                    std::ceil(std::fabs(piece.omega * span) / kTau * kStepsPerTurn));
                break;
            case Piece::Kind::Ellipse:
                steps = static_cast<int>(std::ceil(std::fabs(span) / kTau * kStepsPerTurn));
                break;
            case Piece::Kind::Spline:
                steps = kSplineSteps;
                break;
        }
        steps = std::clamp(steps, 1, 4096);
        for (int k = 1; k <= steps; ++k) push(piece.point(piece.t0 + span * k / steps));
    }
    circle = -1;
    if (curve->closed() && !out.empty()) {
        out.push_back(out.front());
        if (step_circle && out.size() > 1) step_circle->push_back(-1);
    }
    return out;
}

}  // namespace

std::vector<Point2D> curve_points(const core::Entity& entity) {
    return sample_curve(entity, nullptr, nullptr);
}

namespace {

// The search over a given set of records, in drawing order.
BoundarySearch search_among(const std::vector<const core::Entity*>& entities, double x, double y,
                            const BoundaryOptions& options) {
    BoundarySearch search;
    std::vector<Piece2> pieces;
    std::vector<Circle2> circles;
    std::vector<std::int64_t> step_circle;
    double extent = 1.0;
    for (std::size_t s = 0; s < entities.size(); ++s) {
        if (core::entity_is<core::Hatch>(*entities[s])) continue;
        step_circle.clear();
        const auto pts = sample_curve(*entities[s], &circles, &step_circle);
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            pieces.push_back({pts[k], pts[k + 1], s, step_circle[k]});
            extent = std::max({extent, std::fabs(pts[k].x), std::fabs(pts[k].y)});
        }
        if (pieces.size() > options.max_pieces) {
            search.failure = BoundaryFailure::TooManyObjects;
            return search;
        }
    }
    const double tol = std::max(1e-6, extent * 1e-10);
    const auto params = split_params(pieces, tol);

    Graph g;
    VertexPool pool(tol);
    std::unordered_map<std::uint64_t, char> seen_edges;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::vector<double> ts = params[i];
        ts.push_back(0.0);
        ts.push_back(1.0);
        std::sort(ts.begin(), ts.end());
        const Piece2& p = pieces[i];
        std::size_t prev = pool.id(p.a);
        for (std::size_t k = 1; k < ts.size(); ++k) {
            const Point2D q = k + 1 == ts.size() ? p.b
                                                 : Point2D{p.a.x + (p.b.x - p.a.x) * ts[k],
                                                           p.a.y + (p.b.y - p.a.y) * ts[k]};
            const std::size_t v = pool.id(q);
            if (v == prev) continue;
            const std::uint64_t key = (static_cast<std::uint64_t>(std::min(v, prev)) << 32) ^
                                      static_cast<std::uint64_t>(std::max(v, prev));
            if (seen_edges.emplace(key, 1).second) {
                g.edges.push_back({prev, v});
                g.edge_source.push_back(p.source);
                g.edge_circle.push_back(p.circle);
            }
            prev = v;
        }
    }
    g.points = pool.points;
    const std::vector<Face> faces = trace_faces(g);

    const Point2D pick{x, y};
    const Face* outer = nullptr;
    for (const Face& f : faces) {
        if (f.area2 <= 0.0) continue;
        if (outer && f.area2 >= outer->area2) continue;
        if (loop_holds(face_loop(g, f), pick)) outer = &f;
    }
    if (!outer) return search;

    BoundaryResult result;
    result.outer = face_loop(g, *outer);
    // The outline of every other shape lying free inside the boundary.
    std::vector<const Face*> inside;
    std::unordered_map<std::size_t, const Face*> outline;
    for (const Face& f : faces) {
        if (f.area2 >= 0.0 || f.component == outer->component) continue;
        auto [it, fresh] = outline.emplace(f.component, &f);
        if (!fresh && f.area2 < it->second->area2) it->second = &f;
    }
    for (const auto& [component, f] : outline) {
        if (loop_holds(result.outer, g.points[f->vertices.front()])) inside.push_back(f);
    }
    std::sort(inside.begin(), inside.end(),
              [](const Face* a, const Face* b) { return a->edges.front() < b->edges.front(); });
    std::vector<const Face*> kept;
    for (const Face* f : inside) {
        std::size_t depth = 0;
        const Point2D probe = g.points[f->vertices.front()];
        for (const Face* other : inside) {
            if (other != f && loop_holds(face_loop(g, *other), probe)) ++depth;
        }
        if (keep_depth(options.islands, depth)) kept.push_back(f);
    }
    std::vector<char> used_source(entities.size(), 0);
    for (std::size_t e : outer->edges) used_source[g.edge_source[e]] = 1;
    result.arc_loops.push_back(face_arcs(g, *outer, circles));
    for (const Face* f : kept) {
        result.islands.push_back(face_loop(g, *f));
        result.arc_loops.push_back(face_arcs(g, *f, circles));
        for (std::size_t e : f->edges) used_source[g.edge_source[e]] = 1;
    }
    for (std::size_t s = 0; s < entities.size(); ++s) {
        if (used_source[s]) result.sources.push_back(core::entity_props(*entities[s]).id);
    }
    search.result = std::move(result);
    return search;
}

}  // namespace

BoundarySearch find_hatch_boundary(const core::Document& doc, double x, double y,
                                   const BoundaryOptions& options) {
    std::vector<const core::Entity*> entities;
    for (const core::Entity* e : core::all_entities(doc)) {
        if (options.boundary_set.empty()
                ? core::is_entity_hidden(doc.layers, *e)
                : std::find(options.boundary_set.begin(), options.boundary_set.end(),
                            core::entity_props(*e).id) == options.boundary_set.end())
            continue;
        entities.push_back(e);
    }
    if (!options.boundary_set.empty() || entities.size() <= kWholeDrawingSearch)
        return search_among(entities, x, y, options);
    // A big drawing is searched in growing windows around the point. A region found inside the
    // window is the true one: whatever could cut it or lie in it meets the window and so was
    // taken; a region reaching the window's edge may be cut off by what lies beyond.
    std::vector<core::Bounds> boxes;
    core::Bounds all = core::entity_bounds(*entities.front());
    for (const core::Entity* e : entities) {
        boxes.push_back(core::entity_bounds(*e));
        all.min_x = std::min(all.min_x, boxes.back().min_x);
        all.min_y = std::min(all.min_y, boxes.back().min_y);
        all.max_x = std::max(all.max_x, boxes.back().max_x);
        all.max_y = std::max(all.max_y, boxes.back().max_y);
    }
    double half = std::max({all.max_x - all.min_x, all.max_y - all.min_y, 1e-3}) / 64.0;
    for (;;) {
        const double x0 = x - half, x1 = x + half, y0 = y - half, y1 = y + half;
        std::vector<const core::Entity*> window;
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const core::Bounds& b = boxes[i];
            if (b.max_x >= x0 && b.min_x <= x1 && b.max_y >= y0 && b.min_y <= y1)
                window.push_back(entities[i]);
        }
        BoundarySearch found = search_among(window, x, y, options);
        const bool covers_all =
            x0 <= all.min_x && x1 >= all.max_x && y0 <= all.min_y && y1 >= all.max_y;
        if (covers_all || found.failure == BoundaryFailure::TooManyObjects) return found;
        if (found.result) {
            bool within = true;
            for (const Point2D& p : found.result->outer)
                within = within && p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
            if (within) return found;
        }
        half *= 4.0;
    }
}

namespace {

// A closed object's loop with its arcs whole: a circle as two half circles, a plane polyline
// with its bulges; any other shape as the steps of its loop.
BulgeLoop object_arcs(const core::Entity& e, const Loop& steps) {
    BulgeLoop out;
    if (const auto* c = core::entity_if<core::Circle>(&e); c && !core::circle_is_tilted(*c)) {
        out.vertices = {{c->center.x + c->radius, c->center.y},
                        {c->center.x - c->radius, c->center.y}};
        out.bulges = {1.0, 1.0};
        return out;
    }
    if (const auto* p = core::entity_if<core::Polyline>(&e); p && !p->is_3d && p->closed) {
        for (std::size_t i = 0; i < p->vertices.size(); ++i) {
            out.vertices.push_back({p->vertices[i].x, p->vertices[i].y});
            out.bulges.push_back(i < p->bulges.size() ? p->bulges[i] : 0.0);
        }
        return out;
    }
    out.vertices = steps;
    out.bulges.assign(steps.size(), 0.0);
    return out;
}

}  // namespace

std::vector<Loop> loops_of_objects(const core::Document& doc, const std::vector<EntityId>& ids,
                                   IslandStyle style, std::vector<BulgeLoop>* arcs) {
    std::vector<Loop> loops;
    std::vector<BulgeLoop> whole;
    // The objects are taken in the drawing's order, whatever order the ids come in.
    const core::OrderedIdSet wanted(ids);
    for (const core::Entity* e : core::all_entities(doc)) {
        if (!wanted.contains(core::entity_props(*e).id)) continue;
        const auto curve = Curve::of(*e);
        if (!curve || !curve->closed()) continue;
        Loop pts = curve_points(*e);
        if (pts.size() > 1) pts.pop_back();
        if (pts.size() < 3) continue;
        if (arcs) whole.push_back(object_arcs(*e, pts));
        loops.push_back(std::move(pts));
    }
    std::vector<Loop> kept;
    if (arcs) arcs->clear();
    for (std::size_t i = 0; i < loops.size(); ++i) {
        std::size_t depth = 0;
        for (std::size_t j = 0; j < loops.size(); ++j) {
            if (j != i && loop_holds(loops[j], loops[i].front())) ++depth;
        }
        if (depth == 0 || keep_depth(style, depth - 1)) {
            kept.push_back(loops[i]);
            if (arcs) arcs->push_back(std::move(whole[i]));
        }
    }
    return kept;
}

}  // namespace cad::geom
