// Entity records of the DXF writer: the common head and tail every record shares, the version
// gate names, and the curve, point and surface kinds.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "cad/dxf/writer.h"
#include "cad/geom/spline.h"
#include "entity_fields.h"
#include "table_fields.h"
#include "writer_context.h"

namespace cad::dxf {

using namespace cad::core;

// Turns one entity of the document into the group codes of its DXF record. write_entity_record
// picks a writer by the entity's type, and the writers in this file print a head, the fields the
// type's schema lists and then a tail. The tail ends a record with its extended data, so polylines
// print their vertex records after it, as records owned by the polyline. The output, the handle
// counter and the optional lookups for layers, reactors and multiline styles travel in the
// context. Underlays are named by their kind, because one entity type covers three record names.
std::string_view dxf_entity_name(const Entity& entity) {
    if (const auto* u = entity_if<UnderlayEntity>(&entity)) {
        switch (u->underlay_type) {
            case UnderlayType::Pdf:
                return "PDFUNDERLAY";
            case UnderlayType::Dwf:
                return "DWFUNDERLAY";
            case UnderlayType::Dgn:
                return "DGNUNDERLAY";
        }
    }
    return kind_info(entity_kind(entity)).dxf_name;
}

namespace detail {

// A nonzero block owner wins over the entity's own space, so a block member is owned by its block
// record even if its properties say paper space. Zero means the entity lies directly in model or
// paper space, and the space picks the record.
std::uint64_t entity_owner(const EntityWriteContext& ctx, const EntityProperties& p) {
    if (ctx.block_owner != 0) return ctx.block_owner;
    return p.space.kind == Space::Kind::Paper ? ctx.paper_space_record : ctx.model_space_record;
}

// The order matters to a reader: the handle comes first, then the groups in braces, then the
// owner, then the AcDbEntity marker with the common properties. Code 330 serves both the reactors
// and the owner, and the closing brace is what tells them apart.
void write_entity_head(EntityWriteContext& ctx, std::string_view name, const EntityProperties& p,
                       std::uint64_t handle, std::uint64_t owner,
                       std::uint64_t extension_dictionary) {
    auto& out = ctx.out;
    out.text(0, name);
    out.handle(5, handle);
    // The lookup is optional, and a null result means that nothing follows this entity, so no
    // group is written.
    if (const auto* reactors = ctx.reactors ? ctx.reactors(p.id) : nullptr) {
        out.text(102, "{ACAD_REACTORS");
        for (std::uint64_t h : *reactors) out.handle(330, h);
        out.text(102, "}");
    }
    if (extension_dictionary != 0) {
        out.text(102, "{ACAD_XDICTIONARY");
        out.handle(360, extension_dictionary);
        out.text(102, "}");
    }
    out.handle(330, owner);
    out.text(100, "AcDbEntity");
    // Code 67 marks paper space and is left out for model space. A block that is itself a paper
    // layout has a block owner, so it needs the separate paper_block flag to get the mark.
    if (ctx.paper_block || (ctx.block_owner == 0 && p.space.kind == Space::Kind::Paper))
        out.integer(67, 1);
    out.escaped(8, ctx.layer_name ? ctx.layer_name(p.layer) : std::string("0"));
    // A linetype kept by name takes precedence over the built-in enumeration. ByLayer is what a
    // reader assumes when code 6 is absent, so it is not written.
    if (const std::string& linetype_name = p.rare().linetype_name; !linetype_name.empty()) {
        out.escaped(6, linetype_name);
    } else if (p.linetype != LineType::ByLayer) {
        out.text(6, kLineTypeNames[static_cast<std::size_t>(p.linetype)]);
    }
    // ByLayer is the default and needs no code. A true colour is packed into one number with red
    // in the high byte: red 255, green 128, blue 0 gives 16711680 + 32768 + 0 = 16744448.
    switch (p.color.kind) {
        case Color::Kind::ByLayer:
            break;
        case Color::Kind::ByBlock:
            out.integer(62, 0);
            break;
        case Color::Kind::Aci:
            out.integer(62, p.color.index);
            break;
        case Color::Kind::Rgb:
            out.integer(
                420, (std::int64_t{p.color.r} << 16) | (std::int64_t{p.color.g} << 8) | p.color.b);
            break;
    }
    // A lineweight without an explicit value writes no code 370. The next two properties follow
    // the same habit: a scale of 1 and a visible entity are the defaults and stay out of the
    // record.
    if (p.lineweight.kind == LineWeight::Kind::Value) {
        out.integer(370, lineweight_code(p.lineweight.mm));
    }
    if (p.linetype_scale != 1.0) out.real(48, p.linetype_scale);
    if (!p.visible) out.integer(60, 1);
}

namespace {

// The type held by the variant chooses the group code at compile time. The last branch takes
// whatever type is left and reads its xyz, so a new value type needs a branch of its own above it.
void write_xdata_value(DxfOutput& out, const XDataValue& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>)
                out.text(1000, x);
            else if constexpr (std::is_same_v<T, double>)
                out.real(1040, x);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                out.integer(1071, x);
            else if constexpr (std::is_same_v<T, XDataHandle>)
                out.handle(1005, x.handle);
            else
                out.point(1010, x.xyz[0], x.xyz[1], x.xyz[2]);
        },
        v);
}

}  // namespace

