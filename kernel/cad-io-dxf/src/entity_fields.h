// The DXF reader's and writer's walk over an entity kind's schema: the plain fields of a record
// read from, and written as, group pairs in the schema's order.
#pragma once

#include <algorithm>
#include <bitset>
#include <span>
#include <type_traits>
#include <variant>

#include "cad/core/entity_schema.h"
#include "cad/dxf/reader_pairs.h"
#include "cad/dxf/writer_output.h"

namespace cad::dxf::detail {

// A custom field's value as a file holds it, typed by the code's range; a point's code gives
// the whole point (a missing coordinate is 0).
inline core::FieldValue record_field_value(const Record& r, std::int32_t code) {
    switch (core::group_value_type(code)) {
        case core::GroupValueType::Real:
            if (core::group_code_is_point(code)) {
                if (!r.real_value(code) && !r.real_value(code + 10)) return {};
                return core::Point3D{r.real_or(code, 0.0), r.real_or(code + 10, 0.0),
                                     r.real_or(code + 20, 0.0)};
            }
            if (auto v = r.real_value(code)) return *v;
            return {};
        case core::GroupValueType::Integer:
            if (auto v = r.int_value(code)) return std::int64_t{*v};
            return {};
        case core::GroupValueType::Text:
            if (r.has(code)) return r.text_or(code, "");
            return {};
    }
    return {};
}

// Fills the record's plain fields from the file record; missing or malformed values take the
// field's fallback (points keep the prototype's value).
template <typename R>
void read_schema_fields(const Record& r, R& record) {
    // The form is the record's as the reader set it up: a field read cannot change which
    // fields follow.
    const std::span<const core::EntityField<R>> fields = core::entity_schema<R>().fields;
    std::bitset<core::kMaxEntitySchemaFields> applies;
    for (std::size_t i = 0; i < fields.size(); ++i)
        applies[i] = core::field_applies(fields[i], record);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const core::EntityField<R>& f = fields[i];
        if (!applies[i]) continue;
        if (f.as == core::FieldAs::Custom) {
            if (!f.set) continue;
            core::FieldValue v = record_field_value(r, f.code);
            if (!std::holds_alternative<std::monostate>(v)) f.set(record, v);
            continue;
        }
        std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<M, double R::*>) {
                    record.*m = f.as == core::FieldAs::Degrees ? r.angle_or(f.code, f.fallback)
                                                               : r.real_or(f.code, f.fallback);
                } else if constexpr (std::is_same_v<M, std::int32_t R::*>) {
                    record.*m = r.int_or(f.code, static_cast<std::int32_t>(f.fallback));
                } else if constexpr (std::is_same_v<M, std::uint32_t R::*>) {
                    // A negative count or degree reads as 0.
                    record.*m = static_cast<std::uint32_t>(
                        std::max(0, r.int_or(f.code, static_cast<std::int32_t>(f.fallback))));
                } else if constexpr (std::is_same_v<M, std::string R::*> ||
                                     std::is_same_v<M, core::InternedName R::*>) {
                    record.*m = r.text_or(f.code, f.text);
                } else if constexpr (std::is_same_v<M, core::Point3D R::*>) {
                    const core::Point3D p = record.*m;
                    record.*m = {r.real_or(f.code, p.x), r.real_or(f.code + 10, p.y),
                                 r.real_or(f.code + 20, p.z)};
                } else if constexpr (std::is_same_v<M, std::vector<double> R::*>) {
                    record.*m = r.reals(f.code);
                } else if constexpr (std::is_same_v<M, std::vector<core::Point3D> R::*>) {
                    record.*m = r.points(f.code);
                }
            },
            f.member);
    }
}

inline void write_field_value(DxfOutput& out, std::int32_t code, const core::FieldValue& v,
                              core::FieldAs as) {
    std::visit(
        [&](const auto& x) {
            using V = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<V, std::int64_t>) {
                out.integer(code, x);
            } else if constexpr (std::is_same_v<V, double>) {
                if (as == core::FieldAs::Degrees)
                    out.degrees(code, x);
                else
                    out.real(code, x);
            } else if constexpr (std::is_same_v<V, std::string>) {
                if (as == core::FieldAs::Name)
                    out.escaped(code, x);
                else
                    out.text(code, x);
            } else if constexpr (std::is_same_v<V, core::Point3D>) {
                out.point(code, x.x, x.y, x.z);
            }
        },
        v);
}

// Writes the subclass markers and plain fields of `fields` (the schema or a part of it that a
// hook writing pairs of its own among them passes) in order; at each hook row, `hook(code)`
// writes the kind's structure.
template <typename R, typename Hook>
void write_schema_field_span(DxfOutput& out, const R& record,
                             std::span<const core::EntityField<R>> fields, Hook&& hook) {
    for (const core::EntityField<R>& f : fields) {
        if (!core::field_applies(f, record)) continue;
        switch (f.as) {
            case core::FieldAs::Marker:
                if (f.get)
                    out.text(100, core::marker_subclass(f, record));
                else
                    out.text(100, f.text);
                break;
            case core::FieldAs::Hook:
                hook(f.code);
                break;
            case core::FieldAs::RealList:
                for (double v : record.*std::get<std::vector<double> R::*>(f.member))
                    out.real(f.code, v);
                break;
            case core::FieldAs::PointList:
                for (const core::Point3D& p :
                     record.*std::get<std::vector<core::Point3D> R::*>(f.member))
                    out.point(f.code, p.x, p.y, p.z);
                break;
            default:
                write_field_value(out, f.code, core::field_value(f, record), f.as);
                break;
        }
    }
}

template <typename R, typename Hook>
void write_schema_fields(DxfOutput& out, const R& record, Hook&& hook) {
    write_schema_field_span(out, record, core::entity_schema<R>().fields, std::forward<Hook>(hook));
}

template <typename R>
void write_schema_part(DxfOutput& out, const R& record,
                       std::span<const core::EntityField<R>> fields) {
    write_schema_field_span(out, record, fields, [](std::int32_t) {});
}

template <typename R>
void write_schema_fields(DxfOutput& out, const R& record) {
    write_schema_field_span(out, record, core::entity_schema<R>().fields, [](std::int32_t) {});
}

}  // namespace cad::dxf::detail
