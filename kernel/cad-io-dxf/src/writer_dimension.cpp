// DIMENSION records in their standard forms (ARC_DIMENSION and LARGE_RADIAL_DIMENSION for arc
// lengths and jogged radii), and the picture written into each dimension's anonymous block.
#include "writer_dimension.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "cad/core/entity_schema.h"
#include "dimension_vectors.h"
#include "entity_fields.h"
#include "writer_context.h"

namespace cad::dxf::detail {

using namespace cad::core;
using namespace dim;

namespace {

// The standard part of a dimension unchanged since it was read: the file's type code, definition
// points and values under the subclass its type names.
void write_as_read(DxfOutput& out, const DimensionEntity& e, const DimensionAsRead& kept,
                   bool arc_length) {
    auto point = [&](int code) {
        if (auto p = kept.point(code)) point3(out, code, *p);
    };
    auto real = [&](int code) {
        if (auto v = kept.real(code)) out.real(code, *v);
    };
    point(10);
    point(11);
    point(12);
    out.integer(70, kept.type_code);
    out.integer(71, 5);
    if (std::fabs(e.actual_measurement) > kTiny) out.real(42, e.actual_measurement);
    if (!e.text_override.empty()) out.text(1, e.text_override);
    real(53);
    out.escaped(3, e.style_name);
    if (arc_length) {
        // The angles of 40 and 41 are radians here, written as the file gave them.
        out.text(100, "AcDbArcDimension");
        point(13), point(14), point(15), point(16), point(17);
        out.integer(70, 0);
        if (kept.real(40))
            real(40);
        else
            out.real(40, 0);
        if (kept.real(41))
            real(41);
        else
            out.real(41, 0);
        out.integer(71, 0);
        return;
    }
    switch (kept.type_code & 7) {
        case 0:
        case 1:
            out.text(100, "AcDbAlignedDimension");
            point(13), point(14), real(50), real(52);
            if ((kept.type_code & 7) == 0) out.text(100, "AcDbRotatedDimension");
            break;
        case 2:
            out.text(100, "AcDb2LineAngularDimension");
            point(13), point(14), point(15), point(16);
            break;
        case 3:
        case 4:
            out.text(100,
                     (kept.type_code & 7) == 3 ? "AcDbDiametricDimension" : "AcDbRadialDimension");
            point(15);
            if (kept.real(40))
                real(40);
            else
                out.real(40, 0);
            break;
        case 5:
            out.text(100, "AcDb3PointAngularDimension");
            point(13), point(14), point(15);
            break;
        default:
            out.text(100, "AcDbOrdinateDimension");
            point(13), point(14);
            break;
    }
}

}  // namespace

void write_dimension(EntityWriteContext& ctx, const DimensionEntity& e, std::uint64_t handle) {
    auto& out = ctx.out;
    const auto* arc_length = std::get_if<DimArcLength>(&e.dimension_type);
    const auto* jogged = std::get_if<DimJogged>(&e.dimension_type);
    const std::string_view name = arc_length ? "ARC_DIMENSION"
                                  : jogged   ? "LARGE_RADIAL_DIMENSION"
                                             : "DIMENSION";
    write_entity_head(ctx, name, e.props, handle, entity_owner(ctx, e.props));
    // The picture's block name follows the subclass and its version.
    const std::span<const EntityField<DimensionEntity>> fields =
        entity_schema<DimensionEntity>().fields;
    const auto version =
        std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.code == 280; });
    const auto head = static_cast<std::size_t>(version - fields.begin()) + 1;
    write_schema_part(out, e, fields.first(head));
    const std::string block = ctx.dimension_block ? ctx.dimension_block(e.props.id) : std::string();
    if (!block.empty()) out.text(2, block);
    // A dimension unchanged since it was read keeps its record's own kind and points; the
    // kernel's reading of them still goes into the own data below.
    if (const DimensionAsRead* kept =
            ctx.dimension_as_read ? ctx.dimension_as_read(e.props.id) : nullptr) {
        write_as_read(out, e, *kept, arc_length != nullptr);
    } else {
        write_schema_part(out, e, fields.subspan(head));
    }

    // The kernel's exact record: what the standard points only give worked out.
    OwnPairs own;
    own_int(own, static_cast<std::int64_t>(e.dimension_type.index()));
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimAngular>) {
                own_point(own, t.center);
                own_real(own, t.start_angle);
                own_real(own, t.end_angle);
            } else if constexpr (std::is_same_v<T, DimRadial> || std::is_same_v<T, DimDiametric>) {
                own_point(own, t.center);
                own_real(own, t.radius);
            } else if constexpr (std::is_same_v<T, DimArcLength>) {
                own_point(own, t.center);
                own_real(own, t.start_angle);
                own_real(own, t.end_angle);
                own_real(own, t.radius);
            } else if constexpr (std::is_same_v<T, DimJogged>) {
                own_point(own, t.center);
                own_real(own, t.radius);
                own_real(own, t.jog_angle);
                own_real(own, t.jog_distance);
            }
        },
        e.dimension_type);
    // Tolerances and the rotation have no code of their own in every dimension kind; the
    // definition point of radii and diameters is the standard centre or rim point in 10; the
    // block name of the record is not the generated picture's.
    own_real(own, e.tolerance_upper);
    own_real(own, e.tolerance_lower);
    own_real(own, e.rotation);
    own_point(own, e.definition_point);
    own_text(own, e.block_name);
    write_entity_tail(ctx, e.props, own);
}