// Must be the last call for a record, since extended data runs from the first 1001 to the record's
// end. `own` holds code and text pairs that the calling writer made for this entity.
void write_entity_tail(EntityWriteContext& ctx, const EntityProperties& p, const OwnPairs& own) {
    auto& out = ctx.out;
    for (const auto& [app, values] : p.rare().xdata.apps) {
        // Fresh own data replaces the group kept under the same application name; writing both
        // would give that application two groups in one record. With no fresh data the kept group
        // goes out like the others.
        if (!own.empty() && app == kOwnAppName) continue;
        out.text(1001, app);
        for (const auto& v : values) write_xdata_value(out, v);
    }
    if (!own.empty()) {
        out.text(1001, kOwnAppName);
        for (const auto& [code, text] : own) out.text(code, text);
    }
}

// Adds to the set without clearing it, so one set can gather the names over many entities. DXF
// expects an application that has extended data to be registered in the APPID table.
void collect_xdata_apps(const Entity& entity, std::set<std::string>& apps) {
    for (const auto& [app, values] : entity_props(entity).rare().xdata.apps) apps.insert(app);
}

namespace {

// Vertex, polyface or mesh records of a POLYLINE, each owned by it, then its SEQEND.
void write_vertex(EntityWriteContext& ctx, const EntityProperties& p, std::uint64_t polyline,
                  std::string_view subclass, const Point3D& at, int flags) {
    auto& out = ctx.out;
    // The vertex takes a fresh handle and names the polyline as its owner, while layer, colour and
    // the other common properties are those of the parent.
    write_entity_head(ctx, "VERTEX", p, ctx.take_handle(), polyline);
    out.text(100, "AcDbVertex");
    out.text(100, subclass);
    point3(out, 10, at);
    out.integer(70, flags);
}

// Closes the run of vertices: a reader takes the records after a POLYLINE as its vertices until it
// meets SEQEND. It is owned by the polyline too and has no fields beyond the head.
void write_seqend(EntityWriteContext& ctx, const EntityProperties& p, std::uint64_t owner) {
    write_entity_head(ctx, "SEQEND", p, ctx.take_handle(), owner);
}

// A polyline's head from its schema; a LWPOLYLINE holds its vertices, a POLYLINE is followed
// by its VERTEX records: a plane one as its file wrote it (the elevation on the polyline, the
// widths and the bulge on each vertex), a 3D one by points alone.
void write_polyline(EntityWriteContext& ctx, const Polyline& e, std::uint64_t handle) {
    auto& out = ctx.out;
    // A plane polyline is light unless it is marked as having separate vertex records; a 3D one
    // has no light form.
    const bool light = !e.is_3d && !e.vertex_records;
    write_entity_head(ctx, schema_dxf_name(e), e.props, handle, entity_owner(ctx, e.props));
    // The callback fills the place that the schema leaves to the writer. For the heavy form it
    // adds nothing, because the vertices follow as records of their own.
    write_schema_fields(out, e, [&](std::int32_t) {
        if (!light) return;
        for (std::size_t i = 0; i < e.vertices.size(); ++i) {
            out.point(10, e.vertices[i].x, e.vertices[i].y);
            // The width and bulge lists may be shorter than the vertex list, hence the index
            // checks. Zero widths are left out: a vertex with widths 0 and 2.5 gets code 41 alone.
            // A bulge is written here even when it is zero.
            if (i < e.vertex_widths.size()) {
                if (e.vertex_widths[i].start_width != 0)
                    out.real(40, e.vertex_widths[i].start_width);
                if (e.vertex_widths[i].end_width != 0) out.real(41, e.vertex_widths[i].end_width);
            }
            if (i < e.bulges.size()) out.real(42, e.bulges[i]);
        }
    });
    // Ends the polyline's own record before the first vertex starts; extended data written later
    // would attach to a VERTEX or the SEQEND.
    write_entity_tail(ctx, e.props);
    if (light) return;
    if (e.is_3d) {
        for (const auto& v : e.vertices)
            write_vertex(ctx, e.props, handle, "AcDb3dPolylineVertex", v, 32);
        write_seqend(ctx, e.props, handle);
        return;
    }
    // The widths and the bulge stand between the point and the flags, so this loop prints its
    // vertices itself instead of calling write_vertex. Here a zero bulge is left out.
    for (std::size_t i = 0; i < e.vertices.size(); ++i) {
        write_entity_head(ctx, "VERTEX", e.props, ctx.take_handle(), handle);
        out.text(100, "AcDbVertex");
        out.text(100, "AcDb2dVertex");
        point3(out, 10, e.vertices[i]);
        if (i < e.vertex_widths.size()) {
            if (e.vertex_widths[i].start_width != 0) out.real(40, e.vertex_widths[i].start_width);
            if (e.vertex_widths[i].end_width != 0) out.real(41, e.vertex_widths[i].end_width);
        }
        if (i < e.bulges.size() && e.bulges[i] != 0) out.real(42, e.bulges[i]);
        out.integer(70, 0);
    }
    write_seqend(ctx, e.props, handle);
}

// Vertices come before faces, because faces refer to vertices by their position in this run. A
// vertex record has flags 64 + 128 = 192 and a face record 128 alone, which is how a reader tells
// the two apart.
void write_polyface(EntityWriteContext& ctx, const PolyFaceMesh& e, std::uint64_t handle) {
    auto& out = ctx.out;
    write_entity_head(ctx, schema_dxf_name(e), e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(out, e);
    write_entity_tail(ctx, e.props);
    for (const auto& v : e.vertices)
        write_vertex(ctx, e.props, handle, "AcDbPolyFaceMeshVertex", v, 192);
    for (const auto& face : e.faces) {
        write_entity_head(ctx, "VERTEX", e.props, ctx.take_handle(), handle);
        out.text(100, "AcDbFaceRecord");
        out.point(10, 0, 0, 0);
        out.integer(70, 128);
        // The corners take consecutive codes from 71, so a face of four corners uses 71 to 74. The
        // indices go out as stored, sign included.
        for (std::size_t k = 0; k < face.size(); ++k)
            out.integer(71 + static_cast<int>(k), face[k]);
    }
    write_seqend(ctx, e.props, handle);
}

// The vertices go out in stored order, and a reader rebuilds the grid from that order alone, so
// they must not be sorted or thinned.
void write_polymesh(EntityWriteContext& ctx, const PolyMesh& e, std::uint64_t handle) {
    write_entity_head(ctx, schema_dxf_name(e), e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(ctx.out, e);
    write_entity_tail(ctx, e.props);
    for (const auto& v : e.vertices)
        write_vertex(ctx, e.props, handle, "AcDbPolygonMeshVertex", v, 64);
    write_seqend(ctx, e.props, handle);
}

void write_spline(EntityWriteContext& ctx, const Spline& e, std::uint64_t handle) {
    write_entity_head(ctx, "SPLINE", e.props, handle, entity_owner(ctx, e.props));
    // A spline drawn by its control points alone has no knots; other programs drop a spline
    // without them, so it goes with the clamped uniform vector it is drawn with.
    if (e.knots.empty()) {
        // The computed knots are used only if the curve has the degree that the record will state.
        // A knot vector has control points + degree + 1 values, so 4 points of degree 3 need 8
        // knots, and knots for another degree would not fit. Otherwise the spline is written as it
        // stands.
        if (auto curve = geom::bspline_of(e);
            curve && curve->degree == static_cast<int>(e.degree)) {
            // The entity is const, so the knots go into a copy and the document stays unchanged.
            Spline with_knots = e;
            with_knots.knots = std::move(curve->knots);
            write_schema_fields(ctx.out, with_knots);
            write_entity_tail(ctx, e.props);
            return;
        }
    }
    write_schema_fields(ctx.out, e);
    write_entity_tail(ctx, e.props);
}

// A region's loops have no standard place without solid-model data, so they travel in the
// writer's own record data.
void write_region(EntityWriteContext& ctx, const RegionEntity& e, std::uint64_t handle) {
    write_entity_head(ctx, "REGION", e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(ctx.out, e);
    OwnPairs own;
    // The own data is a flat list: the number of loops with the outer one counted, then for each
    // loop its point count and its points. An outer loop of 4 points with one hole of 3 gives 2,
    // 4, four points, 3, three points. Without the counts the loops could not be separated again.
    own_int(own, static_cast<std::int64_t>(e.inner_loops.size() + 1));
    own_int(own, static_cast<std::int64_t>(e.outer_loop.size()));
    for (const auto& p : e.outer_loop) own_point(own, p);
    for (const auto& loop : e.inner_loops) {
        own_int(own, static_cast<std::int64_t>(loop.size()));
        for (const auto& p : loop) own_point(own, p);
    }
    write_entity_tail(ctx, e.props, own);
}

// A wipeout is an image frame: its boundary box gives the image placement, the boundary itself
// the clip polygon in pixel units of a one-by-one image.
void write_wipeout(EntityWriteContext& ctx, const WipeoutEntity& e, std::uint64_t handle) {
    auto& out = ctx.out;
    write_entity_head(ctx, "WIPEOUT", e.props, handle, entity_owner(ctx, e.props));
    // With no boundary the box stays the unit square from (0, 0) to (1, 1).
    double min_x = 0, min_y = 0, max_x = 1, max_y = 1;
    if (!e.boundary.empty()) {
        min_x = max_x = e.boundary.front().x;
        min_y = max_y = e.boundary.front().y;
        for (const auto& p : e.boundary) {
            min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        }
    }
    // A boundary with no extent in one direction gets a size of 1 there, since the clip points
    // below are divided by these sizes.
    double w = max_x - min_x > 0 ? max_x - min_x : 1.0;
    double h = max_y - min_y > 0 ? max_y - min_y : 1.0;
    write_schema_fields(out, e, [&](std::int32_t code) {
        // Places the image: its corner, then the vectors of one pixel along each side. The image
        // is one pixel wide and high, so those vectors span the whole box. The zero handle means
        // that no image definition is attached.
        if (code == 10) {
            out.point(10, min_x, min_y, 0);
            out.point(11, w, 0, 0);
            out.point(12, 0, h, 0);
            out.point(13, 1, 1);
            out.handle(340, 0);
            return;
        }
        // Clip points are measured from the image's centre with y pointing down, so both
        // coordinates run from -0.5 to 0.5. For a box from (10, 20) to (50, 40), the corner (10,
        // 20) becomes (-0.5, 0.5) and (50, 40) becomes (0.5, -0.5).
        out.integer(91, static_cast<std::int64_t>(e.boundary.size()));
        for (const auto& p : e.boundary)
            out.point(14, (p.x - min_x) / w - 0.5, 0.5 - (p.y - min_y) / h);
    });
    OwnPairs own;
    // The own data holds the frame flag first, then the boundary in drawing coordinates, which
    // spares a reader from undoing the scaling above.
    own_int(own, e.draw_frame ? 1 : 0);
    for (const auto& p : e.boundary) own_point(own, p);
    write_entity_tail(ctx, e.props, own);
}

// How a multiline runs through one vertex. The defaults describe a path along the x axis and
// remain in force when there are fewer than two vertices.
struct MlineVertexFrame {
    double dx = 1, dy = 0;  // the segment leaving the vertex (the last one's for the end)
    double mx = 0, my = 1;  // the miter: square to the segment at the ends, else the bisector
    double stretch = 1;     // miter length per unit of offset
};

// Works in two passes: first a unit direction for each of the n - 1 segments, then a frame for
// each vertex from the segments that meet there. Only x and y count. The result has one frame per
// vertex, which the caller relies on when it indexes both lists together.
std::vector<MlineVertexFrame> mline_vertex_frames(const std::vector<Point3D>& v) {
    const std::size_t n = v.size();
    std::vector<MlineVertexFrame> frames(n);
    auto unit = [](double x, double y, double& ox, double& oy) {
        const double len = std::hypot(x, y);
        // Written as a negated comparison so that a length that is not a number fails too. On
        // failure the outputs keep their former values, which the callers below use as their
        // fallback.
        if (!(len > 1e-12)) return false;
        ox = x / len, oy = y / len;
        return true;
    };
    std::vector<std::pair<double, double>> dirs;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        double x = 1, y = 0;
        // A segment of no length repeats the direction before it, and a first one without length
        // keeps (1, 0). There is thus one direction per segment, and the indices of the second
        // pass stay aligned.
        if (!unit(v[i + 1].x - v[i].x, v[i + 1].y - v[i].y, x, y) && !dirs.empty()) {
            std::tie(x, y) = dirs.back();
        }
        dirs.emplace_back(x, y);
    }
    for (std::size_t i = 0; i < n; ++i) {
        MlineVertexFrame& f = frames[i];
        if (dirs.empty()) break;
        // No segment leaves the last vertex, so the index is clamped and it takes the direction of
        // the last segment.
        const auto [dx, dy] = dirs[std::min(i, dirs.size() - 1)];
        f.dx = dx, f.dy = dy;
        // The direction turned a quarter counterclockwise; the two ends keep this square miter and
        // a stretch of 1.
        f.mx = -dy, f.my = dx;
        if (i == 0 || i + 1 >= n) continue;
        const auto [px, py] = dirs[i - 1];
        double bx = 0, by = 0;
        // A path that turns straight back has no bisector: the miter stays square.
        if (!unit(px + dx, py + dy, bx, by)) continue;
        // The miter is the bisector turned a quarter counterclockwise. Going from (1, 0) to (0,
        // 1), the bisector is (0.707, 0.707), the miter (-0.707, 0.707), the sine 0.707 and the
        // stretch 1.414.
        f.mx = -by, f.my = bx;
        const double sine = std::fabs(dx * f.my - dy * f.mx);
        // Very sharp turns would send the miter far away; the stretch is capped at 10.
        f.stretch = 1.0 / std::max(sine, 0.1);
    }
    return frames;
}

// Each vertex with its segment direction and miter, and where each element of the style lies.
void write_mline_vertices(DxfOutput& out, const MlineEntity& e,
                          const std::vector<double>& offsets) {
    // Justification moves the elements so that the path is their top or bottom line.
    double shift = 0.0;
    // With offsets 0.5 and -0.5, justification 0 shifts by -0.5 and puts the elements at 0 and -1,
    // while 2 shifts by 0.5 and puts them at 1 and 0. Other values leave the offsets alone. The
    // empty test must come first, since an empty list has no smallest or largest element to read.
    if (!offsets.empty() && (e.justification == 0 || e.justification == 2)) {
        const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
        shift = e.justification == 0 ? -*hi : -*lo;
    }
    const std::vector<MlineVertexFrame> frames = mline_vertex_frames(e.vertices);
    for (std::size_t i = 0; i < e.vertices.size(); ++i) {
        const MlineVertexFrame& f = frames[i];
        point3(out, 11, e.vertices[i]);
        out.point(12, f.dx, f.dy, 0);
        out.point(13, f.mx, f.my, 0);
        // Each element lies its offset from the path, measured square to the segment: along the
        // miter that is the offset divided by the sine between the miter and the segment.
        for (double offset : offsets) {
            // Per element there is one line parameter and no fill parameter. At a right-angled
            // corner, an unshifted offset of 0.5 with scale 20 gives 0.5 * 20 * 1.414, about
            // 14.14.
            out.integer(74, 1);
            out.real(41, (offset + shift) * e.scale * f.stretch);
            out.integer(75, 0);
        }
    }
}

void write_mline(EntityWriteContext& ctx, const MlineEntity& e, std::uint64_t handle) {
    auto& out = ctx.out;
    write_entity_head(ctx, schema_dxf_name(e), e.props, handle, entity_owner(ctx, e.props));
    // The style's elements, by name; a style the drawing lacks is Standard.
    const std::vector<double> offsets =
        ctx.mline_offsets ? ctx.mline_offsets(e.style_name) : std::vector<double>{};
    // The callback gets the code of the field to fill: 340 the style's handle, 73 the element
    // count, and anything else the vertices. Count and vertices use the same offsets list, so the
    // stated number matches the parameters written per vertex.
    write_schema_fields(out, e, [&](std::int32_t code) {
        if (code == 340) {
            out.handle(340, ctx.mline_style ? ctx.mline_style(e.style_name) : 0);
        } else if (code == 73) {
            out.integer(73, static_cast<std::int64_t>(offsets.size()));
        } else {
            write_mline_vertices(out, e, offsets);
        }
    });
    write_entity_tail(ctx, e.props);
}

}  // namespace

// The branch is chosen at compile time for each entity type, and a type without a branch here
// writes nothing. The first group needs just head, schema fields and tail. `handle` belongs to the
// entity's main record; vertex records and the like draw theirs from the context.
void write_entity_record(EntityWriteContext& ctx, const Entity& entity, std::uint64_t handle) {
    auto& out = ctx.out;
    visit_entity(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            const auto owner = entity_owner(ctx, e.props);
            if constexpr (std::is_same_v<T, Line> || std::is_same_v<T, Circle> ||
                          std::is_same_v<T, Arc> || std::is_same_v<T, PointEntity> ||
                          std::is_same_v<T, Ellipse> || std::is_same_v<T, XLine> ||
                          std::is_same_v<T, Ray> || std::is_same_v<T, SolidEntity>) {
                write_entity_head(ctx, schema_dxf_name(e), e.props, handle, owner);
                write_schema_fields(out, e);
                write_entity_tail(ctx, e.props);
            } else if constexpr (std::is_same_v<T, Polyline>) {
                write_polyline(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, Spline>) {
                write_spline(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, RegionEntity>) {
                write_region(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, WipeoutEntity>) {
                write_wipeout(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, PolyFaceMesh>) {
                write_polyface(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, PolyMesh>) {
                write_polymesh(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, MlineEntity>) {
                write_mline(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, TextEntity>) {
                write_text(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, BlockEntity>) {
                write_insert(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, AttDefEntity>) {
                write_attdef(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                write_dimension(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, Hatch>) {
                write_hatch(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, ToleranceEntity>) {
                write_tolerance(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, MLeaderEntity>) {
                write_mleader(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, TableEntity>) {
                write_table(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, ViewportEntity>) {
                write_viewport(ctx, e, handle);
            } else if constexpr (std::is_same_v<T, UnderlayEntity>) {
                write_underlay(ctx, e, handle);
            }
        },
        entity);
}

}  // namespace detail

// Appends a single entity to `out` without a document around it. The entity gets first_handle, and
// further records count on from first_handle + 1. The lookups are not set here, so the layer is
// written as "0" and no reactors appear.
void write_dxf_entity(std::string& out, const Entity& entity, std::uint64_t first_handle) {
    DxfOutput output(out);
    std::uint64_t next = first_handle + 1;
    detail::EntityWriteContext ctx{output, next};
    ctx.model_space_record = 0x1F;
    ctx.paper_space_record = 0x1E;
    detail::write_entity_record(ctx, entity, first_handle);
}

}  // namespace cad::dxf
