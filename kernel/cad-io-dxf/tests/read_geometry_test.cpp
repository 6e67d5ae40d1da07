// Reading of the geometric kinds and the common properties: defaults, multi-record kinds,
// mirrored extrusions and the hatch boundaries.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "reader_test_util.h"

using namespace cad;
using namespace cad::dxf::testing;
using core::Point3D;

// The cases share one layer table and read a LINE with no coordinates, since only groups 8, 62 and
// 370 matter here. Values that can't be used fall back to by-layer instead of failing the record,
// and the entity still arrives.
TEST(ReadCommonProperties, LayerColourAndLineweight) {
    const core::LayerId walls = core::LayerId::random();
    // The id given to the constructor is the one an entity without a group 8 receives, which the
    // bare POINT at the end of the test relies on.
    dxf::detail::LayerNames layers(core::LayerId{});
    layers.set("Walls", walls);
    // The three bytes are the UTF-8 form of U+5899, so the case written \U+5899 finds this entry
    // only if the reader decodes the escape before it looks the name up.
    layers.set("\xE5\xA2\x99", walls);  // a Chinese name, written escaped below
    struct Case {
        std::string layer, color, weight;
        std::optional<core::LayerId> want_layer;  // none: a layer made for a name the table lacks
        core::Color want_color;
        core::LineWeight want_weight;
    };
    const core::Color by_layer = core::Color::by_layer();
    // Lineweights are in hundredths of a millimetre, so 25 becomes 0.25, and 0 is a real width
    // rather than a missing one. The negative weights -1 and -3 and the unreadable x all end as
    // by-layer. Colour 0 is by-block, while 256, the out-of-range 257 and the negative -5 give
    // by-layer. The name with blanks around it must still match Walls.
    const Case cases[] = {
        {"Walls", "1", "25", walls, core::Color::aci(1), core::LineWeight::value(0.25)},
        {"Nowhere", "0", "-1", std::nullopt, core::Color::by_block(), core::LineWeight::by_layer()},
        {"\\U+5899", "256", "-3", walls, by_layer, core::LineWeight::by_layer()},
        {" Walls ", "257", "x", walls, by_layer, core::LineWeight::by_layer()},
        {"Walls", "-5", "0", walls, by_layer, core::LineWeight::value(0.0)},
    };
    for (const auto& c : cases) {
        auto e = read_one(dxf_text({{0, "LINE"}, {8, c.layer}, {62, c.color}, {370, c.weight}}),
                          nullptr, &layers);
        // A fatal check, because the lines below dereference the result.
        ASSERT_TRUE(e);
        const auto& p = core::entity_props(*e);
        if (c.want_layer) {
            EXPECT_EQ(p.layer, *c.want_layer) << c.layer;
        } else {
            // The unknown name must not be lost or sent to another layer: the table makes a layer
            // with that name and the entity points at its new id. A size of one also shows that
            // the Walls case read before it made no layer.
            const auto made = layers.take_created();
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].name, c.layer);
            EXPECT_EQ(p.layer, made[0].id);
        }
        EXPECT_EQ(p.color, c.want_color) << c.color;
        EXPECT_EQ(p.lineweight, c.want_weight) << c.weight;
    }
    auto bare = read_one(dxf_text({{0, "POINT"}}), nullptr, &layers);
    EXPECT_EQ(core::entity_props(*bare).layer, core::LayerId{}) << "no 8: layer 0";
}

// Groups left out take fixed defaults, coordinate by coordinate: a centre with only a 10 has y and
// z 0. Arc angles are degrees in the file and radians in the entity, so 51 of 90 becomes pi / 2.
TEST(ReadCurves, DefaultsAndAngles) {
    auto arc = read_as<core::Arc>(dxf_text({{0, "ARC"}, {10, "1"}, {50, "0"}, {51, "90"}}));
    EXPECT_EQ(arc.center, (Point3D{1, 0, 0}));
    EXPECT_DOUBLE_EQ(arc.radius, 1.0);
    EXPECT_DOUBLE_EQ(arc.end_angle, M_PI / 2);
    // An ARC without angles is a whole turn from 0 to 2 pi, not an arc of no length.
    auto full = read_as<core::Arc>(dxf_text({{0, "ARC"}}));
    EXPECT_DOUBLE_EQ(full.end_angle, 6.283185307179586);

    // The vector (3, 4) has length 5 and would come back as (0.6, 0.8) if the reader scaled it to
    // a unit vector.
    auto ray = read_as<core::Ray>(dxf_text({{0, "RAY"}, {11, "3"}, {21, "4"}}));
    EXPECT_EQ(ray.direction, (Point3D{3, 4, 0})) << "not normalised";
    auto xline = read_as<core::XLine>(dxf_text({{0, "XLINE"}}));
    EXPECT_EQ(xline.direction, (Point3D{1, 0, 0}));

    // Ellipse parameters are already radians in the file, unlike arc angles, so 41 of 1 stays 1.0.
    // Converting it as degrees would give about 0.017. The missing 42 becomes 2 pi, and the
    // missing 11 leaves the major axis at (1, 0, 0).
    auto ell = read_as<core::Ellipse>(dxf_text({{0, "ELLIPSE"}, {40, "0.5"}, {41, "1"}}));
    EXPECT_EQ(ell.major_axis, (Point3D{1, 0, 0}));
    EXPECT_DOUBLE_EQ(ell.radius_ratio, 0.5);
    EXPECT_DOUBLE_EQ(ell.start_param, 1.0);
    EXPECT_DOUBLE_EQ(ell.end_param, 6.283185307179586);

    // The whole value must parse as a number. Reading just the leading digits would give a radius
    // of 2 here, which is neither the default nor what the text says.
    auto comma = read_as<core::Circle>(dxf_text({{0, "CIRCLE"}, {40, "2,5"}}));
    EXPECT_DOUBLE_EQ(comma.radius, 1.0) << "a decimal comma keeps the default";
}

