// A hatch's boundary paths as its file (or its pick) gave them, carried along when the hatch is
// moved, turned, scaled or mirrored, so that a save still writes its arcs and other edges rather
// than the polygons it is filled by. Every map here is a similarity: arcs stay arcs.
#include "cad/edit/hatch_paths.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/geom/hatch_edges.h"

namespace cad::edit {

using namespace cad::core;

namespace {

using PathPairs = std::vector<std::pair<std::int16_t, std::string>>;

std::optional<double> real_in(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    double v = 0;
    const auto [end, ec] = fast_float::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

class PathMapper {
public:
    PathMapper(PathPairs& pairs, const PlaneMap& map) : pairs_(pairs), map_(map) {}

    // False when a value cannot be read or mapped: the caller then keeps the paths as they were,
    // which no longer fit the hatch, so that the save writes its polygons.
    bool polyline() {
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const int code = pairs_[i].first;
            if (code == 10 && !point(i, false)) return false;
            if (code == 42 && map_.mirror && !scaled(i, -1.0)) return false;
        }
        return true;
    }

    bool edges() {
        int type = 0;
        Edge edge;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const int code = pairs_[i].first;
            if (code == 72) {
                if (!finish(type, edge)) return false;
                const auto t = real_in(pairs_[i].second);
                type = t ? static_cast<int>(*t) : 0;
                edge = {};
                continue;
            }
            switch (type) {
                case 1:
                    if ((code == 10 || code == 11) && !point(i, false)) return false;
                    break;
                case 2:
                    if (code == 10 && !point(i, false)) return false;
                    if (code == 40 && !scaled(i, map_.factor)) return false;
                    if (code == 50) edge.start = i;
                    if (code == 51) edge.end = i;
                    if (code == 73) edge.ccw = i;
                    break;
                case 3:
                    if (code == 10 && !point(i, false)) return false;
                    if (code == 11 && !point(i, true)) return false;
                    if (code == 50) edge.start = i;
                    if (code == 51) edge.end = i;
                    if (code == 73) edge.ccw = i;
                    break;
                case 4:
                    if ((code == 10 || code == 11) && !point(i, false)) return false;
                    if ((code == 12 || code == 13) && !point(i, true)) return false;
                    break;
                default:
                    break;
            }
        }
        return finish(type, edge);
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Edge {
        std::size_t start = kNone, end = kNone, ccw = kNone;
    };

    // A point (or, with `vector`, a direction and length) of the codes 1x / 2x at i and i + 1.
    bool point(std::size_t i, bool vector) {
        if (i + 1 >= pairs_.size() || pairs_[i + 1].first != pairs_[i].first + 10) return false;
        const auto x = real_in(pairs_[i].second), y = real_in(pairs_[i + 1].second);
        if (!x || !y) return false;
        const Point2D to = vector ? map_.apply_vector({*x, *y}) : map_.apply({*x, *y});
        if (!std::isfinite(to.x) || !std::isfinite(to.y)) return false;
        pairs_[i].second = fmt::format("{}", to.x);
        pairs_[i + 1].second = fmt::format("{}", to.y);
        return true;
    }

    bool scaled(std::size_t i, double factor) {
        const auto v = real_in(pairs_[i].second);
        if (!v || !std::isfinite(*v * factor)) return false;
        pairs_[i].second = fmt::format("{}", *v * factor);
        return true;
    }

    bool shifted(std::size_t i, double degrees) {
        const auto v = real_in(pairs_[i].second);
        if (!v) return false;
        pairs_[i].second = fmt::format("{}", *v + degrees);
        return true;
    }

    // Circular arcs turn with the map; one that runs counter-clockwise (73 = 1) keeps its angles
    // as they are, one that runs clockwise keeps them negated, and a mirror swaps the two. The
    // angles of an elliptic arc are parameters along its axes: only a mirror changes its sense.
    bool finish(int type, const Edge& edge) {
        if (type != 2 && type != 3) return true;
        bool ccw = true;
        if (edge.ccw != kNone) {
            const auto v = real_in(pairs_[edge.ccw].second);
            if (!v) return false;
            ccw = *v != 0;
        } else if (map_.mirror) {
            return mirrored_without_flag(type, edge);
        }
        if (type == 2) {
            const double turn = map_.turn * 180.0 / std::numbers::pi;
            const double shift = ccw != map_.mirror ? turn : -turn;
            if (edge.start != kNone && !shifted(edge.start, shift)) return false;
            if (edge.end != kNone && !shifted(edge.end, shift)) return false;
            if ((edge.start == kNone || edge.end == kNone) && shift != 0.0) return false;
        }
        if (map_.mirror) pairs_[edge.ccw].second = ccw ? "0" : "1";
        return true;
    }

    // An arc without a sense flag runs counter-clockwise, and has no flag a mirror could turn:
    // it stays counter-clockwise and runs the other way round instead, from the image of its end
    // to the image of its start. A circular arc's angles are directions (a -> turn - a); an
    // elliptic arc's are parameters along axes already mapped, which a mirror negates.
    bool mirrored_without_flag(int type, const Edge& edge) {
        if (edge.start == kNone || edge.end == kNone) return false;
        const auto s = real_in(pairs_[edge.start].second), e = real_in(pairs_[edge.end].second);
        if (!s || !e) return false;
        const double turn = type == 2 ? map_.turn * 180.0 / std::numbers::pi : 0.0;
        pairs_[edge.start].second = fmt::format("{}", turn - *e);
        pairs_[edge.end].second = fmt::format("{}", turn - *s);
        return true;
    }

    PathPairs& pairs_;
    const PlaneMap& map_;
};

// STRETCH over one path's pairs.
class PathStretcher {
public:
    PathStretcher(PathPairs& pairs, Point2D lo, Point2D hi, Point2D d)
        : pairs_(pairs), lo_(lo), hi_(hi), d_(d) {}

