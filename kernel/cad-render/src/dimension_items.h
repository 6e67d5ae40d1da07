// The picture a dimension item carries: the lines, arcs, filled arrowheads and texts that other
// programs show for it, so that the page draws the dimension as a saved file shows it.
#pragma once

#include "cad/core/entity.h"
#include "cad/render/display_item.h"
#include "cad/render/drawing_context.h"

namespace cad::render {

// Adds "picLines" (x1, y1, x2, y2 per segment), "picArcs" (cx, cy, r, start, end in radians per
// arc), "picFills" (three corners per triangle) and "picTexts" ([{text, x, y, height, rotation,
// widthFactor, alignmentH, alignmentV}]) to the item, on the item itself only. An unchanged
// dimension read from a file shows its file's own picture block while the drawing holds it;
// any other shows the picture built from its points and style.
void add_dimension_picture(const DrawingContext& ctx, const core::DimensionEntity& d,
                           DisplayItem& item);

}  // namespace cad::render