// With an extrusion of (0, 0, -1) the x axis points the other way, so x changes sign and an angle
// a becomes 180 - a. That also reverses the sense of the arc, so its ends change places: 0 to 90
// maps to 180 and 90, and is stored as 90 to 180 to stay counter-clockwise.
TEST(ReadCurves, MirroredExtrusionIsTurnedIntoWorldCoordinates) {
    auto arc = read_as<core::Arc>(dxf_text(
        {{0, "ARC"}, {10, "5"}, {20, "1"}, {40, "2"}, {50, "0"}, {51, "90"}, {230, "-1"}}));
    EXPECT_EQ(arc.center, (Point3D{-5, 1, 0}));
    EXPECT_DOUBLE_EQ(arc.start_angle, M_PI / 2);
    EXPECT_DOUBLE_EQ(arc.end_angle, M_PI);
    auto circle = read_as<core::Circle>(dxf_text({{0, "CIRCLE"}, {10, "5"}, {230, "-1"}}));
    EXPECT_EQ(circle.center.x, -5);
    // Mirroring turns a left-hand bulge into a right-hand one, so the sign of each bulge has to
    // change along with x. Doing one without the other would make the segment curve to the wrong
    // side.
    auto pl = read_as<core::Polyline>(dxf_text(
        {{0, "LWPOLYLINE"}, {10, "1"}, {20, "2"}, {42, "0.5"}, {10, "3"}, {20, "4"}, {230, "-1"}}));
    EXPECT_EQ(pl.vertices, (std::vector<Point3D>{{-1, 2, 0}, {-3, 4, 0}}));
    EXPECT_EQ(pl.bulges, (std::vector<double>{-0.5, 0}));
}

// Only the (0, 0, -1) extrusion is turned into world coordinates; a circle standing in any
// other plane keeps its plane and its centre in that plane's coordinates.
TEST(ReadCurves, CircleKeepsAnExtrusionOtherThanMinusZ) {
    struct Case {
        const char* name;
        const char* extrusion;  // DXF text of the 210/220/230 pairs
        Point3D want_extrusion;
        Point3D want_center;
    };
    // The direction is stored at unit length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A
    // zero vector has no direction and falls back to +Z, the same as leaving the groups out. In
    // the mirrored case the plane itself becomes +Z once x has been negated, so the turn can't be
    // applied a second time.
    const Case cases[] = {
        {"upright", "210\n0\n220\n1\n230\n0\n", {0, 1, 0}, {5, 1, 2}},
        {"tilted, not unit", "210\n0\n220\n3\n230\n4\n", {0, 0.6, 0.8}, {5, 1, 2}},
        {"mirrored", "210\n0\n220\n0\n230\n-1\n", {0, 0, 1}, {-5, 1, 2}},
        {"+Z, not unit", "210\n0\n220\n0\n230\n2\n", {0, 0, 1}, {5, 1, 2}},
        {"zero", "210\n0\n220\n0\n230\n0\n", {0, 0, 1}, {5, 1, 2}},
        {"none", "", {0, 0, 1}, {5, 1, 2}},
    };
    for (const Case& c : cases) {
        // The extrusion comes after the centre in the record, so the reader can't decide whether
        // to turn the centre until it has seen the extrusion as well.
        const std::string text =
            dxf_text({{0, "CIRCLE"}, {10, "5"}, {20, "1"}, {30, "2"}, {40, "3"}}) + c.extrusion;
        const auto circle = read_as<core::Circle>(text);
        // The components come from a division by the length, hence the tiny tolerance. The centre
        // is compared exactly, because in these cases it is either left alone or only has a sign
        // changed.
        EXPECT_NEAR(circle.extrusion.x, c.want_extrusion.x, 1e-15) << c.name;
        EXPECT_NEAR(circle.extrusion.y, c.want_extrusion.y, 1e-15) << c.name;
        EXPECT_NEAR(circle.extrusion.z, c.want_extrusion.z, 1e-15) << c.name;
        EXPECT_EQ(circle.center, c.want_center) << c.name;
    }
}

TEST(ReadCurves, LwpolylineBulgesAndWidthsBelongToTheirVertex) {
    // There are three 10 values and four 20 values, so the last 20 has no partner and is dropped.
    // The 42 and 40 stand after the second 10 and before the third, which ties them to vertex 1.
    // Vertices without such values get 0, which keeps the bulge and width lists as long as the
    // vertex list.
    auto pl = read_as<core::Polyline>(dxf_text({{0, "LWPOLYLINE"},
                                                {70, "1"},
                                                {10, "0"},
                                                {20, "0"},
                                                {10, "1"},
                                                {20, "0"},
                                                {42, "0.5"},
                                                {40, "2"},
                                                {10, "1"},
                                                {20, "1"},
                                                {20, "9"}}));
    EXPECT_TRUE(pl.closed);
    ASSERT_EQ(pl.vertices.size(), 3u) << "the smaller of the 10 and 20 counts";
    EXPECT_EQ(pl.bulges, (std::vector<double>{0, 0.5, 0}));
    ASSERT_EQ(pl.vertex_widths.size(), 3u);
    // The position inside the width entry stays at its default although the vertex is (1, 0).
    // Positions are kept in the vertices list, and the entry adds the bulge, the start width and
    // the end width, here 0.5, 2 and 0.
    EXPECT_EQ(pl.vertex_widths[1], (core::PolylineVertex{{}, 0.5, 2.0, 0.0}));
    EXPECT_EQ(pl.vertex_widths[0].start_width, 0.0);

    // Without any width group the width list stays empty instead of being filled with zeros, so an
    // empty list is a normal result and code that indexes it by vertex has to check first.
    auto plain = read_as<core::Polyline>(dxf_text({{0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}}));
    EXPECT_TRUE(plain.bulges.empty()) << "no 42: the constructor's bulges stay";
    EXPECT_TRUE(plain.vertex_widths.empty());
}

