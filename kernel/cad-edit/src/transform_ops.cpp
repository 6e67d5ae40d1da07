// Document operations on selections: move, rotate, scale, copy, mirror, align, stretch and
// arrays. Entities on locked layers and ids that name nothing are passed over.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include <fmt/format.h>
#include <tsl/robin_set.h>

#include "cad/core/change_journal.h"
#include "cad/core/change_record.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/edit/hatch_paths.h"
#include "cad/edit/transform.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;

bool on_locked_layer(const Document& doc, const Entity& entity) {
    const Layer* layer = find_layer_by_id(doc.layers, entity_props(entity).layer);
    return layer && layer->locked;
}

namespace {

using detail::LockedLayers;

// A record only read, to be copied: the journal is not told of it, as it does not change.
// `hint`: the slot the record is likely in (EntityTable::slot_hints).
const Entity* copyable(const Document& doc, const EntityId& id, EntityTable::Slot hint,
                       const LockedLayers& locked) {
    const auto it = doc.entities.find(id, hint);
    return it != doc.entities.end() && !locked.holds(it->second) ? &it->second : nullptr;
}

// The change of a record by a map of the plane, which the journal keeps in place of the record
// after it: applying it again to the record before gives that record bit for bit.
class PlaneRecordMap final : public RecordMap {
public:
    PlaneRecordMap(const PlaneMap& map, TextMirror texts) : map_(map), texts_(texts) {}
    void apply(Entity& record) const override { transform_record(record, map_, texts_); }
    // A mirror may flip a text's alignment; every other field it changes is a real.
    bool changes_reals_only(const Entity& record) const override {
        return !map_.map.mirror || !entity_is<TextEntity>(record);
    }

private:
    PreparedPlaneMap map_;
    TextMirror texts_;
};

// Defers filing new ids in the table's index of ids while copies are added, and files them on
// the way out, also of a failed copy. Nothing may look a copy up by its id meanwhile.
class CopiesFiledAtOnce {
public:
    CopiesFiledAtOnce(EntityTable& table, std::size_t count) : table_(table) {
        table_.defer_ids(count);
    }
    ~CopiesFiledAtOnce() { table_.file_deferred_ids(); }
    CopiesFiledAtOnce(const CopiesFiledAtOnce&) = delete;
    CopiesFiledAtOnce& operator=(const CopiesFiledAtOnce&) = delete;

private:
    EntityTable& table_;
};

EntityId add_copy(Document& doc, Entity copy) {
    return add_entity_with_new_id(doc, std::move(copy));
}

bool finite_box(const Bounds& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) &&
           std::isfinite(b.max_y);
}

// Whether the map carries the record out of the finite numbers, judged from its box (the corners'
// images and the box's size scaled) and, for a block reference, its scales, which the box leaves
// out; no copy of the record is made, so a check of a large selection costs a walk of its boxes.
// A record whose box is not finite already brought that along (a file may) and is not judged.
bool record_leaves_range(const Entity& e, const PlaneMap& map) {
    const Bounds b = entity_bounds(e);
    if (!finite_box(b)) return false;
    for (const Point2D corner : {Point2D{b.min_x, b.min_y}, Point2D{b.max_x, b.min_y},
                                 Point2D{b.min_x, b.max_y}, Point2D{b.max_x, b.max_y}}) {
        const Point2D to = map.apply(corner);
        if (!std::isfinite(to.x) || !std::isfinite(to.y)) return true;
    }
    if (!std::isfinite(std::max(b.max_x - b.min_x, b.max_y - b.min_y) * map.factor)) return true;
    if (const auto* ref = entity_if<BlockEntity>(&e)) {
        return !std::isfinite(ref->scale_x * map.factor) ||
               !std::isfinite(ref->scale_y * map.factor);
    }
    return false;
}

}  // namespace

bool map_is_finite(const PlaneMap& m) {
    return std::isfinite(m.m00) && std::isfinite(m.m01) && std::isfinite(m.m10) &&
           std::isfinite(m.m11) && std::isfinite(m.tx) && std::isfinite(m.ty) &&
           std::isfinite(m.turn) && std::isfinite(m.factor);
}