// A BLOCK of lines, arcs, filled arrowheads and one MTEXT, on layer "0" in the colour and
// linetype of the dimension. The own-data mark tells our reader that it can draw the dimension
// without the block.
void write_dimension_block(EntityWriteContext& ctx, const std::string& name,
                           const DimensionPicture& pic) {
    auto& out = ctx.out;
    const std::uint64_t record = ctx.block_owner;
    out.text(0, "BLOCK");
    out.handle(5, ctx.take_handle());
    out.handle(330, record);
    out.text(100, "AcDbEntity");
    out.text(8, "0");
    out.text(100, "AcDbBlockBegin");
    out.text(2, name);
    out.integer(70, 1);
    out.point(10, 0, 0, 0);
    out.text(3, name);
    out.text(1, "");
    out.text(1001, kOwnAppName);
    out.text(1000, "DIMENSION");

    EntityProperties p;
    p.color = Color::by_block();
    p.linetype = LineType::ByBlock;
    for (const auto& l : pic.lines) {
        write_entity_head(ctx, "LINE", p, ctx.take_handle(), record);
        out.text(100, "AcDbLine");
        point3(out, 10, l.a);
        point3(out, 11, l.b);
    }
    for (const auto& a : pic.arcs) {
        write_entity_head(ctx, "ARC", p, ctx.take_handle(), record);
        out.text(100, "AcDbCircle");
        point3(out, 10, a.center);
        out.real(40, a.radius);
        out.text(100, "AcDbArc");
        out.degrees(50, a.start);
        out.degrees(51, a.end);
    }
    for (const auto& t : pic.arrows) {
        write_entity_head(ctx, "SOLID", p, ctx.take_handle(), record);
        out.text(100, "AcDbTrace");
        point3(out, 10, t[0]);
        point3(out, 11, t[1]);
        point3(out, 12, t[2]);
        point3(out, 13, t[2]);
    }
    if (!pic.text.empty()) {
        write_entity_head(ctx, "MTEXT", p, ctx.take_handle(), record);
        out.text(100, "AcDbMText");
        point3(out, 10, pic.text_at);
        out.real(40, pic.text_height);
        out.integer(71, 5);
        out.integer(72, 1);
        out.escaped(1, pic.text);
        out.degrees(50, pic.text_rotation);
    }
    out.text(0, "ENDBLK");
    out.handle(5, ctx.take_handle());
    out.handle(330, record);
    out.text(100, "AcDbEntity");
    out.text(8, "0");
    out.text(100, "AcDbBlockEnd");
}

}  // namespace cad::dxf::detail
