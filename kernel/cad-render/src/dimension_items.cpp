// The picture of a dimension item: its file's own block while it is unchanged, else the picture
// the writer would save for it, each part in the colour the file or the style gives it.
#include "dimension_items.h"
#include "cad/geom/primitives.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/dxf/dimension_picture.h"
#include "dimension_arrows.h"

namespace cad::render {

using namespace cad::core;

namespace {

using geom::kPi;
// Nested references inside a picture block (arrow blocks, blocks inside those) go this deep.
constexpr int kMaxPictureDepth = 8;
constexpr int kArcPieces = 24;
constexpr int kBulgePieces = 8;

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// A part's colour; none means the item's own colour (the dimension's, wherever it is drawn).
using PartColor = std::optional<Rgb>;

using TextPart = DimensionParts::Text;

// The parts of one picture as they are gathered; each part is painted in `color` as it stood
// when the part was added.
struct Parts : DimensionParts {
    PartColor color;

    void line(double x1, double y1, double x2, double y2) {
        lines.insert(lines.end(), {x1, y1, x2, y2});
        line_colors.push_back(color);
    }
    void arc(double cx, double cy, double r, double a0, double a1) {
        arcs.insert(arcs.end(), {cx, cy, r, a0, a1});
        arc_colors.push_back(color);
    }
    // Triangles without area (a SOLID of three corners repeats its third) are left out.
    void fill(const Point3D& a, const Point3D& b, const Point3D& c) {
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (!(std::fabs(area) > 1e-12 * (1 + std::fabs(a.x) + std::fabs(a.y)))) return;
        fills.insert(fills.end(), {a.x, a.y, b.x, b.y, c.x, c.y});
        fill_colors.push_back(color);
    }
    void shape(const ArrowShape& s) {
        for (const auto& [a, b] : s.lines) line(a.x, a.y, b.x, b.y);
        for (const auto& a : s.arcs) arc(a.center.x, a.center.y, a.radius, a.start, a.end);
        for (const auto& [a, b, c] : s.fills) {
            fill({a.x, a.y, 0}, {b.x, b.y, 0}, {c.x, c.y, 0});
        }
    }
};

// A plane map p -> o + p.x * ex + p.y * ey: where a block's own coordinates land.
struct Place {
    double ox = 0, oy = 0, xx = 1, xy = 0, yx = 0, yy = 1;

    Point3D at(double x, double y) const { return {ox + xx * x + yx * y, oy + xy * x + yy * y, 0}; }
    Point3D at(const Point3D& p) const { return at(p.x, p.y); }
    double det() const { return xx * yy - xy * yx; }
    double scale() const { return std::sqrt(std::fabs(det())); }
    double angle() const { return std::atan2(xy, xx); }
    // Turns and scales alike in every direction (a mirror allowed): circles stay circles.
    bool conformal() const {
        const double a = std::hypot(xx, xy), b = std::hypot(yx, yy);
        return std::fabs(a - b) <= 1e-9 * std::max(a, b) &&
               std::fabs(xx * yx + xy * yy) <= 1e-9 * a * b;
    }
    // This map after a reference's own: base point to the origin, scaled, turned, moved.
    Place then(const Point3D& insert, double sx, double sy, double rotation,
               const Point3D& base) const {
        const double c = std::cos(rotation), s = std::sin(rotation);
        Place local{0, 0, c * sx, s * sx, -s * sy, c * sy};
        local.ox = insert.x - (local.xx * base.x + local.yx * base.y);
        local.oy = insert.y - (local.xy * base.x + local.yy * base.y);
        Place out;
        out.xx = xx * local.xx + yx * local.xy;
        out.xy = xy * local.xx + yy * local.xy;
        out.yx = xx * local.yx + yx * local.yy;
        out.yy = xy * local.yx + yy * local.yy;
        const Point3D o = at(local.ox, local.oy);
        out.ox = o.x, out.oy = o.y;
        return out;
    }
};

// What the members of a block take from the reference that shows them: the colour of ByBlock
// and the layer of those on layer "0".
struct Inherited {
    PartColor block_color;
    LayerId layer;
};

class BlockWalker {
public:
    BlockWalker(const DrawingContext& ctx, const DimensionEntity& d, Parts& parts)
        : ctx_(ctx), d_(d), parts_(parts) {
        if (const Layer* l = ctx.doc().layers.get("0")) layer0_ = l->id;
    }