namespace {

// Far enough inside a double's range that a record's exact box, which its filed box holds but
// for a text turned about its position, stays finite under the map wherever the filed box does.
constexpr double kSurelyInRange = 1e300;

// Whether the record filed under `box` surely stays within the finite numbers under the map,
// judged from the box the table keeps beside it (no box of the record worked out): its corners'
// images and its size scaled stay far inside the range. False when that cannot tell (no box
// filed, a block reference's scales, anything near the range's end): the record is then judged
// by record_leaves_range.
bool surely_stays_in_range(const IndexBox& box, const Entity& e, const PlaneMap& map,
                           bool every_box_stays) {
    if (!is_indexable(box) || entity_is<BlockEntity>(e)) return false;
    if (every_box_stays) {
        // A box past a float's range is filed with infinite sides: its record is judged.
        return std::isfinite(box.min_x) && std::isfinite(box.min_y) && std::isfinite(box.max_x) &&
               std::isfinite(box.max_y);
    }
    const double lo_x = box.min_x, lo_y = box.min_y, hi_x = box.max_x, hi_y = box.max_y;
    for (const Point2D corner :
         {Point2D{lo_x, lo_y}, Point2D{hi_x, lo_y}, Point2D{lo_x, hi_y}, Point2D{hi_x, hi_y}}) {
        const Point2D to = map.apply(corner);
        if (!(std::fabs(to.x) <= kSurelyInRange && std::fabs(to.y) <= kSurelyInRange)) return false;
    }
    return std::max(hi_x - lo_x, hi_y - lo_y) * map.factor <= kSurelyInRange;
}

// A finite filed box's corners are floats, within FLT_MAX (about 3.4e38) of the origin: under a map
// whose coefficients and offset lie this far inside a double's range (any drafting move, turn,
// scale or mirror), the corners' images and the scaled size of every filed box stay within
// kSurelyInRange (2 * 1e250 * 3.5e38 + 1e299 < 1e300), so no box need be mapped to tell.
bool every_filed_box_stays_in_range(const PlaneMap& map) {
    constexpr double kModestFactor = 1e250, kModestOffset = 1e299;
    for (const double m : {map.m00, map.m01, map.m10, map.m11, map.factor}) {
        if (!(std::fabs(m) <= kModestFactor)) return false;
    }
    return std::fabs(map.tx) <= kModestOffset && std::fabs(map.ty) <= kModestOffset;
}

bool leaves_range(const Document& doc, const std::vector<EntityId>& ids,
                  const std::vector<EntityTable::Slot>& hints, const PlaneMap& map,
                  const LockedLayers& locked) {
    if (!map_is_finite(map)) return true;
    const bool every_box_stays = every_filed_box_stays_in_range(map);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto it = doc.entities.find(ids[i], hints[i]);
        if (it == doc.entities.end() || locked.holds(it->second)) continue;
        if (surely_stays_in_range(doc.entities.box_at(it.slot()), it->second, map, every_box_stays))
            continue;
        if (record_leaves_range(it->second, map)) return true;
    }
    return false;
}

}  // namespace

bool transform_leaves_range(const Document& doc, const std::vector<EntityId>& ids,
                            const PlaneMap& map) {
    return leaves_range(doc, ids, doc.entities.slot_hints(ids), map, LockedLayers(doc));
}

namespace {

std::vector<EntityId> transform_hinted(Document& doc, const std::vector<EntityId>& ids,
                                       const std::vector<EntityTable::Slot>& hints,
                                       const PlaneMap& map, const LockedLayers& locked) {
    const TextMirror texts = text_mirror_of(doc);
    const auto change = std::make_shared<const PlaneRecordMap>(map, texts);
    expect_entity_changes(doc, ids.size());
    std::vector<EntityId> out;
    out.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const EntityId& id = ids[i];
        const auto it = doc.entities.find(id, hints[i]);
        if (it == doc.entities.end() || locked.holds(it->second)) continue;
        map_entity_at(doc, it, change);
        if (entity_if<Hatch>(&it->second)) carry_hatch_paths(doc, id, id, map);
        out.push_back(id);
    }
    return out;
}

}  // namespace

