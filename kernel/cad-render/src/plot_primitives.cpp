// Turns the entities of the plotted layout into plot primitives: curves as exact lines and arcs
// where they are, sampled where they are not (ellipses, splines), block references and
// dimension blocks expanded, hatches cut into their pattern lines, texts as lines of text.
#include "plot_primitives.h"
#include "cad/render/viewport_view.h"
#include "dimension_arrows.h"
#include "dimension_items.h"
#include "plot_annotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/object_plane.h"
#include "cad/geom/curve.h"
#include "cad/render/svg_plot.h"

namespace cad::render::plot {

using namespace cad::core;

namespace {

// Bounds how deep references nest: block() passes depth + 1 for its members, so a block that
// contains itself ends after sixteen levels instead of overflowing the stack.
constexpr int kMaxDepth = 16;

// One positive width at any vertex is enough to send the whole polyline to wide_polyline(); with
// none, shape() keeps it as an exact stroked curve.
bool has_width(const Polyline& p) {
    for (const PolylineVertex& v : p.vertex_widths) {
        if (v.start_width > 0 || v.end_width > 0) return true;
    }
    return false;
}
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Cap on the line pieces one hatch may cut, so a tiny spacing over a large boundary cannot flood
// the plot.
constexpr std::size_t kMaxHatchLines = 100000;

// Dropping z is the projection: everything plots as seen from straight above.
Pt pt(const Point3D& p) { return {p.x, p.y}; }
Pt pt(const geom::Point2D& p) { return {p.x, p.y}; }

// Index 0 of the colour index means "by block" too, so both spellings must inherit from the
// reference.
bool takes_block_color(const Color& c) {
    return c.kind == Color::Kind::ByBlock || (c.kind == Color::Kind::Aci && c.index == 0);
}

// Samples per turn of a sampled curve: fine enough that a plotted ellipse shows no corners.
constexpr double kSamplesPerTurn = 128.0;

}  // namespace

// Settings are read once here, each with a fallback, so the rest of the collector can use them
// unchecked.
Collector::Collector(const Document& doc) : doc_(doc), ctx_(doc) {
    const SysVars& v = doc.sys_vars.get();
    ltscale_ = v.get_sysvar_real("LTSCALE").value_or(1.0);
    // Written as !(x > 0) so that a NaN falls back to 1 as well; a zero scale would turn every
    // dash length into 0.
    if (!(ltscale_ > 0) || !std::isfinite(ltscale_)) ltscale_ = 1.0;
    // LWDEFAULT is kept in millimetres; a file's value in hundredths (above the heaviest
    // weight, 2.11 mm) is read as such.
    double lwdefault = v.get_sysvar_real("LWDEFAULT").value_or(0.25);
    // For example 25 becomes 0.25 mm and 211 becomes 2.11 mm, while 0.5 is taken as it stands. A
    // value that is still zero, negative or not finite ends as 0.25 on the next line.
    if (lwdefault > 2.11) lwdefault /= 100.0;
    default_width_ = lwdefault > 0 && std::isfinite(lwdefault) ? lwdefault : 0.25;
    lwdisplay_ = v.get_sysvar_int("LWDISPLAY").value_or(1) != 0;
    psltscale_ = v.get_sysvar_int("PSLTSCALE").value_or(1) != 0;
    fill_solids_ = v.get_sysvar_int("FILLMODE").value_or(1) != 0;
    dimension_text_height_ = v.get_sysvar_real("DIMTXT").value_or(2.5);
}

// Walks the draw order once and appends primitives in that order, so a wipeout's white fill comes
// after whatever lies beneath it. A model layout plots model space directly; a paper layout plots
// its own sheet and reaches the model only through its viewports.
void Collector::collect_current_layout() {
    const Layout& layout = current_layout(doc_.layouts);
    const auto& members = ctx_.block_members();
    const Frame top;
    for (const EntityId& id : doc_.draw_order) {
        const Entity* e = get_entity(doc_, id);
        // Block members sit in the draw order too, but they appear only where a reference places
        // them; without this test each would also plot once at its definition's coordinates.
        if (!e || members.count(id)) continue;
        const Space& space = entity_props(*e).space;
        if (layout.is_model) {
            if (space.kind != Space::Kind::Model) continue;
            entity(*e, top, 0);
        } else {
            // Paper space is shared by several layouts, so the owner has to match as well as the
            // kind.
            if (space.kind != Space::Kind::Paper || space.layout != layout.id) continue;
            if (const auto* vp = entity_if<ViewportEntity>(e)) {
                viewport(*vp, top);
            } else {
                entity(*e, top, 0);
            }
        }
    }
}

// Combines the entity's own visibility, the viewport's list of frozen layers and the layer's
// global state. An entity whose layer is not found still plots, so a broken layer reference does
// not make geometry vanish.
bool Collector::plots_on_layer(const EntityProperties& p, const Frame& frame) const {
    if (!p.visible) return false;
    if (frame.frozen) {
        const auto& f = *frame.frozen;
        if (std::find(f.begin(), f.end(), p.layer) != f.end()) return false;
    }
    const Layer* l = ctx_.layer(p.layer);
    return !l || (l->visible && !l->frozen && l->plottable);
}

// Resolves width and dashes for one entity. Inherited properties must already be settled in p,
// which block() does before it passes a member on.
Stroke Collector::stroke_of(const EntityProperties& p, const Frame& frame) const {
    Stroke s;
    s.width_mm = default_width_;
    if (lwdisplay_) {
        if (auto mm = ctx_.lineweight_mm(p)) s.width_mm = *mm;
    }
    // The thinnest weight plots as the finest line the paper shows, never as nothing.
    s.width_mm = std::max(s.width_mm, 0.05);
    // Pattern entries are lengths along the line: positive for a dash, negative for a gap, zero
    // for a dot. Signs survive the scaling, so whoever reads the dashes still has to tell gaps
    // from dashes.
    const std::vector<double>& pattern = ctx_.linetype_pattern(p);
    if (!pattern.empty()) {
        // With LTSCALE 2, an entity scale of 0.5 and a dash scale of 0.02, k is 0.02 and a dash of
        // 10 comes out as 0.2. An entity scale that is not positive counts as 1.
        const double k =
            ltscale_ * (p.linetype_scale > 0 ? p.linetype_scale : 1.0) * frame.dash_scale;
        bool any_dash = false;
        for (double d : pattern) {
            s.dashes.push_back(d * k);
            if (d > 0) any_dash = true;
            // A dot is a dash of no length, which leaves ink only when its caps are round.
            if (d == 0) s.round_caps = true;
        }
        // A pattern made of gaps alone would draw nothing, so it is treated as a continuous line.
        if (!any_dash && !s.round_caps) s.dashes.clear();
    }
    return s;
}

// The only place where primitives are added, so stroke, clip window and budget stay in step. It
// never refuses: entity(), block(), insert() and hatch() test the budget, and a shape already
// begun is finished. Callers fill in the returned primitive before they push the next one.
Primitive& Collector::push(Primitive::Kind kind, const Stroke& stroke, const Frame& frame) {
    Primitive& p = prims_.emplace_back();
    p.kind = kind;
    p.stroke = stroke;
    p.clip = frame.clip;
    if (budget_ > 0) --budget_;
    return p;
}

// Brings one entity into the frame's coordinates and hands it on. Container-like kinds are taken
// first, still untransformed, because their handlers apply frame.map themselves or recurse with
// it; only plain shapes are transformed here.
void Collector::entity(const Entity& source, const Frame& frame, int depth) {
    if (budget_ == 0 || depth > kMaxDepth) return;
    const EntityProperties& props = entity_props(source);
    if (!plots_on_layer(props, frame)) return;
    if (const auto* ref = entity_if<BlockEntity>(&source)) {
        insert(*ref, frame, depth);
        return;
    }
    if (entity_is<ViewportEntity>(source)) return;  // only a layout plots them
    if (const auto* dim = entity_if<DimensionEntity>(&source)) {
        // Passed on untransformed: dimension() gives the map to the builder of its parts, so
        // mapping it here would apply the map twice.
        dimension(*dim, stroke_of(props, frame), frame);
        return;
    }
    // Tables and feature control frames go out as their lines and texts, which every map places.
    if (const auto* table = entity_if<TableEntity>(&source)) {
        // The pieces are in the table's own coordinates, and going back through entity() maps,
        // layers and strokes them like any other line or text.
        for (const Entity& piece : plot::table_pieces(*table)) entity(piece, frame, depth + 1);
        return;
    }
    if (const auto* tol = entity_if<ToleranceEntity>(&source)) {
        for (const Entity& piece : plot::tolerance_pieces(*tol, dimension_text_height_))
            entity(piece, frame, depth + 1);
        return;
    }
    if (frame.mapped) {
        // The document's entity is const and may be placed many times, so each placement
        // transforms its own copy.
        Entity copy = source;
        transform_entity(copy, frame.map);
        if (auto* h = entity_if<Hatch>(&copy)) {
            // The record's transform moves the boundary only; the pattern lines follow here.
            const TransformTraits tr = transform_traits(frame.map);
            // A pattern line has a point, a direction and lengths, and each moves differently.
            // Under a map that turns by 90 degrees and scales by 0.02, a family at 45 degrees with
            // spacing 5 becomes one at 135 degrees with spacing 0.1, its base point mapped like
            // any other point.
            for (PatternLineDef& d : h->pattern_defs) {
                const Point3D base = frame.map.apply_point({d.base_x, d.base_y, 0});
                d.base_x = base.x, d.base_y = base.y;
                d.angle = transform_direction_angle(frame.map, d.angle);
                d.spacing *= tr.scale;
                for (double& dash : d.dash_offsets) dash *= tr.scale;
            }
            // These two serve hatches without stored pattern lines, for which hatch() builds its
            // family from the scale and angle.
            h->pattern_scale *= tr.scale;
            h->pattern_angle += tr.rotation;
        }
        shape(copy, stroke_of(props, frame), frame);
    } else {
        shape(source, stroke_of(props, frame), frame);
    }
}

// Plots a definition's members through matrix m, which already includes the outer map and
// therefore replaces frame.map. Clip window, frozen layers and dash scale are inherited from the
// outer frame. With placed set, each member is charged to the shared expansion allowance, and
// plotting stops when that runs out.
void Collector::block(const BlockDefinition& def, const Matrix4& m, const EntityProperties& parent,
                      const Frame& frame, int depth, bool placed) {
    Frame inner = frame;
    inner.map = m;
    inner.mapped = true;
    const std::vector<std::uint32_t>* shown = ctx_.visible_positions(def.name);
    for (std::size_t pos = 0; pos < def.entity_ids.size(); ++pos) {
        if (budget_ == 0) return;
        // A null list means that every member shows; otherwise it holds the positions in
        // entity_ids that do, so pos must count skipped members too.
        if (shown && std::find(shown->begin(), shown->end(), pos) == shown->end()) continue;
        const Entity* member = get_entity(doc_, def.entity_ids[pos]);
        // Attribute definitions are templates; the values come from the reference's own attributes
        // in insert().
        if (!member || entity_is<AttDefEntity>(*member)) continue;
        if (placed && !ctx_.spend_expansion()) return;
        Entity copy = *member;
        EntityProperties& cp = entity_props(copy);
        // Inheritance is settled on the copy before recursing, so it passes down through nested
        // references: a layer 0 line in a block inside a block on layer W ends on W. It must also
        // precede the layer test at the top of entity().
        if (ctx_.layer_name(cp.layer) == "0") cp.layer = parent.layer;
        if (takes_block_color(cp.color)) cp.color = parent.color;
        // A linetype name, when present, overrides the ByBlock marker, so only an unnamed one
        // takes the reference's linetype, and then its name along with it.
        if (cp.linetype == LineType::ByBlock && cp.rare().linetype_name.empty()) {
            cp.linetype = parent.linetype;
            cp.set_linetype_name(parent.rare().linetype_name);
        }
        // The layer is read from the original member because the copy's layer may have been
        // replaced just above; testing the copy would miss the very members meant here.
        if (cp.lineweight.kind == LineWeight::Kind::ByLayer &&
            ctx_.layer_name(entity_props(*member).layer) == "0") {
            cp.lineweight = parent.lineweight;
        }
        entity(copy, inner, depth + 1);
    }
}

// Places a reference once, or once per cell of its row and column array, and then plots its
// attributes for that cell. A name without a definition plots nothing.
void Collector::insert(const BlockEntity& ref, const Frame& frame, int depth) {
    const BlockDefinition* def = ctx_.block(ref.name);
    if (!def) return;
    const Matrix4 placed = block_reference_matrix(ref, def->base_point);
    // A plain reference may carry counts of zero, which still mean one copy.
    const int rows = std::max(ref.rare().row_count, 1), cols = std::max(ref.rare().column_count, 1);
    const double r = ref.rotation;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            if (budget_ == 0 || !ctx_.spend_expansion()) return;
            // Rows and columns run along the reference's rotated axes. With a rotation of 90
            // degrees and a column spacing of 10, column 1 is shifted by (0, 10).
            const double tx = std::cos(r) * col * ref.rare().column_spacing -
                              std::sin(r) * row * ref.rare().row_spacing;
            const double ty = std::sin(r) * col * ref.rare().column_spacing +
                              std::cos(r) * row * ref.rare().row_spacing;
            const Matrix4 cell = Matrix4::translation(tx, ty, 0);
            // Read from right to left: the block is placed by its reference, shifted to its cell,
            // then carried by the outer map. Another order would scale or turn the cell offsets as
            // well.
            block(*def, mat4_multiply(mat4_multiply(frame.map, cell), placed), ref.props, frame,
                  depth, true);
            // Attributes stand where they are in the space that holds the reference.
            for (const AttributeRef& a : ref.attributes) {
                // Bit 1 marks an attribute as invisible.
                if (a.flags & 1) continue;
                TextEntity t;
                t.props = ref.props;
                t.position = a.position;
                t.text = a.value;
                t.height = a.height;
                t.rotation = a.rotation;
                Entity copy = t;
                // The reference's own matrix is left out, because the attribute's position, height
                // and rotation already include it; using it would place the text twice.
                transform_entity(copy, mat4_multiply(frame.map, cell));
                if (plots_on_layer(ref.props, frame)) {
                    text(entity_get<TextEntity>(copy), stroke_of(ref.props, frame), frame);
                }
            }
        }
    }
}

