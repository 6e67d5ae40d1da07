// The drawing settings of a DWG header section (units, limits, current layer, linetype and text
// style, scales, dimension values…): read in file order, then put into the document's variables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"

namespace cad::dwg::detail {

struct HeaderVars {
    // Switches and counts stored as whole numbers, by variable name.
    std::vector<std::pair<std::string, std::int64_t>> ints;
    std::vector<std::pair<std::string, double>> reals;
    std::vector<std::pair<std::string, std::int16_t>> colors;  // colour numbers
    core::Point2D limits_min, limits_max;
    std::uint64_t handle_seed = 0;
    // Table entries by handle, named once the tables are read.
    std::uint64_t layer = 0, text_style = 0, linetype = 0, dim_style = 0, mline_style = 0;
};

// The header section's data (after its size). A header cut short or not decoding to its end
// gives nothing, so that the drawing keeps the settings of a new document rather than wrong ones.
// `r2000` picks R2000 coding, `r13` the R13 layout (no trailing values).
std::optional<HeaderVars> read_header_vars(std::span<const std::uint8_t> data, bool r2000,
                                           bool r13);

// Puts the settings into the document as a DXF drawing's HEADER puts them; `name_of` names a
// table entry by handle (empty when the handle names none).
void apply_header_vars(const HeaderVars& vars, core::Document& doc,
                       const std::function<std::string(std::uint64_t)>& name_of);

}  // namespace cad::dwg::detail
