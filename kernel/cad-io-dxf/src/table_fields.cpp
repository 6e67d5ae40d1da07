// The field lists of the table records: each group code of LAYER, LTYPE, STYLE, VIEW, VPORT and
// DIMSTYLE once, with its member, its default and, where the file form differs, both directions.
#include "table_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cad::dxf::detail {

// Turns drawing-table records into file values and back by means of constant arrays of rows, one
// array per record type. A row ties a group code either to a plain member with its default or to a
// pair of functions, the first taking the value out of a Record and the second sending it to a
// DxfOutput; a null function means the row gives nothing for that direction. Several rows may
// touch the same member, as the layer's 62 and 420 do with its colour, so row order is part of the
// data. The conversions for lineweight and colour number sit in front as plain functions, and the
// spans at the end give access to the arrays.
std::int64_t lineweight_code(double mm) {
    // The exact comparison holds because the three markers are whole numbers that a double stores
    // without error. Other negative values, such as -0.5 or -7, fall through to the default weight
    // below.
    if (mm == -1.0 || mm == -2.0 || mm == -3.0) return static_cast<std::int64_t>(mm);
    // Files know weights from 0 to 2.11 mm; anything else (a huge or non-finite value an edit
    // let through) would overflow the integer and is written as the default weight.
    if (!std::isfinite(mm) || mm < 0.0) return -3;
    // Rounding rather than truncating matters: 0.29 * 100.0 comes out just under 29 and would
    // otherwise lose a hundredth. So 0.25 mm gives 25, and 3 mm gives 300, which is held to 211.
    return std::min<std::int64_t>(211, std::llround(mm * 100.0));
}

using core::DimStyle;
using core::Layer;
using core::Linetype;
using core::NamedView;
using core::TextStyle;
using core::VPort;

int color_number(const core::Color& c) {
    switch (c.kind) {
        case core::Color::Kind::ByLayer:
            return 256;
        case core::Color::Kind::ByBlock:
            return 0;
        case core::Color::Kind::Aci:
            return c.index;
        case core::Color::Kind::Rgb:
            // A true colour has no index of its own, so 7 stands in; for a layer the real value
            // goes out separately under 420.
            return 7;
    }
    // Reached only if kind holds a value outside the enumeration.
    return 7;
}

