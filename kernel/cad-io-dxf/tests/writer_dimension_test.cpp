// The picture the writer puts into each dimension's block: the displayed text of every kind and
// the placement of a linear dimension's lines and arrowheads.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/entity.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "support/ezdxf_check.h"
#include "writer_dimension.h"

using namespace cad::core;
using cad::dxf::detail::dimension_picture;

TEST(DimensionPicture, TextOfEveryKind) {
    DimensionEntity rotated = new_dimension(DimLinear{{0, 0, 0}, {8, 6, 0}}, {0, 12, 0});
    rotated.rotation = M_PI / 2;
    rotated.text_override = "<> mm";
    DimensionEntity toleranced = new_dimension(DimAligned{{0, 0, 0}, {3, 4, 0}}, {0, 0, 0});
    toleranced.tolerance_upper = 0.1;
    DimensionEntity hidden = new_dimension(DimRadial{{0, 0, 0}, 5}, {5, 0, 0});
    hidden.text_override = " ";
    DimensionEntity measured = new_dimension(DimRadial{{0, 0, 0}, 5}, {5, 0, 0});
    measured.actual_measurement = 4.99996;
    struct Case {
        DimensionEntity dim;
        const char* text;
    };
    const Case cases[] = {
        {new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0}), "10"},
        {rotated, "6 mm"},
        {toleranced, "5\\S+0.1^-0;"},
        {new_dimension(DimAngular{{0, 0, 0}, 1.5 * M_PI, 0.5 * M_PI}, {1, 0, 0}), "180%%d"},
        {new_dimension(DimRadial{{0, 0, 0}, 2.5}, {5, 0, 0}), "R2.5"},
        {new_dimension(DimDiametric{{0, 0, 0}, 4}, {4, 0, 0}), "%%c8"},
        {new_dimension(DimOrdinate{{3, 4, 0}, {8, 4, 0}, OrdinateAxis::Y}, {0, 1, 0}), "3"},
        {new_dimension(DimArcLength{{0, 0, 0}, 0.5, 2.0, 10}, {0, 12, 0}), "15"},
        {new_dimension(DimJogged{{0, 0, 0}, 40, 0.785, 10}, {80, 0, 0}), "R40"},
        {hidden, ""},
        {measured, "R5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dimension_picture(c.dim, nullptr).text, c.text)
            << kDimensionTypeNames[c.dim.dimension_type.index()];
    }
}

TEST(DimensionPicture, LinearLineRunsThroughTheDefinitionPointBetweenArrowheads) {
    DimStyle style = standard_dim_style();
    style.dimasz = 1;
    style.dimexo = 0.5;
    style.dimexe = 0.25;
    auto pic =
        dimension_picture(new_dimension(DimLinear{{0, 0, 0}, {10, 2, 0}}, {3, 5, 0}), &style);
    ASSERT_EQ(pic.lines.size(), 3u);
    // Extension lines leave a gap at the measured points and pass the dimension line.
    EXPECT_EQ(pic.lines[0].a, (Point3D{0, 0.5, 0}));
    EXPECT_EQ(pic.lines[0].b, (Point3D{0, 5.25, 0}));
    EXPECT_EQ(pic.lines[1].a, (Point3D{10, 2.5, 0}));
    EXPECT_EQ(pic.lines[2].a, (Point3D{0, 5, 0}));
    EXPECT_EQ(pic.lines[2].b, (Point3D{10, 5, 0}));
    ASSERT_EQ(pic.arrows.size(), 2u);
    EXPECT_EQ(pic.arrows[0][0], (Point3D{0, 5, 0}));
    EXPECT_EQ(pic.arrows[0][1].x, 1.0) << "the arrowhead points outwards";
    EXPECT_EQ(pic.arrows[1][0], (Point3D{10, 5, 0}));
    EXPECT_EQ(pic.arrows[1][1].x, 9.0);
}

namespace {

using cad::dxf::detail::DimensionLook;
using cad::dxf::detail::DimensionPicture;
using cad::dxf::detail::format_measurement;

constexpr double kEps = 1e-9;

void expect_near(const Point3D& a, const Point3D& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kEps) << what;
    EXPECT_NEAR(a.y, b.y, kEps) << what;
    EXPECT_NEAR(a.z, b.z, kEps) << what;
}

DimStyle sized_style() {
    DimStyle s = standard_dim_style();
    s.dimasz = 1;
    s.dimexo = 0.5;
    s.dimexe = 0.25;
    s.dimgap = 0.5;
    s.dimtxt = 2;
    s.dimdle = 0.75;
    return s;
}

}  // namespace

