// Items for the kinds kept as their file gave them that have a simple picture: a TRACE is filled
// like a SOLID, a LEADER drawn as its path with an arrowhead at its first vertex, an MPOLYGON as
// its filled area and outlines, a HELIX as its spline, an IMAGE as its frame and file name over
// an item placing its picture, which the page paints when it has the file's pixels. They
// follow the drawing's own entities in every form of the list, in the space they belong to, and
// model-space ones through the viewports of a paper layout.
#include "foreign_items.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <fast_float/fast_float.h>

#include "cad/core/entity.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/layout.h"
#include "dimension_arrows.h"
#include "foreign_polygon.h"

namespace cad::render {

using namespace cad::core;

namespace {

// The part number of an IMAGE's file name drawn over a picture the page may show; its item's id
// ends in "-name" where other parts end in their number.
constexpr int kPictureNamePart = -1;

using Pairs = std::vector<std::pair<std::int16_t, std::string>>;

std::optional<double> real_of(const std::string& text) {
    double v = 0;
    auto [p, ec] = fast_float::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The first paper layout by tab order; 0 when the drawing has none.
LayoutId first_paper_layout(const Document& doc) {
    const Layout* first = nullptr;
    for (const Layout& l : doc.layouts->layouts) {
        if (!l.is_model && (!first || l.tab_order < first->tab_order)) first = &l;
    }
    return first ? first->id : 0;
}

// The common properties of the record: layer, colour and space (a paper-space record belongs to
// its layout, or the first one when the file named none); none when its layer or it is hidden,
// or it is of paper space in a drawing without a paper layout.
std::optional<EntityProperties> props_of(const DrawingContext& ctx, const ForeignEntity& f) {
    EntityProperties p;
    p.layer = ctx.doc().layers.get("0") ? ctx.doc().layers.get("0")->id : LayerId{};
    for (const auto& [code, value] : f.pairs) {
        if (code == 8) {
            if (const Layer* l = ctx.doc().layers.get(value)) p.layer = l->id;
        } else if (code == 62) {
            const auto c = real_of(value);
            if (c && *c == 0)
                p.color = Color::by_block();
            else if (c && *c >= 1 && *c <= 255)
                p.color = Color::aci(static_cast<std::uint8_t>(*c));
            else if (c && *c < 0)
                return std::nullopt;  // a negative colour turns the layer off
        } else if (code == 67 && value.find('1') != std::string::npos) {
            const LayoutId layout = f.layout != 0 ? f.layout : first_paper_layout(ctx.doc());
            if (layout == 0) return std::nullopt;  // no layout to show it in
            p.space = Space::paper(layout);
        } else if (code == 60 && value.find('1') != std::string::npos) {
            return std::nullopt;
        }
    }
    if (!ctx.layer_shown(p.layer)) return std::nullopt;
    return p;
}

// The points of the codes 10+k / 20+k, in record order.
std::vector<Point3D> points_of(const Pairs& pairs, int x_code) {
    std::vector<Point3D> out;
    double x = 0.0;
    bool have_x = false;
    for (const auto& [code, value] : pairs) {
        if (code == x_code) {
            const auto v = real_of(value);
            have_x = v.has_value();
            x = v.value_or(0.0);
        } else if (code == x_code + 10 && have_x) {
            if (auto y = real_of(value)) out.push_back({x, *y, 0.0});
            have_x = false;
        }
    }
    return out;
}

// Each hands every entity the record is drawn as to `out`, with its part number (0 the record
// itself, from 1 on a leader's arrowhead pieces or a polygon's outlines).
template <typename Out>
void trace(const ForeignEntity& f, const EntityProperties& p, Out&& out) {
    std::vector<Point3D> corners;
    for (int code = 10; code <= 13; ++code) {
        auto pts = points_of(f.pairs, code);
        if (pts.empty()) return;
        corners.push_back(pts.back());
    }
    SolidEntity s;
    s.props = p;
    s.pt1 = corners[0], s.pt2 = corners[1], s.pt3 = corners[2], s.pt4 = corners[3];
    out(Entity{s}, 0);
}

template <typename Out>
void leader(const DrawingContext& ctx, const ForeignEntity& f, const EntityProperties& p,
            Out&& out) {
    const std::vector<Point3D> path = points_of(f.pairs, 10);
    if (path.size() < 2) return;
    Polyline line = new_polyline(path, false);
    line.props = p;
    out(Entity{line}, 0);
    // 71 = 0 turns the arrowhead off; its size is the dimension style's, scaled.
    bool arrow = true;
    std::string style = "Standard";
    for (const auto& [code, value] : f.pairs) {
        if (code == 71) arrow = value.find_first_not_of(" 0") != std::string::npos;
        if (code == 3) style = value;
    }
    if (!arrow) return;
    const DimStyle* ds = ctx.dim_style(style);
    const double size = ds ? ds->dimasz * (ds->dimscale > 0 ? ds->dimscale : 1.0) : 2.5;
    // The arrowhead is the style's leader arrow (DIMLDRBLK), closed filled when it names none
    // or a block of its own.
    const ArrowKind kind =
        standard_arrow(ds ? ds->dimldrblk.value_or("") : "").value_or(ArrowKind::ClosedFilled);
    const ArrowShape shape = arrowhead(kind, {path[0].x, path[0].y},
                                       {path[0].x - path[1].x, path[0].y - path[1].y}, size);
    int part = 1;
    for (const auto& [a, b, c] : shape.fills) {
        SolidEntity head;
        head.props = p;
        head.pt1 = {a.x, a.y, 0.0}, head.pt2 = {b.x, b.y, 0.0}, head.pt3 = {c.x, c.y, 0.0};
        out(Entity{head}, part++);
    }
    for (const auto& [a, b] : shape.lines) {
        Line l = new_line({a.x, a.y, 0.0}, {b.x, b.y, 0.0});
        l.props = p;
        out(Entity{l}, part++);
    }
    for (const auto& a : shape.arcs) {
        Arc arc;
        arc.props = p;
        arc.center = {a.center.x, a.center.y, 0.0};
        arc.radius = a.radius, arc.start_angle = a.start, arc.end_angle = a.end;
        out(Entity{arc}, part++);
    }
}

// A HELIX is drawn as the spline it carries, seen from above; the pairs after its helix
// subclass (axis, radius, turns) only describe how the spline was made.
template <typename Out>
void helix(const ForeignEntity& f, const EntityProperties& p, Out&& out) {
    Pairs curve;
    for (const auto& pair : f.pairs) {
        if (pair.first == 100 && pair.second == "AcDbHelix") break;
        curve.push_back(pair);
    }
    std::vector<Point3D> control = points_of(curve, 10);
    if (control.size() < 2) return;
    int degree = 3;
    std::vector<double> knots, weights;
    for (const auto& [code, value] : curve) {
        const auto v = real_of(value);
        if (!v) continue;
        if (code == 71 && *v >= 1 && *v <= 25) degree = static_cast<int>(*v);
        if (code == 40) knots.push_back(*v);
        if (code == 41) weights.push_back(*v);
    }
    Spline s = new_spline(std::move(control), static_cast<std::uint32_t>(degree));
    s.props = p;
    if (knots.size() == s.control_points.size() + static_cast<std::size_t>(degree) + 1)
        s.knots = std::move(knots);
    if (weights.size() == s.control_points.size()) s.weights = std::move(weights);
    out(Entity{std::move(s)}, 0);
}

// The last value of an integer code, or `fallback`.
int integer_of(const Pairs& pairs, int code, int fallback) {
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (it->first != code) continue;
        const auto v = real_of(it->second);
        return v && std::fabs(*v) < 1e9 ? static_cast<int>(*v) : fallback;
    }
    return fallback;
}

// Where an IMAGE's picture lies: its top left corner, the step of one pixel along a row and
// down a column, its size in pixels and the file its definition names (with its folders).
struct ImagePlacement {
    Point3D corner, across, down;
    double width = 0, height = 0;
    std::string path;
    bool clipped = false;
};

// The file an IMAGE shows, as its definition names it; empty when the definition is not in the
// drawing.
std::string image_file_path(const Document& doc, const Pairs& pairs) {
    std::uint64_t handle = 0;
    for (const auto& [code, value] : pairs) {
        if (code != 340) continue;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), handle, 16);
        if (ec != std::errc()) handle = 0;
    }
    if (handle == 0) return {};
    for (const ForeignObject& o : doc.foreign_objects) {
        if (o.handle != handle || o.kind != "IMAGEDEF") continue;
        for (const auto& [code, value] : o.pairs)
            if (code == 1) return value;
    }
    return {};
}

