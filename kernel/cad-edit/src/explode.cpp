// Explode: a polyline into lines and arcs, a block reference into copies of its definition's
// entities (nested references flattened) and texts for its visible attributes, a dimension
// into a text and lines, a multiline into the lines of its path.
#include "cad/edit/explode.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "cad/core/block_operations.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/object_plane.h"
#include "cad/core/transaction.h"
#include "cad/geom/primitives.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;
using EK = ExplodeError::Kind;

namespace {

using geom::kTau;

// Walks the segments in drawing order and gives each a line or an arc with the polyline's
// properties. Fewer than two vertices give an empty list, not an error.
std::vector<Entity> polyline_pieces(const Polyline& pl) {
    std::vector<Entity> out;
    const std::size_t n = pl.vertices.size();
    if (n < 2) return out;
    // A closed polyline has one more segment, from the last vertex back to the first: with 3
    // vertices it has 3 segments, the last from vertex 2 to (2 + 1) % 3 = 0, while an open one has
    // 2.
    const std::size_t segs = pl.closed ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        const Point3D& a = pl.vertices[i];
        const Point3D& b = pl.vertices[(i + 1) % n];
        double bulge = 0.0;
        if (i < pl.bulges.size()) {
            bulge = pl.bulges[i];
        } else if (i < pl.vertex_widths.size()) {
            // A bulge may be held in either list; an entry in bulges wins, even when it is 0.
            bulge = pl.vertex_widths[i].bulge;
        }
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        const double theta = 4.0 * std::atan(std::fabs(bulge));
        // The chord is 2 r sin(theta / 2), so a sine near zero (almost no sweep or almost a full
        // turn) leaves the radius undetermined. Such segments, and those with coinciding ends,
        // become lines.
        if (std::fabs(bulge) < 1e-10 || chord < 1e-12 || std::sin(theta / 2.0) < 1e-12) {
            Line l = new_line(a, b);
            l.props = pl.props;
            out.push_back(l);
            continue;
        }
        const geom::ArcSpan span = geom::bulge_span({a.x, a.y}, {b.x, b.y}, bulge);
        // Arcs run counter-clockwise, while a negative bulge runs clockwise from a to b, so its
        // ends are swapped to describe the same curve.
        const Point3D& from = bulge > 0.0 ? a : b;
        const Point3D& to = bulge > 0.0 ? b : a;
        double s = std::atan2(from.y - span.center.y, from.x - span.center.x);
        double e = std::atan2(to.y - span.center.y, to.x - span.center.x);
        // atan2 answers within -pi..pi, so an arc crossing that seam would end before it starts.
        // From (-1, 0) to (0, -1) about the origin, s = pi and e = -pi/2, which becomes 3pi/2: a
        // quarter turn.
        if (e < s) e += kTau;
        // The arc has one centre height, so it lies flat at the first vertex's z; a line keeps
        // both.
        Arc arc = new_arc({span.center.x, span.center.y, a.z}, span.radius, s, e);
        arc.props = pl.props;
        out.push_back(arc);
    }
    return out;
}

// A circle or arc under an unevenly scaling map is an ellipse or elliptical arc.
Entity as_ellipse(const Entity& e) {
    if (const auto* c = entity_if<Circle>(&e)) {
        // A tilted circle becomes the ellipse it is seen as.
        const CircleOutline o = circle_outline(*c);
        // A circle seen edge-on has ratio 0; the floor of 1e-6 keeps the ellipse from collapsing
        // to a segment.
        Ellipse el = new_ellipse(o.center, {o.major_x, o.major_y, 0.0}, std::max(o.ratio, 1e-6));
        el.props = c->props;
        return el;
    }
    if (const auto* a = entity_if<Arc>(&e)) {
        // With ratio 1 and the major axis along x, ellipse parameters equal the arc's angles, so
        // these carry over unchanged.
        Ellipse el = new_ellipse(a->center, {a->radius, 0.0, 0.0}, 1.0);
        el.props = a->props;
        el.start_param = a->start_angle;
        el.end_param = a->end_angle;
        return el;
    }
    return e;
}

