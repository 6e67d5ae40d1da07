// Building the display list: one walk over the drawing order feeds the JSON writer, the item
// encoder or, for the ten common kinds, the direct binary encoder.
#include "cad/render/display_list.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <tsl/robin_map.h>

#include "binary_entity_item.h"
#include "block_instances.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/render/binary_display_list.h"
#include "cad/render/viewport_view.h"
#include "dimension_items.h"
#include "entity_parts.h"
#include "foreign_items.h"
#include "polyline_width.h"
#include "uuid_text.h"

namespace cad::render {

using namespace cad::core;

namespace {

// Visits the top-level entities the list shows, in draw order, and hands `window` each viewport
// of the current paper layout whose contents show (a viewport on a layer that is off loses only
// its frame).
template <typename F, typename W>
void for_each_listed_entity(const DrawingContext& ctx, F&& f, W&& window) {
    const Document& doc = ctx.doc();
    const auto& members = ctx.block_members();
    const bool any_members = !members.empty();
    const bool paper = ctx.paper_current();
    for (const EntityId& id : doc.draw_order) {
        const Entity* e = get_entity(doc, id);
        if (!e || (any_members && members.count(id))) continue;
        if (!ctx.is_hidden(*e)) f(*e);
        if (!paper) continue;
        if (const auto* vp = entity_if<ViewportEntity>(e)) {
            const Layer* layer = ctx.layer(vp->props.layer);
            if (vp->props.visible && !(layer && layer->frozen) && ctx.in_shown_space(vp->props)) {
                window(*vp);
            }
        }
    }
}

template <typename F>
void for_each_listed_entity(const DrawingContext& ctx, F&& f) {
    for_each_listed_entity(ctx, f, [](const ViewportEntity&) {});
}

class JsonSink : public ItemSink {
public:
    explicit JsonSink(TextBuffer& out) : out_(out) {}
    void item(const DisplayItem& item) override {
        if (!first_) out_.push_back(',');
        first_ = false;
        write_item_json(item, out_);
    }

private:
    TextBuffer& out_;
    bool first_ = true;
};

class BinarySink : public ItemSink {
public:
    explicit BinarySink(BinaryListWriter& w) : w_(w) {}
    void item(const DisplayItem& item) override { w_.add_item(item); }
    bool entity(const DrawingContext& ctx, const Entity& e,
                const ReferenceMember* member) override {
        return write_entity_item(ctx, e, member, w_);
    }

private:
    BinaryListWriter& w_;
};

class CompactSink : public ItemSink {
public:
    explicit CompactSink(CompactListWriter& w) : w_(w) {}
    void item(const DisplayItem& item) override { w_.add_item(item); }

private:
    CompactListWriter& w_;
};

// Emits one entity: inserts through their expansion, everything else as its own item.
void emit_entity(const DrawingContext& ctx, const Entity& e, DisplayItem& scratch, ItemSink& sink) {
    if (const auto* insert = entity_if<BlockEntity>(&e)) {
        entity_json_with_blocks(ctx, *insert, 0, Matrix4::identity(), sink);
        return;
    }
    if (!sink.entity(ctx, e, nullptr)) {
        entity_json_value(ctx, e, scratch);
        sink.item(scratch);
    }
    if (has_part_items(ctx, e)) emit_part_items(ctx, e, Matrix4::identity(), sink);
}

// The part of a polygon inside the rectangle [x0, x1] x [y0, y1] (clipped edge by edge against
// the rectangle's four sides); fewer than three points when nothing of it is inside.
std::vector<Point2D> clip_to_window(std::vector<Point2D> poly, const ViewportView& w) {
    const auto side = [&](auto inside, auto cut) {
        std::vector<Point2D> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point2D& a = poly[(i + poly.size() - 1) % poly.size()];
            const Point2D& b = poly[i];
            const bool ina = inside(a), inb = inside(b);
            if (inb) {
                if (!ina) out.push_back(cut(a, b));
                out.push_back(b);
            } else if (ina) {
                out.push_back(cut(a, b));
            }
        }
        poly = std::move(out);
    };
    const auto at_x = [](double x) {
        return [x](const Point2D& a, const Point2D& b) {
            return Point2D{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
        };
    };
    const auto at_y = [](double y) {
        return [y](const Point2D& a, const Point2D& b) {
            return Point2D{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
        };
    };
    side([&](const Point2D& p) { return p.x >= w.x0; }, at_x(w.x0));
    side([&](const Point2D& p) { return p.x <= w.x1; }, at_x(w.x1));
    side([&](const Point2D& p) { return p.y >= w.y0; }, at_y(w.y0));
    side([&](const Point2D& p) { return p.y <= w.y1; }, at_y(w.y1));
    return poly;
}

// The model seen through one viewport: every item placed on the paper by the viewport's map,
// its id prefixed with the viewport's so that two viewports never share one, and cut to the
// window: all of them one clip group (keyed by "insert_id"), except the members of a clipped
// reference, which form a group of their own cut to both the reference's boundary and the window.
class ViewportSink : public ItemSink {
public:
    ViewportSink(ItemSink& out, const ViewportEntity& vp, const ViewportView& view,
                 std::vector<Point2D> outline)
        : out_(out), view_(view), window_clip_(std::move(outline)) {
        prefix_ = "vp:";
        prefix_.append(uuid_text(vp.props.id.bytes).view());
        window_group_ = prefix_;
        prefix_.push_back(':');
    }
    // The items that follow, up to the next call, belong to this top-level reference; a clipped
    // one shows only inside its boundary (model coordinates) as well as inside the window.
    // Answers false when nothing of the reference can show.
    bool begin_reference(const BlockEntity* ref, const Matrix4& map) {
        group_ = &window_group_;
        clip_ = &window_clip_;
        if (!ref || ref->rare().clip_boundary.size() < 2 || !ref->rare().clip_enabled) return true;
        std::vector<Point2D> poly;
        const auto& b = ref->rare().clip_boundary;
        if (b.size() == 2) {
            poly = {{b[0].x, b[0].y}, {b[1].x, b[0].y}, {b[1].x, b[1].y}, {b[0].x, b[1].y}};
        } else {
            for (const Point3D& q : b) poly.push_back({q.x, q.y});
        }
        for (Point2D& q : poly) {
            const Point3D on_paper = map.apply_point({q.x, q.y, 0});
            q = {on_paper.x, on_paper.y};
        }
        reference_clip_ = clip_to_window(std::move(poly), view_);
        if (reference_clip_.size() < 3) return false;
        reference_group_.assign(prefix_);
        reference_group_.append(uuid_text(ref->props.id.bytes).view());
        group_ = &reference_group_;
        clip_ = &reference_clip_;
        return true;
    }
    void item(const DisplayItem& source) override {
        item_ = source;
        if (const ItemField* id = item_.find("id")) {
            id_.assign(prefix_);
            id_.append(item_.text(*id));
            item_.set_text("id", id_, false);
        }
        item_.set_text("insert_id", *group_, false);
        item_.remove("clip_boundary");
        JsonWriter w = item_.begin_json("clip_boundary", false);
        w.begin_object().field("inverted", false);
        if (clip_ == &window_clip_ && window_clip_.empty()) {
            w.key("type").string("rectangular");
            w.key("vertices").begin_array();
            w.begin_object().field("x", view_.x0).field("y", view_.y0).end_object();
            w.begin_object().field("x", view_.x1).field("y", view_.y1).end_object();
        } else {
            w.key("type").string("polygonal");
            w.key("vertices").begin_array();
            for (const Point2D& q : *clip_)
                w.begin_object().field("x", q.x).field("y", q.y).end_object();
        }
        w.end_array().end_object();
        item_.end_json();
        out_.item(item_);
    }

private:
    ItemSink& out_;
    const ViewportView& view_;
    std::string prefix_, window_group_, reference_group_, id_;
    const std::vector<Point2D> window_clip_;  // the outline; empty stands for the window itself
    std::vector<Point2D> reference_clip_;
    const std::string* group_ = &window_group_;
    const std::vector<Point2D>* clip_ = &window_clip_;
    DisplayItem item_;
};

// Emits what a viewport shows of the model: the entities not frozen in it, placed and clipped.
[[gnu::noinline]] void emit_viewport_contents(const DrawingContext& ctx, const ViewportEntity& vp,
                                              DisplayItem& scratch, ItemSink& sink) {
    const std::optional<ViewportView> view = viewport_view(vp);
    if (!view || !view->model_to_paper) return;
    const Matrix4& map = *view->model_to_paper;
    ViewportSink out(sink, vp, *view, viewport_clip_outline(ctx.doc(), vp));
    Entity copy;
    const auto& members = ctx.block_members();
    const auto& frozen = vp.frozen_layers;
    for (const EntityId& id : ctx.doc().draw_order) {
        const Entity* e = get_entity(ctx.doc(), id);
        if (!e || members.count(id)) continue;
        const EntityProperties& p = entity_props(*e);
        if (p.space.kind != Space::Kind::Model || !p.visible || !ctx.layer_shown(p.layer)) continue;
        if (entity_is<ViewportEntity>(*e)) continue;
        if (!frozen.empty() && std::find(frozen.begin(), frozen.end(), p.layer) != frozen.end()) {
            continue;
        }
        if (const auto* insert = entity_if<BlockEntity>(e)) {
            if (out.begin_reference(insert, map))
                entity_json_with_blocks(ctx, *insert, 0, map, out);
            out.begin_reference(nullptr, map);
            continue;
        }
        copy = *e;
        transform_entity(copy, map);
        entity_json_value(ctx, copy, scratch);
        if (const auto* dim = entity_if<DimensionEntity>(e)) {
            // Measured on the paper the dimension would read the model's size times the scale,
            // with arrowheads and text at their unscaled paper size: its picture is the model's,
            // carried to the paper.
            for (std::string_view key : kDimensionPictureKeys) scratch.remove(key);
            add_dimension_picture(ctx, *dim, scratch, &map);
            // The value too: a size measured again on the paper is the model's times the scale
            // (a kept measurement and an angle are not).
            if (!(dim->actual_measurement > 0) &&
                !std::holds_alternative<DimAngular>(dim->dimension_type)) {
                const double measured = scratch.number_or_zero("measurement");
                scratch.remove("measurement");
                scratch.add_real("measurement", measured / transform_traits(map).scale);
            }
        }
        out.item(scratch);
        if (has_part_items(ctx, *e)) emit_part_items(ctx, *e, map, out);
    }
    emit_foreign_viewport_items(ctx, map, frozen, scratch, out);
}

// ---- Direct encoding ----

double f(double v) { return std::isfinite(v) ? v : 0.0; }

struct DirectFloats {
    std::vector<double>& out;

    std::uint8_t operator()(const Line& e) {
        out.insert(out.end(), {f(e.start.x), f(e.start.y), f(e.end.x), f(e.end.y)});
        return 1;
    }
    std::uint8_t operator()(const Circle& e) {
        out.insert(out.end(), {f(e.center.x), f(e.center.y), f(e.radius)});
        return 2;
    }
    std::uint8_t operator()(const Arc& e) {
        out.insert(out.end(),
                   {f(e.center.x), f(e.center.y), f(e.radius), f(e.start_angle), f(e.end_angle)});
        return 3;
    }
    std::uint8_t operator()(const Polyline& e) {
        const std::size_t n = e.vertices.size();
        reserve_floats(out, 2 + 3 * n);
        out.push_back(e.closed ? 1.0 : 0.0);
        out.push_back(static_cast<double>(n));
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(f(e.vertices[i].x));
            out.push_back(f(e.vertices[i].y));
            out.push_back(i < e.bulges.size() ? f(e.bulges[i]) : 0.0);
        }
        return 4;
    }
    std::uint8_t operator()(const Ellipse& e) {
        out.insert(out.end(), {f(e.center.x), f(e.center.y), f(e.major_axis.x), f(e.major_axis.y),
                               f(e.radius_ratio), f(e.start_param), f(e.end_param)});
        return 5;
    }
    std::uint8_t operator()(const Spline& e) {
        out.push_back(static_cast<double>(e.degree));
        out.push_back(static_cast<double>(e.control_points.size()));
        for (const Point3D& p : e.control_points) out.insert(out.end(), {f(p.x), f(p.y)});
        out.push_back(static_cast<double>(e.fit_points.size()));
        for (const Point3D& p : e.fit_points) out.insert(out.end(), {f(p.x), f(p.y)});
        return 6;
    }
    std::uint8_t operator()(const PointEntity& e) {
        out.insert(out.end(), {f(e.location.x), f(e.location.y)});
        return 7;
    }
    std::uint8_t operator()(const XLine& e) {
        out.insert(out.end(), {f(e.origin.x), f(e.origin.y), f(e.direction.x), f(e.direction.y)});
        return 8;
    }
    std::uint8_t operator()(const Ray& e) {
        out.insert(out.end(), {f(e.origin.x), f(e.origin.y), f(e.direction.x), f(e.direction.y)});
        return 9;
    }
    std::uint8_t operator()(const TextEntity& e) {
        out.insert(out.end(),
                   {f(e.position.x), f(e.position.y), f(e.height), f(e.rotation), f(e.width_factor),
                    static_cast<double>(e.alignment_h), static_cast<double>(e.alignment_v),
                    f(e.reference_width), static_cast<double>(e.rare().column_type),
                    static_cast<double>(e.rare().column_count), f(e.rare().column_width),
                    f(e.rare().column_gutter), f(e.rare().column_height),
                    static_cast<double>(e.rare().column_skip)});
        return 10;
    }
    template <typename T>
    std::uint8_t operator()(const T&) {
        return 0;
    }
};

bool is_direct_kind(EntityKind k) {
    switch (k) {
        case EntityKind::Line:
        case EntityKind::Circle:
        case EntityKind::Arc:
        case EntityKind::Polyline:
        case EntityKind::Point:
        case EntityKind::Text:
        case EntityKind::Ellipse:
        case EntityKind::Spline:
        case EntityKind::XLine:
        case EntityKind::Ray:
            return true;
        default:
            return false;
    }
}

// A spline with knots or end tangents, a polyline with widths, a slanted text and a tilted
// circle need keys the direct floats do not carry.
bool direct_carries_all(const Entity& e) {
    if (const auto* c = entity_if<Circle>(&e)) return !circle_is_tilted(*c);
    if (const auto* s = entity_if<Spline>(&e))
        return s->knots.empty() && !spline_has_end_tangents(*s);
    if (const auto* t = entity_if<TextEntity>(&e)) return t->rare().oblique_angle == 0;
    if (const auto* p = entity_if<Polyline>(&e)) {
        for (const PolylineVertex& v : p->vertex_widths) {
            if (v.start_width > 0 || v.end_width > 0) return false;
        }
    }
    return true;
}

// Non-finite values spelled as JSON "null" in the item encoding travel as they are; the page
// reads them back as null.
void push_numbers(std::vector<double>& out, const std::vector<double>& values, bool finite) {
    out.push_back(static_cast<double>(values.size()));
    for (double v : values) out.push_back(finite ? f(v) : v);
}

void write_compact(const DrawingContext& ctx, const Entity& e, CompactListWriter& w) {
    std::vector<double>& floats = w.floats();
    const std::size_t first = floats.size();
    const std::uint8_t kind = visit_entity(DirectFloats{floats}, e);
    const std::size_t count = floats.size() - first;

    const EntityProperties& p = entity_props(e);
    std::uint32_t flags = kind;
    if (p.visible) flags |= compact::kVisible;
    if (p.linetype == LineType::Dashed) flags |= compact::kDashed;
    if (p.linetype == LineType::Dotted) flags |= compact::kDotted;
    std::uint64_t handle = 0;
    if (auto h = ctx.handle(p.id)) {
        flags |= compact::kHandle;
        handle = *h;
    }
    const auto lw = ctx.lineweight_mm(p);
    floats.push_back(lw ? *lw : std::nan(""));
    floats.push_back(p.linetype_scale > 0 ? p.linetype_scale : 1.0);
    push_numbers(floats, ctx.linetype_pattern(p), true);
    if (const auto* t = entity_if<TextEntity>(&e)) {
        if (t->width_factor < 0) flags |= compact::kMirrorX;
        if (t->mirror_y) flags |= compact::kMirrorY;
        floats.push_back(w.string(t->text));
        floats.push_back(w.string(t->style_name));
        if (const TextStyle* style = ctx.text_style(t->style_name)) {
            flags |= compact::kFontFile;
            floats.push_back(w.string(style->font_file));
        }
        if (t->rare().first_alignment_point) {
            flags |= compact::kFirstPoint;
            floats.insert(floats.end(),
                          {t->rare().first_alignment_point->x, t->rare().first_alignment_point->y});
        }
        if (!t->rare().column_heights.empty()) {
            flags |= compact::kColumnHeights;
            push_numbers(floats, t->rare().column_heights, false);
        }
    }
    w.add_record({flags, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count),
                  w.string(entity_kind_name(e)), w.string(ctx.layer_name(p.layer)),
                  w.color(hex_color(ctx.entity_rgb(p))), static_cast<std::uint32_t>(handle),
                  static_cast<std::uint32_t>(handle >> 32)},
                 uuid_text(p.id.bytes).view());
}

}  // namespace