std::vector<EntityId> transform_entities(Document& doc, const std::vector<EntityId>& ids,
                                         const PlaneMap& map, RangeCheck check) {
    const LockedLayers locked(doc);
    const std::vector<EntityTable::Slot> hints = doc.entities.slot_hints(ids);
    if (check == RangeCheck::Judge && leaves_range(doc, ids, hints, map, locked)) return {};
    return transform_hinted(doc, ids, hints, map, locked);
}

std::vector<EntityId> move_entities(Document& doc, const std::vector<EntityId>& ids, Point2D from,
                                    Point2D to, RangeCheck check) {
    return transform_entities(doc, ids, PlaneMap::translation({to.x - from.x, to.y - from.y}),
                              check);
}

std::vector<EntityId> rotate_entities(Document& doc, const std::vector<EntityId>& ids, Point2D base,
                                      double angle, RangeCheck check) {
    return transform_entities(doc, ids, PlaneMap::rotation(base, angle), check);
}

std::vector<EntityId> scale_entities(Document& doc, const std::vector<EntityId>& ids, Point2D base,
                                     double factor, RangeCheck check) {
    const auto map = PlaneMap::scaling(base, factor);
    if (!map) return {};
    return transform_entities(doc, ids, *map, check);
}

std::vector<EntityId> copy_entities(Document& doc, const std::vector<EntityId>& ids, Point2D from,
                                    Point2D to, RangeCheck check) {
    const PlaneMap map = PlaneMap::translation({to.x - from.x, to.y - from.y});
    const LockedLayers locked(doc);
    // Each source looked up once: the judging below and the copying read the same records.
    std::vector<const Entity*> sources;
    sources.reserve(ids.size());
    {
        const std::vector<EntityTable::Slot> hints = doc.entities.slot_hints(ids);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (const Entity* e = copyable(doc, ids[i], hints[i], locked)) sources.push_back(e);
        }
    }
    if (check == RangeCheck::Judge) {
        if (!map_is_finite(map)) return {};
        for (const Entity* e : sources) {
            if (record_leaves_range(*e, map)) return {};
        }
    }
    // The room is made before the first copy is filed, so that the sources stay where they are.
    reserve_entities(doc, sources.size());
    expect_entity_changes(doc, sources.size());
    std::vector<EntityId> out;
    out.reserve(sources.size());
    // Hatches whose boundary paths follow their copies, once the copies can be looked up.
    std::vector<std::size_t> hatches;
    {
        // The copies' ids are new and drawn at random: filed in the index of ids all at once,
        // in the order of its buckets, rather than each in a bucket out of the cache.
        const CopiesFiledAtOnce filing(doc.entities, sources.size());
        for (std::size_t k = 0; k < sources.size(); ++k) {
            // Copied once, moved into its slot.
            Entity copy = *sources[k];
            transform_record(copy, map);
            if (entity_if<Hatch>(&copy)) hatches.push_back(k);
            out.push_back(add_copy(doc, std::move(copy)));
        }
    }
    for (const std::size_t k : hatches) carry_hatch_paths(doc, entity_id(*sources[k]), out[k], map);
    return out;
}

