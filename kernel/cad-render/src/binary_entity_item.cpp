// The item encoding of the common kinds without the item: the record's floats, "m" and "g" are
// written from the entity as entity_json_value would fill them and add_item would spell them.
// The item encoding is the list's bulk, so building and searching an item for each entity cost
// more than all the rest of the list.
#include "binary_entity_item.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cad/core/entity_geometry.h"
#include "cad/core/object_plane.h"
#include "cad/render/json_writer.h"
#include "uuid_text.h"

namespace cad::render {

using namespace cad::core;

namespace {

// A number field of an item gives its float when finite, else 0.
double item_float(double v) { return std::isfinite(v) ? v : 0.0; }

// Whether every key of the entity's item is one written here: the entities whose items carry a
// tilted circle's normal, a spline's knots, weights or end tangents, or a polyline's segment
// widths go through the item.
bool item_written_directly(const Entity& e) {
    // A kind not named here falls to the default and goes through the item. Adding one means
    // giving ItemKindFloats its floats and write_entity_item its "g" keys as well.
    switch (entity_kind(e)) {
        case EntityKind::Line:
        case EntityKind::Arc:
        case EntityKind::Point:
        case EntityKind::Ellipse:
        case EntityKind::XLine:
        case EntityKind::Ray:
        case EntityKind::Text:
            return true;
        case EntityKind::Circle:
            return !circle_is_tilted(entity_get<Circle>(e));
        case EntityKind::Spline: {
            const Spline& s = entity_get<Spline>(e);
            return s.knots.empty() && s.weights.empty() && !spline_has_end_tangents(s);
        }
        case EntityKind::Polyline:
            // One vertex with a positive width at either end is enough to send the whole polyline
            // through the item; a list of zero widths is not.
            for (const PolylineVertex& v : entity_get<Polyline>(e).vertex_widths) {
                if (v.start_width > 0 || v.end_width > 0) return false;
            }
            return true;
        default:
            return false;
    }
}

// The kind's geometry floats, as add_item reads them from the item's keys.
struct ItemKindFloats {
    // Appends to the writer's own float block, and each call returns the kind code that
    // display_kind_code gives for the type's name. The values must stand in the order of the keys
    // in append_kind_floats.
    std::vector<double>& out;

    // The layout of append_point_list without bulges: the count, then x and y. Two points take
    // five floats, and z is dropped.
    void points(const std::vector<Point3D>& pts) {
        reserve_floats(out, 1 + 2 * pts.size());
        out.push_back(static_cast<double>(pts.size()));
        for (const Point3D& p : pts) out.insert(out.end(), {item_float(p.x), item_float(p.y)});
    }