// Plots the border in paper coordinates, then walks the model again through this viewport's map,
// with its own clip window and frozen layers.
void Collector::viewport(const ViewportEntity& vp, const Frame& frame) {
    // The layer of a viewport governs its frame only (a layer that is off or does not plot is
    // the usual way to plot windows without borders); a frozen layer hides the whole viewport.
    const Layer* layer = ctx_.layer(vp.props.layer);
    if (!vp.props.visible || (layer && layer->frozen)) return;
    const std::optional<ViewportView> view = viewport_view(vp);
    if (!view) return;
    const Pt lo{view->x0, view->y0}, hi{view->x1, view->y1};
    if (plots_on_layer(vp.props, frame)) {
        polyline({lo, {hi.x, lo.y}, hi, {lo.x, hi.y}}, true, stroke_of(vp.props, frame), frame);
    }
    // Without a map there is no model view to show, but the border above has already been plotted.
    if (!view->model_to_paper) return;

    Frame inner;
    inner.map = *view->model_to_paper;
    // For a view scale of 0.02, a dash of 5 stays 5 on paper with PSLTSCALE on and shrinks to 0.1
    // with it off.
    inner.mapped = true;
    // With PSLTSCALE on, dashes keep their paper length whatever the viewport's scale.
    inner.dash_scale = psltscale_ ? 1.0 : view->scale;
    // The index is taken before the window is appended, so it names the entry added two lines
    // below; primitives refer to their window by this index.
    inner.clip = static_cast<int>(clips_.size());
    // Borrowed, not copied: the viewport has to outlive the frame, which holds because the frame
    // is used only inside this call.
    inner.frozen = &vp.frozen_layers;
    ClipWindow& window = clips_.emplace_back(ClipWindow{lo, hi, {}});
    for (const Point2D& q : viewport_clip_outline(doc_, vp)) window.outline.push_back({q.x, q.y});

    const auto& members = ctx_.block_members();
    for (const EntityId& id : doc_.draw_order) {
        const Entity* e = get_entity(doc_, id);
        if (!e || members.count(id)) continue;
        if (entity_props(*e).space.kind != Space::Kind::Model) continue;
        // Depth starts again at 0 for model entities. Viewports cannot recurse, since entity()
        // ignores them.
        entity(*e, inner, 0);
    }
}