bool has_compact_record(const Entity& e) {
    return is_direct_kind(entity_kind(e)) && direct_carries_all(e);
}

void write_compact_record(const DrawingContext& ctx, const Entity& e, CompactListWriter& w) {
    write_compact(ctx, e, w);
}

namespace {

[[gnu::noinline]] void collect_into(const DrawingContext& ctx, DisplayItem& scratch,
                                    ItemSink& sink) {
    for_each_listed_entity(
        ctx, [&](const Entity& e) { emit_entity(ctx, e, scratch, sink); },
        [&](const ViewportEntity& vp) { emit_viewport_contents(ctx, vp, scratch, sink); });
    emit_foreign_items(ctx, scratch, sink);
}

[[gnu::noinline]] void write_fast(const DrawingContext& ctx, DisplayItem& scratch,
                                  CompactListWriter& w, ItemSink& sink) {
    ReferenceInstancer instancer(ctx, w, sink);
    for_each_listed_entity(
        ctx,
        [&](const Entity& e) {
            if (has_compact_record(e)) {
                write_compact(ctx, e, w);
            } else if (const auto* ref = entity_if<BlockEntity>(&e); ref && instancer.write(*ref)) {
                return;
            } else {
                emit_entity(ctx, e, scratch, sink);
            }
        },
        [&](const ViewportEntity& vp) { emit_viewport_contents(ctx, vp, scratch, sink); });
    emit_foreign_items(ctx, scratch, sink);
}

}  // namespace

