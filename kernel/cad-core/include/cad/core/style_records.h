// Records of the drawing's style tables: linetypes, text styles, dimension styles and materials.
// The DXF reader and writer fill and print them field by field.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cad::core {

// A shape or text drawn inside a complex linetype's pattern.
struct LinetypeElement {
    enum class Kind { Shape, Text };
    Kind kind = Kind::Shape;
    std::uint16_t shape_number = 0;
    std::string text;       // Text elements only
    std::string reference;  // the shape file (Shape) or the text style (Text)
    double offset_x = 0.0;
    double offset_y = 0.0;
    double rotation = 0.0;
    double scale = 1.0;

    bool operator==(const LinetypeElement&) const = default;
};

struct Linetype {
    std::string name;
    std::string description;
    double pattern_length = 0.0;
    std::vector<double> elements;  // dash (positive) and gap (negative) lengths
    std::vector<LinetypeElement> complex_elements;

    bool operator==(const Linetype&) const = default;
};

struct TextStyle {
    double height = 0.0;
    double width_factor = 1.0;
    double oblique_angle = 0.0;
    std::int32_t generation_flags = 0;
    std::optional<std::string> bigfont;
    std::string name;
    std::string font;
    std::string font_file;
    std::uint8_t flag = 0;

    bool operator==(const TextStyle&) const = default;
};

// Named after the DXF group codes they are read from and written to.
struct DimStyle {
    double dimtxt = 2.5;     // 140
    double dimasz = 2.5;     // 41
    double dimscale = 1.0;   // 40
    double dimlfac = 1.0;    // 144
    double dimexo = 0.0;     // 42
    double dimexe = 0.18;    // 44
    double dimdle = 0.0625;  // 46
    double dimgap = 0.09;    // 147, first occurrence
    double dimdli = 2.5;     // 43
    double dimcen = 0.09;    // 141
    double dimgap2 = 1.0;    // 147, second occurrence
    double dimtp = 0.0;      // 47
    double dimtm = 0.0;      // 48
    std::string name;
    std::string text_style = "Standard";   // 340
    std::optional<std::string> dimldrblk;  // 341
    std::optional<std::string> dimblk;     // 342
    std::optional<std::string> dimblk1;    // 343
    std::int16_t dimclrd = 0;              // 176
    std::int16_t dimclre = 0;              // 177
    std::int16_t dimclrt = 0;              // 178
    std::int16_t dimtad = 1;               // 77
    std::int16_t dimzin = 0;               // 78
    std::int16_t dimazin = 0;              // 79
    std::int16_t dimtvp = 0;               // 145
    std::int16_t dimlwd = -1;              // 371
    std::int16_t dimlwe = -1;              // 372
    std::int16_t dimtix = 0;               // 74
    // How the measurement reads. A style that states no DIMDEC (or DIMTDEC) shows the shortest
    // form of the value up to four decimals.
    std::int16_t dimdec = -1;    // 271; -1: not stated
    std::int16_t dimtdec = -1;   // 272; -1: not stated
    std::int16_t dimadec = 0;    // 179
    std::int16_t dimlunit = 2;   // 277: 1 scientific, 2 decimal, 3 engineering, 4 architectural,
                                 // 5 fractional, 6 decimal
    std::int16_t dimdsep = '.';  // 278: the decimal separator's character code
    std::int16_t dimtol = 0;     // 71: tolerances shown
    double dimtfac = 1.0;        // 146: tolerance text height as a share of DIMTXT
    double dimtsz = 0.0;         // 142: ticks of this size instead of arrowheads when above 0
    std::string dimpost;         // 3: "<>" stands for the value; otherwise a suffix

    bool operator==(const DimStyle&) const = default;
};

// The records of a new drawing's dimension-style table.
DimStyle standard_dim_style();
DimStyle iso25_dim_style();

struct Material {
    std::string name;
    std::string description;
    // Six small signed settings (-128: unset) and three small unsigned ones (255: unset).
    std::array<std::int8_t, 6> signed_settings{-128, -128, -128, -128, -128, -128};
    std::array<std::uint8_t, 3> unsigned_settings{255, 255, 255};
    double factor = 1.0;
    std::optional<std::string> extra;

    bool operator==(const Material&) const = default;
};

using MaterialTable = std::map<std::string, Material>;

// Adds a material under a name not yet taken; "Material '{}' already exists" otherwise.
std::optional<std::string> add_material(MaterialTable& table, Material material);

}  // namespace cad::core