std::vector<EntityId> mirror_entities(Document& doc, const std::vector<EntityId>& ids, Point2D p1,
                                      Point2D p2, bool keep_source, RangeCheck check) {
    const auto map = PlaneMap::mirroring(p1, p2);
    const LockedLayers locked(doc);
    const std::vector<EntityTable::Slot> hints = doc.entities.slot_hints(ids);
    if (!map || (check == RangeCheck::Judge && leaves_range(doc, ids, hints, *map, locked)))
        return {};
    const TextMirror texts = text_mirror_of(doc);
    std::vector<EntityId> out;
    if (keep_source) {
        // Each source looked up once and copied once, straight into its slot: no list of whole
        // copies beside the store. The room is made first, so that the sources stay where they
        // are.
        std::vector<const Entity*> sources;
        sources.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (const Entity* e = copyable(doc, ids[i], hints[i], locked)) sources.push_back(e);
        }
        reserve_entities(doc, sources.size());
        expect_entity_changes(doc, sources.size());
        out.reserve(sources.size());
        const PreparedPlaneMap prepared(*map);
        // Hatches whose boundary paths follow their copies, once the copies can be looked up.
        std::vector<std::size_t> hatches;
        {
            // New ids drawn at random, filed all at once as COPY files its copies.
            const CopiesFiledAtOnce filing(doc.entities, sources.size());
            for (std::size_t k = 0; k < sources.size(); ++k) {
                Entity copy = *sources[k];
                transform_record(copy, prepared, texts);
                if (entity_if<Hatch>(&copy)) hatches.push_back(k);
                out.push_back(add_copy(doc, std::move(copy)));
            }
        }
        for (const std::size_t k : hatches)
            carry_hatch_paths(doc, entity_id(*sources[k]), out[k], *map);
        return out;
    }
    // Mirroring without a copy changes each object in place by the map: same id, and the step
    // keeps what the map changed.
    return transform_hinted(doc, ids, hints, *map, locked);
}

std::variant<std::vector<EntityId>, DocumentError> align_entities(Document& doc,
                                                                  const std::vector<EntityId>& ids,
                                                                  Point2D s1, Point2D s2,
                                                                  Point2D t1, Point2D t2) {
    auto sq = [](Point2D a, Point2D b) {
        return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    };
    if (sq(s1, s2) < 1e-20)
        return DocumentError{InvalidInput{"Source points are degenerate (coincident)"}};
    if (sq(t1, t2) < 1e-20) {
        return DocumentError{InvalidInput{"Destination points are degenerate (coincident)"}};
    }
    const std::optional<PlaneMap> map = PlaneMap::alignment(s1, s2, t1, t2);
    if (!map || transform_leaves_range(doc, ids, *map))
        return DocumentError{InvalidInput{"Points must be finite numbers within range"}};
    begin_transaction(doc);
    std::vector<EntityId> out = transform_entities(doc, ids, *map);
    if (auto err = commit_transaction(doc)) return DocumentError{*err};
    return out;
}

namespace {

struct Stretcher {
    Point2D lo, hi, d;
    bool changed = false;

