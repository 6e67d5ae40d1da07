// The picture the writer puts into each dimension's block: the displayed text of every kind and
// the placement of a linear dimension's lines and arrowheads.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/entity.h"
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
    auto pic = dimension_picture(new_dimension(DimLinear{{0, 0, 0}, {10, 2, 0}}, {3, 5, 0}), &style);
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
