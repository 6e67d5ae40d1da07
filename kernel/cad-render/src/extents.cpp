// Drawing extents: one pass over the store, references placed with their array offsets and
// attribute boxes, the result kept in the document's cache.
#include "cad/render/extents.h"

#include <algorithm>
#include <cmath>

#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/reference_extents.h"
#include "cad/core/text_metrics.h"
#include "cad/render/drawing_context.h"
#include "foreign_items.h"

namespace cad::render {

using namespace cad::core;

namespace {

// min/max where a NaN yields to the other value.
double lo(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double hi(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// A box no view can frame together with others: a coordinate that is not finite, or so large
// that the span of two such boxes overflows.
bool unplaceable(const Bounds& b) {
    for (const double c : {b.min_x, b.min_y, b.max_x, b.max_y}) {
        if (!(std::abs(c) <= kMaxPlacedCoordinate)) return true;
    }
    return false;
}

struct Acc {
    Bounds box;
    bool any = false;
    std::size_t left_out = 0;

    void add(const Bounds& b) {
        if (unplaceable(b)) {
            ++left_out;
            return;
        }
        if (!any) {
            box = b;
            any = true;
            return;
        }
        box.min_x = lo(box.min_x, b.min_x), box.min_y = lo(box.min_y, b.min_y);
        box.min_z = lo(box.min_z, b.min_z), box.max_x = hi(box.max_x, b.max_x);
        box.max_y = hi(box.max_y, b.max_y), box.max_z = hi(box.max_z, b.max_z);
    }
};

// The box of a rectangle given in the frame turned by `angle` about (px, py).
Bounds turned_box(const Bounds& b, double px, double py, double angle) {
    if (angle == 0 || !std::isfinite(angle)) return b;
    const double c = std::cos(angle), s = std::sin(angle);
    Acc acc;
    for (double x : {b.min_x, b.max_x}) {
        for (double y : {b.min_y, b.max_y}) {
            const double dx = x - px, dy = y - py;
            const double tx = px + c * dx - s * dy, ty = py + s * dx + c * dy;
            acc.add(Bounds{tx, ty, b.min_z, tx, ty, b.max_z});
        }
    }
    return acc.box;
}

// A curve through fit points can swing past them; a margin of a tenth of their span keeps it in.
Bounds fit_spline_box(const Spline& s) {
    Acc acc;
    for (const Point3D& p : s.fit_points) acc.add(Bounds{p.x, p.y, p.z, p.x, p.y, p.z});
    Bounds b = acc.box;
    const double m = 0.1 * std::max(b.max_x - b.min_x, b.max_y - b.min_y);
    b.min_x -= m, b.min_y -= m, b.max_x += m, b.max_y += m;
    return b;
}

// An entity's box as drawn: a text turned by its rotation, a spline of fit points only with
// room for its swing; else the geometry's box.
Bounds own_box(const Entity& e) {
    if (const auto* t = entity_if<TextEntity>(&e)) {
        return turned_box(entity_bounds(e), t->position.x, t->position.y, t->rotation);
    }
    if (const auto* s = entity_if<Spline>(&e);
        s && s->control_points.empty() && !s->fit_points.empty()) {
        return fit_spline_box(*s);
    }
    return entity_bounds(e);
}

// The reference's box from its contents and attributes, or none when they yield no point.
std::optional<Bounds> reference_box(const DrawingContext& ctx, const Entity& e,
                                    const BlockEntity& ref) {
    const BlockDefinition* def = ctx.block(ref.name);
    const Point3D base = def ? def->base_point : Point3D{};
    const std::vector<EntityId>* contents = &ref.entity_ids;
    static const std::vector<EntityId> kNone;
    if (contents->empty()) contents = def ? &def->entity_ids : &kNone;
    const bool has_attrs = std::any_of(ref.attributes.begin(), ref.attributes.end(),
                                       [](const AttributeRef& a) { return !(a.flags & 1); });
    const Bounds own = entity_bounds(e);
    if (contents->empty() && !has_attrs) return own;

    const double r = ref.rotation, c = std::cos(r), s = std::sin(r);
    const double rows = ref.rare().row_spacing * (std::max(ref.rare().row_count, 1) - 1);
    const double cols = ref.rare().column_spacing * (std::max(ref.rare().column_count, 1) - 1);
    const double off[4][2] = {{0, 0},
                              {-s * rows, c * rows},
                              {c * cols, s * cols},
                              {-s * rows + c * cols, c * rows + s * cols}};
    Acc acc;
    auto add_xy = [&](double x, double y) {
        for (const auto& o : off)
            acc.add(Bounds{x + o[0], y + o[1], own.min_z, x + o[0], y + o[1], own.max_z});
    };
    auto place = [&](double x, double y) {
        const double lx = (x - base.x) * ref.scale_x, ly = (y - base.y) * ref.scale_y;
        add_xy(ref.insert_point.x + c * lx - s * ly, ref.insert_point.y + s * lx + c * ly);
    };
    for (const EntityId& id : *contents) {
        const Entity* member = get_entity(ctx.doc(), id);
        if (!member || !entity_props(*member).visible) continue;
        // A nested reference reaches as far as what it draws in turn, not just its insertion
        // point: its filed box holds that (to any depth, through the definitions' cached boxes).
        const Bounds b = entity_is<BlockEntity>(*member) ? entity_index_box(ctx.doc(), *member)
                                                         : own_box(*member);
        place(b.min_x, b.min_y), place(b.max_x, b.min_y);
        place(b.min_x, b.max_y), place(b.max_x, b.max_y);
    }
    for (const AttributeRef& a : ref.attributes) {
        if (a.flags & 1) continue;
        // The text's box as the page draws it.
        const double w = a.height * core::text_advance(a.value);
        const bool back = a.mirror_x != ((a.generation_flags & 2) != 0);
        const bool down = (a.generation_flags & 4) != 0;
        const double x0 = back ? a.position.x - w : a.position.x, x1 = x0 + w;
        const double y0 = down ? a.position.y - a.height : a.position.y, y1 = y0 + a.height;
        const Bounds t =
            turned_box(Bounds{x0, y0, 0, x1, y1, 0}, a.position.x, a.position.y, a.rotation);
        add_xy(t.min_x, t.min_y), add_xy(t.max_x, t.min_y);
        add_xy(t.min_x, t.max_y), add_xy(t.max_x, t.max_y);
    }
    if (!acc.any) return std::nullopt;
    return acc.box;
}

// Every shown top-level record's box: construction lines and rays apart, as they count only when
// nothing else has extents.
void gather_extents(const Document& doc, Acc& ordinary, Acc& infinite) {
    const DrawingContext ctx(doc);
    const auto& members = ctx.block_members();
    for (const auto& [id, e] : doc.entities) {
        if (members.count(id) || !ctx.in_shown_space(entity_props(e))) continue;
        if (entity_is<XLine>(e) || entity_is<Ray>(e)) {
            const Bounds b = entity_bounds(e);
            const double cx = (b.min_x + b.max_x) / 2, cy = (b.min_y + b.max_y) / 2;
            infinite.add(Bounds{cx - 100, cy - 100, 0, cx + 100, cy + 100, 0});
        } else if (const auto* t = entity_if<TextEntity>(&e)) {
            Bounds b = own_box(e);
            if (t->rare().column_skip > 0 && t->rare().column_width > 0) {
                const double d =
                    t->rare().column_skip * (t->rare().column_width + t->rare().column_gutter);
                const double dx = d * std::cos(t->rotation), dy = d * std::sin(t->rotation);
                b.min_x += dx, b.max_x += dx, b.min_y += dy, b.max_y += dy;
            }
            ordinary.add(b);
        } else if (const auto* ref = entity_if<BlockEntity>(&e)) {
            if (auto b = reference_box(ctx, e, *ref)) ordinary.add(*b);
        } else {
            ordinary.add(own_box(e));
        }
    }
    // Records of kinds kept as read count where the lists draw them.
    visit_foreign_entities(ctx, [&](const Entity& e) { ordinary.add(own_box(e)); });
}

}  // namespace

std::optional<Bounds> drawing_extents(Document& doc) {
    if (!doc.extents_dirty && doc.extents_cache) return doc.extents_cache;
    Acc ordinary, infinite;
    gather_extents(doc, ordinary, infinite);
    std::optional<Bounds> result;
    if (ordinary.any)
        result = ordinary.box;
    else if (infinite.any)
        result = infinite.box;
    doc.extents_cache = result;
    doc.extents_dirty = false;
    return result;
}

std::size_t extents_left_out(const Document& doc) {
    Acc ordinary, infinite;
    gather_extents(doc, ordinary, infinite);
    return ordinary.left_out + infinite.left_out;
}

}  // namespace cad::render