std::string base_name(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// An IMAGE whose picture the kernel cannot show: its frame (or its clip outline when clipping
// is on) and the name of its file inside it, so that the user sees where it sits and what it
// needs. The frame spans size × the pixel vectors from the insertion, its lower left corner.
// When the record shows its picture (display flag 1, on unless the file says otherwise) and
// names a file, `place` gets where the picture lies before the frame is drawn over it; a page
// that has the file's pixels paints them there.
template <typename Place, typename Out>
void image(const DrawingContext& ctx, const ForeignEntity& f, const EntityProperties& p,
           Place&& place, Out&& out) {
    std::vector<Point3D> at = points_of(f.pairs, 10), u = points_of(f.pairs, 11),
                         v = points_of(f.pairs, 12), size = points_of(f.pairs, 13);
    if (at.empty() || u.empty() || v.empty() || size.empty()) return;
    const Point3D o = at.back(), du = u.back(), dv = v.back();
    const double w = size.back().x, h = size.back().y;
    if (!(w > 0) || !(h > 0) || w > 1e9 || h > 1e9) return;
    // Pixel coordinates as the clip outline gives them: from the top left pixel's centre, the
    // rows running down the picture.
    auto map = [&](double px, double py) {
        return Point3D{o.x + du.x * (px + 0.5) + dv.x * (h - py - 0.5),
                       o.y + du.y * (px + 0.5) + dv.y * (h - py - 0.5), 0.0};
    };
    std::vector<Point3D> outline;
    const bool clipping = integer_of(f.pairs, 280, 0) == 1;
    if (clipping) {
        const std::vector<Point3D> clip = points_of(f.pairs, 14);
        if (integer_of(f.pairs, 71, 1) == 1 && clip.size() == 2) {
            const Point3D a = clip[0], b = clip[1];
            outline = {map(a.x, a.y), map(b.x, a.y), map(b.x, b.y), map(a.x, b.y)};
        } else if (clip.size() >= 3) {
            for (const Point3D& c : clip) outline.push_back(map(c.x, c.y));
        }
    }
    const bool clipped = !outline.empty();
    if (outline.empty())
        outline = {map(-0.5, h - 0.5), map(w - 0.5, h - 0.5), map(w - 0.5, -0.5), map(-0.5, -0.5)};
    Polyline frame = new_polyline(std::move(outline), true);
    frame.props = p;

    const std::string path = image_file_path(ctx.doc(), f.pairs);
    const bool shown = !path.empty() && (integer_of(f.pairs, 70, 1) & 1) != 0;
    if (shown) {
        const Point3D top_left = map(-0.5, -0.5);
        place(Entity{frame},
              ImagePlacement{top_left, du, {-dv.x, -dv.y, 0.0}, w, h, path, clipped});
    }
    out(Entity{std::move(frame)}, 0);

    const std::string name = base_name(path);
    const double width = std::hypot(du.x, du.y) * w, height = std::hypot(dv.x, dv.y) * h;
    if (name.empty() || !(width > 0) || !(height > 0)) return;
    // A line of text a tenth of the frame high, smaller where the name would run past it.
    const double chars = static_cast<double>(name.size());
    const double size_of_text = std::min(height / 10.0, 0.9 * width / (0.7 * chars + 1.0));
    const double ux = du.x / std::hypot(du.x, du.y), uy = du.y / std::hypot(du.x, du.y);
    const double vx = dv.x / std::hypot(dv.x, dv.y), vy = dv.y / std::hypot(dv.x, dv.y);
    const double margin = size_of_text / 2.0;
    TextEntity label =
        new_text({o.x + (ux + vx) * margin, o.y + (uy + vy) * margin, 0.0}, name, size_of_text);
    label.props = p;
    label.rotation = std::atan2(uy, ux);
    // Over a picture that is shown the name is a stand-in for its pixels: its own part number
    // tells a page that has them to leave it out.
    out(Entity{std::move(label)}, shown ? kPictureNamePart : 1);
}

// An MPOLYGON: its area first, then its outlines.
template <typename Out>
void mpolygon(const ForeignEntity& f, const EntityProperties& p, Out&& out) {
    PolygonParts parts = mpolygon_parts(f, p);
    int part = 0;
    if (parts.fill) out(Entity{std::move(*parts.fill)}, part);
    for (Polyline& outline : parts.outlines) out(Entity{std::move(outline)}, ++part);
}

// Every kept record with a picture, with its properties, when `wanted` takes them.
template <typename Wanted, typename Place, typename Out>
void for_each_drawn(const DrawingContext& ctx, Wanted&& wanted, Place&& place, Out&& out) {
    for (const ForeignEntity& f : ctx.doc().foreign_entities) {
        if (!f.block.empty() || (f.kind != "TRACE" && f.kind != "LEADER" && f.kind != "MPOLYGON" &&
                                 f.kind != "HELIX" && f.kind != "IMAGE"))
            continue;
        const auto props = props_of(ctx, f);
        if (!props || !wanted(*props)) continue;
        auto part = [&](const Entity& e, int n) { out(f, e, n); };
        if (f.kind == "TRACE")
            trace(f, *props, part);
        else if (f.kind == "MPOLYGON")
            mpolygon(f, *props, part);
        else if (f.kind == "HELIX")
            helix(f, *props, part);
        else if (f.kind == "IMAGE")
            image(
                ctx, f, *props,
                [&](const Entity& frame, const ImagePlacement& at) { place(f, frame, at); }, part);
        else
            leader(ctx, f, *props, part);
    }
}

void emit(const DrawingContext& ctx, const Entity& e, const ForeignEntity& f, int part,
          DisplayItem& item, ItemSink& sink) {
    entity_json_value(ctx, e, item);
    std::string id = "kept-" + std::to_string(f.handle);
    if (part == kPictureNamePart)
        id += "-name";
    else if (part > 0)
        id += "-" + std::to_string(part);
    item.set_text("id", id, false);
    sink.item(item);
}

// The picture of an IMAGE as an item of its own, drawn under its frame: the frame's item (its
// outline bounds it) with the type "Image", the file and the placement of the pixels.
void emit_image(const DrawingContext& ctx, const Entity& frame, const ForeignEntity& f,
                const ImagePlacement& at, DisplayItem& item, ItemSink& sink) {
    entity_json_value(ctx, frame, item);
    item.set_text("id", "kept-" + std::to_string(f.handle) + "-image", false);
    item.set_text("type", "Image", false);
    item.add_text("file", at.path);
    item.add_text("name", base_name(at.path));
    item.add_real("ox", at.corner.x);
    item.add_real("oy", at.corner.y);
    item.add_real("ux", at.across.x);
    item.add_real("uy", at.across.y);
    item.add_real("vx", at.down.x);
    item.add_real("vy", at.down.y);
    item.add_real("pixel_width", at.width);
    item.add_real("pixel_height", at.height);
    item.add_bool("clipped", at.clipped);
    sink.item(item);
}

}  // namespace