    // The colour a member with these properties is drawn in, and the layer it counts on.
    std::pair<PartColor, LayerId> resolve(const EntityProperties& p, const Inherited& in) const {
        const LayerId layer = layer0_ && p.layer == *layer0_ ? in.layer : p.layer;
        switch (p.color.kind) {
            case Color::Kind::ByBlock:
                return {in.block_color, layer};
            case Color::Kind::ByLayer:
                return {layer_color(layer), layer};
            default:
                return {ctx_.color_rgb(p.color, layer), layer};
        }
    }
    // ByLayer on the dimension's own layer is the item's colour when the dimension is ByLayer.
    PartColor layer_color(const LayerId& layer) const {
        if (layer == d_.props.layer && d_.props.color.kind == Color::Kind::ByLayer) {
            return std::nullopt;
        }
        return ctx_.color_rgb(Color::by_layer(), layer);
    }

    void members(const std::vector<EntityId>& ids, const Place& place, const Inherited& in,
                 int depth) {
        for (const EntityId& id : ids) {
            const Entity* e = get_entity(ctx_.doc(), id);
            if (!e) continue;
            const EntityProperties& p = entity_props(*e);
            const auto [color, layer] = resolve(p, in);
            if (!p.visible || !ctx_.layer_shown(layer)) continue;
            parts_.color = color;
            member(*e, place, {color, layer}, depth);
        }
    }

    // An arrow block of the drawing at a tip: its +x axis along `dir`, scaled by the size.
    bool arrow_block(std::string_view name, const Point3D& tip, ArrowPoint dir, double size,
                     const Inherited& in) {
        const BlockDefinition* def = ctx_.block(name);
        if (!def) return false;
        const double rotation = std::atan2(dir.y, dir.x);
        members(def->entity_ids, Place{}.then(tip, size, size, rotation, def->base_point), in, 1);
        return true;
    }

private:
    void member(const Entity& e, const Place& place, const Inherited& self, int depth) {
        if (const auto* l = entity_if<Line>(&e)) {
            segment(place, l->start, l->end);
        } else if (const auto* a = entity_if<Arc>(&e)) {
            arc(place, a->center, a->radius, a->start_angle, a->end_angle);
        } else if (const auto* c = entity_if<Circle>(&e)) {
            arc(place, c->center, c->radius, 0.0, 2 * kPi);
        } else if (const auto* s = entity_if<SolidEntity>(&e); s && !s->is_3dface) {
            // A SOLID's corners go in zigzag order: 1 2 3 and, with a fourth, 2 4 3.
            parts_.fill(place.at(s->pt1), place.at(s->pt2), place.at(s->pt3));
            if (s->pt4) parts_.fill(place.at(s->pt2), place.at(*s->pt4), place.at(s->pt3));
        } else if (const auto* p = entity_if<Polyline>(&e)) {
            polyline(place, *p);
        } else if (const auto* t = entity_if<TextEntity>(&e)) {
            const double wf = std::isfinite(t->width_factor) ? t->width_factor : 1.0;
            parts_.texts.push_back({place.at(t->position), t->height * place.scale(),
                                    t->rotation + place.angle(), wf, t->alignment_h, t->alignment_v,
                                    t->text, parts_.color, t});
        } else if (const auto* b = entity_if<BlockEntity>(&e)) {
            reference(*b, place, self, depth);
        }
    }

    void reference(const BlockEntity& b, const Place& place, const Inherited& self, int depth) {
        const BlockDefinition* def = ctx_.block(b.name);
        if (!def) {
            // A standard arrowhead whose block the file left out is drawn all the same.
            if (auto kind = standard_arrow(b.name)) {
                const Point3D tip = place.at(b.insert_point);
                const Point3D ahead = place.at(b.insert_point.x + std::cos(b.rotation),
                                               b.insert_point.y + std::sin(b.rotation));
                parts_.shape(arrowhead(*kind, {tip.x, tip.y}, {ahead.x - tip.x, ahead.y - tip.y},
                                       std::fabs(b.scale_x) * place.scale()));
            }
            return;
        }
        if (depth >= kMaxPictureDepth) return;
        const auto& ids = b.entity_ids.empty() ? def->entity_ids : b.entity_ids;
        members(ids, place.then(b.insert_point, b.scale_x, b.scale_y, b.rotation, def->base_point),
                self, depth + 1);
    }

    void segment(const Place& place, const Point3D& a, const Point3D& b) {
        const Point3D p = place.at(a), q = place.at(b);
        parts_.line(p.x, p.y, q.x, q.y);
    }

