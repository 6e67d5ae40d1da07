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
            return false;  // no flag to turn its sense around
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

    PathPairs& pairs_;
    const PlaneMap& map_;
};

}  // namespace

bool map_hatch_paths(HatchAsRead& kept, const PlaneMap& map) {
    std::vector<PathPairs> paths;
    paths.reserve(kept.paths.size());
    HatchAsRead::Cursor next;
    for (const HatchPathAsRead& path : kept.paths) {
        PathPairs& pairs = paths.emplace_back();
        kept.for_each_pair(path, next, [&](std::int16_t code, std::string_view value) {
            pairs.emplace_back(code, std::string(value));
        });
        PathMapper mapper(pairs, map);
        if (!((path.flags & 2) ? mapper.polyline() : mapper.edges())) return false;
    }
    std::string values;
    values.reserve(kept.values.size());
    for (const PathPairs& pairs : paths) {
        for (const auto& [code, value] : pairs) {
            values += value;
            values += '\n';
        }
    }
    kept.values = std::move(values);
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
