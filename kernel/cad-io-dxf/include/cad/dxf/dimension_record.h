// A dimension from the group pairs of a DIMENSION record, read as the DXF reader reads one: for
// readers of other formats that hold the same values, so that their dimensions are the same
// dimensions and save back as the file gave them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "cad/core/dimension_as_read.h"
#include "cad/core/entity.h"

namespace cad::dxf {

struct DimensionFromRecord {
    core::Entity entity;
    // The record's own kind, points and picture block, kept beside the dimension.
    std::optional<core::DimensionAsRead> as_read;
};

// `pairs` is the record after its head (code 0): its common properties are the caller's to set.
// None for a degenerate dimension.
std::optional<DimensionFromRecord> read_dimension_record(
    std::span<const std::pair<std::int16_t, std::string>> pairs);

}  // namespace cad::dxf