    void arc(const Place& place, const Point3D& c, double r, double a0, double a1) {
        if (place.conformal()) {
            // The ends' directions after the map; a mirror runs the arc the other way round.
            const auto turned = [&](double a) {
                return std::atan2(place.xy * std::cos(a) + place.yy * std::sin(a),
                                  place.xx * std::cos(a) + place.yx * std::sin(a));
            };
            const Point3D m = place.at(c);
            const bool full = std::fabs(a1 - a0) >= 2 * kPi - 1e-12;
            double s = turned(a0), e = full ? s + 2 * kPi : turned(a1);
            if (place.det() < 0 && !full) std::swap(s, e);
            parts_.arc(m.x, m.y, r * place.scale(), s, e);
            return;
        }
        double sweep = std::fmod(a1 - a0, 2 * kPi);
        if (sweep <= 0) sweep += 2 * kPi;
        Point3D prev = place.at(c.x + r * std::cos(a0), c.y + r * std::sin(a0));
        for (int k = 1; k <= kArcPieces; ++k) {
            const double a = a0 + sweep * k / kArcPieces;
            const Point3D next = place.at(c.x + r * std::cos(a), c.y + r * std::sin(a));
            parts_.line(prev.x, prev.y, next.x, next.y);
            prev = next;
        }
    }

    // Outline pieces (bulges as short chords); a polyline of one width all along is filled
    // as a band, the way arrow blocks draw ticks and dots.
    void polyline(const Place& place, const Polyline& p) {
        const std::size_t n = p.vertices.size();
        if (n < 2) return;
        double width = 0.0;
        if (!p.vertex_widths.empty() && p.vertex_widths.size() >= n) {
            width = p.vertex_widths.front().start_width;
            for (std::size_t i = 0; i < (p.closed ? n : n - 1); ++i) {
                const auto& w = p.vertex_widths[i];
                if (w.start_width != width || w.end_width != width) width = 0.0;
            }
        }
        for (std::size_t i = 0; i + 1 < n || (p.closed && n > 2 && i < n); ++i) {
            const Point3D& a = p.vertices[i];
            const Point3D& b = p.vertices[(i + 1) % n];
            const double bulge = i < p.bulges.size() ? p.bulges[i] : 0.0;
            std::vector<Point3D> pts{a};
            const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
            if (std::fabs(bulge) > 1e-10 && chord > 1e-12) {
                const double sweep = 4 * std::atan(bulge);
                const double off = chord * (1 - bulge * bulge) / (4 * bulge);
                const double cx = (a.x + b.x) / 2 - dy / chord * off;
                const double cy = (a.y + b.y) / 2 + dx / chord * off;
                const double r = std::hypot(a.x - cx, a.y - cy);
                const double start = std::atan2(a.y - cy, a.x - cx);
                for (int k = 1; k < kBulgePieces; ++k) {
                    const double t = start + sweep * k / kBulgePieces;
                    pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t), 0});
                }
            }
            pts.push_back(b);
            for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
                if (width > 0) {
                    band(place, pts[k], pts[k + 1], width / 2);
                } else {
                    segment(place, pts[k], pts[k + 1]);
                }
            }
        }
    }

    void band(const Place& place, const Point3D& a, const Point3D& b, double half) {
        const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
        if (!(l > 1e-12)) return;
        const double nx = -dy / l * half, ny = dx / l * half;
        const Point3D p1 = place.at(a.x + nx, a.y + ny), p2 = place.at(a.x - nx, a.y - ny);
        const Point3D p3 = place.at(b.x - nx, b.y - ny), p4 = place.at(b.x + nx, b.y + ny);
        parts_.fill(p1, p2, p3);
        parts_.fill(p1, p3, p4);
    }

    const DrawingContext& ctx_;
    const DimensionEntity& d_;
    Parts& parts_;
    std::optional<LayerId> layer0_;
};

// A colour setting of the style (DIMCLRD, DIMCLRE, DIMCLRT) under the dimension's override:
// ByBlock (0) is the dimension's own colour, ByLayer (256) its layer's.
PartColor setting_color(const BlockWalker& walker, const DimensionEntity& d, const char* name,
                        std::int16_t style_value) {
    double v = style_value;
    if (d.overrides) {
        const auto it = d.overrides->values.find(name);
        if (it != d.overrides->values.end() && std::isfinite(it->second)) v = it->second;
    }
    const long aci = std::lround(v);
    if (aci == 0) return std::nullopt;
    if (aci >= 1 && aci <= 255) return aci_rgb(static_cast<std::uint8_t>(aci));
    return walker.layer_color(d.props.layer);
}

