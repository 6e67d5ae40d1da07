// Overkill: duplicate lines and circles, and lines lying on other lines, found through the
// spatial index so that a large drawing is not compared pair by pair.
#include "cad/edit/overkill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "cad/core/assert.h"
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

namespace {

// What a pair of candidates (the earlier one first, in the order given) makes of each other:
// the later one goes (equal, or lying on the earlier), or the earlier one goes (lying on the
// later). A pair's answer depends on the two records only, so every pair is judged first, in
// any order, and the answers are applied in the order given after.
enum class PairFate : std::uint8_t { LaterGoes, EarlierGoes };
struct JudgedPair {
    std::uint32_t earlier, later;
    PairFate fate;
};

std::optional<PairFate> judge_pair(const Entity& a, const Entity& b, double d) {
    if (const auto* la = entity_if<Line>(&a)) {
        const auto* lb = entity_if<Line>(&b);
        if (!lb) return std::nullopt;
        if (same_ends(*la, *lb, d) || lies_on(*lb, *la, d)) return PairFate::LaterGoes;
        if (lies_on(*la, *lb, d)) return PairFate::EarlierGoes;
        return std::nullopt;
    }
    const auto* ca = entity_if<Circle>(&a);
    const auto* cb = entity_if<Circle>(&b);
    // Centres compare only within one plane.
    if (ca && cb && ca->extrusion == cb->extrusion && dist3(ca->center, cb->center) <= d &&
        std::fabs(ca->radius - cb->radius) <= d)
        return PairFate::LaterGoes;
    return std::nullopt;
}

// A key that keeps boxes near each other near each other in order (the Z-order curve over the
// candidates' extent): neighbours asked for one after another read the same parts of the index.
struct Extent {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
};
std::uint64_t z_order(double x, double y, const Extent& extent) {
    constexpr double kCells = 1 << 21;
    // A point off the extent (not a number, or endless) takes an end cell: only the order of
    // asking follows from the key, never an answer.
    const auto cell = [&](double v, double lo, double hi) -> std::uint64_t {
        const double t = hi > lo ? (v - lo) / (hi - lo) * kCells : 0.0;
        if (!(t > 0)) return 0;
        return t >= kCells - 1 ? static_cast<std::uint64_t>(kCells - 1)
                               : static_cast<std::uint64_t>(t);
    };
    const auto spread = [](std::uint64_t v) {
        v &= 0x1FFFFF;
        v = (v | v << 32) & 0x1F00000000FFFFull;
        v = (v | v << 16) & 0x1F0000FF0000FFull;
        v = (v | v << 8) & 0x100F00F00F00F00Full;
        v = (v | v << 4) & 0x10C30C30C30C30C3ull;
        v = (v | v << 2) & 0x1249249249249249ull;
        return v;
    };
    return spread(cell(x, extent.min_x, extent.max_x)) | spread(cell(y, extent.min_y, extent.max_y))
                                                             << 1;
}

}  // namespace

