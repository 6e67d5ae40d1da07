// The engine's selection: window and crossing selection through the spatial index, with exact
// crossing tests for the curve kinds, and selection by ids.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include <tsl/robin_set.h>

#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/object_plane.h"
#include "cad/core/reference_extents.h"
#include "cad/render/drawing_context.h"
#include "cad/render/viewport_view.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using namespace cad::core;

namespace {

struct Rect {
    double x0, y0, x1, y1;
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Whether the segment meets the rectangle (Liang-Barsky clipping).
bool segment_meets(const Rect& r, double ax, double ay, double bx, double by) {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - r.x0, r.x1 - ax, ay - r.y0, r.y1 - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// Whether a line through (ox, oy) along (dx, dy), over parameters [t_min, +inf) or the whole
// line, meets the rectangle.
bool infinite_meets(const Rect& r, double ox, double oy, double dx, double dy, bool ray) {
    const double len = std::hypot(dx, dy);
    if (!(len > 0)) return r.contains(ox, oy);
    const double far = 1e12 / len;
    return segment_meets(r, ray ? ox : ox - dx * far, ray ? oy : oy - dy * far, ox + dx * far,
                         oy + dy * far);
}

bool arc_meets(const Rect& r, double cx, double cy, double radius, double a0, double a1) {
    if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(radius)) return false;
    // fmod, not a loop of whole turns: a file may hold an angle of 1e300.
    double sweep = std::fmod(a1 - a0, 2 * std::numbers::pi);
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
    const int n = std::max(8, static_cast<int>(sweep / (std::numbers::pi / 32)));
    double px = cx + radius * std::cos(a0), py = cy + radius * std::sin(a0);
    for (int i = 1; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        const double qx = cx + radius * std::cos(a), qy = cy + radius * std::sin(a);
        if (segment_meets(r, px, py, qx, qy)) return true;
        px = qx, py = qy;
    }
    return false;
}

bool polyline_meets(const Rect& r, const Polyline& pl) {
    const std::size_t n = pl.vertices.size();
    if (n == 1) return r.contains(pl.vertices[0].x, pl.vertices[0].y);
    const std::size_t segments = pl.closed ? n : (n ? n - 1 : 0);
    for (std::size_t i = 0; i < segments; ++i) {
        const Point3D& a = pl.vertices[i];
        const Point3D& b = pl.vertices[(i + 1) % n];
        const double bulge = i < pl.bulges.size() ? pl.bulges[i] : 0.0;
        if (std::abs(bulge) < 1e-12) {
            if (segment_meets(r, a.x, a.y, b.x, b.y)) return true;
            continue;
        }
        // A bulge is tan(θ/4) of the arc's included angle θ.
        const double theta = 4 * std::atan(bulge);
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        if (chord == 0) continue;
        const double radius = chord / (2 * std::sin(std::abs(theta) / 2));
        const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
        const double h = radius * std::cos(theta / 2);
        const double ux = -(b.y - a.y) / chord, uy = (b.x - a.x) / chord;
        const double sgn = bulge > 0 ? 1 : -1;
        const double cx = mx + sgn * h * ux, cy = my + sgn * h * uy;
        double a0 = std::atan2(a.y - cy, a.x - cx), a1 = std::atan2(b.y - cy, b.x - cx);
        if (bulge < 0) std::swap(a0, a1);
        if (arc_meets(r, cx, cy, radius, a0, a1)) return true;
    }
    return false;
}

bool crosses(const Rect& r, const Entity& e) {
    if (const auto* l = entity_if<Line>(&e))
        return segment_meets(r, l->start.x, l->start.y, l->end.x, l->end.y);
    if (const auto* c = entity_if<Circle>(&e)) {
        if (!circle_is_tilted(*c))
            return arc_meets(r, c->center.x, c->center.y, c->radius, 0, 2 * std::numbers::pi);
        // A tilted circle meets the window where the ellipse it is seen as does.
        const CircleOutline o = circle_outline(*c);
        return crosses(
            r, Entity{new_ellipse(o.center, {o.major_x, o.major_y, 0.0}, std::max(o.ratio, 1e-9))});
    }
    if (const auto* a = entity_if<Arc>(&e))
        return arc_meets(r, a->center.x, a->center.y, a->radius, a->start_angle, a->end_angle);
    if (const auto* p = entity_if<Polyline>(&e)) return polyline_meets(r, *p);
    if (const auto* x = entity_if<XLine>(&e))
        return infinite_meets(r, x->origin.x, x->origin.y, x->direction.x, x->direction.y, false);
    if (const auto* y = entity_if<Ray>(&e))
        return infinite_meets(r, y->origin.x, y->origin.y, y->direction.x, y->direction.y, true);
    if (const auto* el = entity_if<Ellipse>(&e)) {
        const double major = std::hypot(el->major_axis.x, el->major_axis.y);
        const double rot = std::atan2(el->major_axis.y, el->major_axis.x);
        const double minor = major * el->radius_ratio;
        if (!std::isfinite(el->end_param - el->start_param)) return false;
        double sweep = std::fmod(el->end_param - el->start_param, 2 * std::numbers::pi);
        if (sweep <= 0) sweep += 2 * std::numbers::pi;
        const int n = 64;
        auto at = [&](double t, double& x, double& y) {
            const double lx = major * std::cos(t), ly = minor * std::sin(t);
            x = el->center.x + lx * std::cos(rot) - ly * std::sin(rot);
            y = el->center.y + lx * std::sin(rot) + ly * std::cos(rot);
        };
        double px, py, qx, qy;
        at(el->start_param, px, py);
        for (int i = 1; i <= n; ++i) {
            at(el->start_param + sweep * i / n, qx, qy);
            if (segment_meets(r, px, py, qx, qy)) return true;
            px = qx, py = qy;
        }
        return false;
    }
    return true;  // the box already meets the window
}

// References of one walk already found not to cross the window, as placed and at their depth
// (their headers aside, which play no part in the answer). A nest that stacks many references
// of one block at one point is then walked once per level instead of once per copy.
class KnownMisses {
public:
    bool contains(const BlockEntity& ref, int depth) const {
        const auto [first, last] = entries_.equal_range(hash_of(ref, depth));
        for (auto it = first; it != last; ++it) {
            if (it->second.depth == depth && same_placement(it->second.ref, ref)) return true;
        }
        return false;
    }
    void add(const BlockEntity& ref, int depth) {
        // Kept small: a walk over many different references gains nothing from remembering them.
        if (entries_.size() >= kMaxEntries) return;
        entries_.emplace(hash_of(ref, depth), Entry{ref, depth});
    }

private:
    static constexpr std::size_t kMaxEntries = 4096;
    struct Entry {
        BlockEntity ref;
        int depth;
    };
    static std::size_t hash_of(const BlockEntity& ref, int depth) {
        std::size_t h = std::hash<std::string_view>{}(ref.name) ^ static_cast<std::size_t>(depth);
        for (double v : {ref.insert_point.x, ref.insert_point.y, ref.insert_point.z, ref.scale_x,
                         ref.scale_y, ref.rotation}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = h * 1099511628211u ^ static_cast<std::size_t>(bits ^ (bits >> 32));
        }
        return h;
    }
    static bool same_placement(const BlockEntity& a, const BlockEntity& b) {
        return a.name == b.name && a.insert_point == b.insert_point && a.scale_x == b.scale_x &&
               a.scale_y == b.scale_y && a.rotation == b.rotation && a.entity_ids == b.entity_ids &&
               a.attributes == b.attributes && a.rare() == b.rare();
    }
    std::unordered_multimap<std::size_t, Entry> entries_;
};

// A reference crosses the window where anything it draws does, or its attributes' box. Only
// members whose boxes meet the window are placed, and the walk stops on the first hit.
bool placed_crosses(const Document& doc, const Rect& r, const Entity& e, int depth,
                    PlacementBudget& budget, KnownMisses& misses) {
    const auto* ref = entity_if<BlockEntity>(&e);
    if (!ref) return crosses(r, e);
    if (misses.contains(*ref, depth)) return false;
    bool hit = false;
    const Bounds window{r.x0, r.y0, 0, r.x1, r.y1, 0};
    const bool drew = for_each_placed_member(
        doc, *ref, depth, budget,
        [&](const Entity& member, int inner) {
            if (!hit && placed_crosses(doc, r, member, inner, budget, misses)) {
                hit = true;
                budget.stop();
            }
        },
        &window);
    if (hit) return true;
    if (!drew || !ref->attributes.empty()) {
        BlockEntity bare = *ref;
        bare.name.clear();
        bare.entity_ids.clear();
        const Bounds b = entity_index_box(doc, Entity{bare});
        return b.min_x <= r.x1 && b.max_x >= r.x0 && b.min_y <= r.y1 && b.max_y >= r.y0;
    }
    misses.add(*ref, depth);
    return false;
}

}  // namespace

std::vector<EntityId> SelectionService::entities_in_window(double x1, double y1, double x2,
                                                           double y2, bool crossing,
                                                           const std::optional<Space>& space,
                                                           std::vector<EntityId> room) const {
    const Rect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const render::DrawingContext ctx(doc());
    const auto& members = ctx.block_members();
    const EntityTable& table = doc().entities;
    // Records are judged in slot order, the order they sit in memory, rather than the index's.
    std::vector<EntityTable::Slot> slots =
        slots_in_rect_in_slot_order(doc(), r.x0, r.y0, r.x1, r.y1);
    const double lo_x = std::fmin(x1, x2), hi_x = std::fmax(x1, x2);
    const double lo_y = std::fmin(y1, y2), hi_y = std::fmax(y1, y2);
    std::size_t kept = 0;
    // The ids are gathered beside their slots while the records are read, so that putting them
    // in drawing order need not read the records again.
    std::vector<EntityId> ids = std::move(room);
    ids.clear();
    ids.reserve(slots.size());
    for (const EntityTable::Slot s : slots) {
        const Entity& e = table.at(s).second;
        const EntityId& id = entity_id(e);
        if (!members.empty() && members.count(id)) continue;
        // A given space is seen from elsewhere (the model through a viewport): only its own
        // entities, shown by their layers, take part.
        const EntityProperties& props = entity_props(e);
        if (space ? !(props.space == *space) || !props.visible || !ctx.layer_shown(props.layer)
                  : ctx.is_hidden(e))
            continue;
        bool take;
        const IndexBox& filed = table.box_at(s);
        if (lo_x <= filed.min_x && filed.max_x <= hi_x && lo_y <= filed.min_y &&
            filed.max_y <= hi_y) {
            // All it draws lies within its filed box, so within the window: a crossing takes
            // it as a window does, without placing what it draws.
            take = true;
        } else if (crossing) {
            PlacementBudget budget;
            KnownMisses misses;
            take = placed_crosses(doc(), r, e, 0, budget, misses);
        } else {
            // Only a record whose filed box crosses the window's edge needs its exact box.
            const Bounds b = entity_index_box(doc(), e);
            take = r.contains(b.min_x, b.min_y) && r.contains(b.max_x, b.max_y);
        }
        if (take) {
            slots[kept++] = s;
            ids.push_back(id);
        }
    }
    slots.resize(kept);
    return slot_ids_in_drawing_order(doc(), std::move(slots), std::move(ids));
}

void SelectionService::take_window(double x1, double y1, double x2, double y2, bool crossing,
                                   void (*write)(const std::vector<EntityId>&, std::string&),
                                   std::string& out) {
    if (!finite_arguments({x1, y1, x2, y2})) throw_not_finite(engine_.commands().reply_language());
    // Through a worked viewport the window selects in the model: the part of it inside the
    // viewport's window, mapped to the model points it shows.
    const core::ViewportEntity* vp = engine_.layouts().worked_viewport();
    std::optional<LayoutsService::SelectionPoint> a = engine_.layouts().selection_point(x1, y1),
                                                  b = engine_.layouts().selection_point(x2, y2);
    if (vp) {
        const auto view = render::viewport_view(*vp);
        const auto inside = [&](double x, double lo, double hi) { return std::clamp(x, lo, hi); };
        a = engine_.layouts().selection_point(inside(x1, view->x0, view->x1),
                                              inside(y1, view->y0, view->y1));
        b = engine_.layouts().selection_point(inside(x2, view->x0, view->x1),
                                              inside(y2, view->y0, view->y1));
    }
    if (auto reply = engine_.commands().command_window(a->x, a->y, b->x, b->y, crossing)) {
        out = reply->dump();
        return;
    }
    const auto pickadd = doc().sys_vars->get_sysvar_int("PICKADD");
    const bool replace = (pickadd && *pickadd == 0) || state().selection.empty();
    // A window that takes the selection's place is written into the room of the one it
    // replaces, which for a whole drawing spares a fresh list's memory.
    std::vector<EntityId> ids =
        entities_in_window(a->x, a->y, b->x, b->y, crossing, a->space,
                           replace ? state().selection.release_ids() : std::vector<EntityId>{});
    write(ids, out);
    // The window's ids are distinct: taking them as the whole selection builds no index.
    if (replace) {
        state().selection.assign_distinct(std::move(ids));
        pruned_at_ = doc().entities.removal_mark();  // all stored now
    } else {
        state().selection.insert(ids.begin(), ids.end());
    }
}

std::string SelectionService::select_window(double x1, double y1, double x2, double y2,
                                            bool crossing) {
    std::string out;
    take_window(x1, y1, x2, y2, crossing, write_ids_json, out);
    return out;
}

const std::string& SelectionService::select_window_packed(double x1, double y1, double x2,
                                                          double y2, bool crossing) {
    take_window(x1, y1, x2, y2, crossing, write_packed_ids, packed_reply_);
    return packed_reply_;
}

void SelectionService::set_selection(OrderedIdSet ids) {
    state().selection = std::move(ids);
    // Ids from anywhere: the next prune looks at them all.
    pruned_at_ = {};
}

std::string SelectionService::clear_selection() {
    // Emptied in place: its room serves the next window.
    state().selection.clear();
    pruned_at_ = {};
    return R"({"status":"ok"})";
}

std::string SelectionService::select_by_ids(const std::string& ids_json_text) {
    OrderedIdSet ids;
    for (const EntityId& id : parse_id_list(ids_json_text)) {
        if (doc().entities.contains(id)) ids.insert(id);
    }
    set_selection(std::move(ids));
    pruned_at_ = doc().entities.removal_mark();
    return ids_json(state().selection);
}

std::string SelectionService::selection_ids() const { return ids_json(state().selection); }

const std::string& SelectionService::selection_ids_packed() const {
    write_packed_ids(state().selection, packed_reply_);
    return packed_reply_;
}

void SelectionService::prune_selection() {
    const EntityTable& table = doc().entities;
    OrderedIdSet& selection = state().selection;
    std::span<const EntityId> removed;
    if (!table.removed_since(pruned_at_, removed) || removed.size() >= selection.size()) {
        // Each id looked for where the table likely keeps it: a whole drawing's selection,
        // one look-up in the index after another, would wait for memory at each. An erased
        // selection is found gone by those look-ups already.
        constexpr EntityTable::Slot kGone = EntityTable::kNoSlot - 1;
        const std::vector<EntityTable::Slot> hints = table.slot_hints(selection.ids(), kGone);
        std::size_t at = 0;
        selection.erase_if([&](const EntityId& id) {
            const EntityTable::Slot hint = hints[at++];
            return hint == kGone || table.find(id, hint) == table.end();
        });
    } else if (!removed.empty()) {
        tsl::robin_set<EntityId, UuidHash> gone;
        for (const EntityId& id : removed) {
            // An id taken out may have been stored again since (an undone erase). The selection
            // is not asked: a whole drawing's selection taken from a window has no index yet,
            // and building one to learn that an entity added since is not in it costs more
            // than the one pass below.
            if (!table.contains(id)) gone.insert(id);
        }
        if (!gone.empty()) selection.erase_if([&](const EntityId& id) { return gone.count(id); });
    }
    pruned_at_ = table.removal_mark();
    if (state().grip_entity && !get_entity(doc(), *state().grip_entity)) {
        state().grip_entity.reset();
        state().grip_index.reset();
        state().grip_mode = 0;
    }
}

}  // namespace cad::wasm
