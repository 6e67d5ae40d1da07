// Arrowheads of dimensions and leaders: the standard kinds a dimension style names (closed
// filled, closed, open, ticks, dots, boxes, datum triangles, none) as lines, arcs and filled
// triangles, and which kind each end of a dimension takes from its style and overrides.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/style_records.h"

namespace cad::render {

enum class ArrowKind {
    ClosedFilled,
    Closed,
    ClosedBlank,
    Open,
    Open30,
    Open90,
    Oblique,
    ArchTick,
    Dot,
    DotSmall,
    DotBlank,
    Small,
    Origin,
    Origin2,
    BoxFilled,
    BoxBlank,
    DatumFilled,
    DatumBlank,
    Integral,
    None,
};

// The standard kind a style's arrow block name stands for: empty is closed filled; names are
// compared without regard to case, with or without their leading underscore ("_OPEN", "open").
// None when the name is no standard one (a block of the drawing, then).
std::optional<ArrowKind> standard_arrow(std::string_view name);

struct ArrowPoint {
    double x = 0.0, y = 0.0;
};

// One arrowhead in drawing units: segments, arcs (centre, radius, start and end angle in
// radians, counter-clockwise) and filled triangles.
struct ArrowShape {
    struct Arc {
        ArrowPoint center;
        double radius = 0.0, start = 0.0, end = 0.0;
    };
    std::vector<std::array<ArrowPoint, 2>> lines;
    std::vector<Arc> arcs;
    std::vector<std::array<ArrowPoint, 3>> fills;
};

// The arrowhead of `kind` with its tip at `tip`, pointing along `dir` (any length but zero),
// `size` long; empty for a size or direction of zero and for ArrowKind::None.
ArrowShape arrowhead(ArrowKind kind, ArrowPoint tip, ArrowPoint dir, double size);

// The arrow block names of a dimension's two ends: DIMBLK for both, or DIMBLK1 for the first end
// when the dimension's override DIMSAH is set. Styles keep neither DIMSAH nor DIMBLK2, so the
// second end always takes DIMBLK; an end whose own block is unnamed takes DIMBLK too.
struct DimensionArrowNames {
    std::string first, second;
};
DimensionArrowNames dimension_arrow_names(const core::DimensionEntity& d,
                                          const core::DimStyle* style);

}  // namespace cad::render