// Horizontal dimension of (0, 0)-(10, 0) with its line at y = 5, arrowheads of size 1: what each
// arrowhead kind draws at the left end (tip (0, 5), pointing to -x).
TEST(DimensionPicture, ArrowheadOfEveryKindAtItsTip) {
    const double h = std::tan(18.924644 * M_PI / 360.0);  // half the closed head's opening
    struct Case {
        const char* block;
        std::size_t lines, arrows, arcs;
        std::vector<DimensionPicture::Segment> head_lines;  // after the three plain lines
        double line_from, line_to;                          // the dimension line's x range
    };
    using S = DimensionPicture::Segment;
    const Case cases[] = {
        {"", 3, 2, 0, {}, 0, 10},
        {"_CLOSEDBLANK",
         9,
         0,
         0,
         {S{{0, 5, 0}, {1, 5 - h, 0}}, S{{1, 5 - h, 0}, {1, 5 + h, 0}},
          S{{1, 5 + h, 0}, {0, 5, 0}}},
         0,
         10},
        {"_OPEN", 7, 0, 0, {S{{1, 5 - h, 0}, {0, 5, 0}}, S{{0, 5, 0}, {1, 5 + h, 0}}}, 0, 10},
        {"_OPEN90", 7, 0, 0, {S{{1, 4, 0}, {0, 5, 0}}, S{{0, 5, 0}, {1, 6, 0}}}, 0, 10},
        // Ticks cross the tip at 45° and let the line run DIMDLE past the extension lines.
        {"_OBLIQUE", 5, 0, 0, {S{{0.5, 5.5, 0}, {-0.5, 4.5, 0}}}, -0.75, 10.75},
        {"_ARCHTICK", 5, 0, 0, {S{{0.5, 5.5, 0}, {-0.5, 4.5, 0}}}, -0.75, 10.75},
        {"_DOT", 3, 32, 0, {}, 0, 10},
        {"_DOTBLANK", 3, 0, 2, {}, 0, 10},
        {"_NONE", 3, 0, 0, {}, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        DimStyle style = sized_style();
        if (*c.block) style.dimblk = c.block;
        const auto pic =
            dimension_picture(new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 5, 0}), &style);
        ASSERT_EQ(pic.lines.size(), c.lines);
        EXPECT_EQ(pic.arrows.size(), c.arrows);
        EXPECT_EQ(pic.arcs.size(), c.arcs);
        expect_near(pic.lines[0].a, {0, 0.5, 0}, "first extension line leaves DIMEXO");
        expect_near(pic.lines[0].b, {0, 5.25, 0}, "and passes the line by DIMEXE");
        expect_near(pic.lines[2].a, {c.line_from, 5, 0}, "dimension line start");
        expect_near(pic.lines[2].b, {c.line_to, 5, 0}, "dimension line end");
        for (std::size_t i = 0; i < c.head_lines.size(); ++i) {
            expect_near(pic.lines[3 + i].a, c.head_lines[i].a, "head line start");
            expect_near(pic.lines[3 + i].b, c.head_lines[i].b, "head line end");
        }
        if (std::string(c.block).empty()) {
            expect_near(pic.arrows[0][0], {0, 5, 0}, "tip");
            expect_near(pic.arrows[0][1], {1, 5 - h, 0}, "back corner");
            expect_near(pic.arrows[1][0], {10, 5, 0}, "second tip");
            expect_near(pic.arrows[1][2], {9, 5 - h, 0}, "second back corner");
        }
        for (const auto& t : pic.arrows) {  // the dot: a disc of radius DIMASZ / 2 at the tip
            for (const auto& p : t) {
                const double from_tip =
                    std::min(std::hypot(p.x, p.y - 5), std::hypot(p.x - 10, p.y - 5));
                EXPECT_LE(from_tip, c.arrows == 2 ? 1.1 : 0.5 + kEps);
            }
        }
        for (const auto& a : pic.arcs) EXPECT_NEAR(a.radius, 0.5, kEps);
    }
}