void collect_display_items(const DrawingContext& ctx, ItemSink& sink) {
    DisplayItem scratch;
    collect_into(ctx, scratch, sink);
}

bool expansion_exceeds_budget(const Document& doc) {
    const DrawingContext ctx(doc);
    for_each_listed_entity(ctx, [&](const Entity& e) {
        if (const auto* insert = entity_if<BlockEntity>(&e)) count_expansion(ctx, *insert);
    });
    return ctx.expansion_cut();
}

bool expansion_exceeds_budget(const Document& doc, const std::vector<EntityId>& references) {
    // Whether the budget runs out depends only on what the listed references cost together,
    // not on their order: each spends its own expansion unit by unit.
    const DrawingContext ctx(doc);
    const auto& members = ctx.block_members();
    const bool any_members = !members.empty();
    for (const EntityTable::Slot s : doc.entities.slots_of(references)) {
        const auto [id, e] = doc.entities.at(s);
        const auto* insert = entity_if<BlockEntity>(&e);
        if (!insert || (any_members && members.count(id)) || ctx.is_hidden(e)) continue;
        count_expansion(ctx, *insert);
        if (ctx.expansion_cut()) break;
    }
    return ctx.expansion_cut();
}

std::string display_list_json(const Document& doc, std::size_t size_hint) {
    DrawingContext ctx(doc);
    TextBuffer out;
    // Growing a list of tens of megabytes by doubling would copy it over and over.
    out.reserve(std::max<std::size_t>(128 + doc.draw_order.size() * 320, size_hint));
    out.push_back('[');
    JsonSink sink(out);
    collect_display_items(ctx, sink);
    out.push_back(']');
    return out.str();
}

