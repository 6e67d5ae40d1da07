// Items an entity shows beside its own item. A multiline whose style gives its elements colours
// or linetypes of their own, draws end caps or joints, or whose path is closed, is drawn as one
// polyline per element (true mitres at every corner) and its caps; a multileader with block
// content shows the block placed where the multileader puts it, with the attribute values the
// multileader gives.
#include "entity_parts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "cad/core/document.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/mline_style.h"
#include "uuid_text.h"

namespace cad::render {

using namespace cad::core;

namespace {

// Style flags of a multiline: joints at the inner vertices, and the caps at each end.
constexpr std::uint32_t kMlineJoints = 2;
constexpr std::uint32_t kMlineStartLine = 16, kMlineStartArc = 64;
constexpr std::uint32_t kMlineEndLine = 256, kMlineEndArc = 1024;
constexpr std::uint32_t kMlineCapFlags =
    kMlineJoints | kMlineStartLine | kMlineStartArc | kMlineEndLine | kMlineEndArc;

std::string mline_parts_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The style by exact name, else ignoring case (files spell "Standard" either way), else the
// standard style.
const MLineStyle* mline_style_of(const Document& doc, const MlineEntity& e) {
    const auto& styles = doc.mline_styles.get();
    if (auto it = styles.find(e.style_name); it != styles.end()) return &it->second;
    const std::string want = mline_parts_upper(e.style_name);
    for (const auto& [name, style] : styles) {
        if (mline_parts_upper(name) == want) return &style;
    }
    auto standard = styles.find("Standard");
    return standard == styles.end() ? nullptr : &standard->second;
}

bool takes_entity_look(const MLineStyleElement& el) {
    const std::string lt = mline_parts_upper(el.linetype);
    const bool own_color =
        el.color.kind != Color::Kind::ByLayer && el.color.kind != Color::Kind::ByBlock;
    return !own_color && (lt.empty() || lt == "BYLAYER" || lt == "BYBLOCK");
}

struct Vec2 {
    double x = 0.0, y = 0.0;
};

Vec2 unit(double x, double y) {
    const double len = std::hypot(x, y);
    return len > 1e-12 ? Vec2{x / len, y / len} : Vec2{1.0, 0.0};
}

// Where each element line passes each vertex: the vertex moved along its mitre so that the line
// keeps its distance square to both segments; an open path's ends follow the style's end angles.
struct MlineFrame {
    std::vector<Point3D> path;  // the vertices, repeated ones dropped
    std::vector<Vec2> mitre;    // per vertex, the unit offset of distance 1
    std::vector<Vec2> along;    // per vertex, the direction of the segment leaving it
    bool closed = false;
};

MlineFrame mline_frame(const MlineEntity& e, const MLineStyle* style) {
    MlineFrame f;
    for (const Point3D& p : e.vertices) {
        if (f.path.empty() || std::hypot(p.x - f.path.back().x, p.y - f.path.back().y) > 1e-9)
            f.path.push_back(p);
    }
    if (f.path.size() >= 3 && e.closed &&
        std::hypot(f.path.front().x - f.path.back().x, f.path.front().y - f.path.back().y) <= 1e-9)
        f.path.pop_back();
    const std::size_t n = f.path.size();
    if (n < 2) return f;
    f.closed = e.closed && n >= 3;
    std::vector<Vec2> dir(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point3D& a = f.path[i];
        const Point3D& b = f.path[(i + 1) % n];
        dir[i] = unit(b.x - a.x, b.y - a.y);
    }
    if (!f.closed) dir[n - 1] = dir[n - 2];
    f.mitre.resize(n);
    f.along = dir;
    for (std::size_t i = 0; i < n; ++i) {
        const bool start = !f.closed && i == 0, end = !f.closed && i + 1 == n;
        if (start || end) {
            // The end angle is measured from the path's direction, 90 degrees square to it.
            const double a = style ? (start ? style->start_angle : style->end_angle) : M_PI / 2;
            const double s = std::sin(a);
            const double k = std::fabs(s) > 0.1 ? 1.0 / s : (s < 0 ? -10.0 : 10.0);
            const Vec2 d = dir[i];
            f.mitre[i] = {(d.x * std::cos(a) - d.y * s) * k, (d.x * s + d.y * std::cos(a)) * k};
            continue;
        }
        const Vec2 in = dir[(i + n - 1) % n], out = dir[i];
        const Vec2 nin{-in.y, in.x}, nout{-out.y, out.x};
        const Vec2 m = unit(nin.x + nout.x, nin.y + nout.y);
        // Distance 1 square to the segments is 1 / cos(half the turn) along the mitre, bounded
        // where the path doubles back on itself.
        const double c = std::max(m.x * nout.x + m.y * nout.y, 0.1);
        f.mitre[i] = {m.x / c, m.y / c};
    }
    return f;
}

Point3D mline_at(const MlineFrame& f, std::size_t i, double offset) {
    return {f.path[i].x + f.mitre[i].x * offset, f.path[i].y + f.mitre[i].y * offset, 0.0};
}

// An element's own linetype; ByLayer and ByBlock keep the multiline's.
void mline_parts_set_linetype(EntityProperties& p, std::string_view name) {
    const std::string up = mline_parts_upper(name);
    if (up.empty() || up == "BYLAYER" || up == "BYBLOCK") return;
    p.set_linetype_name(std::string());
    for (std::size_t k = 0; k < kLineTypeNames.size(); ++k) {
        if (mline_parts_upper(kLineTypeNames[k]) == up) {
            p.linetype = static_cast<LineType>(k);
            return;
        }
    }
    p.set_linetype_name(std::string(name));
}

class PartEmitter {
public:
    PartEmitter(const DrawingContext& ctx, const EntityProperties& owner, const Matrix4& map,
                ItemSink& sink)
        : ctx_(ctx), map_(map), sink_(sink), owner_id_(uuid_text(owner.id.bytes)) {}