// The k-th y value belongs to the k-th x value wherever the two stand in the record, values that
// are no number count for neither, and a constant width stands in for every vertex's widths.
TEST(ReadCurves, LwpolylinePairsItsCoordinatesInOrder) {
    struct Case {
        const char* name;
        std::string pairs;  // the record's pairs after its head
        std::vector<Point3D> want_vertices;
        std::vector<core::PolylineVertex> want_widths;
    };
    // In the first case the y values 5 and 6 wait for the x values 1 and 2, then 7 joins 3. In the
    // malformed case x and y are skipped as text, leaving x values 1 and 3 and the single y value
    // 2, so only (1, 2) is complete. In the last case a single 41 is enough to set the constant
    // aside: the start width is 0, not 0.5.
    const Case cases[] = {
        {"y values ahead of their x",
         dxf_text({{20, "5"}, {20, "6"}, {10, "1"}, {10, "2"}, {20, "7"}, {10, "3"}}),
         {{1, 5, 0}, {2, 6, 0}, {3, 7, 0}},
         {}},
        {"one y ahead, then in step",
         dxf_text({{10, "1"}, {20, "4"}, {20, "5"}, {10, "2"}, {10, "3"}, {20, "6"}}),
         {{1, 4, 0}, {2, 5, 0}, {3, 6, 0}},
         {}},
        {"malformed values skipped",
         dxf_text({{10, "x"}, {10, "1"}, {20, "y"}, {20, "2"}, {10, "3"}}),
         {{1, 2, 0}},
         {}},
        {"constant width",
         dxf_text({{43, "0.5"}, {10, "1"}, {20, "2"}, {42, "1"}, {10, "3"}, {20, "4"}}),
         {{1, 2, 0}, {3, 4, 0}},
         {{{}, 1.0, 0.5, 0.5}, {{}, 0.0, 0.5, 0.5}}},
        {"given widths win over the constant",
         dxf_text({{43, "0.5"}, {10, "1"}, {20, "2"}, {41, "3"}}),
         {{1, 2, 0}},
         {{{}, 0.0, 0.0, 3.0}}},
    };
    for (const Case& c : cases) {
        // The pairs are joined straight onto the head. With no group 0 between them they belong to
        // the same record.
        const auto pl = read_as<core::Polyline>(dxf_text({{0, "LWPOLYLINE"}}) + c.pairs);
        EXPECT_EQ(pl.vertices, c.want_vertices) << c.name;
        EXPECT_EQ(pl.vertex_widths, c.want_widths) << c.name;
    }
}

// A POLYLINE spans several records, so the reader has to run on through its VERTEX records and
// stop at the right place. The string passed along receives the type of the record that comes
// next, which shows how far it read.
TEST(ReadCurves, PolylineTakesItsVertexRecords) {
    std::string rest;
    // Each VERTEX starts from zero and inherits nothing from the one before: the third gives only
    // a 20 and becomes (0, 3, 0), not (2, 3, 0). Its missing 42 likewise gives a bulge of 0.
    auto e = read_one(dxf_text({{0, "POLYLINE"},
                                {70, "1"},
                                {0, "VERTEX"},
                                {10, "1"},
                                {42, "1"},
                                {0, "VERTEX"},
                                {10, "2"},
                                {0, "VERTEX"},
                                {20, "3"},
                                {0, "SEQEND"},
                                {0, "LINE"}}),
                      &rest);
    const auto& pl = core::entity_get<core::Polyline>(*e);
    EXPECT_EQ(pl.vertices, (std::vector<Point3D>{{1, 0, 0}, {2, 0, 0}, {0, 3, 0}}));
    EXPECT_EQ(pl.bulges, (std::vector<double>{1, 0, 0}));
    EXPECT_TRUE(pl.closed);
    EXPECT_FALSE(pl.is_3d);
    EXPECT_EQ(rest, "LINE") << "SEQEND is consumed";

    // Without a SEQEND the reader meets LINE while looking for more vertices. It must leave that
    // record for the next read, or a file with a missing SEQEND would lose an entity.
    read_one(dxf_text({{0, "POLYLINE"}, {0, "VERTEX"}, {0, "LINE"}}), &rest);
    EXPECT_EQ(rest, "LINE") << "another record ends the polyline unconsumed";

    // The flag 16 in group 70 makes the same record kind a polygon mesh, with 71 and 72 as its M
    // and N counts. The two VERTEX records match 2 times 1.
    auto mesh = read_as<core::PolyMesh>(dxf_text({{0, "POLYLINE"},
                                                  {70, "16"},
                                                  {71, "2"},
                                                  {72, "1"},
                                                  {73, "1"},
                                                  {0, "VERTEX"},
                                                  {0, "VERTEX"},
                                                  {0, "SEQEND"}}));
    EXPECT_EQ(mesh.m_count, 2u);
    EXPECT_EQ(mesh.n_count, 1u);
    EXPECT_TRUE(mesh.m_closed);
    EXPECT_FALSE(mesh.n_closed);
    EXPECT_EQ(mesh.vertices.size(), 2u);

    // The flag 64 makes it a polyface mesh, whose VERTEX records are of two sorts: 192 (128 + 64)
    // carries a position, 128 alone carries a face. A face lists vertex numbers counted from 1,
    // and a negative number marks a hidden edge, so the sign of -2 must survive reading.
    auto face = read_as<core::PolyFaceMesh>(dxf_text({{0, "POLYLINE"},
                                                      {70, "64"},
                                                      {0, "VERTEX"},
                                                      {70, "192"},
                                                      {10, "1"},
                                                      {0, "VERTEX"},
                                                      {70, "192"},
                                                      {10, "2"},
                                                      {0, "VERTEX"},
                                                      {70, "192"},
                                                      {10, "3"},
                                                      {0, "VERTEX"},
                                                      {70, "128"},
                                                      {71, "1"},
                                                      {72, "-2"},
                                                      {73, "3"},
                                                      {0, "SEQEND"}}));
    EXPECT_EQ(face.vertices.size(), 3u) << "face records are not vertices";
    EXPECT_EQ(face.faces, (std::vector<std::vector<std::int32_t>>{{1, -2, 3}}));
}