// Where the text stands and how it turns, and where the line breaks or reaches.
TEST(DimensionPicture, TextPlacementAndFit) {
    DimStyle style = sized_style();
    // Above the line by DIMGAP plus half the text height, reading along it.
    auto above =
        dimension_picture(new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {3, 5, 0}), &style);
    expect_near(above.text_at, {5, 6.5, 0}, "above");
    EXPECT_EQ(above.text_height, 2);
    EXPECT_EQ(above.text, "10");

    // A vertical dimension reads upwards, its text left of the line.
    DimensionEntity vertical = new_dimension(DimLinear{{0, 0, 0}, {0, 8, 0}}, {-4, 1, 0});
    vertical.rotation = M_PI / 2;
    auto v = dimension_picture(vertical, &style);
    EXPECT_NEAR(v.text_rotation, M_PI / 2, kEps);
    expect_near(v.text_at, {-5.5, 4, 0}, "left of a vertical line");
    expect_near(v.lines[2].a, {-4, 0, 0}, "vertical line start");

    // An aligned dimension drawn right to left still reads left to right.
    auto back =
        dimension_picture(new_dimension(DimAligned{{10, 0, 0}, {0, 0, 0}}, {5, -3, 0}), &style);
    EXPECT_NEAR(back.text_rotation, 0, kEps);
    expect_near(back.text_at, {5, -1.5, 0}, "above the line whatever its direction");

    // Centred (DIMTAD 0): the text sits on the line, which breaks around it.
    style.dimtad = 0;
    auto centred =
        dimension_picture(new_dimension(DimLinear{{0, 0, 0}, {20, 0, 0}}, {3, 5, 0}), &style);
    expect_near(centred.text_at, {10, 5, 0}, "centred");
    ASSERT_EQ(centred.lines.size(), 4u);
    const double half = 2 * 2 * 0.7 / 2 + 0.5;  // two glyphs of 0.7 heights, plus DIMGAP
    expect_near(centred.lines[2].b, {10 - half, 5, 0}, "line stops before the text");
    expect_near(centred.lines[3].a, {10 + half, 5, 0}, "and goes on after it");

    // Too short for the arrowheads: they turn outside and the line reaches past them.
    style.dimtad = 1;
    auto tight =
        dimension_picture(new_dimension(DimLinear{{0, 0, 0}, {1.5, 0, 0}}, {0, 5, 0}), &style);
    expect_near(tight.lines[2].a, {-2, 5, 0}, "line past the first arrowhead");
    expect_near(tight.lines[2].b, {3.5, 5, 0}, "line past the second arrowhead");
    expect_near(tight.arrows[0][1], {-1, 5 + std::tan(18.924644 * M_PI / 360.0), 0},
                "the first head points inwards from outside");

    // A text the user moved stays there, and the line reaches out to it.
    DimensionEntity moved = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 5, 0});
    moved.text_position = {14, 6, 0};
    auto m = dimension_picture(moved, &style);
    expect_near(m.text_at, {14, 6, 0}, "moved text");
    expect_near(m.lines[2].b, {14, 5, 0}, "line to under the moved text");
}

TEST(DimensionPicture, MeasurementFormats) {
    auto look = [](int lunit, int dec, int zin, char dsep = '.') {
        DimensionLook l;
        l.lunit = lunit, l.dec = dec, l.zin = zin, l.dsep = dsep;
        return l;
    };
    struct Case {
        double value;
        DimensionLook look;
        const char* text;
    };
    const Case cases[] = {
        {10, look(2, -1, 0), "10"},          {10, look(2, 2, 0), "10.00"},
        {10, look(2, 2, 8), "10"},           {0.5, look(2, 2, 4), ".50"},
        {0.5, look(2, 3, 12), ".5"},         {2.5, look(2, 2, 0, ','), "2,50"},
        {-0.0001, look(2, 2, 0), "0.00"},    {12.3456, look(6, 3, 0), "12.346"},
        {10, look(1, 2, 0), "1.00E+01"},     {14.5, look(4, 4, 0), "1'-2 1/2\""},
        {24, look(4, 4, 0), "2'-0\""},       {14.5, look(5, 4, 0), "14 1/2"},
        {30.25, look(3, 2, 0), "2'-6.25\""},
    };
    for (const auto& c : cases) EXPECT_EQ(format_measurement(c.value, c.look), c.text) << c.text;

    DimensionLook angles;
    angles.adec = 1;
    EXPECT_EQ(format_measurement(45.25, angles, true), "45.2");
}

TEST(DimensionPicture, StyleTextAroundTheValue) {
    DimStyle style = standard_dim_style();
    style.dimdec = 2;
    style.dimpost = "<> mm";
    auto linear = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0});
    EXPECT_EQ(dimension_picture(linear, &style).text, "10.00 mm");
    style.dimpost = "m";
    EXPECT_EQ(dimension_picture(new_dimension(DimRadial{{0, 0, 0}, 2}, {5, 0, 0}), &style).text,
              "R2.00m");
    style.dimpost.clear();
    style.dimtol = 1;
    style.dimtfac = 0.5;
    linear.tolerance_upper = 0.1;
    linear.tolerance_lower = 0.05;
    EXPECT_EQ(dimension_picture(linear, &style).text, "10.00{\\H0.5x;\\S+0.1^-0.05;}");
    linear.tolerance_lower = 0.1;
    EXPECT_EQ(dimension_picture(linear, &style).text, "10.00%%p0.1");
    // Without tolerances of its own the style's DIMTP and DIMTM show; zero ones read ±0.
    linear.tolerance_upper = linear.tolerance_lower = 0;
    style.dimtdec = 2;
    EXPECT_EQ(dimension_picture(linear, &style).text, "10.00%%p0");
    style.dimtp = 0.2;
    style.dimtm = 0.1;
    EXPECT_EQ(dimension_picture(linear, &style).text, "10.00{\\H0.5x;\\S+0.20^-0.10;}");
    style.dimtp = style.dimtm = 0;
    // The dimension's own overrides win over its style.
    linear.tolerance_upper = linear.tolerance_lower = 0;
    style.dimtol = 0;
    linear.overrides = DimensionOverrides{{{"DIMDEC", 1}, {"DIMLFAC", 2}}};
    EXPECT_EQ(dimension_picture(linear, &style).text, "20.0");
}

