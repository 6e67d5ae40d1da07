// The DXF group codes of each entity kind, once: subclass markers and the codes with the member
// each fills, in file order. The DXF reader and writer and LISP's entity lists all walk these.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cad/core/entity.h"

namespace cad::core {

// How a field's member appears as group codes.
enum class FieldAs : std::uint8_t {
    Marker,     // a subclass marker (code 100), no member
    Point,      // Point3D under code, code + 10, code + 20
    Real,       // double
    Degrees,    // double kept in radians, degrees in files and lists
    Integer,    // 16- or 32-bit integer
    Text,       // text as stored (names the file defines)
    Name,       // text in the file's encoding (user texts, escaped in old files)
    RealList,   // every value of the code, in order
    PointList,  // every point of the code, in order
    Custom,     // get/set below; the value's type follows the code's range
    Hook,       // where the kind's hook writes structure beyond plain fields (vertex lists,
                // loops, pattern lines), named by the first code it writes; readers and lists
                // pass over it
};

// The value of one group code outside its record: absent (not written), integer, real, text or
// point. A custom field converts its member to and from this.
using FieldValue = std::variant<std::monostate, std::int64_t, double, std::string, Point3D>;

template <typename R>
struct EntityField {
    using Member = std::variant<std::monostate, double R::*, std::int32_t R::*, std::uint32_t R::*,
                                std::string R::*, InternedName R::*, Point3D R::*,
                                std::vector<double> R::*, std::vector<Point3D> R::*>;

    std::int32_t code;
    FieldAs as;
    Member member = {};
    // A missing or malformed value reads as this (in the record's unit); a point keeps the
    // prototype record's value instead.
    double fallback = 0.0;
    // The subclass name of a marker row, or a text field's fallback (for a custom field: what
    // lists show when the field is absent from files).
    const char* text = "";
    // Custom fields: the value written (absent: nothing is written) and how a value read sets
    // the record. Either may be missing: a count only the file needs, a code only others write.
    // A marker row of a kind with more than one file form names its form's subclass by get.
    FieldValue (*get)(const R&) = nullptr;
    void (*set)(R&, const FieldValue&) = nullptr;
    // Entity lists (LISP) show the field; file structure (markers, counts, flags that say more
    // records follow) stays in files.
    bool listed = true;
    // Whether the field belongs to the record's form (TEXT or MTEXT, a dimension's kind); a
    // field without it belongs to every form. Files and lists leave out the other forms' fields,
    // and a reader decides the form before it reads any field.
    bool (*applies)(const R&) = nullptr;
};

template <typename R>
constexpr bool field_applies(const EntityField<R>& f, const R& record) {
    return !f.applies || f.applies(record);
}

template <typename R>
constexpr EntityField<R> marker(const char* subclass) {
    return {100, FieldAs::Marker, {}, 0.0, subclass, nullptr, nullptr, false};
}

// The most fields one kind's schema holds (readers keep a flag per field on the stack).
inline constexpr std::size_t kMaxEntitySchemaFields = 128;

// One kind's schema: its plain fields in file order. Kinds whose records need more than plain
// fields (vertex lists, boundary loops, text chunks, table cells) keep a hook of their own in
// each reader and writer; `hooked` says so, and their plain fields still come from here.
template <typename R>
struct EntitySchema {
    std::span<const EntityField<R>> fields;
    bool hooked = false;
    // The record a reader starts from: what it holds is what a file leaving a field out means.
    // None for hooked kinds, whose readers build their records themselves.
    R (*prototype)() = nullptr;
    // Kinds with more than one file form (SOLID and 3DFACE, LWPOLYLINE and POLYLINE, the
    // underlay types): the record name a record is written and listed under, and the form a
    // record takes from the name it is made under (false: the name is not one of the kind's).
    // None: the kind's one name.
    std::string_view (*dxf_name)(const R&) = nullptr;
    bool (*take_name)(R&, std::string_view) = nullptr;
};

// The schema of each record type; defined for every alternative of Entity.
template <EntityRecordType R>
const EntitySchema<R>& entity_schema();

// Calls f once per entity kind, in tag order, with a tag naming the kind (`kind`) and its record
// type (`type`).
template <EntityKind K>
struct EntityKindTag {
    static constexpr EntityKind kind = K;
    using type = EntityRecord<K>;
};
template <typename F>
void for_each_entity_kind(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(EntityKindTag<static_cast<EntityKind>(I)>{}), ...);
    }
    (std::make_index_sequence<kEntityKindCount>{});
}

// The kind whose records are of type R.
template <EntityRecordType R>
constexpr EntityKind record_kind() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        EntityKind kind{};
        (void)((std::is_same_v<EntityRecord<static_cast<EntityKind>(I)>, R>
                    ? (kind = static_cast<EntityKind>(I), true)
                    : false) ||
               ...);
        return kind;
    }
    (std::make_index_sequence<kEntityKindCount>{});
}

// The record name a record is written and listed under.
template <typename R>
std::string_view schema_dxf_name(const R& record) {
    if (const auto name = entity_schema<R>().dxf_name) return name(record);
    return kind_info(record_kind<R>()).dxf_name;
}

// The subclass a marker row writes for the record.
template <typename R>
std::string marker_subclass(const EntityField<R>& f, const R& record) {
    if (f.get) {
        FieldValue v = f.get(record);
        if (auto* text = std::get_if<std::string>(&v)) return std::move(*text);
    }
    return f.text;
}

// Whether a spline's curve comes back to its start: clamped ends on one control point, the
// form a closed spline is kept in. Such a spline is marked closed (flag 1), or other programs
// take it for an open curve that happens to end where it began.
bool spline_record_closes(const Spline& e);

// The DXF group-code value type of a code's range: what a custom field's value read from a file
// or a list is taken as.
enum class GroupValueType : std::uint8_t { Text, Real, Integer };
GroupValueType group_value_type(std::int32_t code);
// Whether the code is the x of a point whose y and z are the codes 10 and 20 above it; a custom
// field of such a code takes and gives the whole point.
bool group_code_is_point(std::int32_t code);

// The value of a plain or custom field, as written; std::monostate for markers, lists and
// absent custom values.
template <typename R>
FieldValue field_value(const EntityField<R>& f, const R& record) {
    if (f.as == FieldAs::Custom) return f.get ? f.get(record) : FieldValue{};
    return std::visit(
        [&](const auto& m) -> FieldValue {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, double R::*> || std::is_same_v<M, Point3D R::*> ||
                          std::is_same_v<M, std::string R::*>) {
                return record.*m;
            } else if constexpr (std::is_same_v<M, std::int32_t R::*> ||
                                 std::is_same_v<M, std::uint32_t R::*>) {
                return static_cast<std::int64_t>(record.*m);
            } else if constexpr (std::is_same_v<M, InternedName R::*>) {
                return std::string((record.*m).view());
            } else {
                return FieldValue{};
            }
        },
        f.member);
}

}  // namespace cad::core