TEST(ReadCurves, Spline) {
    // The lists are taken as written and not checked against each other: a cubic with four control
    // points would need 4 + 3 + 1 = 8 knots, yet the two knots and the one weight given here are
    // kept as they are. The degree is 3 because group 71 is absent.
    auto s = read_as<core::Spline>(dxf_text({{0, "SPLINE"},
                                             {10, "0"},
                                             {20, "0"},
                                             {30, "0"},
                                             {10, "1"},
                                             {20, "1"},
                                             {30, "1"},
                                             {10, "2"},
                                             {20, "0"},
                                             {30, "0"},
                                             {10, "3"},
                                             {20, "1"},
                                             {30, "2"},
                                             {40, "0"},
                                             {40, "1"},
                                             {41, "1"},
                                             {11, "5"},
                                             {21, "6"}}));
    EXPECT_EQ(s.degree, 3u);
    EXPECT_EQ(s.control_points.size(), 4u);
    EXPECT_EQ(s.control_points[3], (Point3D{3, 1, 2}));
    EXPECT_EQ(s.fit_points, (std::vector<Point3D>{{5, 6, 0}}));
    EXPECT_EQ(s.knots, (std::vector<double>{0, 1}));
    EXPECT_EQ(s.weights, (std::vector<double>{1}));
    // A new 10 opens the next point even when no 30 closed the previous one. Waiting for a full
    // triple would lose or merge points in files that write flat splines.
    auto flat = read_as<core::Spline>(
        dxf_text({{0, "SPLINE"}, {71, "2"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}}));
    EXPECT_EQ(flat.control_points, (std::vector<Point3D>{{1, 2, 0}, {3, 4, 0}}))
        << "points without 30 keep z 0";
    EXPECT_EQ(s.start_tangent, (Point3D{})) << "no tangent given";
    // Closed (1) and periodic (2) are kept; planar (8) and rational (4) are worked out again.
    for (const auto& [flags, kept] :
         {std::pair{"8", 0u}, {"9", 1u}, {"11", 3u}, {"1", 1u}, {"14", 2u}}) {
        // The value is a sum of bits and only the lowest two survive: 11 is 8 + 2 + 1 and gives 3,
        // while 14 is 8 + 4 + 2 and gives 2.
        EXPECT_EQ(read_as<core::Spline>(dxf_text({{0, "SPLINE"}, {70, flags}})).closure_flags, kept)
            << flags;
    }
    // Tangents use groups 12 and 13 with their y and z partners, next to the fit points in 11. The
    // start tangent (1, 1, 0) keeps its length of about 1.41, so callers can't assume unit
    // vectors.
    auto fit = read_as<core::Spline>(dxf_text({{0, "SPLINE"},
                                               {74, "2"},
                                               {12, "1"},
                                               {22, "1"},
                                               {32, "0"},
                                               {13, "0"},
                                               {23, "-1"},
                                               {33, "0"},
                                               {11, "0"},
                                               {21, "0"},
                                               {11, "5"},
                                               {21, "0"}}));
    EXPECT_EQ(fit.start_tangent, (Point3D{1, 1, 0}));
    EXPECT_EQ(fit.end_tangent, (Point3D{0, -1, 0}));
    EXPECT_EQ(fit.fit_points.size(), 2u) << "tangents are not fit points";
}

TEST(ReadSurfaces, SolidFaceAndPface) {
    // A SOLID has four fixed corners in groups 10 to 13, so a repeated 10 overwrites the first
    // corner. This differs from the polyline kinds, where each further 10 adds a vertex.
    auto s = read_as<core::SolidEntity>(
        dxf_text({{0, "SOLID"}, {10, "1"}, {10, "2"}, {11, "3"}, {12, "4"}, {13, "5"}, {39, "2"}}));
    EXPECT_EQ(s.pt1.x, 2) << "the last value wins";
    EXPECT_EQ(s.pt4, (Point3D{5, 0, 0}));
    EXPECT_EQ(s.thickness, 2);
    EXPECT_FALSE(s.is_3dface);
    // Both record kinds share one entity type, told apart by the is_3dface flag. A 3DFACE has no
    // thickness, so its 39 must be ignored although the same group counts for a SOLID. Group 32 is
    // the z of the third corner.
    auto f = read_as<core::SolidEntity>(dxf_text({{0, "3DFACE"}, {39, "2"}, {32, "7"}}));
    EXPECT_TRUE(f.is_3dface);
    EXPECT_EQ(f.thickness, 0);
    EXPECT_EQ(f.pt3.z, 7);

    // The meaning of 71 and 72 depends on where they stand. Before the coordinates they are
    // counts, 4 vertices and 2 faces; after them each 71 opens a new face and 72 onwards continue
    // it. The second face has only the indexes 1 and 2, which is too few for an area.
    auto pf = read_as<core::PolyFaceMesh>(dxf_text(
        {{0, "PFACE"}, {71, "4"}, {72, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "0"},
         {30, "0"},    {10, "1"}, {20, "1"}, {30, "0"}, {10, "0"}, {20, "1"}, {30, "0"}, {71, "1"},
         {72, "2"},    {73, "3"}, {74, "4"}, {75, "1"}, {71, "1"}, {72, "2"}}));
    EXPECT_EQ(pf.vertices.size(), 4u);
    EXPECT_EQ(pf.faces, (std::vector<std::vector<std::int32_t>>{{1, 2, 3, 4, 1}}))
        << "indexes past the fourth are kept; a face of two is dropped";
}