// An ellipse under any planar linear map: the images of two conjugate half axes are conjugate
// again, and the principal ones are found where the image radius is largest.
void map_ellipse(Ellipse& e, const Matrix4& m) {
    const auto& a = m.m;
    const double ux = e.major_axis.x, uy = e.major_axis.y;
    // u is the major half axis and v the minor one, a quarter turn on; a point at parameter t is
    // centre + u cos t + v sin t. p and q below are their images under the linear part of m.
    const double vx = -uy * e.radius_ratio, vy = ux * e.radius_ratio;
    const double px = a[0][0] * ux + a[0][1] * uy, py = a[1][0] * ux + a[1][1] * uy;
    const double qx = a[0][0] * vx + a[0][1] * vy, qy = a[1][0] * vx + a[1][1] * vy;
    // The squared radius of p cos t + q sin t peaks at this t0. For a unit circle scaled by 1 in x
    // and 3 in y, p = (1, 0) and q = (0, 3), so t0 = atan2(0, -8) / 2 = pi/2, the major axis is
    // (0, 3) and the ratio 1/3.
    const double t0 =
        0.5 * std::atan2(2.0 * (px * qx + py * qy), px * px + py * py - qx * qx - qy * qy);
    const double mx = px * std::cos(t0) + qx * std::sin(t0),
                 my = py * std::cos(t0) + qy * std::sin(t0);
    const double wx = -px * std::sin(t0) + qx * std::cos(t0),
                 wy = -py * std::sin(t0) + qy * std::cos(t0);
    const double major = std::hypot(mx, my), minor = std::hypot(wx, wy);
    e.center = m.apply_point(e.center);
    e.major_axis = {mx, my, e.major_axis.z};
    // A map that flattens everything to a point leaves no major axis to divide by.
    e.radius_ratio = major > 0.0 ? minor / major : 1.0;
    // Parameters now count from the new major axis, so both shift by t0. In the scaled circle
    // above, the old parameter 0 becomes -pi/2, which still gives the point (1, 0).
    const double s = e.start_param - t0, t = e.end_param - t0;
    if (mx * wy - my * wx >= 0.0) {
        e.start_param = s;
        e.end_param = t;
    } else {
        // A mirroring map reverses the direction of travel, so the parameters change sign and the
        // ends swap to stay counter-clockwise. Mirroring x turns the range 0..pi/2 into -pi/2..0.
        e.start_param = -t;
        e.end_param = -s;
    }
}

// Tests whether the columns of the linear part differ in length or are not perpendicular, relative
// to their size. Scales 2 and 3 are uneven; 2 and -2 are not, as a mirrored circle is still a
// circle.
bool uneven(const Matrix4& m) {
    const double sx = std::hypot(m.m[0][0], m.m[1][0]), sy = std::hypot(m.m[0][1], m.m[1][1]);
    const double dot = m.m[0][0] * m.m[0][1] + m.m[1][0] * m.m[1][1];
    return std::fabs(sx - sy) > 1e-12 * std::max(sx, sy) || std::fabs(dot) > 1e-12 * sx * sy;
}

// The reference's layer for pieces on layer "0" (or on no layer of the drawing), its colour
// for pieces in ByBlock or index 0, its linetype for ByBlock ones; every piece lies in the
// reference's space.
void inherit(Entity& piece, const EntityProperties& ref, const Document& doc) {
    EntityProperties& p = entity_props(piece);
    const Layer* zero = doc.layers.get("0");
    // Layers are compared by id, so the id of "0" has to be looked up first; without such a layer,
    // just the second test applies.
    if ((zero && p.layer == zero->id) || !find_layer_by_id(doc.layers, p.layer))
        p.layer = ref.layer;
    if (p.color == Color::by_block() || p.color == Color::aci(0)) p.color = ref.color;
    if (p.linetype == LineType::ByBlock) {
        p.linetype = ref.linetype;
        // The name is stored apart from the linetype value and has to travel with it.
        p.set_linetype_name(ref.rare().linetype_name);
    }
    p.space = ref.space;
}

// A piece made from an annotation (an attribute's text, a dimension's lines): the header of the
// entity it came from, under an id of its own.
Entity with_header(Entity piece, const EntityProperties& from) {
    // The header assignment overwrites the id too, so the piece's own is saved first; otherwise
    // several pieces would share the source's id.
    const EntityId id = entity_props(piece).id;
    entity_props(piece) = from;
    entity_props(piece).id = id;
    return piece;
}