namespace {

template <typename R, std::int32_t Value>
constexpr CustomField<R> constant() {
    // The value is a template argument, so the function needs no capture. With no reader, whatever
    // the file holds under this code is dropped and the fixed value is written back.
    return {nullptr, [](DxfOutput& out, std::int32_t code, const R&) { out.integer(code, Value); }};
}

// The rows for 62 and 420 both assign the colour. Taken in this order, the true colour replaces
// the index read just before it; swapping them would let the index win.
const TableField<Layer> kLayer[] = {
    {2, &Layer::name, 0.0, "Unnamed"},
    {70, CustomField<Layer>{[](const Record& r, std::int32_t code, Layer& l) {
                                // Only bits 1 and 4 survive: 5 reads as frozen and locked and is
                                // written as 5 again, while 64 reads as neither and comes back as
                                // 0.
                                const std::int32_t flags = r.int_or(code, 0) & 0xFF;
                                l.frozen = (flags & 1) != 0;
                                l.locked = (flags & 4) != 0;
                            },
                            [](DxfOutput& out, std::int32_t code, const Layer& l) {
                                out.integer(code, (l.frozen ? 1 : 0) | (l.locked ? 4 : 0));
                            }}},
    // A layer that is off carries its colour negated.
    {62, CustomField<Layer>{[](const Record& r, std::int32_t code, Layer& l) {
                                const std::int32_t color = r.int_or(code, 7);
                                // The absolute value is taken in 64 bits because the lowest 32-bit
                                // integer has no positive counterpart. The cap at 255 keeps the
                                // cast to a byte from wrapping, which would turn 256 into 0.
                                const std::int64_t index =
                                    std::min<std::int64_t>(std::llabs(color), 255);
                                l.color = core::Color::aci(static_cast<std::uint8_t>(index));
                                // The sign is tested on the value before it lost its sign: -3
                                // gives index 3 on a layer that is off. A missing code counts as
                                // 7, so the layer is on.
                                l.visible = color > 0;
                            },
                            [](DxfOutput& out, std::int32_t code, const Layer& l) {
                                const int color = color_number(l.color);
                                // A true-colour layer that is off still writes -7 here, since the
                                // 420 row says nothing about visibility.
                                out.integer(code, l.visible ? color : -color);
                            }}},
    {420, CustomField<Layer>{[](const Record& r, std::int32_t code, Layer& l) {
                                 // Without a readable 420 the colour is left alone, so the index
                                 // from 62 stands.
                                 if (auto rgb = r.int_value(code)) {
                                     const auto v = static_cast<std::uint32_t>(*rgb);
                                     // Each cast keeps the low eight bits after the shift:
                                     // 16744448 is 0xFF8000 and gives red 255, green 128, blue 0.
                                     // Anything above the lowest 24 bits is dropped.
                                     l.color = core::Color::rgb(static_cast<std::uint8_t>(v >> 16),
                                                                static_cast<std::uint8_t>(v >> 8),
                                                                static_cast<std::uint8_t>(v));
                                 }
                             },
                             [](DxfOutput& out, std::int32_t code, const Layer& l) {
                                 if (l.color.kind != core::Color::Kind::Rgb) return;
                                 out.integer(code, (std::int64_t{l.color.r} << 16) |
                                                       (std::int64_t{l.color.g} << 8) | l.color.b);
                             }}},
    {6, &Layer::linetype, 0.0, "Continuous"},
    {290, CustomField<Layer>{[](const Record& r, std::int32_t code, Layer& l) {
                                 // The comparison is with the optional itself, and an empty
                                 // optional differs from 0. A layer without this code is therefore
                                 // plottable; only an explicit 0 turns plotting off.
                                 l.plottable = r.int_value(code) != 0;
                             },
                             [](DxfOutput& out, std::int32_t code, const Layer& l) {
                                 out.integer(code, l.plottable ? 1 : 0);
                             }}},
    // The file counts hundredths of a millimetre; the layer keeps millimetres, and the negative
    // markers (-1 by layer, -2 by block, -3 default) as they are.
    {370, CustomField<Layer>{[](const Record& r, std::int32_t code, Layer& l) {
                                 auto weight = r.int_value(code);
                                 // A missing weight becomes the by-layer marker -1. A stored 25
                                 // becomes 0.25 mm, and -3 stays -3.0, which lineweight_code
                                 // recognises again on writing.
                                 l.lineweight = !weight ? -1.0
                                                : *weight < 0
                                                    ? static_cast<double>(*weight)
                                                    : static_cast<double>(*weight) / 100.0;
                             },
                             [](DxfOutput& out, std::int32_t code, const Layer& l) {
                                 out.integer(code, lineweight_code(l.lineweight));
                             }}},
};

const TableField<Linetype> kLinetype[] = {
    {2, &Linetype::name, 0.0, "Continuous"},
    {70, constant<Linetype, 0>()},
    {3, &Linetype::description},
    {72, constant<Linetype, 65>()},
    {73, CustomField<Linetype>{nullptr,
                               [](DxfOutput& out, std::int32_t code, const Linetype& l) {
                                   // The count is taken from the elements at writing time so that
                                   // it agrees with the number of 49 groups below; it is not read,
                                   // because the dashes themselves give the length.
                                   out.integer(code, static_cast<std::int64_t>(l.elements.size()));
                               }}},
    {40, &Linetype::pattern_length},
    // Each dash is followed by its element type; only plain dashes are written.
    {49, CustomField<Linetype>{
             [](const Record& r, std::int32_t code, Linetype& l) { l.elements = r.reals(code); },
             [](DxfOutput& out, std::int32_t code, const Linetype& l) {
                 // Elements 0.5 and -0.25 go out as 49, 74, 49, 74, after a count of 2 under 73.
                 // The pairs must stay interleaved, since each 74 belongs to the dash before it.
                 for (double dash : l.elements) {
                     out.real(code, dash);
                     out.integer(74, 0);
                 }
             }}},
};

const TableField<TextStyle> kTextStyle[] = {
    {2, &TextStyle::name, 0.0, "Standard"},
    {70, CustomField<TextStyle>{[](const Record& r, std::int32_t code, TextStyle& s) {
                                    // Only the lowest bit is kept, so 5 becomes 1 and 4 becomes 0.
                                    s.flag = (r.int_or(code, 0) & 1) != 0 ? 1 : 0;
                                },
                                [](DxfOutput& out, std::int32_t code, const TextStyle& s) {
                                    out.integer(code, s.flag);
                                }}},
    {40, &TextStyle::height},
    {41, &TextStyle::width_factor, 1.0},
    // Our older records carry the oblique angle in radians under 51.
    {50, CustomField<TextStyle>{[](const Record& r, std::int32_t code, TextStyle& s) {
                                    // A 51 anywhere in the record wins over 50, even when both are
                                    // present; with neither, the angle is 0. A lone 50 of 15
                                    // degrees is stored as about 0.2618 radians.
                                    if (auto deg = r.real_value(code); deg && !r.has(51)) {
                                        s.oblique_angle = *deg * kDegToRad;
                                    } else {
                                        s.oblique_angle = r.real_or(51, 0.0);
                                    }
                                },
                                [](DxfOutput& out, std::int32_t code, const TextStyle& s) {
                                    // The member is in radians, and no row writes 51, so a record
                                    // written here is read back through the degrees branch.
                                    out.degrees(code, s.oblique_angle);
                                }}},
    {71, &TextStyle::generation_flags},
    {3, &TextStyle::font, 0.0, "txt"},
    {4, CustomField<TextStyle>{[](const Record& r, std::int32_t code, TextStyle& s) {
                                   std::string big = r.text_or(code, "");
                                   // An empty name leaves the optional as it was instead of
                                   // setting it to an empty font.
                                   if (!big.empty()) s.bigfont = std::move(big);
                               },
                               [](DxfOutput& out, std::int32_t code, const TextStyle& s) {
                                   out.escaped(code, s.bigfont.value_or(""));
                               }}},
    // Other programs keep the last height used in 42, a number; never take that as a file.
    {42, CustomField<TextStyle>{[](const Record& r, std::int32_t code, TextStyle& s) {
                                    // A value that parses as a number, such as 2.5, is skipped,
                                    // while one such as arial.ttf is taken as the font file. The
                                    // row has no writer, so font_file does not go out under 42.
                                    if (auto file = r.first(code); file && !to_real(*file)) {
                                        s.font_file = decode_text(*file);
                                    }
                                },
                                nullptr}},
};

// The flags under 70 and 71 are constants, so what a file held there does not survive a read and
// write.
const TableField<NamedView> kView[] = {
    {2, &NamedView::name, 0.0, "Unnamed"},
    {70, constant<NamedView, 0>()},
    {40, &NamedView::height, 100.0},
    {10, &NamedView::center},
    {41, &NamedView::width, 100.0},
    {11, &NamedView::direction},
    {12, &NamedView::target},
    {42, &NamedView::lens_length, 50.0},
    {43, &NamedView::front_clip},
    {44, &NamedView::back_clip},
    {50, &NamedView::twist, 0.0, "", true},
    {71, constant<NamedView, 0>()},
};

const TableField<VPort> kVPort[] = {
    {2, &VPort::name, 0.0, "Unnamed"}, {70, constant<VPort, 0>()}, {10, &VPort::lower_left},
    {11, &VPort::upper_right},         {12, &VPort::view_center},  {40, &VPort::view_height, 100.0},
    {41, &VPort::aspect_ratio, 1.0},
};

// Colours of a dimension style: an index 1-255, or a colour with the index in its low byte
// (0xC3 in the high byte); anything else is by block.
template <std::int16_t DimStyle::*Member>
constexpr CustomField<DimStyle> dim_color() {
    return {
        [](const Record& r, std::int32_t code, DimStyle& d) {
            // A packed colour held as a signed 32-bit number is negative, so its high byte is
            // tested on the unsigned copy. 0xC3000005 gives index 5, a plain 3 stays 3, and 256 or
            // a missing value gives 0. Writing sends out the bare index, not the packed form.
            auto v = r.int_value(code);
            const auto u = static_cast<std::uint32_t>(v.value_or(0));
            if (v && *v > 0 && *v < 256)
                d.*Member = static_cast<std::int16_t>(*v);
            else if (v && *v != 0 && (u >> 24) == 0xC3)
                d.*Member = static_cast<std::int16_t>(u & 0xFF);
            else
                d.*Member = 0;
        },
        [](DxfOutput& out, std::int32_t code, const DimStyle& d) { out.integer(code, d.*Member); }};
}

// A precision that a style may leave unstated (-1): written only when stated.
template <std::int16_t DimStyle::*Member>
constexpr CustomField<DimStyle> stated() {
    return {[](const Record& r, std::int32_t code, DimStyle& d) {
                const auto v = r.int_value(code);
                // The range 0 to 8 is checked before narrowing to 16 bits. 0 is a stated
                // precision, while 9, a negative value or a missing code all become -1.
                d.*Member = v && *v >= 0 && *v <= 8 ? static_cast<std::int16_t>(*v) : -1;
            },
            [](DxfOutput& out, std::int32_t code, const DimStyle& d) {
                // Leaving the group out is what preserves the unstated case, because a missing
                // code reads back as -1.
                if (d.*Member >= 0) out.integer(code, d.*Member);
            }};
}

// The two rows for 147 fill different members, and only the first can write; giving the second a
// writer would put a second 147 in the record.
const TableField<DimStyle> kDimStyle[] = {
    {2, &DimStyle::name, 0.0, "Standard"},
    {70, constant<DimStyle, 0>()},
    {40, &DimStyle::dimscale, 1.0},
    {41, &DimStyle::dimasz, 2.5},
    {42, &DimStyle::dimexo, 0.0},
    {43, &DimStyle::dimdli, 2.5},
    {44, &DimStyle::dimexe, 0.18},
    {46, &DimStyle::dimdle, 0.0625},
    {140, &DimStyle::dimtxt, 2.5},
    {141, &DimStyle::dimcen, 0.09},
    {144, &DimStyle::dimlfac, 1.0},
    {145, &DimStyle::dimtvp, 0.0},
    // The first 147 is the text gap; other programs put the further scale in a second one.
    {147, &DimStyle::dimgap, 0.09},
    {147, CustomField<DimStyle>{[](const Record& r, std::int32_t code, DimStyle& d) {
                                    const std::vector<double> gaps = r.reals(code);
                                    // With 0.09 and 2 in the record the result is 2; with one
                                    // value or none it is 1.
                                    d.dimgap2 = gaps.size() < 2 ? 1.0 : gaps[1];
                                },
                                nullptr}},
    {176, dim_color<&DimStyle::dimclrd>()},
    {177, dim_color<&DimStyle::dimclre>()},
    {178, dim_color<&DimStyle::dimclrt>()},
    {77, &DimStyle::dimtad, 1.0},
    {78, &DimStyle::dimzin, 0.0},
    {79, &DimStyle::dimazin, 0.0},
    {371, &DimStyle::dimlwd, 65535.0},
    {372, &DimStyle::dimlwe, 65535.0},
    {74, &DimStyle::dimtix, 0.0},
    {47, &DimStyle::dimtp, 0.0},
    {48, &DimStyle::dimtm, 0.0},
    {271, stated<&DimStyle::dimdec>()},
    {272, stated<&DimStyle::dimtdec>()},
    {179, &DimStyle::dimadec, 0.0},
    {277, &DimStyle::dimlunit, 2.0},
    {278, &DimStyle::dimdsep, 46.0},
    {71, &DimStyle::dimtol, 0.0},
    {146, &DimStyle::dimtfac, 1.0},
    {142, &DimStyle::dimtsz, 0.0},
    {3, &DimStyle::dimpost, 0.0, ""},
};

}  // namespace

// Each span refers to an array that lives as long as the program and takes its length from it, so
// a new row needs no change here.
const std::span<const TableField<Layer>> kLayerFields = kLayer;
const std::span<const TableField<Linetype>> kLinetypeFields = kLinetype;
const std::span<const TableField<TextStyle>> kTextStyleFields = kTextStyle;
const std::span<const TableField<NamedView>> kViewFields = kView;
const std::span<const TableField<VPort>> kVPortFields = kVPort;
const std::span<const TableField<DimStyle>> kDimStyleFields = kDimStyle;

}  // namespace cad::dxf::detail