    bool inside(const Point3D& p) const {
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
    }
    void move(Point3D& p) {
        if (!inside(p)) return;
        p.x += d.x;
        p.y += d.y;
        changed = true;
    }
    void move_all(std::vector<Point3D>& v) {
        for (auto& p : v) move(p);
    }
    // The whole record moves when its defining point lies inside.
    void whole(Entity& e, const Point3D& key) {
        if (!inside(key)) return;
        transform_record(e, PlaneMap::translation(d));
        changed = true;
    }
};

// The arc's start and end points, which decide how it stretches.
std::pair<Point3D, Point3D> arc_ends(const Arc& a) {
    return {{a.center.x + a.radius * std::cos(a.start_angle),
             a.center.y + a.radius * std::sin(a.start_angle), a.center.z},
            {a.center.x + a.radius * std::cos(a.end_angle),
             a.center.y + a.radius * std::sin(a.end_angle), a.center.z}};
}

void stretch_arc(Arc& a, Stretcher& s) {
    const auto [p0, p1] = arc_ends(a);
    const bool in0 = s.inside(p0), in1 = s.inside(p1);
    if (in0 && in1) {
        a.center.x += s.d.x;
        a.center.y += s.d.y;
        s.changed = true;
        return;
    }
    if (!in0 && !in1) return;
    // One end moves; the arc keeps its other end and its included angle.
    double sweep = std::fmod(a.end_angle - a.start_angle, 2.0 * std::numbers::pi);
    if (sweep <= 0.0) sweep += 2.0 * std::numbers::pi;
    Point3D q0 = p0, q1 = p1;
    (in0 ? q0 : q1).x += s.d.x;
    (in0 ? q0 : q1).y += s.d.y;
    const double cx = q1.x - q0.x, cy = q1.y - q0.y, chord = std::hypot(cx, cy);
    if (chord < 1e-12) return;
    const double h = chord / 2.0 / std::tan(sweep / 2.0);
    const double mx = (q0.x + q1.x) / 2.0, my = (q0.y + q1.y) / 2.0;
    a.center.x = mx - h * cy / chord;
    a.center.y = my + h * cx / chord;
    a.radius = chord / 2.0 / std::sin(sweep / 2.0);
    a.start_angle = std::atan2(q0.y - a.center.y, q0.x - a.center.x);
    a.end_angle = a.start_angle + sweep;
    s.changed = true;
}

void stretch_record(Entity& e, Stretcher& s) {
    visit_entity(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Line>) {
                s.move(r.start);
                s.move(r.end);
            } else if constexpr (std::is_same_v<T, Arc>) {
                stretch_arc(r, s);
            } else if constexpr (std::is_same_v<T, Polyline>) {
                for (std::size_t i = 0; i < r.vertices.size(); ++i) {
                    const bool in = s.inside(r.vertices[i]);
                    s.move(r.vertices[i]);
                    if (in && i < r.vertex_widths.size()) r.vertex_widths[i].point = r.vertices[i];
                }
            } else if constexpr (std::is_same_v<T, Spline>) {
                s.move_all(r.control_points);
                if (s.changed) {
                    r.fit_points.clear();
                    r.start_tangent = {};
                    r.end_tangent = {};
                }
            } else if constexpr (std::is_same_v<T, Hatch>) {
                for (auto& loop : r.boundaries) s.move_all(loop);
                if (s.changed && r.associative && !r.boundary_refs.empty()) r.dirty = true;
            } else if constexpr (std::is_same_v<T, MlineEntity>) {
                s.move_all(r.vertices);
            } else if constexpr (std::is_same_v<T, SolidEntity>) {
                s.move(r.pt1);
                s.move(r.pt2);
                s.move(r.pt3);
                if (r.pt4) s.move(*r.pt4);
            } else if constexpr (std::is_same_v<T, WipeoutEntity>) {
                s.move_all(r.boundary);
            } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                s.move(r.definition_point);
                s.move(r.text_position);
                std::visit(
                    [&](auto& d) {
                        if constexpr (requires {
                                          d.start;
                                          d.end;
                                      }) {
                            s.move(d.start);
                            s.move(d.end);
                        } else if constexpr (requires { d.feature; }) {
                            s.move(d.feature);
                            s.move(d.leader_end);
                        }
                    },
                    r.dimension_type);
            } else if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Ellipse>) {
                s.whole(e, r.center);
            } else if constexpr (std::is_same_v<T, PointEntity>) {
                s.whole(e, r.location);
            } else if constexpr (std::is_same_v<T, TextEntity> || std::is_same_v<T, AttDefEntity>) {
                s.whole(e, r.position);
            } else if constexpr (std::is_same_v<T, BlockEntity>) {
                s.whole(e, r.insert_point);
            } else if constexpr (std::is_same_v<T, XLine> || std::is_same_v<T, Ray>) {
                s.move(r.origin);
            } else if constexpr (std::is_same_v<T, ToleranceEntity> ||
                                 std::is_same_v<T, UnderlayEntity>) {
                s.whole(e, r.insertion);
            }
        },
        e);
}