std::vector<EntityId> find_overkill(const Document& doc, const std::vector<EntityId>& ids,
                                    double tolerance) {
    const double d = std::isnan(tolerance) ? 1e-12 : std::max(tolerance, 1e-12);
    const EntityTable& table = doc.entities;
    const std::size_t n = ids.size();
    // Each listed record found once, by its slot; the index of the list each slot holds (the
    // first, for an id listed twice), with the record's kind of candidate in its top bits: a
    // neighbour of another kind is passed over without reading its record, which in a large
    // drawing would wait for memory.
    constexpr std::uint32_t kUnlisted = ~std::uint32_t{0};
    constexpr unsigned kKindShift = 30;
    constexpr std::uint32_t kAtMask = (std::uint32_t{1} << kKindShift) - 1;
    CAD_ASSERT(n < kAtMask, "too many objects for overkill to number");
    const auto kind_of = [](const Entity& e) -> std::uint32_t {
        return entity_is<Line>(e) ? 1 : entity_is<Circle>(e) ? 2 : 0;
    };
    std::vector<const Entity*> records(n, nullptr);
    std::vector<std::uint32_t> listed_at(table.slot_end(), kUnlisted);
    std::vector<char> locked(n, 0);
    {
        const detail::LockedLayers locked_layers(doc);
        const std::vector<EntityTable::Slot> hints = table.slot_hints(ids);
        for (std::size_t i = 0; i < n; ++i) {
            const auto it = table.find(ids[i], hints[i]);
            if (it == table.end() || listed_at[it.slot()] != kUnlisted) continue;
            records[i] = &it->second;
            listed_at[it.slot()] = static_cast<std::uint32_t>(i) | kind_of(it->second)
                                                                       << kKindShift;
            locked[i] = locked_layers.holds(it->second);
        }
    }
    // The lines and circles, with their boxes, asked for in an order that follows the plane.
    struct Candidate {
        std::uint64_t key;
        std::uint32_t at;
        std::uint32_t kind;
        Bounds box;
    };
    std::vector<Candidate> candidates;
    Extent extent;
    for (std::size_t i = 0; i < n; ++i) {
        const Entity* a = records[i];
        const std::uint32_t kind = a ? kind_of(*a) : 0;
        if (kind == 0) continue;
        const Bounds box = entity_bounds(*a);
        candidates.push_back({0, static_cast<std::uint32_t>(i), kind, box});
        const double x = (box.min_x + box.max_x) / 2, y = (box.min_y + box.max_y) / 2;
        if (std::isfinite(x) && std::isfinite(y)) {
            extent.min_x = std::min(extent.min_x, x);
            extent.max_x = std::max(extent.max_x, x);
            extent.min_y = std::min(extent.min_y, y);
            extent.max_y = std::max(extent.max_y, y);
        }
    }
    for (Candidate& c : candidates)
        c.key = z_order((c.box.min_x + c.box.max_x) / 2, (c.box.min_y + c.box.max_y) / 2, extent);
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& x, const Candidate& y) { return x.key < y.key; });
    std::vector<JudgedPair> pairs;
    std::vector<EntityTable::Slot> near;
    for (const Candidate& c : candidates) {
        const Entity& a = *records[c.at];
        slots_in_rect(doc, c.box.min_x - d, c.box.min_y - d, c.box.max_x + d, c.box.max_y + d,
                      near);
        for (const EntityTable::Slot s : near) {
            const std::uint32_t listed = listed_at[s];
            if (listed == kUnlisted || listed >> kKindShift != c.kind) continue;
            const std::uint32_t j = listed & kAtMask;
            // Each pair once, from its earlier member.
            if (j <= c.at) continue;
            if (const auto fate = judge_pair(a, *records[j], d)) pairs.push_back({c.at, j, *fate});
        }
    }
    // The answers in the order given: an earlier record gone takes no later one with it, and a
    // record that went is not compared again.
    std::sort(pairs.begin(), pairs.end(), [](const JudgedPair& x, const JudgedPair& y) {
        return x.earlier != y.earlier ? x.earlier < y.earlier : x.later < y.later;
    });
    std::vector<char> marked(n, 0);
    auto mark = [&](std::size_t i) {
        if (locked[i]) return false;
        marked[i] = 1;
        return true;
    };
    for (std::size_t k = 0; k < pairs.size();) {
        const std::uint32_t i = pairs[k].earlier;
        std::size_t end = k;
        while (end < pairs.size() && pairs[end].earlier == i) ++end;
        if (!marked[i]) {
            for (; k < end; ++k) {
                const JudgedPair& p = pairs[k];
                if (marked[p.later]) continue;
                if (p.fate == PairFate::LaterGoes) {
                    mark(p.later);
                } else if (mark(i)) {
                    break;
                }
            }
        }
        k = end;
    }
    std::vector<EntityId> out;
    for (std::size_t i = 0; i < n; ++i) {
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