// The arrowhead names the picture writer draws itself, spelled as it spells them.
bool writer_draws(std::string_view name) {
    for (std::string_view known :
         {"", "_CLOSEDFILLED", "_CLOSED", "_CLOSEDBLANK", "_OPEN", "_OPEN30", "_OPEN90", "_OBLIQUE",
          "_ARCHTICK", "_DOT", "_DOTSMALL", "_DOTBLANK", "_SMALL", "_ORIGIN", "_NONE"}) {
        if (name == known) return true;
    }
    return false;
}

// The writer's picture gives ticks to both ends whenever DIMTSZ is above 0.
bool ticks_set(const DimensionEntity& d, const DimStyle* style) {
    double tsz = style ? style->dimtsz : 0.0;
    if (d.overrides) {
        const auto it = d.overrides->values.find("DIMTSZ");
        if (it != d.overrides->values.end() && std::isfinite(it->second)) tsz = it->second;
    }
    return std::fabs(tsz) > 1e-12;
}

// Whether a line of the built picture is an extension line (drawn in DIMCLRE) rather than part
// of the dimension line or an arrowhead (DIMCLRD).
bool extension_line(const DimensionEntity& d, const dxf::DimensionPicture::Segment& s) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, l = std::hypot(dx, dy);
    if (!(l > 1e-12)) return false;
    const auto across = [&](const Point3D& p, double ux, double uy) {
        return std::fabs((p.x - s.a.x) * uy - (p.y - s.a.y) * ux);
    };
    const double eps = 1e-9 * (1 + l + std::fabs(s.a.x) + std::fabs(s.a.y));
    return std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                // Across the dimension line, through one of the measured points.
                double angle = d.rotation;
                if constexpr (std::is_same_v<T, DimAligned>) {
                    angle = std::atan2(t.end.y - t.start.y, t.end.x - t.start.x);
                }
                const double ux = std::cos(angle), uy = std::sin(angle);
                if (std::fabs(dx * ux + dy * uy) > eps) return false;
                return across(t.start, dx / l, dy / l) <= eps ||
                       across(t.end, dx / l, dy / l) <= eps;
            } else if constexpr (std::is_same_v<T, DimAngular> || std::is_same_v<T, DimArcLength>) {
                return across(t.center, dx / l, dy / l) <= eps;
            } else if constexpr (std::is_same_v<T, DimOrdinate>) {
                return true;
            } else {
                return false;
            }
        },
        d.dimension_type);
}

// The picture built from the dimension's points and style.
void built_parts(const DrawingContext& ctx, const DimensionEntity& d, BlockWalker& walker,
                 Parts& parts, dxf::DimensionPicture& pic) {
    const DimStyle* style = ctx.dim_style(d.style_name);
    const PartColor line_color = setting_color(walker, d, "DIMCLRD", style ? style->dimclrd : 0);
    const PartColor ext_color = setting_color(walker, d, "DIMCLRE", style ? style->dimclre : 0);
    const PartColor text_color = setting_color(walker, d, "DIMCLRT", style ? style->dimclrt : 0);
    const DimensionArrowNames names = dimension_arrow_names(d, style);
    const bool own_arrows =
        !ticks_set(d, style) && (names.first != names.second || !writer_draws(names.first));
    if (own_arrows) {
        // Built with closed filled arrowheads, whose triangles tell where each end's arrowhead
        // goes and how large it is; each end then gets the arrowhead its block names.
        DimStyle plain = style ? *style : standard_dim_style();
        plain.dimblk.reset();
        pic = dxf::dimension_picture(d, &plain);
    } else {
        pic = dxf::dimension_picture(d, style);
    }
    for (const auto& l : pic.lines) {
        parts.color = extension_line(d, l) ? ext_color : line_color;
        parts.line(l.a.x, l.a.y, l.b.x, l.b.y);
    }
    parts.color = line_color;
    for (const auto& a : pic.arcs) parts.arc(a.center.x, a.center.y, a.radius, a.start, a.end);
    for (std::size_t i = 0; i < pic.arrows.size(); ++i) {
        const auto& t = pic.arrows[i];
        if (!own_arrows) {
            parts.fill(t[0], t[1], t[2]);
            continue;
        }
        const std::string& name = i == 0 ? names.first : names.second;
        const ArrowPoint tip{t[0].x, t[0].y};
        const ArrowPoint dir{t[0].x - (t[1].x + t[2].x) / 2, t[0].y - (t[1].y + t[2].y) / 2};
        const double size = std::hypot(dir.x, dir.y);
        if (auto kind = standard_arrow(name)) {
            parts.shape(arrowhead(*kind, tip, dir, size));
        } else if (!walker.arrow_block(name, t[0], dir, size, {line_color, d.props.layer})) {
            parts.shape(arrowhead(ArrowKind::ClosedFilled, tip, dir, size));
        }
        parts.color = line_color;
    }
    if (!pic.text.empty()) {
        parts.texts.push_back(
            {pic.text_at, pic.text_height, pic.text_rotation, 1.0, 4, 2, pic.text, text_color});
    }
}

