// The fingerprint that tells whether a dimension is still the one its file gave, and the packed
// points and values kept to write its record back as it was.
#include "cad/core/dimension_as_read.h"

#include <bit>
#include <variant>

#include "cad/core/fingerprint.h"

namespace cad::core {

namespace {

// Each record is taken apart by a structured binding, so that a member added to any of them
// stops the build here until the fingerprint takes it in.
void dim_fp_add(Fingerprint& f, const Point3D& p) {
    const auto& [x, y, z] = p;
    f.add(x), f.add(y), f.add(z);
}
void dim_fp_add(Fingerprint& f, const EntityId& id) {
    for (std::uint8_t b : id.bytes) f.add(static_cast<std::uint64_t>(b));
}
void dim_fp_add(Fingerprint& f, const ObjectRef& r) {
    const auto& [kind, handle] = r;
    f.add(static_cast<std::uint64_t>(kind));
    f.add(static_cast<std::uint64_t>(handle));
}
// The size goes in ahead of the items, so that where one list ends is part of the fingerprint too.
// Overloads called from this template must be declared above it: they live in an unnamed
// namespace, which argument-dependent look-up on the records' types does not reach.
template <typename T>
void dim_fp_add(Fingerprint& f, const std::vector<T>& items) {
    f.add(static_cast<std::uint64_t>(items.size()));
    for (const T& item : items) dim_fp_add(f, item);
}
void dim_fp_add(Fingerprint& f, const DimensionAssociation& a) {
    const auto& [entity_refs, kind, object_refs] = a;
    dim_fp_add(f, entity_refs);
    f.add(static_cast<std::uint64_t>(kind));
    dim_fp_add(f, object_refs);
}
void dim_fp_add(Fingerprint& f, const DimensionOverrides& o) {
    const auto& [values] = o;
    f.add(static_cast<std::uint64_t>(values.size()));
    for (const auto& [name, value] : values) {
        f.add(std::string_view(name));
        f.add(value);
    }
}
// The presence flag goes in first, as 0 or 1, so an absent value still leaves its mark and differs
// from a present one made of zeros.
template <typename T>
void dim_fp_add(Fingerprint& f, const std::optional<T>& v) {
    f.add(static_cast<std::uint64_t>(v.has_value()));
    if (v) dim_fp_add(f, *v);
}
void dim_fp_add(Fingerprint& f, const DimLinear& t) {
    const auto& [start, end] = t;
    dim_fp_add(f, start), dim_fp_add(f, end);
}
void dim_fp_add(Fingerprint& f, const DimAligned& t) {
    const auto& [start, end] = t;
    dim_fp_add(f, start), dim_fp_add(f, end);
}
void dim_fp_add(Fingerprint& f, const DimAngular& t) {
    const auto& [center, start_angle, end_angle] = t;
    dim_fp_add(f, center), f.add(start_angle), f.add(end_angle);
}
void dim_fp_add(Fingerprint& f, const DimRadial& t) {
    const auto& [center, radius] = t;
    dim_fp_add(f, center), f.add(radius);
}
void dim_fp_add(Fingerprint& f, const DimDiametric& t) {
    const auto& [center, radius] = t;
    dim_fp_add(f, center), f.add(radius);
}
void dim_fp_add(Fingerprint& f, const DimOrdinate& t) {
    const auto& [feature, leader_end, axis] = t;
    dim_fp_add(f, feature), dim_fp_add(f, leader_end);
    f.add(static_cast<std::uint64_t>(axis));
}
void dim_fp_add(Fingerprint& f, const DimArcLength& t) {
    const auto& [center, start_angle, end_angle, radius] = t;
    dim_fp_add(f, center), f.add(start_angle), f.add(end_angle), f.add(radius);
}
void dim_fp_add(Fingerprint& f, const DimJogged& t) {
    const auto& [center, radius, jog_angle, jog_distance] = t;
    dim_fp_add(f, center), f.add(radius), f.add(jog_angle), f.add(jog_distance);
}

// A code's place here is its bit in real_codes_ and also its rank among the packed reals: 50 is
// bit 2. Reordering the list would change what masks already stored mean.
constexpr int kDimRealCodes[] = {40, 41, 50, 52, 53};

int dim_real_bit(int code) {
    for (int i = 0; i < 5; ++i)
        if (kDimRealCodes[i] == code) return i;
    return -1;
}

}  // namespace

// Takes in each member except props, so a change to props alone leaves the fingerprint as it was.
// The binding lists the members by position and must follow their order in DimensionEntity.
DimensionFingerprint::DimensionFingerprint(const DimensionEntity& dim) {
    const auto& [props, dimension_type, definition_point, text_position, association,
                 actual_measurement, overrides, style_name, rotation, block_name, tolerance_upper,
                 tolerance_lower, text_override] = dim;
    (void)props;
    Fingerprint f;
    // The kind of dimension goes in before its data: a linear and an aligned one with the same two
    // points feed the same numbers after this, as do a radial and a diametric one.
    f.add(static_cast<std::uint64_t>(dimension_type.index()));
    std::visit([&](const auto& t) { dim_fp_add(f, t); }, dimension_type);
    dim_fp_add(f, definition_point);
    dim_fp_add(f, text_position);
    dim_fp_add(f, association);
    f.add(actual_measurement);
    dim_fp_add(f, overrides);
    f.add(std::string_view(style_name));
    f.add(rotation);
    f.add(std::string_view(block_name));
    f.add(tolerance_upper);
    f.add(tolerance_lower);
    f.add(std::string_view(text_override));
    // 0 is set aside for a dimension holding a NaN. A computed 0 is moved to 1 so that the two
    // cases stay apart.
    value = f.has_nan() ? 0 : f.value() == 0 ? 1 : f.value();
}

// values_ holds the present points first, three numbers each in the order of their codes 10 to 17,
// then the present reals. A point's place is three times the number of present points with lower
// codes. With 10, 13 and 14 present, code 14 is bit 4, two lower bits are set, and its numbers
// start at 6.
std::optional<Point3D> DimensionAsRead::point(int code) const {
    const int bit = code - 10;
    if (bit < 0 || bit > 7 || !(point_codes_ >> bit & 1)) return std::nullopt;
    const auto at = 3 * static_cast<std::size_t>(
                            std::popcount(static_cast<unsigned>(point_codes_ & ((1u << bit) - 1))));
    return Point3D{values_[at], values_[at + 1], values_[at + 2]};
}

std::optional<double> DimensionAsRead::real(int code) const {
    const int bit = dim_real_bit(code);
    if (bit < 0 || !(real_codes_ >> bit & 1)) return std::nullopt;
    // The reals start after all the points. With three points and the reals 40 and 50 present,
    // code 50 is found at 9 + 1 = 10.
    return values_[3 * static_cast<std::size_t>(std::popcount(unsigned{point_codes_})) +
                   static_cast<std::size_t>(
                       std::popcount(static_cast<unsigned>(real_codes_ & ((1u << bit) - 1))))];
}

// Overwrites a point already present, or inserts it at its place by code, which moves later points
// and all the reals up by three. Codes outside 10 to 17 are ignored.
void DimensionAsRead::set_point(int code, const Point3D& p) {
    const int bit = code - 10;
    if (bit < 0 || bit > 7) return;
    const auto at = 3 * static_cast<std::size_t>(
                            std::popcount(static_cast<unsigned>(point_codes_ & ((1u << bit) - 1))));
    const auto it = values_.begin() + static_cast<std::ptrdiff_t>(at);
    if (point_codes_ >> bit & 1) {
        it[0] = p.x, it[1] = p.y, it[2] = p.z;
        return;
    }
    values_.insert(it, {p.x, p.y, p.z});
    // Set after the numbers are in, so that an insertion that throws leaves no bit without its
    // values.
    point_codes_ = static_cast<std::uint8_t>(point_codes_ | 1u << bit);
}

// Works as set_point does, but one number at a time and behind the points, which stay where they
// are. With no points and 40 and 50 present, a new 41 goes in at 1 and 50 moves to 2.
void DimensionAsRead::set_real(int code, double v) {
    const int bit = dim_real_bit(code);
    if (bit < 0) return;
    const auto at = 3 * static_cast<std::size_t>(std::popcount(unsigned{point_codes_})) +
                    static_cast<std::size_t>(
                        std::popcount(static_cast<unsigned>(real_codes_ & ((1u << bit) - 1))));
    const auto it = values_.begin() + static_cast<std::ptrdiff_t>(at);
    if (real_codes_ >> bit & 1) {
        *it = v;
        return;
    }
    values_.insert(it, v);
    real_codes_ = static_cast<std::uint8_t>(real_codes_ | 1u << bit);
}

}  // namespace cad::core