    bool changed = false;

    bool polyline() {
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            if (pairs_[i].first == 10 && !point(i)) return false;
        }
        return true;
    }

    bool edges() {
        std::size_t first = 0;
        int type = 0;
        for (std::size_t i = 0; i <= pairs_.size(); ++i) {
            if (i < pairs_.size() && pairs_[i].first != 72) continue;
            if (type != 0 && !edge(type, first, i)) return false;
            if (i == pairs_.size()) break;
            const auto t = real_in(pairs_[i].second);
            type = t ? static_cast<int>(*t) : 0;
            first = i + 1;
        }
        return true;
    }

private:
    bool inside(Point2D p) const {
        return p.x >= lo_.x && p.x <= hi_.x && p.y >= lo_.y && p.y <= hi_.y;
    }

    // The point of the codes 1x / 2x at i and i + 1, moved when it lies in the box.
    bool point(std::size_t i) {
        if (i + 1 >= pairs_.size() || pairs_[i + 1].first != pairs_[i].first + 10) return false;
        const auto x = real_in(pairs_[i].second), y = real_in(pairs_[i + 1].second);
        if (!x || !y) return false;
        if (!inside({*x, *y})) return true;
        set(i, *x + d_.x);
        set(i + 1, *y + d_.y);
        changed = true;
        return true;
    }

    void set(std::size_t i, double v) { pairs_[i].second = fmt::format("{}", v); }

    std::size_t find(std::size_t from, std::size_t to, int code) const {
        for (std::size_t i = from; i < to; ++i)
            if (pairs_[i].first == code) return i;
        return kNone;
    }

    std::optional<double> value_at(std::size_t i, double fallback) const {
        return i == kNone ? std::optional<double>(fallback) : real_in(pairs_[i].second);
    }