// bounded is false for rays and construction lines, whose ends are merely far away and say nothing
// about the drawing's real extent.
void Collector::line(Pt a, Pt b, const Stroke& stroke, const Frame& frame, bool bounded) {
    Primitive& p = push(Primitive::Kind::Path, stroke, frame);
    p.start = a;
    p.segments.push_back({b});
    p.bounded = bounded;
}

// Joins the points with straight segments; fewer than two give nothing. The closing side is
// expressed by the flag, so callers do not repeat the first point.
void Collector::polyline(const std::vector<Pt>& pts, bool closed, const Stroke& stroke,
                         const Frame& frame) {
    if (pts.size() < 2) return;
    Primitive& p = push(Primitive::Kind::Path, stroke, frame);
    p.start = pts.front();
    for (std::size_t i = 1; i < pts.size(); ++i) p.segments.push_back({pts[i]});
    p.closed = closed;
}

// Expects e already in the frame's coordinates; the frame serves here for clipping and for the
// calls below, not for mapping. The type is resolved at compile time, and a kind without a branch
// plots nothing.
void Collector::shape(const Entity& e, const Stroke& stroke, const Frame& frame) {
    visit_entity(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Polyline>) {
                if (has_width(v))
                    wide_polyline(v, stroke, frame);
                else
                    curve(e, stroke, frame);
            } else if constexpr (std::is_same_v<T, Line> || std::is_same_v<T, Arc> ||
                                 std::is_same_v<T, Ellipse> || std::is_same_v<T, Spline>) {
                curve(e, stroke, frame);
            } else if constexpr (std::is_same_v<T, Circle>) {
                if (!(v.radius > 0)) return;
                if (circle_is_tilted(v)) {
                    // Seen from above: the ellipse of its outline (a segment when edge-on).
                    const CircleOutline o = circle_outline(v);
                    // (mx, my) is the long half axis, and (nx, ny) is the same vector turned by 90
                    // degrees and shortened by the ratio. With (10, 0) and 0.5 the short one is
                    // (0, 5), reached at k = 24, a quarter turn. A ratio of 0 folds the outline
                    // into a segment.
                    const double mx = o.major_x, my = o.major_y;
                    const double nx = -my * o.ratio, ny = mx * o.ratio;
                    std::vector<Pt> pts;
                    constexpr int kTiltedCirclePieces = 96;
                    for (int k = 0; k < kTiltedCirclePieces; ++k) {
                        const double a = kTwoPi * k / kTiltedCirclePieces;
                        const double ca = std::cos(a), sa = std::sin(a);
                        pts.push_back(pt(Point3D{o.center.x + mx * ca + nx * sa,
                                                 o.center.y + my * ca + ny * sa, o.center.z}));
                    }
                    polyline(pts, true, stroke, frame);
                    return;
                }
                Primitive& p = push(Primitive::Kind::Circle, stroke, frame);
                p.center = pt(v.center);
                p.radius = v.radius;
            } else if constexpr (std::is_same_v<T, PointEntity>) {
                // A point is a line of no length, so round caps turn it into a dot as wide as its
                // stroke. Dashes have no length to run along and are dropped.
                Stroke dot = stroke;
                dot.round_caps = true;
                dot.dashes.clear();
                line(pt(v.location), pt(v.location), dot, frame);
            } else if constexpr (std::is_same_v<T, TextEntity>) {
                text(v, stroke, frame);
            } else if constexpr (std::is_same_v<T, AttDefEntity>) {
                // Reached by an attribute definition standing on its own, outside a block, which
                // shows its tag.
                TextEntity t;
                t.position = v.position;
                t.height = v.height;
                t.rotation = v.rotation;
                t.text = v.tag;
                text(t, stroke, frame);
            } else if constexpr (std::is_same_v<T, Hatch>) {
                hatch(v, stroke, frame);
            } else if constexpr (std::is_same_v<T, Ray> || std::is_same_v<T, XLine>) {
                const Pt o = pt(v.origin);
                const double len = std::hypot(v.direction.x, v.direction.y);
                // A direction straight along z has no length in plan and cannot be drawn as a
                // line.
                if (!(len > 0)) return;
                const double far = 1e7;
                const Pt d{v.direction.x / len * far, v.direction.y / len * far};
                // A ray starts at its origin, a construction line equally far behind it.
                const Pt a = std::is_same_v<T, Ray> ? o : Pt{o.x - d.x, o.y - d.y};
                line(a, {o.x + d.x, o.y + d.y}, stroke, frame, false);
            } else if constexpr (std::is_same_v<T, MlineEntity>) {
                for (std::size_t i = 0; i + 1 < v.vertices.size(); ++i) {
                    const Pt a = pt(v.vertices[i]), b = pt(v.vertices[i + 1]);
                    const double len = std::hypot(b.x - a.x, b.y - a.y);
                    if (len < 1e-9) continue;
                    // n is the left-hand normal, half the scale long. From (0, 0) to (10, 0) with
                    // scale 4 it is (0, 2), giving two lines at y = 2 and y = -2. Segments of
                    // almost no length are skipped above, as they have no normal.
                    const Pt n{-(b.y - a.y) / len * v.scale / 2, (b.x - a.x) / len * v.scale / 2};
                    line({a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, stroke, frame);
                    line({a.x - n.x, a.y - n.y}, {b.x - n.x, b.y - n.y}, stroke, frame);
                }
            } else if constexpr (std::is_same_v<T, RegionEntity>) {
                auto loop = [&](const std::vector<Point3D>& l) {
                    std::vector<Pt> pts;
                    for (const Point3D& q : l) pts.push_back(pt(q));
                    if (pts.size() > 2) polyline(pts, true, stroke, frame);
                };
                loop(v.outer_loop);
                for (const auto& l : v.inner_loops) loop(l);
            } else if constexpr (std::is_same_v<T, WipeoutEntity>) {
                std::vector<Pt> pts;
                for (const Point3D& q : v.boundary) pts.push_back(pt(q));
                if (pts.size() < 3) return;
                // The white fill goes first so that the optional frame lies on top of it.
                Primitive& p = push(Primitive::Kind::Fill, stroke, frame);
                p.loops.push_back(pts);
                p.white = true;
                if (v.draw_frame) polyline(pts, true, stroke, frame);
            } else if constexpr (std::is_same_v<T, PolyFaceMesh>) {
                for (const auto& face : v.faces) {
                    for (std::size_t i = 0; i < face.size(); ++i) {
                        // Face indices count from 1 and may be negative, so the sign is dropped
                        // and 1 is subtracted on use. The modulo joins the last corner to the
                        // first; an edge with an index of 0 or past the vertices is skipped.
                        const std::int32_t a = std::abs(face[i]),
                                           b = std::abs(face[(i + 1) % face.size()]);
                        if (a < 1 || b < 1 || a > static_cast<std::int32_t>(v.vertices.size()) ||
                            b > static_cast<std::int32_t>(v.vertices.size())) {
                            continue;
                        }
                        line(pt(v.vertices[static_cast<std::size_t>(a - 1)]),
                             pt(v.vertices[static_cast<std::size_t>(b - 1)]), stroke, frame);
                    }
                }
            } else if constexpr (std::is_same_v<T, PolyMesh>) {
                const std::size_t m = v.m_count, n = v.n_count, size = v.vertices.size();
                // Vertices are stored row after row, n to a row. With n = 3, vertex 4 is row 1,
                // column 1; this pass joins it to 5 and the next one to 7. The size tests cover a
                // mesh with fewer vertices than its counts promise.
                for (std::size_t r = 0; r < m; ++r) {
                    for (std::size_t c = 0; c + 1 < n; ++c) {
                        const std::size_t k = r * n + c;
                        if (k + 1 < size)
                            line(pt(v.vertices[k]), pt(v.vertices[k + 1]), stroke, frame);
                    }
                }
                // With n = 0 a vertex would be joined to itself, hence the extra condition.
                for (std::size_t k = 0; k + n < size && n > 0; ++k) {
                    line(pt(v.vertices[k]), pt(v.vertices[k + n]), stroke, frame);
                }
            } else if constexpr (std::is_same_v<T, SolidEntity>) {
                const Pt p1 = pt(v.pt1), p2 = pt(v.pt2), p3 = pt(v.pt3);
                // A missing fourth corner repeats the third, which makes the outline a triangle.
                const Pt p4 = v.pt4 ? pt(*v.pt4) : p3;
                if (v.is_3dface) {
                    for (const auto& [from, to] : face_edges(v))
                        line(pt(from), pt(to), stroke, frame);
                } else if (fill_solids_) {
                    // A solid's corners run 1, 2, 4, 3 round its outline.
                    Primitive& p = push(Primitive::Kind::Fill, stroke, frame);
                    p.loops.push_back({p1, p2, p4, p3});
                } else {
                    polyline({p1, p2, p4, p3}, true, stroke, frame);
                }
            } else if constexpr (std::is_same_v<T, MLeaderEntity>) {
                // The arrowhead as the screen draws it: a closed filled one at the head,
                // pointing along the first segment, as long as the style's arrow size.
                const double size = v.style.arrow_size > 0 ? v.style.arrow_size : 2.5;
                for (const MLeader& l : v.leaders) {
                    std::vector<Pt> pts{pt(l.arrow_head_position)};
                    for (const Point3D& q : l.vertices) pts.push_back(pt(q));
                    polyline(pts, false, stroke, frame);
                    if (pts.size() < 2) continue;
                    const ArrowPoint tip{pts[0].x, pts[0].y};
                    // Runs from the first vertex towards the head, so the arrow points out of the
                    // leader. If both coincide there is no direction and the arrowhead is left
                    // out.
                    const ArrowPoint dir{pts[0].x - pts[1].x, pts[0].y - pts[1].y};
                    if (!(std::hypot(dir.x, dir.y) > 1e-12)) continue;
                    arrow(arrowhead(ArrowKind::ClosedFilled, tip, dir, size), stroke, frame);
                }
                if (const TextEntity* t = mleader_text_content(v.content)) text(*t, stroke, frame);
            } else if constexpr (std::is_same_v<T, UnderlayEntity>) {
                underlay(v, stroke, frame);
            }
            // Viewports plot nothing here; tables and tolerances came as pieces.
        },
        e);
}