// Returns the pieces in the coordinates the reference itself lives in. Nested references recurse,
// and one failure at any depth fails the whole call.
std::variant<std::vector<Entity>, ExplodeError> block_pieces(const Document& doc,
                                                             const BlockEntity& ref, int depth) {
    const BlockDefinition* def = find_block_definition(doc, ref.name);
    if (def && def->is_xref) return ExplodeError{EK::ExternalReference, {}};
    if (!def) return ExplodeError{EK::BlockNotFound, {}};
    // Bounds the recursion, which would not end for a block that contains itself.
    if (depth > 64) return ExplodeError{EK::BlockNotFound, {}};
    const Matrix4 m = block_reference_matrix(ref, def->base_point);
    std::vector<EntityId> members = def->entity_ids;
    if (const DynamicBlockData* dyn = dynamic_block_definition(doc, ref.name)) {
        // The first visibility parameter decides which members are shown, by position in
        // entity_ids. With members A, B, C, the positions 0, 2, 7 give A and C, as 7 is out of
        // range; a current state out of range shows nothing.
        for (const auto& [name, param] : dyn->parameters) {
            if (param.kind != DynamicBlockParameter::kVisibility) continue;
            std::vector<EntityId> shown;
            if (param.current < param.states.size()) {
                for (std::uint32_t pos : param.states[param.current].entity_positions) {
                    if (pos < def->entity_ids.size()) shown.push_back(def->entity_ids[pos]);
                }
            }
            members = std::move(shown);
            break;
        }
    }
    std::vector<Entity> out;
    auto place = [&](Entity piece) {
        // The conversion has to come before the mapping, since a circle or arc record cannot hold
        // the ellipse that an uneven map makes of it.
        if (uneven(m)) piece = as_ellipse(piece);
        if (auto* el = entity_if<Ellipse>(&piece)) {
            map_ellipse(*el, m);
        } else {
            transform_entity(piece, m);
        }
        inherit(piece, ref.props, doc);
        // Tested after inherit, because the piece may just have moved to the reference's layer.
        if (!is_entity_hidden(doc.layers, piece)) out.push_back(std::move(piece));
    };
    for (const EntityId& id : members) {
        const Entity* member = get_entity(doc, id);
        // The member's own layer is tested as well, so a piece has to be visible both before and
        // after it inherits.
        if (!member || is_entity_hidden(doc.layers, *member)) continue;
        if (const auto* nested = entity_if<BlockEntity>(member)) {
            Entity copy = *nested;
            // The nested reference takes over the outer properties first, so that its own ByBlock
            // and layer "0" pieces receive the resolved values in the recursion.
            inherit(copy, ref.props, doc);
            if (is_entity_hidden(doc.layers, copy)) continue;
            auto inner = block_pieces(doc, entity_get<BlockEntity>(copy), depth + 1);
            if (auto* err = std::get_if<ExplodeError>(&inner)) return *err;
            // The inner call has applied the nested reference's matrix; place adds this one. Inner
            // scale 2 and outer scale 3 make 6.
            for (Entity& piece : std::get<std::vector<Entity>>(inner)) place(std::move(piece));
        } else {
            place(*member);
        }
    }
    for (const AttributeRef& a : ref.attributes) {
        if (a.flags & 1) continue;
        // Attributes are stored with the reference, not the definition, so their position, height
        // and rotation are used without applying m.
        TextEntity t = new_text(a.position, a.value, a.height);
        t.rotation = a.rotation;
        out.push_back(with_header(std::move(t), ref.props));
    }
    return out;
}

std::vector<Entity> dimension_pieces(const DimensionEntity& d) {
    std::vector<Entity> out;
    // The measurement is written with two decimals, 12.5 as "12.50", at a fixed height of 2.5.
    out.push_back(new_text(d.text_position, fmt::format("{:.2f}", d.actual_measurement), 2.5));
    out.push_back(new_line(d.definition_point, d.text_position));
    std::visit(
        [&](const auto& t) {
            // Dimension types with both a start and an end add two lines to the definition point;
            // the others keep just the text and one line.
            if constexpr (requires {
                              t.start;
                              t.end;
                          }) {
                out.push_back(new_line(t.start, d.definition_point));
                out.push_back(new_line(t.end, d.definition_point));
            }
        },
        d.dimension_type);
    for (Entity& piece : out) piece = with_header(std::move(piece), d.props);
    return out;
}

}  // namespace

// Picks the splitter by entity kind and leaves the document unchanged. An empty list counts as
// success.
std::variant<std::vector<Entity>, ExplodeError> explode_pieces(const Document& doc,
                                                               const Entity& e) {
    if (const auto* pl = entity_if<Polyline>(&e)) return polyline_pieces(*pl);
    if (const auto* b = entity_if<BlockEntity>(&e)) return block_pieces(doc, *b, 0);
    if (const auto* d = entity_if<DimensionEntity>(&e)) return dimension_pieces(*d);
    if (const auto* ml = entity_if<MlineEntity>(&e)) {
        std::vector<Entity> out;
        // Counting from 1 avoids size() - 1, which would wrap round for an empty path.
        for (std::size_t i = 1; i < ml->vertices.size(); ++i) {
            Line l = new_line(ml->vertices[i - 1], ml->vertices[i]);
            l.props = ml->props;
            out.push_back(l);
        }
        return out;
    }
    return ExplodeError{EK::UnsupportedEntityType, detail::kind_error_name(e)};
}

std::variant<std::vector<EntityId>, ExplodeError> explode_entities(Document& doc,
                                                                   const EntityId& id,
                                                                   EntityTable::Slot hint) {
    // Read only: what cannot be exploded is left unnoted, as a selection of a whole drawing
    // would otherwise copy every record it cannot explode into the step.
    const EntityTable& table = doc.entities;
    const auto found = table.find(id, hint);
    if (found == table.end()) return ExplodeError{EK::EntityNotFound, {}};
    const Entity* e = &found->second;
    // The pieces are complete before the document is changed, and e, which points into the table,
    // is not used after that.
    auto pieces = explode_pieces(doc, *e);
    if (auto* err = std::get_if<ExplodeError>(&pieces)) return *err;
    // Failures found while reading have returned by now, so they open no transaction.
    begin_transaction(doc);
    auto done =
        detail::replace_with_pieces(doc, id, std::move(std::get<std::vector<Entity>>(pieces)));
    if (std::holds_alternative<detail::ReplaceFailure>(done))
        return ExplodeError{EK::TransactionFailed, {}};
    return std::get<std::vector<EntityId>>(done);
}

}  // namespace cad::edit
