// A block reference's clip as DXF files carry it: a SPATIAL_FILTER object reached through the
// reference's extension dictionary (entry ACAD_FILTER, then SPATIAL); written and read here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cad/core/entity.h"
#include "cad/dxf/reader_pairs.h"
#include "cad/dxf/writer_output.h"

namespace cad::dxf::detail {

inline constexpr std::string_view kClipFilterDictionary = "ACAD_FILTER";
inline constexpr std::string_view kClipFilterEntry = "SPATIAL";

// The handles of one reference's clip records.
struct ReferenceClipHandles {
    std::uint64_t extension_dictionary = 0;
    std::uint64_t filter_dictionary = 0;
    std::uint64_t filter = 0;
};

// Whether the reference's clip can be written: a boundary of two points (corners) or more, and
// a reference transform that can be inverted (the filter stores its inverse).
bool writes_reference_clip(const core::BlockEntity& reference,
                           const std::optional<core::Point3D>& base_point);

// The extension dictionary owned by `reference`, its filter dictionary and the SPATIAL_FILTER.
void write_reference_clip(DxfOutput& out, const core::BlockEntity& reference,
                          const std::optional<core::Point3D>& base_point,
                          std::uint64_t reference_handle, const ReferenceClipHandles& handles);

// A SPATIAL_FILTER object as read.
struct SpatialFilterRecord {
    std::vector<core::Point3D> boundary;  // in the filter's own coordinates
    bool enabled = true;
    bool inverted = false;
    // 4x3 column-major: WCS at clip time to block coordinates, and WCS to boundary coordinates.
    std::optional<std::array<double, 12>> inverse_insert;
    std::optional<std::array<double, 12>> boundary_transform;
};

SpatialFilterRecord read_spatial_filter(const Record& record);

// Gives the reference the filter's clip: the boundary in drawing coordinates as the reference
// now stands, and the on/off and inverted state. A boundary of fewer than two points is none.
void apply_spatial_filter(core::BlockEntity& reference,
                          const std::optional<core::Point3D>& base_point,
                          const SpatialFilterRecord& filter);

}  // namespace cad::dxf::detail