// Works segment by segment: path holds centre points with a unit normal and half width, from which
// the band's two edges are built. prev_end carries the end of the previous band to the next
// corner.
void Collector::wide_polyline(const Polyline& v, const Stroke& stroke, const Frame& frame) {
    // A wide polyline is ink between its two edges: each segment a filled band whose width runs
    // from the start width to the end width, arcs followed in short steps, and the outer corner
    // between two bands filled flat (a bevel).
    const std::size_t n = v.vertices.size();
    if (n < 2) return;
    // A closed polyline has one more segment, from the last vertex back to the first, which is why
    // b is found modulo n.
    const std::size_t segments = v.closed ? n : n - 1;
    struct Edge {
        Pt at, normal;
        double half = 0;
    };
    std::vector<Edge> prev_end;
    for (std::size_t i = 0; i < segments; ++i) {
        const Pt a = pt(v.vertices[i]), b = pt(v.vertices[(i + 1) % n]);
        // Widths and bulges belong to the vertex where a segment starts. The lists may be shorter
        // than the vertices; missing entries mean no width and a straight segment.
        const double w0 = i < v.vertex_widths.size() ? v.vertex_widths[i].start_width : 0;
        const double w1 = i < v.vertex_widths.size() ? v.vertex_widths[i].end_width : 0;
        const double bulge = i < v.bulges.size() && std::isfinite(v.bulges[i]) ? v.bulges[i] : 0;
        const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
        // Repeated vertices are passed over without touching prev_end, so the corner between the
        // bands on either side of them is still filled.
        if (!(chord > 1e-12)) continue;
        std::vector<Edge> path;
        if (std::abs(bulge) < 1e-12) {
            const Pt nrm{-dy / chord, dx / chord};
            path = {{a, nrm, w0 / 2}, {b, nrm, w1 / 2}};
        } else {
            // A bulge is the tangent of a quarter of the arc's angle, positive for
            // counterclockwise. From (0, 0) to (2, 0) with bulge 1, theta is a half turn, k is 0,
            // the centre is (1, 0) and the radius 1, so the arc passes through (1, -1).
            const double theta = 4 * std::atan(bulge);
            const double k = (1 - bulge * bulge) / (4 * bulge);
            const Pt c{(a.x + b.x) / 2 - dy * k, (a.y + b.y) / 2 + dx * k};
            const double r = std::hypot(a.x - c.x, a.y - c.y);
            const double a0 = std::atan2(a.y - c.y, a.x - c.x);
            // Steps of at most 1/128 turn: a half turn takes 64. At least two keep a shallow arc
            // from becoming its chord.
            const int steps =
                std::max(2, static_cast<int>(std::ceil(std::abs(theta) / (kTwoPi / 128))));
            for (int s = 0; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps, ang = a0 + theta * t;
                const Pt radial{std::cos(ang), std::sin(ang)};
                path.push_back(
                    {{c.x + r * radial.x, c.y + r * radial.y}, radial, (w0 + (w1 - w0) * t) / 2});
            }
        }
        // Only a segment with no width at both ends is a plain stroke; one that tapers to zero is
        // still a band. Clearing prev_end stops the next band from filling a corner against it.
        if (w0 <= 0 && w1 <= 0) {
            std::vector<Pt> pts;
            for (const Edge& e : path) pts.push_back(e.at);
            polyline(pts, false, stroke, frame);
            prev_end.clear();
            continue;
        }
        Primitive& band = push(Primitive::Kind::Fill, stroke, frame);
        auto& loop = band.loops.emplace_back();
        // Out along one edge and back along the other makes a single outline. From (0, 0) to (10,
        // 0) with widths 2 and 4 it is (0, 1), (10, 2), (10, -2), (0, -1).
        for (const Edge& e : path)
            loop.push_back({e.at.x + e.normal.x * e.half, e.at.y + e.normal.y * e.half});
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            loop.push_back(
                {it->at.x - it->normal.x * it->half, it->at.y - it->normal.y * it->half});
        if (!prev_end.empty()) {
            const Edge& e0 = prev_end.back();
            const Edge& e1 = path.front();
            Primitive& joint = push(Primitive::Kind::Fill, stroke, frame);
            // One triangle per side, so the turn's direction need not be known. For a width of 2
            // turning left from east to north at (10, 0), side -1 fills the outer gap between (10,
            // -1) and (11, 0), while side 1 falls on ink already there.
            for (double side : {1.0, -1.0}) {
                joint.loops.push_back({e1.at,
                                       {e0.at.x + side * e0.normal.x * e0.half,
                                        e0.at.y + side * e0.normal.y * e0.half},
                                       {e1.at.x + side * e1.normal.x * e1.half,
                                        e1.at.y + side * e1.normal.y * e1.half}});
            }
        }
        prev_end = {path.back()};
    }
}

