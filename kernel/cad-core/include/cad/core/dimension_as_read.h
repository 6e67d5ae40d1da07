// A dimension as its file wrote it, so that saving a drawing whose dimensions nobody touched
// writes back the file's own definition points, kind and picture block instead of derived ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::core {

// A fingerprint of a dimension's geometry and text, its common properties aside: equal for
// dimensions that compare equal but for their properties. Zero stands for none: that of a
// dimension holding a value that is not a number, which never compares equal to anything.
struct DimensionFingerprint {
    std::uint64_t value = 0;

    DimensionFingerprint() = default;
    DimensionFingerprint(const DimensionEntity& dim);  // NOLINT: a dimension is kept as this

    bool operator==(const DimensionFingerprint&) const = default;
};

struct DimensionAsRead {
    // The kernel's reading of the record: while the dimension still gives this fingerprint,
    // nothing of its geometry or text has changed since the file was read.
    DimensionFingerprint reading;
    std::int32_t type_code = 0;  // group 70, flags included
    std::string block;           // the picture block the record named

    // The definition points 10 to 17 the record had, and 40, 41, 50, 52, 53 as written (angles
    // in degrees); set in any order.
    std::optional<Point3D> point(int code) const;
    std::optional<double> real(int code) const;
    void set_point(int code, const Point3D& p);
    void set_real(int code, double v);

    bool operator==(const DimensionAsRead&) const = default;

private:
    // One bit per code that is present (10 to 17; 40, 41, 50, 52, 53), and their values
    // packed in code order, the points' coordinates before the reals: a dimension keeps a handful
    // (nearly always four points and a real or two), held in the record itself, so that the tens
    // of thousands a drawing reads take no allocation each.
    std::uint8_t point_codes_ = 0;
    std::uint8_t real_codes_ = 0;
    boost::container::small_vector<double, 4 * 3 + 2> values_;
};

// Whether `dim` is still the dimension `as_read` was read as (its properties aside).
inline bool unchanged_since_read(const DimensionEntity& dim, const DimensionAsRead& as_read) {
    return as_read.reading.value != 0 && DimensionFingerprint(dim) == as_read.reading;
}

}  // namespace cad::core