// Whether stretching the record moves it whole, the same as the displacement's translation
// would: every point stretch_record moves lies inside (for the kinds moved whole by a key point,
// that point). Hatches, kept paths and all, are left to stretch_record.
bool stretches_whole(const Entity& e, const Stretcher& s) {
    return visit_entity(
        [&](const auto& r) -> bool {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Line>) {
                return s.inside(r.start) && s.inside(r.end);
            } else if constexpr (std::is_same_v<T, Arc>) {
                const auto [p0, p1] = arc_ends(r);
                return s.inside(p0) && s.inside(p1);
            } else if constexpr (std::is_same_v<T, Polyline>) {
                // Stretching puts a moved vertex's width point on the vertex; a translation
                // moves the point itself: the same only where the two stood together.
                if (r.vertices.empty() || r.vertex_widths.size() > r.vertices.size()) return false;
                for (std::size_t i = 0; i < r.vertices.size(); ++i) {
                    if (!s.inside(r.vertices[i])) return false;
                    if (i < r.vertex_widths.size() && !(r.vertex_widths[i].point == r.vertices[i]))
                        return false;
                }
                return true;
            } else if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Ellipse>) {
                return s.inside(r.center);
            } else if constexpr (std::is_same_v<T, PointEntity>) {
                return s.inside(r.location);
            } else if constexpr (std::is_same_v<T, TextEntity> || std::is_same_v<T, AttDefEntity>) {
                return s.inside(r.position);
            } else if constexpr (std::is_same_v<T, BlockEntity>) {
                return s.inside(r.insert_point);
            } else {
                return false;
            }
        },
        e);
}

// The hatch's kept paths stretched, with its loops made from them; none when it has no kept
// paths that still describe it or an edge cannot follow the stretch.
std::optional<HatchAsRead> stretch_kept_paths(const Document& doc, const EntityId& id, Hatch& h,
                                              Stretcher& s) {
    const auto it = doc.hatches_as_read.find(id);
    if (it == doc.hatches_as_read.end() ||
        it->second.boundaries_fingerprint != loops_fingerprint(h.boundaries))
        return std::nullopt;
    HatchAsRead kept = it->second;
    bool changed = false;
    auto loops = stretch_hatch_paths(kept, h.boundaries.size(), s.lo, s.hi, s.d, changed);
    if (!loops) return std::nullopt;
    if (changed) {
        h.boundaries = std::move(*loops);
        if (h.associative && !h.boundary_refs.empty()) h.dirty = true;
        s.changed = true;
    }
    return kept;
}

}  // namespace

std::vector<EntityId> stretch_entities(Document& doc, const std::vector<EntityId>& ids,
                                       Point2D box_min, Point2D box_max, Point2D displacement) {
    std::vector<EntityId> out;
    const Point2D lo{std::min(box_min.x, box_max.x), std::min(box_min.y, box_max.y)};
    const Point2D hi{std::max(box_min.x, box_max.x), std::max(box_min.y, box_max.y)};
    const LockedLayers locked(doc);
    // A record that moves whole is changed in place by the translation, which the step keeps
    // in place of a copy of the record (as a move does): a stretch over a whole drawing mostly
    // moves records whole.
    const auto shift = std::make_shared<const PlaneRecordMap>(PlaneMap::translation(displacement),
                                                              TextMirror::Mirrored);
    const std::vector<EntityTable::Slot> hints = doc.entities.slot_hints(ids);
    expect_entity_changes(doc, ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const EntityId& id = ids[k];
        const auto it = doc.entities.find(id, hints[k]);
        if (it == doc.entities.end() || locked.holds(it->second)) continue;
        if (stretches_whole(it->second, Stretcher{lo, hi, displacement})) {
            map_entity_at(doc, it, shift);
            out.push_back(id);
            continue;
        }
        // Stretched on a copy, and handed to the drawing only when it changed: most records
        // outside the window keep every point, and the journal need not hear of them.
        Entity copy = it->second;
        Stretcher s{lo, hi, displacement};
        // A hatch whose paths are kept stretches by its edges, so that its arcs stay arcs.
        std::optional<HatchAsRead> paths;
        if (auto* h = entity_if<Hatch>(&copy)) paths = stretch_kept_paths(doc, id, *h, s);
        if (!paths) stretch_record(copy, s);
        if (!s.changed) continue;
        put_entity(doc, id, std::move(copy), it.slot());
        if (paths) {
            paths->boundaries_fingerprint =
                loops_fingerprint(entity_if<Hatch>(get_entity(doc, id))->boundaries);
            edit_member<&Document::hatches_as_read>(doc)[id] = std::move(*paths);
        }
        out.push_back(id);
    }
    return out;
}