// Emits one path for the whole curve, with exact lines and arcs where its pieces allow and samples
// elsewhere. Points, tangents and direction come from the curve library's pieces, each running
// over its parameter from t0 to t1.
void Collector::curve(const Entity& e, const Stroke& stroke, const Frame& frame) {
    if (const auto* a = entity_if<Arc>(&e)) {
        // An arc whose angles are a whole turn apart is a whole circle.
        const double span = a->end_angle - a->start_angle;
        // The double fmod brings any span, negative ones included, into one turn. A full turn then
        // reads as 0, or just below a turn through rounding, so both ends are tested. The span
        // test keeps an arc of zero length from becoming a circle.
        const double sweep = std::fmod(std::fmod(span, kTwoPi) + kTwoPi, kTwoPi);
        if (a->radius > 0 && std::abs(span) > 1e-12 && (sweep < 1e-12 || kTwoPi - sweep < 1e-12)) {
            Primitive& p = push(Primitive::Kind::Circle, stroke, frame);
            p.center = pt(a->center);
            p.radius = a->radius;
            return;
        }
    }
    const auto c = geom::Curve::of(e);
    if (!c) {
        // A spline known only by its fit points runs through them.
        if (const auto* s = entity_if<Spline>(&e); s && s->fit_points.size() >= 2) {
            std::vector<Pt> pts;
            for (const Point3D& q : s->fit_points) pts.push_back(pt(q));
            polyline(pts, false, stroke, frame);
        }
        return;
    }
    Primitive& p = push(Primitive::Kind::Path, stroke, frame);
    bool first = true;
    // The first piece sets the path's start; a later one is joined to the end of the piece before
    // it, so the path stays in one part.
    auto move_or_line = [&](Pt q) {
        if (first) {
            p.start = q;
            first = false;
        } else {
            p.segments.push_back({q});
        }
    };
    for (const geom::Piece& piece : c->pieces()) {
        const double t0 = piece.t0, t1 = piece.t1;
        if (!std::isfinite(t0) || !std::isfinite(t1)) continue;
        switch (piece.kind) {
            case geom::Piece::Kind::Line:
                move_or_line(pt(piece.point(t0)));
                p.segments.push_back({pt(piece.point(t1))});
                break;
            case geom::Piece::Kind::Arc: {
                move_or_line(pt(piece.point(t0)));
                const double sweep = std::abs((t1 - t0) * piece.omega);
                // Arcs go out in parts of at most a half turn, so no flag is ever ambiguous.
                const int parts =
                    std::max(1, static_cast<int>(std::ceil(sweep / std::numbers::pi - 1e-9)));
                for (int k = 1; k <= parts; ++k) {
                    const double t = t0 + (t1 - t0) * k / parts;
                    // Each segment holds its end point, its radius and whether it runs
                    // counterclockwise; a positive omega means the angle grows along the piece.
                    p.segments.push_back({pt(piece.point(t)), piece.r, piece.omega > 0});
                }
                break;
            }
            case geom::Piece::Kind::Ellipse:
            case geom::Piece::Kind::Spline: {
                move_or_line(pt(piece.point(t0)));
                int n;
                if (piece.kind == geom::Piece::Kind::Ellipse) {
                    // Samples in proportion to the swept parameter: half an ellipse gets 64, and a
                    // very short piece still gets the minimum of 8 set below.
                    n = static_cast<int>(std::ceil(std::abs(t1 - t0) / kTwoPi * kSamplesPerTurn));
                } else {
                    const auto pts = piece.spline ? piece.spline->points.size() : 4;
                    // Sixteen samples per control point, so 10 points give 160, and from 250
                    // points on the cap of 4000 holds.
                    n = static_cast<int>(std::min<std::size_t>(4000, 16 * pts));
                }
                n = std::max(n, 8);
                for (int k = 1; k <= n; ++k) {
                    p.segments.push_back({pt(piece.point(t0 + (t1 - t0) * k / n))});
                }
                break;
            }
        }
    }
    p.closed = c->closed() && !entity_is<Line>(e);
    // No piece was usable, so the empty path pushed above is removed again. This works only
    // because nothing else is pushed in between.
    if (first) prims_.pop_back();
}