// Carries every part of a picture by a map that turns and scales alike in every direction.
void place_parts(DimensionParts& parts, const Matrix4& m) {
    const TransformTraits tr = transform_traits(m);
    const auto point = [&](double& x, double& y) {
        const Point3D p = m.apply_point({x, y, 0});
        x = p.x, y = p.y;
    };
    for (std::size_t i = 0; i + 1 < parts.lines.size(); i += 2)
        point(parts.lines[i], parts.lines[i + 1]);
    for (std::size_t i = 0; i + 1 < parts.fills.size(); i += 2)
        point(parts.fills[i], parts.fills[i + 1]);
    for (std::size_t i = 0; i + 4 < parts.arcs.size(); i += 5) {
        double* a = &parts.arcs[i];
        point(a[0], a[1]);
        a[2] *= tr.scale;
        double s = transform_direction_angle(m, a[3]), e = transform_direction_angle(m, a[4]);
        if (std::fabs(a[4] - a[3]) >= 2 * kPi - 1e-12)
            e = s + 2 * kPi;
        else if (tr.mirrors)
            std::swap(s, e);
        a[3] = s, a[4] = e;
    }
    for (TextPart& t : parts.texts) {
        t.at = m.apply_point(t.at);
        t.height *= tr.scale;
        t.rotation = transform_direction_angle(m, t.rotation);
    }
}

void numbers(DisplayItem& item, std::string_view key, const std::vector<double>& values) {
    JsonWriter w = item.begin_json(key, false);
    w.begin_array();
    for (double v : values) w.number(finite(v));
    w.end_array();
    item.end_json();
}

// One colour per part, null for the item's own; left out when every part has the item's.
void colors(DisplayItem& item, std::string_view key, const std::vector<PartColor>& values) {
    bool any = false;
    for (const PartColor& c : values) any = any || c.has_value();
    if (!any) return;
    JsonWriter w = item.begin_json(key, false);
    w.begin_array();
    for (const PartColor& c : values) {
        if (c) {
            const auto hex = hex_color(*c);
            w.string(std::string_view(hex.data(), hex.size()));
        } else {
            w.null();
        }
    }
    w.end_array();
    item.end_json();
}

}  // namespace

DimensionParts dimension_parts(const DrawingContext& ctx, const DimensionEntity& d,
                               const Matrix4* placed) {
    const Document& doc = ctx.doc();
    Parts parts;
    BlockWalker walker(ctx, d, parts);
    bool from_file = false;
    if (auto kept = doc.dimensions_as_read.find(d.props.id);
        kept != doc.dimensions_as_read.end() && !kept->second.block.empty() &&
        unchanged_since_read(d, kept->second)) {
        if (const BlockDefinition* def = ctx.block(kept->second.block)) {
            walker.members(def->entity_ids, Place{}, {std::nullopt, d.props.layer}, 0);
            from_file = true;
        }
    }
    dxf::DimensionPicture pic;
    if (!from_file) built_parts(ctx, d, walker, parts, pic);
    if (placed) place_parts(parts, *placed);
    return std::move(static_cast<DimensionParts&>(parts));
}

void add_dimension_picture(const DrawingContext& ctx, const DimensionEntity& d, DisplayItem& item,
                           const Matrix4* placed) {
    const DimensionParts parts = dimension_parts(ctx, d, placed);
    numbers(item, "picLines", parts.lines);
    colors(item, "picLineColors", parts.line_colors);
    numbers(item, "picArcs", parts.arcs);
    colors(item, "picArcColors", parts.arc_colors);
    numbers(item, "picFills", parts.fills);
    colors(item, "picFillColors", parts.fill_colors);
    JsonWriter w = item.begin_json("picTexts", false);
    w.begin_array();
    for (const TextPart& t : parts.texts) {
        w.begin_object().field("alignmentH", t.alignment_h).field("alignmentV", t.alignment_v);
        if (t.color) {
            const auto hex = hex_color(*t.color);
            w.field("color", std::string_view(hex.data(), hex.size()));
        }
        w.field("height", finite(t.height > 0 ? t.height : 2.5))
            .field("rotation", finite(t.rotation))
            .field("text", t.text)
            .field("widthFactor", finite(t.width_factor))
            .field("x", finite(t.at.x))
            .field("y", finite(t.at.y))
            .end_object();
    }
    w.end_array();
    item.end_json();
}

}  // namespace cad::render