TEST(ReadSurfaces, RegionMlineWipeout) {
    // Position in the record decides which loop a point joins: the two points after 90 form the
    // outer loop, and those after 92 go to an inner loop. The values must therefore be handled in
    // file order and not gathered by group code.
    auto region = read_as<core::RegionEntity>(dxf_text({{0, "REGION"},
                                                        {90, "2"},
                                                        {10, "0"},
                                                        {20, "0"},
                                                        {10, "1"},
                                                        {20, "0"},
                                                        {92, "1"},
                                                        {10, "5"},
                                                        {20, "5"}}));
    EXPECT_EQ(region.outer_loop.size(), 2u);
    ASSERT_EQ(region.inner_loops.size(), 1u);
    EXPECT_EQ(region.inner_loops[0], (std::vector<Point3D>{{5, 5, 0}}));

    // In this layout the vertices stand directly under 10. The justification 7 is outside the
    // range 0 to 2 and ends up as 2, so the entity never carries the raw value here.
    auto own = read_as<core::MlineEntity>(
        dxf_text({{0, "MLINE"}, {70, "7"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}}));
    EXPECT_EQ(own.vertices, (std::vector<Point3D>{{1, 2, 0}, {3, 4, 0}}));
    EXPECT_EQ(own.justification, 2);
    EXPECT_EQ(own.style_name, "STANDARD");
    // In this layout 10 is only the start point and is repeated as the first 11. Once 11 values
    // are present they alone make up the vertices, otherwise (1, 2, 0) would appear twice.
    auto standard = read_as<core::MlineEntity>(dxf_text({{0, "MLINE"},
                                                         {2, "Two"},
                                                         {10, "1"},
                                                         {20, "2"},
                                                         {30, "0"},
                                                         {11, "1"},
                                                         {21, "2"},
                                                         {31, "0"},
                                                         {11, "5"},
                                                         {21, "2"},
                                                         {31, "0"}}));
    EXPECT_EQ(standard.vertices, (std::vector<Point3D>{{1, 2, 0}, {5, 2, 0}}))
        << "other programs list the vertices under 11";

    // Clip points are in image units, with -0.5 to 0.5 spanning the image and y running downwards.
    // From the origin (10, 20) and sides of length 2, the point (-0.5, -0.5) lands at the top
    // left, (10, 22), and (0.5, 0.5) at the bottom right, (12, 20). Type 1 in group 71 gives just
    // these two opposite corners, and the reader adds the other two, so the given ones sit at
    // indexes 0 and 2.
    auto rect = read_as<core::WipeoutEntity>(dxf_text({{0, "WIPEOUT"},
                                                       {10, "10"},
                                                       {20, "20"},
                                                       {11, "2"},
                                                       {21, "0"},
                                                       {12, "0"},
                                                       {22, "2"},
                                                       {23, "1"},
                                                       {71, "1"},
                                                       {14, "-0.5"},
                                                       {24, "-0.5"},
                                                       {14, "0.5"},
                                                       {24, "0.5"},
                                                       {290, "1"}}));
    ASSERT_EQ(rect.boundary.size(), 4u);
    EXPECT_EQ(rect.boundary[0], (Point3D{10, 22, 0}));
    EXPECT_EQ(rect.boundary[2], (Point3D{12, 20, 0}));
    EXPECT_TRUE(rect.draw_frame);
    // Type 2 lists every corner and here repeats the first one at the end. The loop is closed by
    // implication, so four points in the file give three in the boundary.
    auto poly = read_as<core::WipeoutEntity>(dxf_text({{0, "WIPEOUT"},
                                                       {71, "2"},
                                                       {14, "-0.5"},
                                                       {24, "-0.5"},
                                                       {14, "0.5"},
                                                       {24, "-0.5"},
                                                       {14, "0"},
                                                       {24, "0.5"},
                                                       {14, "-0.5"},
                                                       {24, "-0.5"}}));
    EXPECT_EQ(poly.boundary.size(), 3u) << "the closing point is dropped";
    // With no clip points at all, the repeated 10 and 20 pairs are the boundary itself, already in
    // drawing coordinates.
    auto own_wipeout = read_as<core::WipeoutEntity>(
        dxf_text({{0, "WIPEOUT"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}}));
    EXPECT_EQ(own_wipeout.boundary, (std::vector<Point3D>{{1, 2, 0}, {3, 4, 0}}));
}