Point2D reference_point(const Entity& entity) {
    return visit_entity(
        [&](const auto& r) -> Point2D {
            if constexpr (requires { r.insert_point; }) {
                return {r.insert_point.x, r.insert_point.y};
            } else if constexpr (requires { r.position.z; }) {
                return {r.position.x, r.position.y};
            } else if constexpr (requires {
                                     r.center.z;
                                     r.radius;
                                 }) {
                return {r.center.x, r.center.y};
            } else if constexpr (requires { r.location; }) {
                return {r.location.x, r.location.y};
            } else if constexpr (requires { r.origin; }) {
                return {r.origin.x, r.origin.y};
            } else if constexpr (std::is_same_v<std::decay_t<decltype(r)>, Ellipse>) {
                return {r.center.x, r.center.y};
            } else {
                const Bounds b = entity_bounds(entity);
                return {(b.min_x + b.max_x) / 2.0, (b.min_y + b.max_y) / 2.0};
            }
        },
        entity);
}

std::variant<std::vector<EntityId>, std::string> array_rectangular(
    Document& doc, const EntityId& source, std::uint32_t rows, std::uint32_t columns,
    double row_spacing, double column_spacing) {
    const Entity* src = get_entity(doc, source);
    if (!src) return std::string("Source entity not found");
    if (rows == 0 || columns == 0) return std::string("Array dimensions must be at least 1x1");
    const std::uint64_t copies = rectangular_array_copies(rows, columns);
    if (copies > kMaxNewEntities)
        return fmt::format("The array would make {} copies, more than {}", copies, kMaxNewEntities);
    const Entity original = *src;
    // The far corner is the copy moved furthest: when it stays finite, every copy does.
    const PlaneMap far =
        PlaneMap::translation({(columns - 1.0) * column_spacing, (rows - 1.0) * row_spacing});
    if (!map_is_finite(far) || record_leaves_range(original, far))
        return std::string("The array would reach beyond the numbers a drawing can hold");
    std::vector<EntityId> out;
    out.reserve(copies);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            if (r == 0 && c == 0) continue;
            Entity copy = original;
            const PlaneMap step = PlaneMap::translation({c * column_spacing, r * row_spacing});
            transform_record(copy, step);
            out.push_back(add_copy(doc, std::move(copy)));
            if (entity_if<Hatch>(&original)) carry_hatch_paths(doc, source, out.back(), step);
        }
    }
    return out;
}

std::variant<std::vector<EntityId>, std::string> array_polar(Document& doc, const EntityId& source,
                                                             std::uint32_t count,
                                                             double total_angle, Point2D center,
                                                             bool rotate_items) {
    const Entity* src = get_entity(doc, source);
    if (!src) return std::string("Source entity not found");
    if (count < 2) return std::string("Polar array must have at least 2 items");
    if (count - 1u > kMaxNewEntities)
        return fmt::format("The array would make {} copies, more than {}", count - 1u,
                           kMaxNewEntities);
    if (!std::isfinite(total_angle) || !std::isfinite(center.x) || !std::isfinite(center.y))
        return std::string("The array would reach beyond the numbers a drawing can hold");
    const Entity original = *src;
    const double step = total_angle / count;
    const Point2D ref = reference_point(original);
    std::vector<EntityId> out;
    for (std::uint32_t k = 1; k < count; ++k) {
        const PlaneMap turn = PlaneMap::rotation(center, step * k);
        Entity copy = original;
        const Point2D to = turn.apply(ref);
        const PlaneMap map =
            rotate_items ? turn : PlaneMap::translation({to.x - ref.x, to.y - ref.y});
        transform_record(copy, map);
        out.push_back(add_copy(doc, std::move(copy)));
        if (entity_if<Hatch>(&original)) carry_hatch_paths(doc, source, out.back(), map);
    }
    return out;
}

}  // namespace cad::edit
