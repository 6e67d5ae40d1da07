// The picture of a dimension item: its file's own block while it is unchanged, else the picture
// the writer would save for it.
#include "dimension_items.h"

#include <cmath>
#include <numbers>

#include "cad/core/entity_store.h"
#include "cad/dxf/dimension_picture.h"

namespace cad::render {

using namespace cad::core;

namespace {

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

struct TextPart {
    const TextEntity* entity = nullptr;  // a text of a file's block, else the built one below
    Point3D at;
    double height = 2.5, rotation = 0.0;
    const std::string* text = nullptr;
};

// The parts of one picture, gathered before they are written as four keys.
struct Parts {
    std::vector<double> lines, arcs, fills;
    std::vector<TextPart> texts;

    void line(const Point3D& a, const Point3D& b) {
        lines.insert(lines.end(), {a.x, a.y, b.x, b.y});
    }
    void arc(const Point3D& c, double r, double a0, double a1) {
        arcs.insert(arcs.end(), {c.x, c.y, r, a0, a1});
    }
    void fill(const Point3D& a, const Point3D& b, const Point3D& c) {
        fills.insert(fills.end(), {a.x, a.y, b.x, b.y, c.x, c.y});
    }
};

void numbers(DisplayItem& item, std::string_view key, const std::vector<double>& values) {
    JsonWriter w = item.begin_json(key, false);
    w.begin_array();
    for (double v : values) w.number(finite(v));
    w.end_array();
    item.end_json();
}

// The members of a file's picture block as parts; false when the block is not in the drawing.
bool block_parts(const Document& doc, const std::string& name, Parts& parts) {
    const BlockDefinition* def = doc.block_definitions.get(name);
    if (!def) return false;
    for (const EntityId& id : def->entity_ids) {
        const Entity* e = get_entity(doc, id);
        if (!e) continue;
        if (const auto* l = entity_if<Line>(e)) {
            parts.line(l->start, l->end);
        } else if (const auto* a = entity_if<Arc>(e)) {
            parts.arc(a->center, a->radius, a->start_angle, a->end_angle);
        } else if (const auto* c = entity_if<Circle>(e)) {
            parts.arc(c->center, c->radius, 0.0, 2 * std::numbers::pi);
        } else if (const auto* s = entity_if<SolidEntity>(e); s && !s->is_3dface) {
            // A SOLID's corners go in zigzag order: 1 2 3 and, with a fourth, 2 4 3.
            parts.fill(s->pt1, s->pt2, s->pt3);
            if (s->pt4) parts.fill(s->pt2, *s->pt4, s->pt3);
        } else if (const auto* p = entity_if<Polyline>(e)) {
            const std::size_t n = p->vertices.size();
            for (std::size_t i = 0; i + 1 < n || (p->closed && n > 2 && i < n); ++i) {
                parts.line(p->vertices[i], p->vertices[(i + 1) % n]);
            }
        } else if (const auto* t = entity_if<TextEntity>(e)) {
            parts.texts.push_back({t, t->position, t->height, t->rotation, &t->text});
        }
    }
    return true;
}

}  // namespace

void add_dimension_picture(const DrawingContext& ctx, const DimensionEntity& d, DisplayItem& item) {
    const Document& doc = ctx.doc();
    Parts parts;
    bool from_file = false;
    if (auto kept = doc.dimensions_as_read.find(d.props.id);
        kept != doc.dimensions_as_read.end() && !kept->second.block.empty() &&
        unchanged_since_read(d, kept->second)) {
        from_file = block_parts(doc, kept->second.block, parts);
    }
    dxf::DimensionPicture pic;
    if (!from_file) {
        pic = dxf::dimension_picture(d, ctx.dim_style(d.style_name));
        for (const auto& l : pic.lines) parts.line(l.a, l.b);
        for (const auto& a : pic.arcs) parts.arc(a.center, a.radius, a.start, a.end);
        for (const auto& t : pic.arrows) parts.fill(t[0], t[1], t[2]);
        if (!pic.text.empty()) {
            parts.texts.push_back(
                {nullptr, pic.text_at, pic.text_height, pic.text_rotation, &pic.text});
        }
    }
    numbers(item, "picLines", parts.lines);
    numbers(item, "picArcs", parts.arcs);
    numbers(item, "picFills", parts.fills);
    JsonWriter w = item.begin_json("picTexts", false);
    w.begin_array();
    for (const TextPart& t : parts.texts) {
        // The built text is centred on its point both ways (alignment "middle").
        const int h = t.entity ? t.entity->alignment_h : 4;
        const int v = t.entity ? t.entity->alignment_v : 2;
        w.begin_object()
            .field("alignmentH", h)
            .field("alignmentV", v)
            .field("height", finite(t.height > 0 ? t.height : 2.5))
            .field("rotation", finite(t.rotation))
            .field("text", *t.text)
            .field("widthFactor", t.entity ? finite(t.entity->width_factor) : 1.0)
            .field("x", finite(t.at.x))
            .field("y", finite(t.at.y))
            .end_object();
    }
    w.end_array();
    item.end_json();
}

}  // namespace cad::render