// Splits the content into lines and gives each its own baseline point, worked out from the
// alignment, so that every line goes out as a separate piece of text.
void Collector::text(const TextEntity& t, const Stroke& stroke, const Frame& frame) {
    (void)stroke;
    if (t.text.empty() || !(t.height > 0)) return;
    const bool multiline = is_multiline_text(t);
    const std::string content = plot_text_content(t.text, multiline);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t nl = content.find('\n', from);
        // On the last line nl is npos and the count runs past the end, which substr cuts to the
        // rest. Empty lines are kept because they still take up a line's height.
        lines.push_back(content.substr(from, nl - from));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    const double h = t.height;
    std::uint8_t anchor = 0;
    double drop = 0;  // from the insertion point down to the first baseline, in heights
    const double pitch = 5.0 / 3.0;
    // Height of the whole block in text heights, from the top of the first line to the last
    // baseline: three lines give 1 + 2 * 5/3, about 4.33.
    const double block = 1 + pitch * static_cast<double>(lines.size() - 1);
    if (multiline) {
        anchor = static_cast<std::uint8_t>(std::clamp<int>(t.alignment_h, 0, 2));
        // For those three lines, top alignment puts the first baseline 1 height below the
        // insertion point and middle about 1.17 above it. Bottom puts it 3.33 above, so the last
        // baseline falls on the point itself.
        drop = t.alignment_v == 3 ? 1 : t.alignment_v == 2 ? 1 - block / 2 : 1 - block;
    } else {
        // Aligned and fitted texts end at their second alignment point, which is the one kept.
        const int h = t.alignment_h;
        anchor = h == 1 || h == 4 ? 1 : h == 2 || h == 3 || h == 5 ? 2 : 0;
        // Middle alignment centres the text's height on the point and top hangs it below;
        // otherwise the point lies on the baseline.
        drop = t.alignment_h == 4 || t.alignment_v == 2 ? 0.5 : t.alignment_v == 3 ? 1 : 0;
    }
    const double c = std::cos(t.rotation), s = std::sin(t.rotation);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line i sits i pitches further down, where down is measured across the reading direction:
        // (0, -1) unrotated, and (1, 0) for text turned by 90 degrees.
        const double down = (drop + pitch * static_cast<double>(i)) * h;
        text_line({t.position.x + s * down, t.position.y - c * down}, h, t.rotation, anchor,
                  std::move(lines[i]), frame);
    }
}