    std::uint8_t operator()(const Line& e) {
        out.insert(out.end(), {item_float(e.start.x), item_float(e.start.y), item_float(e.end.x),
                               item_float(e.end.y)});
        return 1;
    }
    std::uint8_t operator()(const Circle& e) {
        const Point3D c = circle_world_center(e);
        out.insert(out.end(), {item_float(c.x), item_float(c.y), item_float(e.radius)});
        return 2;
    }
    std::uint8_t operator()(const Arc& e) {
        out.insert(out.end(), {item_float(e.center.x), item_float(e.center.y), item_float(e.radius),
                               item_float(e.start_angle), item_float(e.end_angle)});
        return 3;
    }
    std::uint8_t operator()(const Polyline& e) {
        const std::size_t n = e.vertices.size();
        // Room for the closed flag, the count and three floats a vertex: four vertices take 2 + 3
        // * 4 = 14.
        reserve_floats(out, 2 + 3 * n);
        out.push_back(e.closed ? 1.0 : 0.0);
        out.push_back(static_cast<double>(n));
        const std::size_t at = out.size();
        out.resize(at + 3 * n);
        // Taken after the resize, which may move the block and would leave an earlier pointer
        // dangling.
        double* p = out.data() + at;
        for (std::size_t i = 0; i < n; ++i, p += 3) {
            p[0] = item_float(e.vertices[i].x);
            p[1] = item_float(e.vertices[i].y);
            // The bulge list may be shorter than the vertex list; the vertices beyond its end are
            // straight and get 0.
            p[2] = i < e.bulges.size() ? item_float(e.bulges[i]) : 0.0;
        }
        return 4;
    }
    std::uint8_t operator()(const Ellipse& e) {
        out.insert(out.end(),
                   {item_float(e.center.x), item_float(e.center.y), item_float(e.major_axis.x),
                    item_float(e.major_axis.y), item_float(e.radius_ratio),
                    item_float(e.start_param), item_float(e.end_param)});
        return 5;
    }
    std::uint8_t operator()(const Spline& e) {
        // The degree leads, then come the two lists with a count each. An empty list still writes
        // its 0, without which a reader could not tell control points from fit points.
        out.push_back(static_cast<double>(e.degree));
        points(e.control_points);
        points(e.fit_points);
        return 6;
    }
    std::uint8_t operator()(const PointEntity& e) {
        out.insert(out.end(), {item_float(e.location.x), item_float(e.location.y)});
        return 7;
    }
    std::uint8_t operator()(const XLine& e) {
        out.insert(out.end(), {item_float(e.origin.x), item_float(e.origin.y),
                               item_float(e.direction.x), item_float(e.direction.y)});
        return 8;
    }
    std::uint8_t operator()(const Ray& e) {
        out.insert(out.end(), {item_float(e.origin.x), item_float(e.origin.y),
                               item_float(e.direction.x), item_float(e.direction.y)});
        return 9;
    }
    std::uint8_t operator()(const TextEntity& e) {
        const auto& r = e.rare();
        out.insert(
            out.end(),
            {item_float(e.position.x), item_float(e.position.y), item_float(e.height),
             item_float(e.rotation), item_float(e.width_factor), static_cast<double>(e.alignment_h),
             static_cast<double>(e.alignment_v), item_float(e.reference_width),
             static_cast<double>(r.column_type), static_cast<double>(r.column_count),
             item_float(r.column_width), item_float(r.column_gutter), item_float(r.column_height),
             static_cast<double>(r.column_skip)});
        return 10;
    }
    // Lets the visitor accept the entity types without a layout of their own. write_entity_item
    // has turned those away before it comes to visiting, and 0 is the code of an unknown kind.
    template <typename T>
    std::uint8_t operator()(const T&) {
        return 0;
    }
};

// "g" opens with its first key; keys must come in ascending byte order.
class GroupWriter {
public:
    explicit GroupWriter(TextBuffer& out) : out_(out) {}
    // Writes the comma or the opening of "g", then the key, and hands back the buffer for its
    // value. The caller must write exactly one value before asking for the next key.
    TextBuffer& key(std::string_view k) {
        if (open_) {
            out_.push_back(',');
        } else {
            out_.lit(",\"g\":{");
            open_ = true;
        }
        out_.key(k);
        return out_;
    }
    void close() {
        // With no key written there is no group to close, and the record has no "g" at all, as in
        // add_item.
        if (open_) out_.push_back('}');
    }

private:
    TextBuffer& out_;
    bool open_ = false;
};

void write_item_numbers(TextBuffer& out, const std::vector<double>& values) {
    out.push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out.push_back(',');
        append_json_number(out, item_float(values[i]), NumberStyle::Item);
    }
    out.push_back(']');
}

// No handle gives null. One up to 9223372036854775807 is written as an integer, and a larger one,
// which a signed 64-bit number cannot hold, as a floating-point number.
void write_item_handle(TextBuffer& out, std::optional<EntityHandle> handle) {
    if (!handle) {
        out.lit("null");
    } else if (*handle <= static_cast<EntityHandle>(std::numeric_limits<std::int64_t>::max())) {
        append_json_int(out, static_cast<std::int64_t>(*handle));
    } else {
        append_json_number(out, static_cast<double>(*handle), NumberStyle::Item);
    }
}

// A linetype that is neither dashed nor dotted reads "continuous" here; the dashes of its pattern,
// if it has any, follow in "g" as "ltPattern".
void write_item_linetype(TextBuffer& out, LineType lt) {
    if (lt == LineType::Dashed)
        out.lit("\"dashed\"");
    else if (lt == LineType::Dotted)
        out.lit("\"dotted\"");
    else
        out.lit("\"continuous\"");
}

}  // namespace