void emit_foreign_items(const DrawingContext& ctx, DisplayItem& item, ItemSink& sink) {
    for_each_drawn(
        ctx, [&](const EntityProperties& p) { return ctx.in_shown_space(p); },
        [&](const ForeignEntity& f, const Entity& frame, const ImagePlacement& at) {
            emit_image(ctx, frame, f, at, item, sink);
        },
        [&](const ForeignEntity& f, const Entity& e, int part) {
            emit(ctx, e, f, part, item, sink);
        });
}

void visit_foreign_entities(const DrawingContext& ctx,
                            const std::function<void(const Entity&)>& out) {
    for_each_drawn(
        ctx, [&](const EntityProperties& p) { return ctx.in_shown_space(p); },
        [](const ForeignEntity&, const Entity&, const ImagePlacement&) {},
        [&](const ForeignEntity&, const Entity& e, int) { out(e); });
}

void emit_foreign_viewport_items(const DrawingContext& ctx, const Matrix4& model_to_paper,
                                 const std::vector<LayerId>& frozen, DisplayItem& item,
                                 ItemSink& sink) {
    for_each_drawn(
        ctx,
        [&](const EntityProperties& p) {
            return p.space.kind == Space::Kind::Model &&
                   std::find(frozen.begin(), frozen.end(), p.layer) == frozen.end();
        },
        [&](const ForeignEntity& f, const Entity& frame, const ImagePlacement& at) {
            Entity placed = frame;
            transform_entity(placed, model_to_paper);
            ImagePlacement on_paper = at;
            on_paper.corner = model_to_paper.apply_point(at.corner);
            on_paper.across = model_to_paper.apply_vector(at.across);
            on_paper.down = model_to_paper.apply_vector(at.down);
            emit_image(ctx, placed, f, on_paper, item, sink);
        },
        [&](const ForeignEntity& f, const Entity& e, int part) {
            Entity placed = e;
            transform_entity(placed, model_to_paper);
            emit(ctx, placed, f, part, item, sink);
        });
}

}  // namespace cad::render