BinaryDisplayList display_list_binary(const Document& doc, std::size_t json_hint) {
    DrawingContext ctx(doc);
    BinaryListWriter w(doc.draw_order.size());
    w.reserve_json(json_hint);
    BinarySink sink(w);
    collect_display_items(ctx, sink);
    return w.finish();
}

BinaryDisplayList display_list_binary_fast(const Document& doc, std::size_t json_hint) {
    DrawingContext ctx(doc);
    CompactListWriter w(doc.draw_order.size(), json_hint);
    CompactSink sink(w);
    DisplayItem scratch;
    write_fast(ctx, scratch, w, sink);
    return w.finish();
}

std::string full_resync_json(std::uint64_t version) {
    std::string out = "{\"fullResync\":true,\"removed\":[],\"upserted\":[],\"version\":";
    append_json_uint(out, version);
    out.push_back('}');
    return out;
}

std::string empty_delta_json(std::uint64_t version) {
    std::string out = "{\"fullResync\":false,\"removed\":[],\"upserted\":[],\"version\":";
    append_json_uint(out, version);
    out.push_back('}');
    return out;
}

std::string display_delta_json(const Document& doc, const std::vector<EntityId>& ids,
                               std::uint64_t version,
                               const std::vector<std::pair<EntityId, bool>>& placed) {
    DrawingContext ctx(doc);
    // In a paper layout a change to the model or to a viewport moves items of every window that
    // shows it, which the ids alone cannot name.
    if (ctx.paper_current()) {
        for (const EntityId& id : ids) {
            const Entity* e = get_entity(doc, id);
            if (!e || entity_props(*e).space.kind == Space::Kind::Model ||
                entity_is<ViewportEntity>(*e)) {
                return full_resync_json(version);
            }
        }
    }
    const auto& members = ctx.block_members();
    auto listed = [&](const EntityId& id) -> const Entity* {
        const Entity* e = get_entity(doc, id);
        return !e || members.count(id) || ctx.is_hidden(*e) ? nullptr : e;
    };
    // Entities filed again or moved in the drawing order go where the order puts them: before
    // the next listed entity, named in "before" (a page holding the item already moves it). Those
    // after which nothing else is listed come last, in their order, with no anchor. They are
    // looked at from the last place back, so that an anchor comes before what is anchored to it.
    struct Place {
        std::size_t at;
        EntityId id;
        const Entity* e;
        bool shown;
    };
    std::vector<Place> places;
    tsl::robin_map<EntityId, bool, UuidHash> moved;  // id → placed last, with no anchor
    for (const auto& [id, shown] : placed) {
        const Entity* e = listed(id);
        if (!e) continue;
        const auto at = doc.draw_order.place_of(id);
        if (!at) continue;
        places.push_back({*at, id, e, shown});
        moved.emplace(id, false);
    }
    std::sort(places.begin(), places.end(),
              [](const Place& a, const Place& b) { return a.at > b.at; });
    // An anchor is looked for this far at most: past it the whole list is cheaper to send.
    constexpr std::size_t kMaxAnchorWalk = 4096;
    std::vector<std::pair<EntityId, EntityId>> anchors;  // id, anchor; from the last place back
    std::vector<const Place*> last;                      // placed last, from the last place back
    const std::size_t count = doc.draw_order.size();
    for (const Place& p : places) {
        std::optional<EntityId> anchor;
        bool at_end = true;
        for (std::size_t q = p.at + 1, walked = 0; q < count; ++q) {
            if (++walked > kMaxAnchorWalk) return full_resync_json(version);
            const EntityId& next = doc.draw_order[q];
            if (const auto it = moved.find(next); it != moved.end()) {
                // Only entities placed last are listed after one placed last.
                if (it->second) break;
                anchor = next;
                at_end = false;
                break;
            }
            if (listed(next)) {
                anchor = next;
                at_end = false;
                break;
            }
        }
        if (at_end) {
            moved[p.id] = true;
            last.push_back(&p);
        } else {
            anchors.emplace_back(p.id, *anchor);
        }
    }
    TextBuffer removed, upserted, before;
    JsonSink up(upserted);
    DisplayItem scratch;
    auto quoted = [](TextBuffer& out, const EntityId& id) {
        out.push_back('"');
        out.append(uuid_text(id.bytes).view());
        out.push_back('"');
    };
    auto remove = [&](const EntityId& id) {
        if (!removed.empty()) removed.push_back(',');
        quoted(removed, id);
    };
    auto emit = [&](const EntityId& id, const Entity& e) {
        if (entity_is<BlockEntity>(e) || has_part_items(ctx, e)) remove(id);
        emit_entity(ctx, e, scratch, up);
    };
    for (const EntityId& id : ids) {
        if (moved.count(id)) continue;
        const Entity* e = listed(id);
        if (!e) {
            remove(id);
            continue;
        }
        emit(id, *e);
    }
    for (const auto& [id, anchor] : anchors) {
        emit(id, *get_entity(doc, id));
        if (!before.empty()) before.push_back(',');
        quoted(before, id);
        before.push_back(':');
        quoted(before, anchor);
    }
    for (auto it = last.rbegin(); it != last.rend(); ++it) {
        emit((*it)->id, *(*it)->e);
        // One the page shows already leaves its place for the end: its anchor is null.
        if (!(*it)->shown) continue;
        if (!before.empty()) before.push_back(',');
        quoted(before, (*it)->id);
        before.append(std::string_view(":null"));
    }
    std::string out = "{\"fullResync\":false,\"removed\":[";
    out.append(removed.view());
    out.append("],\"upserted\":[");
    out.append(upserted.view());
    out.push_back(']');
    if (!before.empty()) {
        out.append(",\"before\":{");
        out.append(before.view());
        out.push_back('}');
    }
    out.append(",\"version\":");
    append_json_uint(out, version);
    out.push_back('}');
    return out;
}

}  // namespace cad::render