bool write_entity_item(const DrawingContext& ctx, const Entity& e, const ReferenceMember* member,
                       BinaryListWriter& writer) {
    // Decided before the first float or character is written, so that on false the caller can
    // still hand the same entity to add_item without leaving half a record behind.
    if (!item_written_directly(e)) return false;
    const EntityProperties& p = entity_props(e);
    // Kept in a named local because `id` may be a view into it until the end of the function.
    const UuidText own_id = uuid_text(p.id.bytes);
    // Shown through a block reference, the entity goes by the member's path id, since its own id
    // would be the same in each reference to the block.
    const std::string_view id = member ? member->id : own_id.view();

    std::vector<double>& floats = writer.floats();
    // Taken before the id float, as in add_item, so "o" includes the id and "n" does not.
    const std::size_t first = floats.size();
    std::uint64_t numeric = 0;
    const bool numeric_id = parse_decimal_u64(id, numeric);
    if (numeric_id) floats.push_back(static_cast<double>(numeric));
    const std::uint8_t kind = visit_entity(ItemKindFloats{floats}, e);
    const std::size_t count = floats.size() - first - (numeric_id ? 1 : 0);

    TextBuffer& out = writer.begin_record();
    // The keys follow add_item's order for "m". The type comes first without a condition, so each
    // later key can carry its comma in its literal.
    out.lit("{\"m\":{\"type\":");
    append_json_string(out, display_type_name(e));
    out.lit(",\"layer\":");
    append_json_string(out, ctx.layer_name(p.layer));
    // The colour is a '#' and six hexadecimal digits, which need no JSON escaping, so it is
    // appended between literal quotes.
    out.lit(",\"color\":\"");
    const auto hex = hex_color(ctx.entity_rgb(p));
    out.append(hex.data(), hex.size());
    out.lit("\",\"handle\":");
    write_item_handle(out, ctx.handle(p.id));
    out.lit(",\"linetype\":");
    write_item_linetype(out, p.linetype);
    out.lit(",\"lineweight\":");
    if (const auto lw = ctx.lineweight_mm(p))
        append_json_number(out, *lw, NumberStyle::Item);
    else
        out.lit("null");
    if (p.visible)
        out.lit(",\"visible\":true");
    else
        out.lit(",\"visible\":false");
    if (member) {
        out.lit(",\"insert_id\":");
        append_json_string(out, member->insert_id);
    }
    // A numeric id already stands in the floats, and an empty one is left out, by the same rule as
    // in add_item.
    if (!numeric_id && !id.empty()) {
        out.lit(",\"id\":");
        append_json_string(out, id);
    }
    out.push_back('}');

    const TextEntity* text = kind == 10 ? &entity_get<TextEntity>(e) : nullptr;
    // From here to close() the order of the statements is the order of the keys: "clip_boundary"
    // sorts before "columnHeights", "firstY" before "fontFile", and "linetype_scale" before
    // "ltPattern". A new key has to be put at its place in byte order.
    GroupWriter g(out);
    // The clip is JSON already, written once by the block expansion, so it goes in as it stands
    // and not as a quoted string.
    if (member && !member->clip.empty()) g.key("clip_boundary").append(member->clip);
    if (text) {
        const auto& r = text->rare();
        if (!r.column_heights.empty()) write_item_numbers(g.key("columnHeights"), r.column_heights);
        if (r.first_alignment_point) {
            append_json_number(g.key("firstX"), r.first_alignment_point->x, NumberStyle::Item);
            append_json_number(g.key("firstY"), r.first_alignment_point->y, NumberStyle::Item);
        }
        if (const TextStyle* style = ctx.text_style(text->style_name))
            append_json_string(g.key("fontFile"), style->font_file);
    }
    // A scale of zero or less counts as 1, and 1 is the default that is not written. A scale of
    // 0.5 is written, one of -2 is not.
    const double lt_scale = p.linetype_scale > 0 ? p.linetype_scale : 1.0;
    if (lt_scale != 1.0) append_json_number(g.key("linetype_scale"), lt_scale, NumberStyle::Item);
    if (const std::vector<double>& pattern = ctx.linetype_pattern(p); !pattern.empty())
        write_item_numbers(g.key("ltPattern"), pattern);
    // The second half of the text's keys. They cannot join the first block, because the scale and
    // the pattern sort between "fontFile" and "mirrorX".
    if (text) {
        // Written for both values, unlike "mirrorY", which appears when true and is otherwise left
        // out.
        if (text->width_factor < 0)
            g.key("mirrorX").lit("true");
        else
            g.key("mirrorX").lit("false");
        if (text->mirror_y) g.key("mirrorY").lit("true");
        // An angle of zero or one that is not finite leaves the key out; writing it as 0 would
        // make the record differ for no gain.
        if (const double oblique = text->rare().oblique_angle;
            oblique != 0 && std::isfinite(oblique))
            append_json_number(g.key("oblique"), oblique, NumberStyle::Item);
        append_json_string(g.key("styleName"), text->style_name);
        append_json_string(g.key("text"), text->text);
    }
    // "plinegen" would sort before "styleName" and "text", but an entity is never both a text and
    // a polyline, so the keys still ascend.
    if (const auto* pl = entity_if<Polyline>(&e); pl && pl->linetype_generation)
        g.key("plinegen").lit("true");
    g.close();

    writer.end_record(kind, first, count, numeric_id);
    return true;
}

}  // namespace cad::render