TEST(ReadHatch, PathsOfEveryKindIncludingOutermost) {
    // The same codes mean different things by path kind. With bit 2 set in 92 the path is a
    // polyline, where 72 tells whether bulges follow and 93 counts vertices. Without it, 93 counts
    // edges and each 72 names an edge type. Group 97 closes the first two paths as a count of
    // source objects, but in the third, which has no 93, it is the vertex count. Confusing these
    // would shift the reading of all that follows.
    auto h = read_as<core::Hatch>(
        dxf_text({{0, "HATCH"},
                  {2, "ANSI31"},
                  {70, "0"},
                  {71, "1"},
                  {91, "3"},
                  // a closed square, flagged outermost (16) as other programs write it
                  {92, "18"},
                  {72, "0"},
                  {73, "1"},
                  {93, "4"},
                  {10, "0"},
                  {20, "0"},
                  {10, "4"},
                  {20, "0"},
                  {10, "4"},
                  {20, "4"},
                  {10, "0"},
                  {20, "4"},
                  {97, "0"},
                  // an edge path: a line and a counter-clockwise half circle
                  {92, "1"},
                  {93, "2"},
                  {72, "1"},
                  {10, "0"},
                  {20, "0"},
                  {11, "2"},
                  {21, "0"},
                  {72, "2"},
                  {10, "1"},
                  {20, "0"},
                  {40, "1"},
                  {50, "0"},
                  {51, "180"},
                  {73, "1"},
                  {97, "0"},
                  // our own polyline path: vertex count in 97, one bulge
                  {92, "6"},
                  {72, "1"},
                  {97, "2"},
                  {10, "0"},
                  {20, "0"},
                  {42, "1"},
                  {10, "2"},
                  {20, "0"},
                  {42, "0"},
                  {75, "0"},
                  {76, "1"},
                  {52, "45"},
                  {41, "2"},
                  {78, "2"},
                  {53, "45"},
                  {43, "0"},
                  {44, "0"},
                  {45, "-2"},
                  {46, "2"},
                  {79, "2"},
                  {49, "1"},
                  {49, "-1"},
                  {53, "0"},
                  {43, "0"},
                  {44, "0"},
                  {45, "1"},
                  {46, "0"},
                  {79, "0"}}));
    EXPECT_EQ(h.pattern_name, "ANSI31");
    EXPECT_TRUE(h.associative);
    EXPECT_DOUBLE_EQ(h.pattern_angle, M_PI / 4);
    EXPECT_DOUBLE_EQ(h.pattern_scale, 2.0);
    ASSERT_EQ(h.boundaries.size(), 3u);
    EXPECT_EQ(h.boundaries[0].size(), 4u);
    // line (2 points, the second shared with the arc start) then 25 arc points
    ASSERT_EQ(h.boundaries[1].size(), 26u);
    // The half circle is cut into 24 steps, giving 25 points. Index 0 is the start of the line and
    // the arc fills 1 to 25, so index 13 is its middle at 90 degrees. With centre (1, 0) and
    // radius 1 that is (1, 1), and the last point at 180 degrees is (0, 0).
    EXPECT_NEAR(h.boundaries[1].back().x, 0.0, 1e-12);
    EXPECT_NEAR(h.boundaries[1][13].y, 1.0, 1e-12) << "the arc bulges up";
    // two vertices, closed: the start and 15 arc points, then the second vertex, from which a
    // straight segment leads back
    EXPECT_EQ(h.boundaries[2].size(), 17u);
    ASSERT_EQ(h.pattern_defs.size(), 1u) << "a line of zero spacing is dropped";
    // Spacing is the distance measured across the line, not the length of the offset. For the 45
    // degree line the offset (-2, 2) is wholly across it, giving 2 times the root of 2. The second
    // line runs at angle 0 with the offset (1, 0), which lies along the line itself, so its
    // spacing is 0. The pattern scale of 2 is not applied again to the offsets or dashes.
    EXPECT_NEAR(h.pattern_defs[0].spacing, 2 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(h.pattern_defs[0].dash_offsets, (std::vector<double>{1, -1}));
}

TEST(ReadHatch, ClockwiseArcEdgesRunClockwise) {
    // For a clockwise edge, 73 of 0, the file gives the angles as seen from the other side, so 0
    // to 90 stands for a run from 0 to -90 degrees.
    auto h = read_as<core::Hatch>(dxf_text({{0, "HATCH"},
                                            {91, "1"},
                                            {92, "0"},
                                            {93, "1"},
                                            {72, "2"},
                                            {10, "0"},
                                            {20, "0"},
                                            {40, "1"},
                                            {50, "0"},
                                            {51, "90"},
                                            {73, "0"}}));
    ASSERT_EQ(h.boundaries.size(), 1u);
    const auto& loop = h.boundaries[0];
    ASSERT_EQ(loop.size(), 25u);
    EXPECT_NEAR(loop.front().x, 1, 1e-12);
    EXPECT_NEAR(loop.back().y, -1, 1e-12) << "from angle 0 clockwise to -90 degrees";
    // The end points alone can't show the direction, because a counter-clockwise run from 0 to 270
    // degrees would share both of them. The second point must already lie below the x axis.
    EXPECT_LT(loop[1].y, 0);
}

// An elliptic edge runs from its start parameter to its end one: from 90 to 180 degrees is a
// quarter of the ellipse, where its end parameter was once taken for its sweep.
TEST(ReadHatch, EllipticEdgeSweepsFromStartToEnd) {
    // The major axis (4, 0) and the ratio 0.5 give half axes of 4 and 2, so a point is (4 cos t, 2
    // sin t). At 90 degrees that is (0, 2) and at 180 degrees (-4, 0).
    auto h = read_as<core::Hatch>(dxf_text({{0, "HATCH"},
                                            {91, "1"},
                                            {92, "0"},
                                            {93, "1"},
                                            {72, "3"},
                                            {10, "0"},
                                            {20, "0"},
                                            {11, "4"},
                                            {21, "0"},
                                            {40, "0.5"},
                                            {50, "90"},
                                            {51, "180"},
                                            {73, "1"}}));
    ASSERT_EQ(h.boundaries.size(), 1u);
    const auto& loop = h.boundaries[0];
    EXPECT_NEAR(loop.front().x, 0, 1e-12);
    EXPECT_NEAR(loop.front().y, 2, 1e-12);
    EXPECT_NEAR(loop.back().x, -4, 1e-12);
    EXPECT_NEAR(loop.back().y, 0, 1e-12);
    // A sweep of 180 degrees begun at 90 would go on to 270 and reach y = -2, so this check covers
    // the points between the two ends as well.
    for (const auto& p : loop) EXPECT_GE(p.y, -1e-12) << "no point past the end";
}

TEST(ReadHatch, CorruptCountsStayBounded) {
    // The record claims two billion vertices and pattern lines and almost a hundred million
    // dashes, but holds two vertices, one line and no dash. Counts from a file may serve only as
    // upper limits: reserving memory or looping by them would exhaust the process before the
    // missing data was noticed. What was really present is kept.
    auto h = read_as<core::Hatch>(dxf_text({{0, "HATCH"},
                                            {91, "1"},
                                            {92, "2"},
                                            {93, "2000000000"},
                                            {10, "0"},
                                            {20, "0"},
                                            {10, "1"},
                                            {20, "1"},
                                            {78, "2000000000"},
                                            {53, "0"},
                                            {45, "0"},
                                            {46, "1"},
                                            {79, "99999999"}}));
    ASSERT_EQ(h.boundaries.size(), 1u);
    EXPECT_EQ(h.boundaries[0].size(), 2u);
    EXPECT_EQ(h.pattern_defs.size(), 1u);
}

// Three nested squares under each hatch style: the record fills what it keeps by the even-odd
// rule, so the outer style keeps two loops and the ignore style one.
TEST(ReadHatch, HatchStyleKeepsTheLoopsItFills) {
    // The paths carry only the polyline bit, 2, with no external or outermost mark, so the reader
    // has to work out the nesting from the geometry.
    auto square = [](double a, double b) {
        std::vector<std::pair<int, std::string>> pairs = {
            {92, "2"}, {72, "0"}, {73, "1"}, {93, "4"}};
        for (auto [x, y] : {std::pair{a, a}, {b, a}, {b, b}, {a, b}}) {
            pairs.push_back({10, std::to_string(x)});
            pairs.push_back({20, std::to_string(y)});
        }
        return pairs;
    };
    // Style 0 fills alternate rings and needs all three loops. Style 1 fills only the ring between
    // the first two squares, and style 2 fills the outermost square whole, so one loop is enough.
    for (auto [style, loops] : {std::pair{0, 3u}, {1, 2u}, {2, 1u}}) {
        SCOPED_TRACE(style);
        std::vector<std::pair<int, std::string>> pairs = {{0, "HATCH"}, {2, "ANSI31"}, {91, "3"}};
        for (auto [a, b] : {std::pair{0.0, 10.0}, {2.0, 8.0}, {4.0, 6.0}}) {
            for (auto& p : square(a, b)) pairs.push_back(p);
        }
        // The style is written after all the paths, so loops can be dropped only once the whole
        // record has been read.
        pairs.push_back({75, std::to_string(style)});
        pairs.push_back({76, "1"});
        std::string text;
        for (const auto& [code, value] : pairs) text += std::to_string(code) + "\n" + value + "\n";
        auto h = read_as<core::Hatch>(text);
        EXPECT_EQ(h.boundaries.size(), loops);
    }
}

namespace {

// Serves records whose pairs are put together in loops. A pair such as {40, "1"} becomes two
// lines, the group code and then its value.
std::string pairs_text(const std::vector<std::pair<int, std::string>>& pairs) {
    std::string text;
    for (const auto& [code, value] : pairs) text += std::to_string(code) + "\n" + value + "\n";
    return text;
}

// Twice the signed area of a loop; a loop that crosses itself loses area to the crossing.
double area2(const std::vector<Point3D>& loop) {
    double a = 0;
    // Starting j at the last point includes the closing segment, so the loop need not repeat its
    // first point. For an empty loop the subtraction wraps around, but the body never runs and the
    // result is 0. The sign is positive for a counter-clockwise loop.
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        a += loop[j].x * loop[i].y - loop[i].x * loop[j].y;
    }
    return a;
}

}  // namespace

