// The group codes of the table records (LAYER, LTYPE, STYLE, VIEW, VPORT, DIMSTYLE): one field
// list per record kind that the reader fills records from and the writer prints them with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "cad/core/geometry.h"
#include "cad/core/layer.h"
#include "cad/core/style_records.h"
#include "cad/core/view_records.h"
#include "cad/dxf/reader_pairs.h"
#include "cad/dxf/reader_values.h"
#include "cad/dxf/writer_output.h"

namespace cad::dxf::detail {

// Group 370 for a weight in millimetres: hundredths from 0 to 211, the markers -1, -2 and -3
// as they are, the default (-3) for anything else.
std::int64_t lineweight_code(double mm);

// A field whose file form is more than one value of one member (flags spread over members,
// signed colours, scaled units): both directions spelled out next to each other.
// Either direction may be missing: a constant the writer prints, a value only other programs
// write.
template <typename R>
struct CustomField {
    void (*read)(const Record&, std::int32_t code, R&);
    void (*write)(DxfOutput&, std::int32_t code, const R&);
};

// One group code and the member it holds. Reals may be degrees in the file and radians in the
// record (fallbacks are in the record's unit); 16-bit members keep the low 16 bits of the file's
// integer (65535 reads as -1); a point takes the codes code, code + 10 (and code + 20). Fallbacks
// apply when the code is missing or malformed; a text field's fallback is the default text.
template <typename R>
struct TableField {
    std::int32_t code;
    std::variant<double R::*, std::int16_t R::*, std::int32_t R::*, std::string R::*,
                 core::Point2D R::*, core::Point3D R::*, CustomField<R>>
        member;
    double fallback = 0.0;
    const char* text_fallback = "";
    bool degrees = false;
};

template <typename R>
void read_fields(const Record& r, R& record, std::span<const TableField<R>> fields) {
    for (const TableField<R>& f : fields) {
        std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, double R::*>) {
                    record.*m =
                        f.degrees ? r.angle_or(f.code, f.fallback) : r.real_or(f.code, f.fallback);
                } else if constexpr (std::is_same_v<M, std::int16_t R::*>) {
                    const auto v = r.int_or(f.code, static_cast<std::int32_t>(f.fallback));
                    record.*m = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
                } else if constexpr (std::is_same_v<M, std::int32_t R::*>) {
                    record.*m = r.int_or(f.code, static_cast<std::int32_t>(f.fallback));
                } else if constexpr (std::is_same_v<M, std::string R::*>) {
                    record.*m = r.text_or(f.code, f.text_fallback);
                } else if constexpr (std::is_same_v<M, core::Point2D R::*>) {
                    record.*m = {r.real_or(f.code, (record.*m).x),
                                 r.real_or(f.code + 10, (record.*m).y)};
                } else if constexpr (std::is_same_v<M, core::Point3D R::*>) {
                    const core::Point3D p = record.*m;
                    record.*m = {r.real_or(f.code, p.x), r.real_or(f.code + 10, p.y),
                                 r.real_or(f.code + 20, p.z)};
                } else if (m.read) {
                    m.read(r, f.code, record);
                }
            },
            f.member);
    }
}

template <typename R>
void write_fields(DxfOutput& out, const R& record, std::span<const TableField<R>> fields) {
    for (const TableField<R>& f : fields) {
        std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, double R::*>) {
                    if (f.degrees)
                        out.degrees(f.code, record.*m);
                    else
                        out.real(f.code, record.*m);
                } else if constexpr (std::is_same_v<M, std::int16_t R::*> ||
                                     std::is_same_v<M, std::int32_t R::*>) {
                    out.integer(f.code, record.*m);
                } else if constexpr (std::is_same_v<M, std::string R::*>) {
                    out.escaped(f.code, record.*m);
                } else if constexpr (std::is_same_v<M, core::Point2D R::*>) {
                    out.point(f.code, (record.*m).x, (record.*m).y);
                } else if constexpr (std::is_same_v<M, core::Point3D R::*>) {
                    out.point(f.code, (record.*m).x, (record.*m).y, (record.*m).z);
                } else if (m.write) {
                    m.write(out, f.code, record);
                }
            },
            f.member);
    }
}

// The colour number of a colour (256 by layer, 0 by block, 7 for a true colour, which goes
// separately under 420).
int color_number(const core::Color& c);

// Fields of each record kind in the order the writer prints them. References to other records
// (a layer's plot style, a dimension style's text style and arrow blocks) are handles of the
// file being written or read and stay with the writer and the resolving pass.
extern const std::span<const TableField<core::Layer>> kLayerFields;
extern const std::span<const TableField<core::Linetype>> kLinetypeFields;
extern const std::span<const TableField<core::TextStyle>> kTextStyleFields;
extern const std::span<const TableField<core::NamedView>> kViewFields;
extern const std::span<const TableField<core::VPort>> kVPortFields;
extern const std::span<const TableField<core::DimStyle>> kDimStyleFields;

}  // namespace cad::dxf::detail