void Collector::underlay(const UnderlayEntity& u, const Stroke& stroke, const Frame& frame) {
    // The referenced sheet itself is not read: the plot shows what the screen shows, its
    // clipped outline when it has one, a cross at the insertion point and the file's name.
    const double scale = u.scale > 0 ? u.scale : 1.0;
    const double c = std::cos(u.rotation) * scale, s = std::sin(u.rotation) * scale;
    // Takes a point of the sheet to the drawing: scaled and rotated together, then moved to the
    // insertion point.
    const auto place = [&](double x, double y) {
        return Pt{u.insertion.x + c * x - s * y, u.insertion.y + s * x + c * y};
    };
    const std::vector<Point3D>& b = u.clip_boundary;
    // Two points are opposite corners of a rectangle. The other two are completed before placing,
    // so the rectangle turns with the sheet.
    if (b.size() == 2) {
        polyline({place(b[0].x, b[0].y), place(b[1].x, b[0].y), place(b[1].x, b[1].y),
                  place(b[0].x, b[1].y)},
                 true, stroke, frame);
    } else if (b.size() > 2) {
        std::vector<Pt> pts;
        for (const Point3D& q : b) pts.push_back(place(q.x, q.y));
        polyline(pts, true, stroke, frame);
    }
    // The cross and the name take their size from the dimension text height, not from the
    // underlay's scale.
    const double arm = dimension_text_height_ / 2;
    const Pt at = pt(u.insertion);
    line({at.x - arm, at.y}, {at.x + arm, at.y}, stroke, frame);
    line({at.x, at.y - arm}, {at.x, at.y + arm}, stroke, frame);
    text_line({at.x + arm, at.y + arm}, dimension_text_height_, 0, 0, u.path, frame);
}

// Emits an arrowhead's lines, arcs and filled triangles with the stroke of the entity it belongs
// to.
void Collector::arrow(const ArrowShape& a, const Stroke& stroke, const Frame& frame) {
    for (const auto& [p, q] : a.lines) line({p.x, p.y}, {q.x, q.y}, stroke, frame);
    for (const auto& c : a.arcs)
        arc({c.center.x, c.center.y}, c.radius, c.start, c.end, stroke, frame);
    for (const auto& [p, q, r] : a.fills) {
        Primitive& f = push(Primitive::Kind::Fill, stroke, frame);
        f.loops.push_back({{p.x, p.y}, {q.x, q.y}, {r.x, r.y}});
    }
}

