// The picture of a dimension (lines, arcs, arrowheads and its text) that the writer puts into the
// dimension's anonymous block, so that other programs show the dimension as drawn.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/style_records.h"
#include "cad/dxf/dimension_picture.h"

namespace cad::dxf::detail {

// The settings a dimension is drawn with: its style's, each replaced by the dimension's own
// override of the same name. Sizes are already multiplied by DIMSCALE.
struct DimensionLook {
    double arrow = 2.5;           // DIMASZ
    double text = 2.5;            // DIMTXT
    double offset = 0.0;          // DIMEXO
    double extension = 0.18;      // DIMEXE
    double gap = 0.09;            // DIMGAP
    double tick = 0.0;            // DIMTSZ
    double line_extension = 0.0;  // DIMDLE, past the extension lines when ticks are drawn
    double lfac = 1.0;            // DIMLFAC
    double tfac = 1.0;            // DIMTFAC
    int tad = 1;                  // DIMTAD: 0 centred on the dimension line, else above it
    int dec = -1;                 // DIMDEC; -1: shortest form up to four decimals
    int tdec = -1;                // DIMTDEC
    int adec = 0;                 // DIMADEC
    int lunit = 2;                // DIMLUNIT
    int zin = 0;                  // DIMZIN
    bool tol = false;             // DIMTOL
    double tp = 0.0, tm = 0.0;    // DIMTP, DIMTM: the style's tolerances under DIMTOL
    char dsep = '.';              // DIMDSEP
    std::string post;             // DIMPOST
    std::string arrow_block;      // DIMBLK: "" closed filled, "_OBLIQUE", "_DOT", "_OPEN", ...
};

DimensionLook dimension_look(const cad::core::DimensionEntity& e, const cad::core::DimStyle* style);

// The picture itself is public (the display lists draw it); the writer reaches it from here.
using cad::dxf::dimension_picture;
using cad::dxf::DimensionPicture;

// A measured value as the look formats it (units, precision, separator, zero suppression);
// angles are in degrees.
std::string format_measurement(double value, const DimensionLook& look, bool angle = false);

// The displayed text: the formatted value with DIMPOST around it and the dimension's prefix and
// suffix (R, ⌀, °), put into the override where it holds "<>" (a single blank hides the text),
// and the tolerances stacked after it when the dimension or its style asks for them.
std::string dimension_text(const cad::core::DimensionEntity& e, double measurement,
                           const DimensionLook& look, const std::string& prefix = {},
                           const std::string& suffix = {});
std::string dimension_text(const cad::core::DimensionEntity& e, double measurement);

// Whether the text stands where the user put it (moved away from the definition point, or a
// recorded text position); otherwise the picture places it as the style says.
bool text_placed_by_user(const cad::core::DimensionEntity& e);

// The point ordinate values are measured from: the definition point of a file's dimension, the
// drawing origin for one whose definition point is its own leader end.
cad::core::Point3D ordinate_origin(const cad::core::DimensionEntity& e,
                                   const cad::core::DimOrdinate& o);

struct EntityWriteContext;

// The BLOCK record of a picture, owned by the block record `ctx.block_owner`.
void write_dimension_block(EntityWriteContext& ctx, const std::string& name,
                           const DimensionPicture& pic);

}  // namespace cad::dxf::detail