// A cubic spline edge closed by two lines: the loop follows the curve, not its control polygon.
TEST(ReadHatch, SplineEdgesFollowTheCurve) {
    // One path of three edges, the first a spline (72 of 4) of degree 3 with 8 knots and 4 control
    // points, which agrees with 4 + 3 + 1. Four knots at 0 and four at 1 make the curve start and
    // end exactly on its outer control points.
    std::vector<std::pair<int, std::string>> pairs = {
        {0, "HATCH"}, {2, "SOLID"}, {70, "1"}, {91, "1"}, {92, "1"}, {93, "3"},
        {72, "4"},    {94, "3"},    {73, "0"}, {74, "0"}, {95, "8"}, {96, "4"}};
    for (const char* k : {"0", "0", "0", "0", "1", "1", "1", "1"}) pairs.push_back({40, k});
    for (auto [x, y] : {std::pair{"120", "250"}, {"110", "240"}, {"110", "215"}, {"100", "200"}}) {
        pairs.push_back({10, x});
        pairs.push_back({20, y});
    }
    // fit points as some programs add them: they do not replace the curve
    pairs.insert(pairs.end(), {{97, "2"}, {11, "120"}, {21, "250"}, {11, "100"}, {21, "200"}});
    // These lines lead from the end of the spline at (100, 200) through (130, 200) back to its
    // start at (120, 250). They also show that the reader found the end of the spline edge: fit
    // points left unread would upset the edges behind them.
    pairs.insert(pairs.end(), {{72, "1"}, {10, "100"}, {20, "200"}, {11, "130"}, {21, "200"}});
    pairs.insert(pairs.end(), {{72, "1"}, {10, "130"}, {20, "200"}, {11, "120"}, {21, "250"}});
    pairs.insert(pairs.end(), {{97, "0"}, {75, "1"}, {76, "1"}});
    auto h = read_as<core::Hatch>(pairs_text(pairs));
    ASSERT_EQ(h.boundaries.size(), 1u);
    const auto& loop = h.boundaries[0];
    EXPECT_GT(loop.size(), 20u);
    double nearest_mid = 1e9, nearest_control = 1e9;
    for (const Point3D& p : loop) {
        // The middle of the curve weighs the control points 1, 3, 3, 1 over 8: x is (120 + 330 +
        // 330 + 100) / 8 = 110 and y is (250 + 720 + 645 + 200) / 8 = 226.875. The other distance
        // is to the control point (110, 240), which the curve passes at some way off.
        nearest_mid = std::min(nearest_mid, std::hypot(p.x - 110, p.y - 226.875));
        nearest_control = std::min(nearest_control, std::hypot(p.x - 110, p.y - 240));
    }
    // The distance is taken to the loop's points and not to its segments, so the tolerance leaves
    // room for the gap between neighbouring samples.
    EXPECT_LT(nearest_mid, 0.5) << "the curve's middle point lies on the loop";
    EXPECT_GT(nearest_control, 2) << "the inner control points do not";
}

