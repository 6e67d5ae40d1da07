// Tables and feature control frames as the lines and single-line texts they show, in the
// drawing's own coordinates, so that the plot places them like any other line or text (through
// block references and viewports, scaled with them).
#pragma once

#include <string>
#include <vector>

#include "cad/core/entity.h"

namespace cad::render::plot {

// The grid and cell texts of a table: header row first, rows running down from its position.
std::vector<core::Entity> table_pieces(const core::TableEntity& table);

// The boxes and texts of a feature control frame: rows split at "^J", boxes at "%%v", the
// symbol font's letters shown as their symbols; the insertion point is the middle of the first
// row's left edge, each row two text heights tall.
std::vector<core::Entity> tolerance_pieces(const core::ToleranceEntity& tolerance,
                                           double text_height);

// The boxes of each row of a feature control frame's code, as they read.
std::vector<std::vector<std::string>> tolerance_rows(const std::string& code);

}  // namespace cad::render::plot