// Draws counterclockwise from a0 to a1, whichever is larger: 350 to 10 degrees is a sweep of 20.
// Equal angles mean a whole circle here, whereas curve() does not treat a zero span as one.
void Collector::arc(Pt c, double r, double a0, double a1, const Stroke& stroke,
                    const Frame& frame) {
    if (!(r > 0)) return;
    double sweep = std::fmod(a1 - a0, kTwoPi);
    if (sweep <= 1e-12) sweep += kTwoPi;
    if (kTwoPi - sweep < 1e-9) {
        Primitive& p = push(Primitive::Kind::Circle, stroke, frame);
        p.center = c;
        p.radius = r;
        return;
    }
    // Pieces of at most a half turn, as the path's arcs are.
    const int pieces = sweep > std::numbers::pi ? 2 : 1;
    Primitive& p = push(Primitive::Kind::Path, stroke, frame);
    p.start = {c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    for (int k = 1; k <= pieces; ++k) {
        const double a = a0 + sweep * k / pieces;
        p.segments.push_back({{c.x + r * std::cos(a), c.y + r * std::sin(a)}, r, true});
    }
}

// Unpacks the flat number lists of the parts: four values per line, five per arc (centre, radius,
// two angles) and six per filled triangle. The loop bounds ignore an incomplete group at the end.
void Collector::dimension(const DimensionEntity& d, const Stroke& stroke, const Frame& frame) {
    // The picture the screen shows, built where the dimension stands and carried by the
    // frame's map: the value it measures, its arrowheads and its text at their own size.
    const DimensionParts parts = dimension_parts(ctx_, d, frame.mapped ? &frame.map : nullptr);
    const auto& l = parts.lines;
    for (std::size_t i = 0; i + 3 < l.size(); i += 4)
        line({l[i], l[i + 1]}, {l[i + 2], l[i + 3]}, stroke, frame);
    const auto& a = parts.arcs;
    for (std::size_t i = 0; i + 4 < a.size(); i += 5)
        arc({a[i], a[i + 1]}, a[i + 2], a[i + 3], a[i + 4], stroke, frame);
    const auto& f = parts.fills;
    for (std::size_t i = 0; i + 5 < f.size(); i += 6) {
        Primitive& p = push(Primitive::Kind::Fill, stroke, frame);
        p.loops.push_back({{f[i], f[i + 1]}, {f[i + 2], f[i + 3]}, {f[i + 4], f[i + 5]}});
    }
    for (const DimensionParts::Text& t : parts.texts) {
        // Starting from the source text keeps properties not listed here; position, size,
        // alignment and content are then replaced by those of the placed part.
        TextEntity shown = t.source ? *t.source : TextEntity{};
        shown.position = t.at;
        shown.height = t.height;
        shown.rotation = t.rotation;
        shown.width_factor = t.width_factor;
        shown.alignment_h = static_cast<std::int16_t>(t.alignment_h);
        shown.alignment_v = static_cast<std::int16_t>(t.alignment_v);
        shown.text = t.text;
        text(shown, stroke, frame);
    }
}

// The anchor is 0 for left, 1 for centre and 2 for right. Empty lines stop here, after text() has
// used them for spacing. The stroke is left at its default.
void Collector::text_line(Pt at, double height, double rotation, std::uint8_t anchor, std::string s,
                          const Frame& frame) {
    if (s.empty()) return;
    Primitive& p = push(Primitive::Kind::Text, Stroke{}, frame);
    p.start = at;
    p.height = height;
    p.rotation = rotation;
    p.anchor = anchor;
    p.text = std::move(s);
}

// Gathers the usable loops, then either fills them or cuts each family of parallel lines against
// them, and finally strokes the loops themselves.
void Collector::hatch(const Hatch& h, const Stroke& stroke, const Frame& frame) {
    std::vector<std::vector<Pt>> loops;
    for (const auto& b : h.boundaries) {
        if (b.size() < 3) continue;
        auto& l = loops.emplace_back();
        for (const Point3D& q : b) l.push_back(pt(q));
    }
    if (loops.empty()) return;
    std::string name = h.pattern_name;
    // The name is matched whatever its case. The cast matters because toupper is undefined for
    // negative char values.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name == "SOLID") {
        // All loops go into one fill, so that islands can be told from the area around them.
        Primitive& p = push(Primitive::Kind::Fill, stroke, frame);
        p.loops = std::move(loops);
        return;
    }

    // The pattern lines a file stores are already scaled and turned; a pattern known only by
    // name plots as the standard 45 degree lines at its scale and angle.
    std::vector<PatternLineDef> families = h.pattern_defs;
    if (families.empty()) {
        PatternLineDef d;
        d.angle = std::numbers::pi / 4 + h.pattern_angle;
        d.spacing = 3.175 * (h.pattern_scale > 0 ? h.pattern_scale : 1.0);
        families.push_back(d);
    }
    // The bounding box of all loops limits which pattern lines need to be tried at all.
    Pt lo{loops[0][0]}, hi{loops[0][0]};
    for (const auto& l : loops) {
        for (const Pt& q : l) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
    }
    // Lines are cut by every loop at once with the even-odd rule, so islands stay clear.
    std::size_t made = 0;
    std::vector<double> cuts;
    for (const PatternLineDef& f : families) {
        // Zero, negative or NaN spacing would give endless or undefined line numbers in the
        // division below.
        if (!(f.spacing > 1e-9)) continue;
        // u runs along the lines and n across them; line k lies k spacings from the base point
        // along n.
        const Pt u{std::cos(f.angle), std::sin(f.angle)}, n{-u.y, u.x};
        double dmin = 1e300, dmax = -1e300;
        for (const Pt& q : {lo, hi, Pt{lo.x, hi.y}, Pt{hi.x, lo.y}}) {
            const double d = (q.x - f.base_x) * n.x + (q.y - f.base_y) * n.y;
            dmin = std::min(dmin, d), dmax = std::max(dmax, d);
        }
        // For a box from 0 to 10, horizontal lines, base 0 and spacing 3, k runs from 0 to 3 and
        // the lines lie at y = 0, 3, 6 and 9. Counting from the base point rather than the box
        // keeps the pattern in place when the boundary changes.
        const double k0 = std::ceil(dmin / f.spacing), k1 = std::floor(dmax / f.spacing);
        // Width comes from the entity, dashes from the pattern alone: its lengths are already
        // scaled, so the entity's linetype and LTSCALE must not act on them.
        Stroke s = stroke;
        s.dashes.clear();
        s.round_caps = false;
        bool any_dash = false;
        for (double d : f.dash_offsets) {
            s.dashes.push_back(d);
            any_dash |= d > 0;
            s.round_caps |= d == 0;
        }
        if (!any_dash && !s.round_caps) s.dashes.clear();
        for (double k = k0; k <= k1; ++k) {
            if (made >= kMaxHatchLines || budget_ == 0) break;
            const Pt o{f.base_x + n.x * k * f.spacing, f.base_y + n.y * k * f.spacing};
            cuts.clear();
            for (const auto& l : loops) {
                for (std::size_t i = 0; i < l.size(); ++i) {
                    const Pt a = l[i], b = l[(i + 1) % l.size()];
                    const double sa = (a.x - o.x) * n.x + (a.y - o.y) * n.y;
                    const double sb = (b.x - o.x) * n.x + (b.y - o.y) * n.y;
                    // A corner exactly on the line counts as lying on the negative side, so a line
                    // through a corner is counted consistently and each closed loop gives an even
                    // number of cuts. Edges along the line drop out too, and sa - sb cannot be
                    // zero below.
                    if ((sa > 0) == (sb > 0)) continue;
                    const double ta = (a.x - o.x) * u.x + (a.y - o.y) * u.y;
                    const double tb = (b.x - o.x) * u.x + (b.y - o.y) * u.y;
                    // Interpolates the position along u where the distance reaches zero. With
                    // distances 3 and -1 at positions 0 and 8, the cut is at 8 * 3 / 4 = 6.
                    cuts.push_back(ta + (tb - ta) * sa / (sa - sb));
                }
            }
            std::sort(cuts.begin(), cuts.end());
            // Sorted cuts alternate between entering and leaving. A square from 0 to 10 with an
            // island from 4 to 6 gives 0, 4, 6, 10, hence lines from 0 to 4 and from 6 to 10.
            for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
                if (cuts[i + 1] - cuts[i] < 1e-9) continue;
                line({o.x + u.x * cuts[i], o.y + u.y * cuts[i]},
                     {o.x + u.x * cuts[i + 1], o.y + u.y * cuts[i + 1]}, s, frame);
                ++made;
            }
        }
    }
    // The outlines use the entity's own stroke, not the pattern's dashes. A solid fill has
    // returned before this and gets none.
    for (const auto& l : loops) polyline(l, true, stroke, frame);
}

}  // namespace cad::render::plot