// Edges given in any direction join head to tail: the square keeps its whole area.
TEST(ReadHatch, EdgesJoinWhicheverWayTheyRun) {
    using Line = std::array<const char*, 4>;
    // In the first case the second edge is given backwards. In the second case it is the first
    // edge, whose right direction shows only when the next one is looked at: both start at (4, 0),
    // so the loop has to begin at (0, 0).
    const std::vector<std::vector<Line>> cases = {
        {{"0", "0", "4", "0"}, {"4", "4", "4", "0"}, {"4", "4", "0", "4"}, {"0", "4", "0", "0"}},
        {{"4", "0", "0", "0"}, {"4", "0", "4", "4"}, {"4", "4", "0", "4"}, {"0", "4", "0", "0"}},
    };
    for (const auto& edges : cases) {
        std::vector<std::pair<int, std::string>> pairs = {
            {0, "HATCH"}, {2, "SOLID"}, {91, "1"}, {92, "1"}, {93, "4"}};
        for (const Line& l : edges) {
            pairs.insert(pairs.end(), {{72, "1"}, {10, l[0]}, {20, l[1]}, {11, l[2]}, {21, l[3]}});
        }
        auto h = read_as<core::Hatch>(pairs_text(pairs));
        ASSERT_EQ(h.boundaries.size(), 1u);
        // The joined loop may run either way round, so only the size of the area counts. The 4 by
        // 4 square has area 16, and twice that is 32.
        EXPECT_NEAR(std::fabs(area2(h.boundaries[0])), 32.0, 1e-9);
    }
}

// Paths marked external and outermost decide what the outer and ignore styles keep, however the
// loops nest: an island path marked neither is left out, so no hole opens there.
TEST(ReadHatch, MarkedPathsDecideTheStyles) {
    auto square = [](int flags, double a, double b) {
        std::vector<std::pair<int, std::string>> pairs = {
            {92, std::to_string(flags)}, {72, "0"}, {73, "1"}, {93, "4"}};
        for (auto [x, y] : {std::pair{a, a}, {b, a}, {b, b}, {a, b}}) {
            pairs.push_back({10, std::to_string(x)});
            pairs.push_back({20, std::to_string(y)});
        }
        return pairs;
    };
    struct Case {
        int style;
        std::array<int, 3> flags;
        std::size_t loops;
    };
    // Flags add up from 1 external, 2 polyline and 16 outermost, so 19 is all three and 18 is
    // outermost without external. Style 1 keeps paths with either mark: {19, 2, 2} leaves one loop
    // although nesting alone would keep two, and {3, 18, 2} leaves two. Style 2 keeps only the
    // external path, and style 0 ignores the marks and keeps all three.
    for (const Case& c : {Case{1, {19, 2, 2}, 1}, Case{2, {19, 2, 2}, 1}, Case{0, {19, 2, 2}, 3},
                          Case{1, {3, 18, 2}, 2}, Case{2, {3, 18, 2}, 1}}) {
        SCOPED_TRACE(c.style);
        std::vector<std::pair<int, std::string>> pairs = {{0, "HATCH"}, {2, "ANSI31"}, {91, "3"}};
        const double sizes[3][2] = {{0, 10}, {2, 8}, {4, 6}};
        // The flags are matched to the squares by position, from the largest inwards, so the
        // nesting is the same in every case and only the marks and the style can change the
        // result.
        for (int k = 0; k < 3; ++k) {
            for (auto& p : square(c.flags[k], sizes[k][0], sizes[k][1])) pairs.push_back(p);
        }
        pairs.insert(pairs.end(), {{75, std::to_string(c.style)}, {76, "1"}});
        EXPECT_EQ(read_as<core::Hatch>(pairs_text(pairs)).boundaries.size(), c.loops);
    }
}
