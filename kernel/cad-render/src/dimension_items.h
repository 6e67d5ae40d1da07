// The picture a dimension item carries: the lines, arcs, filled arrowheads and texts that other
// programs show for it, so that the page draws the dimension as a saved file shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/render/aci_palette.h"

#include "cad/core/entity.h"
#include "cad/render/display_item.h"
#include "cad/render/drawing_context.h"

namespace cad::render {

// The picture of a dimension: segments (x1, y1, x2, y2 each), arcs (cx, cy, r, start, end in
// radians each), filled triangles (three corners each) and texts, every part with its colour
// (none: the dimension's own). The screen's items and the plot both draw this.
struct DimensionParts {
    struct Text {
        core::Point3D at;
        double height = 2.5, rotation = 0.0, width_factor = 1.0;
        int alignment_h = 4, alignment_v = 2;  // the built text is centred both ways
        std::string text;
        std::optional<Rgb> color;
        // The text record of a file's picture block it stands for, while the drawing holds it.
        const core::TextEntity* source = nullptr;
    };
    std::vector<double> lines, arcs, fills;
    std::vector<std::optional<Rgb>> line_colors, arc_colors, fill_colors;
    std::vector<Text> texts;
};

// An unchanged dimension read from a file shows its file's own picture block while the drawing
// holds it; any other the picture built from its points and style. With `placed`, the picture
// is built where the dimension stands and then carried by that map (a viewport's model-to-paper
// map, a reference's), so that it keeps the value, text and arrowheads it has in its own space,
// only scaled and turned.
DimensionParts dimension_parts(const DrawingContext& ctx, const core::DimensionEntity& d,
                               const core::Matrix4* placed = nullptr);

// Adds "picLines" (x1, y1, x2, y2 per segment), "picArcs" (cx, cy, r, start, end in radians per
// arc), "picFills" (three corners per triangle) and "picTexts" ([{text, x, y, height, rotation,
// widthFactor, alignmentH, alignmentV}]) to the item, on the item itself only: the parts of
// dimension_parts.
void add_dimension_picture(const DrawingContext& ctx, const core::DimensionEntity& d,
                           DisplayItem& item, const core::Matrix4* placed = nullptr);

// The keys add_dimension_picture writes, for a caller that builds them again.
inline constexpr std::string_view kDimensionPictureKeys[] = {
    "picLines", "picLineColors", "picArcs", "picArcColors",
    "picFills", "picFillColors", "picTexts"};

}  // namespace cad::render