    bool edge(int type, std::size_t from, std::size_t to) {
        if (type == 1 || type == 4) {
            for (std::size_t i = from; i < to; ++i) {
                const int code = pairs_[i].first;
                if ((code == 10 || code == 11) && !point(i)) return false;
            }
            return true;
        }
        if (type != 2 && type != 3) return false;
        const std::size_t c = find(from, to, 10), m = find(from, to, 11), r = find(from, to, 40);
        const std::size_t s = find(from, to, 50), e = find(from, to, 51), f = find(from, to, 73);
        if (c == kNone || c + 1 >= to || pairs_[c + 1].first != 20) return false;
        const auto cx = real_in(pairs_[c].second), cy = real_in(pairs_[c + 1].second);
        const auto start = value_at(s, 0.0), end = value_at(e, 360.0), ccw_flag = value_at(f, 1.0);
        auto radius = value_at(r, type == 2 ? 0.0 : 1.0);
        std::optional<double> mx = 0.0, my = 0.0;
        if (type == 3) {
            if (m == kNone || m + 1 >= to || pairs_[m + 1].first != 21) return false;
            mx = real_in(pairs_[m].second), my = real_in(pairs_[m + 1].second);
        } else {
            mx = radius;
        }
        if (!cx || !cy || !start || !end || !ccw_flag || !radius || !mx || !my) return false;
        const bool ccw = *ccw_flag != 0;
        const double ratio = type == 2 ? 1.0 : *radius;
        double sweep =
            std::fmod((*end - *start) * std::numbers::pi / 180.0, 2.0 * std::numbers::pi);
        if (sweep <= 1e-12) sweep += 2.0 * std::numbers::pi;
        // A clockwise edge runs clockwise from -start, as the readers draw it.
        const double a0 = (ccw ? *start : -*start) * std::numbers::pi / 180.0;
        const double a1 = ccw ? a0 + sweep : a0 - sweep;
        const double nx = -*my * ratio, ny = *mx * ratio;
        const auto at = [&](double a) {
            return Point2D{*cx + *mx * std::cos(a) + nx * std::sin(a),
                           *cy + *my * std::cos(a) + ny * std::sin(a)};
        };
        const Point2D p0 = at(a0), p1 = at(a1);
        const bool in0 = inside(p0), in1 = inside(p1);
        if (!in0 && !in1) return true;
        changed = true;
        if (in0 && in1) {
            set(c, *cx + d_.x);
            set(c + 1, *cy + d_.y);
            return true;
        }
        // An elliptic arc with one end moved is no elliptic arc any more.
        if (type == 3 || s == kNone || e == kNone || r == kNone) return false;
        Point2D q0 = p0, q1 = p1;
        Point2D& moved = in0 ? q0 : q1;
        moved.x += d_.x;
        moved.y += d_.y;
        // The counter-clockwise arc of this sweep from `from_pt` to `to_pt`.
        const Point2D from_pt = ccw ? q0 : q1, to_pt = ccw ? q1 : q0;
        const double vx = to_pt.x - from_pt.x, vy = to_pt.y - from_pt.y, chord = std::hypot(vx, vy);
        if (!(chord > 1e-12)) return false;
        const double h = chord / 2.0 / std::tan(sweep / 2.0);
        const double ncx = (from_pt.x + to_pt.x) / 2.0 - h * vy / chord;
        const double ncy = (from_pt.y + to_pt.y) / 2.0 + h * vx / chord;
        const double nr = chord / 2.0 / std::sin(sweep / 2.0);
        const double a = std::atan2(q0.y - ncy, q0.x - ncx) * 180.0 / std::numbers::pi;
        const double new_start = ccw ? a : -a;
        set(c, ncx);
        set(c + 1, ncy);
        set(r, nr);
        set(s, new_start);
        set(e, new_start + sweep * 180.0 / std::numbers::pi);
        return std::isfinite(ncx) && std::isfinite(ncy) && std::isfinite(nr) && std::isfinite(a);
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    PathPairs& pairs_;
    Point2D lo_, hi_, d_;
};

// The paths' pairs, one list per path.
std::vector<PathPairs> path_pairs(const HatchAsRead& kept) {
    std::vector<PathPairs> paths;
    paths.reserve(kept.paths.size());
    HatchAsRead::Cursor next;
    for (const HatchPathAsRead& path : kept.paths) {
        PathPairs& pairs = paths.emplace_back();
        kept.for_each_pair(path, next, [&](std::int16_t code, std::string_view value) {
            pairs.emplace_back(code, std::string(value));
        });
    }
    return paths;
}

void store_values(HatchAsRead& kept, const std::vector<PathPairs>& paths) {
    std::string values;
    values.reserve(kept.values.size());
    for (const PathPairs& pairs : paths) {
        for (const auto& [code, value] : pairs) {
            values += value;
            values += '\n';
        }
    }
    kept.values = std::move(values);
}

}  // namespace

std::optional<std::vector<std::vector<Point3D>>> stretch_hatch_paths(HatchAsRead& kept,
                                                                     std::size_t loop_count,
                                                                     Point2D lo, Point2D hi,
                                                                     Point2D d, bool& changed) {
    changed = false;
    std::vector<PathPairs> paths = path_pairs(kept);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        PathStretcher stretcher(paths[k], lo, hi, d);
        if (!((kept.paths[k].flags & 2) ? stretcher.polyline() : stretcher.edges()))
            return std::nullopt;
        changed = changed || stretcher.changed;
    }
    store_values(kept, paths);
    std::vector<std::vector<Point3D>> loops;
    for (const geom::LoopEdges& edges : geom::hatch_loop_edges(kept, loop_count)) {
        if (edges.empty()) return std::nullopt;
        loops.push_back(geom::loop_points(edges));
        if (loops.back().size() < 2) return std::nullopt;
    }
    return loops;
}

bool map_hatch_paths(HatchAsRead& kept, const PlaneMap& map) {
    std::vector<PathPairs> paths = path_pairs(kept);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        PathMapper mapper(paths[k], map);
        if (!((kept.paths[k].flags & 2) ? mapper.polyline() : mapper.edges())) return false;
    }
    store_values(kept, paths);
    return true;
}

void carry_hatch_paths(Document& doc, const EntityId& from, const EntityId& to,
                       const PlaneMap& map) {
    if (doc.hatches_as_read.empty()) return;
    const auto it = doc.hatches_as_read.find(from);
    if (it == doc.hatches_as_read.end()) return;
    const Entity* moved = get_entity(doc, to);
    const auto* hatch = moved ? entity_if<Hatch>(moved) : nullptr;
    if (!hatch) return;
    HatchAsRead kept = it->second;
    if (!map_hatch_paths(kept, map)) return;
    kept.boundaries_fingerprint = loops_fingerprint(hatch->boundaries);
    edit_member<&Document::hatches_as_read>(doc)[to] = std::move(kept);
}

}  // namespace cad::edit