    void emit(Entity part) {
        transform_entity(part, map_);
        entity_json_value(ctx_, part, item_);
        id_.assign(owner_id_.view());
        id_.push_back(':');
        id_.append(std::to_string(++count_));
        item_.set_text("id", id_, false);
        item_.add_text("insert_id", owner_id_.view(), false);
        sink_.item(item_);
    }

private:
    const DrawingContext& ctx_;
    const Matrix4& map_;
    ItemSink& sink_;
    UuidText owner_id_;
    DisplayItem item_;
    std::string id_;
    int count_ = 0;
};

void emit_mline_parts(const DrawingContext& ctx, const MlineEntity& e, const Matrix4& map,
                      ItemSink& sink) {
    const MLineStyle* style = mline_style_of(ctx.doc(), e);
    const std::vector<double> offsets = mline_element_offsets(ctx.doc(), e);
    const MlineFrame f = mline_frame(e, style);
    const std::size_t n = f.path.size();
    if (n < 2 || offsets.empty()) return;
    PartEmitter out(ctx, e.props, map, sink);
    // Element k's look: the style's colour and linetype where it gives its own.
    auto look = [&](std::size_t k) {
        EntityProperties p = e.props;
        if (style && k < style->elements.size()) {
            const MLineStyleElement& el = style->elements[k];
            if (el.color.kind != Color::Kind::ByLayer && el.color.kind != Color::Kind::ByBlock)
                p.color = el.color;
            mline_parts_set_linetype(p, el.linetype);
        }
        return p;
    };
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        std::vector<Point3D> line;
        line.reserve(n);
        for (std::size_t i = 0; i < n; ++i) line.push_back(mline_at(f, i, offsets[k]));
        Polyline pl = new_polyline(std::move(line), f.closed);
        pl.props = look(k);
        out.emit(Entity{std::move(pl)});
    }
    const std::uint32_t flags = style ? style->flags : 0;
    // The outermost elements: caps and joints are drawn half in the look of each.
    const std::size_t top = static_cast<std::size_t>(
        std::max_element(offsets.begin(), offsets.end()) - offsets.begin());
    const std::size_t bottom = static_cast<std::size_t>(
        std::min_element(offsets.begin(), offsets.end()) - offsets.begin());
    if (offsets[top] <= offsets[bottom]) return;
    // Across the path at vertex i: from each outermost line to the middle between them.
    auto across = [&](std::size_t i) {
        const Point3D a = mline_at(f, i, offsets[top]), b = mline_at(f, i, offsets[bottom]);
        const Point3D mid{(a.x + b.x) / 2, (a.y + b.y) / 2, 0.0};
        for (const auto& [from, k] : {std::pair{a, top}, std::pair{b, bottom}}) {
            Line l = new_line(from, mid);
            l.props = look(k);
            out.emit(Entity{std::move(l)});
        }
    };
    // A round cap: the half circle between the outermost lines round the back of the end,
    // counter-clockwise from `from`; half in the look of each where they differ.
    auto round = [&](std::size_t i, std::size_t from_k, std::size_t to_k) {
        const Point3D from = mline_at(f, i, offsets[from_k]), to = mline_at(f, i, offsets[to_k]);
        const Point3D c{(from.x + to.x) / 2, (from.y + to.y) / 2, 0.0};
        const double r = std::hypot(to.x - from.x, to.y - from.y) / 2;
        if (r <= 1e-12) return;
        const double a0 = std::atan2(from.y - c.y, from.x - c.x);
        const EntityProperties first = look(from_k), second = look(to_k);
        const bool one = first == second;
        Arc arc;
        arc.center = c;
        arc.radius = r;
        arc.props = first;
        arc.start_angle = a0;
        arc.end_angle = a0 + (one ? M_PI : M_PI / 2);
        out.emit(Entity{arc});
        if (one) return;
        arc.props = second;
        arc.start_angle = a0 + M_PI / 2;
        arc.end_angle = a0 + M_PI;
        out.emit(Entity{arc});
    };
    if (!f.closed) {
        if (flags & kMlineStartLine) across(0);
        if (flags & kMlineEndLine) across(n - 1);
        if (flags & kMlineStartArc) round(0, top, bottom);
        if (flags & kMlineEndArc) round(n - 1, bottom, top);
    }
    if (flags & kMlineJoints) {
        for (std::size_t i = f.closed ? 0 : 1; i < (f.closed ? n : n - 1); ++i) across(i);
    }
}

void emit_mleader_block(const DrawingContext& ctx, const MLeaderEntity& m,
                        const MLeaderContentBlock& content, const Matrix4& map, ItemSink& sink) {
    const BlockDefinition* def = ctx.block(content.block_name);
    if (!def) return;
    BlockEntity ref = new_block_entity(content.block_name, content.insertion_point, {});
    ref.props = m.props;  // the items belong to the multileader
    const double s = content.scale != 0.0 ? content.scale : 1.0;
    ref.scale_x = ref.scale_y = s;
    if (s != 1.0) ref.edit_rare().scale_z = s;
    ref.rotation = content.rotation;
    // An attribute stands where its definition puts it in the placed block.
    const Matrix4 place = block_reference_matrix(ref, def->base_point);
    const auto& attdefs = ctx.doc().block_attribute_definitions.get();
    const auto defs = attdefs.find(content.block_name);
    for (const auto& given : content.attributes) {
        if (defs == attdefs.end()) break;
        auto d =
            std::find_if(defs->second.begin(), defs->second.end(),
                         [&](const BlockAttributeDefinition& a) { return a.tag == given.first; });
        if (d == defs->second.end() || (d->flags & 1)) continue;
        AttributeRef a;
        a.tag = given.first;
        a.value = given.second;
        a.position = place.apply_point(d->position);
        a.height = d->height * std::fabs(s);
        a.rotation = content.rotation;
        ref.attributes.push_back(std::move(a));
    }
    entity_json_with_blocks(ctx, ref, 0, map, sink);
}

}  // namespace