// Every kind of dimension, in the standard style and in styles with ticks, dots and other
// settings, reads strictly in ezdxf with a clean audit and keeps its picture block.
TEST(DimensionPicture, EveryKindReadsInOtherPrograms) {
    Document doc = new_document();
    DimStyle ticks = sized_style();
    ticks.name = "Ticks";
    ticks.dimtsz = 0.5;
    ticks.dimdec = 2;
    ticks.dimpost = "<> mm";
    ticks.dimtol = 1;
    doc.dim_styles.insert(ticks);
    DimStyle dots = sized_style();
    dots.name = "Dots";
    dots.dimblk = "_DOT";
    dots.dimtad = 0;
    dots.dimlunit = 4;
    doc.dim_styles.insert(dots);
    DimensionEntity rotated = new_dimension(DimLinear{{0, 0, 0}, {30, 40, 0}}, {40, 0, 0});
    rotated.rotation = M_PI / 2;
    DimensionEntity moved = new_dimension(DimAligned{{0, 0, 0}, {30, 40, 0}}, {-4, 3, 0});
    moved.text_position = {-10, 20, 0};
    const DimensionEntity kinds[] = {
        new_dimension(DimLinear{{0, 0, 0}, {30, 0, 0}}, {10, -8, 0}),
        rotated,
        moved,
        new_dimension(DimAngular{{0, 0, 0}, 0.2, 1.3}, {12, 8, 0}),
        new_dimension(DimRadial{{50, 0, 0}, 6}, {60, 6, 0}),
        new_dimension(DimDiametric{{50, 0, 0}, 6}, {40, -6, 0}),
        new_dimension(DimOrdinate{{30, 40, 0}, {45, 40, 0}, OrdinateAxis::Y}, {45, 40, 0}),
        new_dimension(DimArcLength{{0, 0, 0}, 0.2, 1.3, 20}, {20, 18, 0}),
        new_dimension(DimJogged{{80, 0, 0}, 40, 45, 10}, {100, 10, 0}),
    };
    for (const char* style : {"Standard", "Ticks", "Dots"}) {
        for (DimensionEntity d : kinds) {
            d.props = new_entity_properties();
            d.style_name = style;
            add_entity(doc, std::move(d));
        }
    }
    auto written = cad::dxf::write_dxf_document(doc);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(cad::dxf::ezdxf::run_ezdxf_check(written.value(), doc, "dimension_kinds"), 0);
}

// A dimension naming a style the table lacks, and a style naming a text style the table lacks:
// the save defines both (the dimension style with the values such a dimension is drawn with), so
// ezdxf repairs nothing, the file reads back with the same styles and saves the same text. A
// name that differs from a defined one only in case names that one.
TEST(DimensionPicture, StylesNamedButNotDefinedAreWrittenDefined) {
    Document doc = new_document();
    DimStyle mine = standard_dim_style();
    mine.name = "Mine";
    mine.text_style = "Fancy";
    doc.dim_styles.insert(mine);
    for (const char* style : {"ARCH", "Mine", "standard"}) {
        DimensionEntity d = new_dimension(DimLinear{{0, 0, 0}, {30, 0, 0}}, {10, -8, 0});
        d.props = new_entity_properties();
        d.style_name = style;
        add_entity(doc, std::move(d));
    }
    auto written = cad::dxf::write_dxf_document(doc);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(cad::dxf::ezdxf::run_ezdxf_check(written.value(), doc, "undefined_styles", true), 0);

    auto back = cad::dxf::read_dxf_document(written.value());
    ASSERT_TRUE(back.ok());
    const Document& read = back.value().document;
    DimStyle arch = standard_dim_style();
    arch.name = "ARCH";
    ASSERT_NE(read.dim_styles.get("ARCH"), nullptr);
    EXPECT_EQ(*read.dim_styles.get("ARCH"), arch);
    EXPECT_EQ(read.dim_styles.get("standard"), nullptr) << "no second Standard";
    ASSERT_NE(read.dim_styles.get("Mine"), nullptr);
    EXPECT_EQ(read.dim_styles.get("Mine")->text_style, "Fancy");
    EXPECT_NE(read.text_styles.get("Fancy"), nullptr);
    auto again = cad::dxf::write_dxf_document(read);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), written.value());
}
