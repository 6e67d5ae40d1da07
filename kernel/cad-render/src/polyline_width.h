// The one width a polyline is drawn with, when every segment has the same nonzero width (rings,
// thick outlines); tapering polylines have none and are drawn as thin lines.
#pragma once

#include <optional>

#include "cad/core/entity.h"

namespace cad::render {

inline std::optional<double> polyline_constant_width(const cad::core::Polyline& e) {
    // A polyline of fewer than two vertices has no segment to be wide, whatever widths it holds.
    if (e.vertices.size() < 2 || e.vertex_widths.size() < e.vertices.size()) return std::nullopt;
    const double w = e.vertex_widths.front().start_width;
    if (!(w > 0)) return std::nullopt;
    const std::size_t segments = e.closed ? e.vertices.size() : e.vertices.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        if (e.vertex_widths[i].start_width != w || e.vertex_widths[i].end_width != w)
            return std::nullopt;
    }
    return w;
}

}  // namespace cad::render
