// A dimension as its file wrote it, so that saving a drawing whose dimensions nobody touched
// writes back the file's own definition points, kind and picture block instead of derived ones.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::core {

struct DimensionAsRead {
    // The kernel's reading of the record, without its common properties: while the dimension
    // still equals it, nothing of its geometry or text has changed since the file was read.
    DimensionEntity reading;
    std::int32_t type_code = 0;     // group 70, flags included
    std::map<int, Point3D> points;  // 10 to 17, those the record had
    std::map<int, double> reals;    // 40, 41, 50, 52, 53 as written (angles in degrees)
    std::string block;              // the picture block the record named

    bool operator==(const DimensionAsRead&) const = default;
};

// Whether `dim` is still the dimension `as_read` was read as (its properties aside).
inline bool unchanged_since_read(const DimensionEntity& dim, const DimensionAsRead& as_read) {
    DimensionEntity probe = dim;
    probe.props = as_read.reading.props;
    return probe == as_read.reading;
}

}  // namespace cad::core