std::vector<double> mline_element_offsets(const Document& doc, const MlineEntity& e) {
    const MLineStyle* style = mline_style_of(doc, e);
    std::vector<double> offsets;
    if (style) {
        for (const auto& el : style->elements) offsets.push_back(el.offset);
    }
    if (offsets.empty()) offsets = {0.5, -0.5};
    double shift = 0.0;
    if (e.justification == 0) shift = -*std::max_element(offsets.begin(), offsets.end());
    if (e.justification == 2) shift = -*std::min_element(offsets.begin(), offsets.end());
    for (double& o : offsets) o = (o + shift) * e.scale;
    return offsets;
}

bool mline_drawn_by_parts(const Document& doc, const MlineEntity& e) {
    if (e.closed && e.vertices.size() >= 3) return true;
    const MLineStyle* style = mline_style_of(doc, e);
    if (!style) return false;
    if (style->flags & kMlineCapFlags) return true;
    return !std::all_of(style->elements.begin(), style->elements.end(), takes_entity_look);
}

bool has_part_items(const DrawingContext& ctx, const Entity& e) {
    if (const auto* m = entity_if<MlineEntity>(&e)) return mline_drawn_by_parts(ctx.doc(), *m);
    if (const auto* l = entity_if<MLeaderEntity>(&e)) {
        const auto* b = std::get_if<MLeaderContentBlock>(&l->content);
        return b && ctx.block(b->block_name);
    }
    return false;
}

void emit_part_items(const DrawingContext& ctx, const Entity& e, const Matrix4& map,
                     ItemSink& sink) {
    if (const auto* m = entity_if<MlineEntity>(&e)) {
        if (mline_drawn_by_parts(ctx.doc(), *m)) emit_mline_parts(ctx, *m, map, sink);
    } else if (const auto* l = entity_if<MLeaderEntity>(&e)) {
        if (const auto* b = std::get_if<MLeaderContentBlock>(&l->content))
            emit_mleader_block(ctx, *l, *b, map, sink);
    }
}

}  // namespace cad::render
