// The picture of a dimension (lines, arcs, arrowheads and its text) as other programs draw it:
// the writer puts it into the dimension's anonymous block and the display lists show it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/style_records.h"

namespace cad::dxf {

struct DimensionPicture {
    struct Segment {
        cad::core::Point3D a, b;
    };
    struct ArcPart {
        cad::core::Point3D center;
        double radius = 0.0, start = 0.0, end = 0.0;  // radians, counter-clockwise
    };
    std::vector<Segment> lines;
    std::vector<ArcPart> arcs;
    std::vector<std::array<cad::core::Point3D, 3>> arrows;  // filled triangles, tip first
    cad::core::Point3D text_at;                             // the middle of the text
    double text_height = 2.5;
    double text_rotation = 0.0;  // radians
    std::string text;            // MTEXT content; empty when the text is suppressed
};

// Builds the picture from the dimension's points and its style (the dimension's own overrides
// win); `style` may be null, then the standard sizes apply.
DimensionPicture dimension_picture(const cad::core::DimensionEntity& e,
                                   const cad::core::DimStyle* style);

}  // namespace cad::dxf
