// Reading of text, references, dimensions, multileaders, tables, viewports, tolerances and
// underlays, with the records of other programs beside our own.
#include <gtest/gtest.h>

#include <cmath>

#include "reader_test_util.h"

using namespace cad;
using namespace cad::dxf::testing;
using core::Point3D;

// A record with few codes still has to give a full entity: the missing 40 gives height 1, the
// missing 7 gives the style Standard, and a width factor of 0 is raised to 1e-6, so the glyph
// width does not collapse to nothing.
TEST(ReadText, TextAlignmentAndMirroring) {
    auto t = read_as<core::TextEntity>(
        dxf_text({{0, "TEXT"}, {10, "1"}, {20, "2"}, {1, "caf\\U+00E9"}, {72, "1"}, {41, "0"}}));
    EXPECT_EQ(t.position, (Point3D{1, 2, 0})) << "72 = 1 without 11: the insertion point";
    EXPECT_EQ(t.text, "caf\xC3\xA9");
    EXPECT_DOUBLE_EQ(t.width_factor, 1e-6);
    EXPECT_DOUBLE_EQ(t.height, 1.0);
    EXPECT_EQ(t.style_name, "Standard");

    // Here 73 = 2 makes the alignment point 11/21 count. The record has 11 but no 21, so X comes
    // from 11 and Y stays at the 2 of code 20, which gives (5, 2) rather than (5, 0). Code 50 is
    // in degrees and the entity keeps radians.
    auto aligned = read_as<core::TextEntity>(
        dxf_text({{0, "TEXT"}, {10, "1"}, {20, "2"}, {11, "5"}, {73, "2"}, {50, "90"}}));
    EXPECT_EQ(aligned.position, (Point3D{5, 2, 0}));
    EXPECT_DOUBLE_EQ(aligned.rotation, M_PI / 2);

    // An extrusion of -1 in Z looks at the plane from behind. For TEXT this is folded into the
    // plain fields: X 3 becomes -3, the rotation of 10 degrees becomes -10, and the width factor 1
    // becomes -1. The mirror_y flag must stay false, otherwise the text would be mirrored twice.
    auto flipped = read_as<core::TextEntity>(
        dxf_text({{0, "TEXT"}, {10, "3"}, {50, "10"}, {230, "-1"}, {1, "x"}}));
    EXPECT_EQ(flipped.position.x, -3);
    EXPECT_DOUBLE_EQ(flipped.width_factor, -1);
    EXPECT_DOUBLE_EQ(flipped.rotation, -10 * dxf::kDegToRad);
    EXPECT_FALSE(flipped.mirror_y);
}

// The slant of a text and the Z scale of a reference live in the records' boxes of rarely set
// fields: a record that leaves them at their defaults must keep no box (most texts and
// references of a large drawing), and one that sets them must keep the values.
TEST(ReadRareFields, DefaultsMakeNoBoxAndOtherValuesAreKept) {
    struct TextCase {
        const char* name;
        Pairs pairs;
        double oblique;  // radians
        // Whether the record must own a box after reading. It is checked apart from the value,
        // because a box filled with defaults would give the same value and still cost memory.
        bool boxed;
    };
    // The second row is the telling one: a 51 that is present but 0 must not make a box, so the
    // reader has to go by the value and not by the presence of the code.
    const TextCase texts[] = {
        {"TEXT without 51", {{0, "TEXT"}, {1, "a"}}, 0.0, false},
        {"TEXT with 51 = 0", {{0, "TEXT"}, {1, "a"}, {51, "0"}}, 0.0, false},
        {"TEXT slanted", {{0, "TEXT"}, {1, "a"}, {51, "15"}}, 15 * dxf::kDegToRad, true},
        {"MTEXT without 51", {{0, "MTEXT"}, {1, "a"}, {41, "10"}}, 0.0, false},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.name);
        auto t = read_as<core::TextEntity>(dxf_text(c.pairs));
        // rare() can be read without a box and then gives the defaults, so this check holds for
        // the rows without one too. The next check asks for the box itself, which is null when
        // nothing was stored.
        EXPECT_DOUBLE_EQ(t.rare().oblique_angle, c.oblique);
        EXPECT_EQ(t.rare_box.edit_if_present() != nullptr, c.boxed);
    }
    struct InsertCase {
        const char* name;
        Pairs pairs;
        double scale_z;
        bool boxed;
    };
    // The first row sets 41 = 2, a field outside the box, so it must not create one. The last row
    // has a 43 that is no number: it has to fall back to 1 and leave no box, just as if the code
    // were absent.
    const InsertCase inserts[] = {
        {"INSERT without 43", {{0, "INSERT"}, {2, "B"}, {41, "2"}}, 1.0, false},
        {"INSERT with 43 = 1", {{0, "INSERT"}, {2, "B"}, {43, "1"}}, 1.0, false},
        {"INSERT with 43 = 2.5", {{0, "INSERT"}, {2, "B"}, {43, "2.5"}}, 2.5, true},
        {"INSERT with a bad 43", {{0, "INSERT"}, {2, "B"}, {43, "x"}}, 1.0, false},
    };
    for (const InsertCase& c : inserts) {
        SCOPED_TRACE(c.name);
        auto b = read_as<core::BlockEntity>(dxf_text(c.pairs));
        EXPECT_DOUBLE_EQ(b.rare().scale_z, c.scale_z);
        EXPECT_EQ(b.rare_box.edit_if_present() != nullptr, c.boxed);
    }
}

// The text of an MTEXT comes in pieces, 3 before the closing 1, and they are joined in file order
// with nothing between them. The escape at the end of the first piece is decoded as well. A
// negative reference width, -3 here, becomes 0.
TEST(ReadText, MtextJoinsChunksAndMapsAttachment) {
    auto t = read_as<core::TextEntity>(dxf_text({{0, "MTEXT"},
                                                 {3, "The first half \\U+4E2D"},
                                                 {1, "and the rest."},
                                                 {71, "5"},
                                                 {41, "-3"},
                                                 {7, "Notes"}}));
    // The literal is split on purpose. A hex escape in C++ takes as many hex digits as follow it,
    // so writing the "a" of "and" straight after \xAD would make it part of the escape.
    EXPECT_EQ(t.text,
              "The first half \xE4\xB8\xAD"
              "and the rest.");
    EXPECT_EQ(t.alignment_h, 1);
    EXPECT_EQ(t.alignment_v, 2);
    EXPECT_EQ(t.reference_width, 0.0);
    EXPECT_EQ(t.style_name, "Notes");
    EXPECT_EQ(t.rare_box.edit_if_present(), nullptr) << "no columns: the record keeps no box";
    struct Case {
        const char* attach;
        int h, v;
    };
    // Attachment runs 1 to 9 in rows of three from the top left. The column gives alignment_h 0 to
    // 2, while the rows give alignment_v 3, 2 and 0, so 5 is (1, 2) and 9 is (2, 0). The value 1
    // is skipped for the bottom row. Text that is no number gives the same pair as 1, but a
    // numeric 0 gives the same pair as 9.
    for (const Case& c : {Case{"9", 2, 0}, Case{"1", 0, 3}, Case{"bad", 0, 3}, Case{"0", 2, 0}}) {
        auto m = read_as<core::TextEntity>(dxf_text({{0, "MTEXT"}, {71, c.attach}}));
        EXPECT_EQ(m.alignment_h, c.h) << c.attach;
        EXPECT_EQ(m.alignment_v, c.v) << c.attach;
    }
    // The direction (0, 1) is a quarter turn, so 50 = 45 has no effect. Unlike TEXT, an MTEXT seen
    // from behind keeps its rotation here and records the flip in mirror_y, so the two kinds
    // cannot share one check for mirroring.
    auto turned = read_as<core::TextEntity>(
        dxf_text({{0, "MTEXT"}, {50, "45"}, {11, "0"}, {21, "1"}, {230, "-1"}}));
    EXPECT_DOUBLE_EQ(turned.rotation, M_PI / 2) << "the direction 11/21 wins over 50";
    EXPECT_TRUE(turned.mirror_y);
}

TEST(ReadText, MtextColumns) {
    // After 101 the codes belong to the embedded object and change meaning: 71 is now the column
    // type, not the attachment. The count in 72 is 0, so the three heights in 46 give it: 3. The
    // common height is 20, not the leading 0, and column_skip 1 goes with that single leading
    // zero.
    auto embedded = read_as<core::TextEntity>(dxf_text({{0, "MTEXT"},
                                                        {1, "x"},
                                                        {101, "Embedded Object"},
                                                        {71, "2"},
                                                        {72, "0"},
                                                        {44, "10"},
                                                        {45, "1"},
                                                        {73, "0"},
                                                        {46, "0"},
                                                        {46, "20"},
                                                        {46, "30"}}));
    EXPECT_EQ(embedded.rare().column_type, 2);
    EXPECT_EQ(embedded.rare().column_count, 3);
    EXPECT_EQ(embedded.rare().column_heights, (std::vector<double>{0, 20, 30}));
    EXPECT_EQ(embedded.rare().column_height, 20);
    EXPECT_EQ(embedded.rare().column_skip, 1);

    // With neither a count nor heights, the number of columns comes from the total width 42, which
    // stands before the 101. Three columns of 10 with two gutters of 1 make 32. Adding one more
    // gutter to the total gives every column its own, hence 33 / 11 = 3.
    auto counted = read_as<core::TextEntity>(dxf_text(
        {{0, "MTEXT"}, {42, "32"}, {101, "Embedded Object"}, {71, "1"}, {44, "10"}, {45, "1"}}));
    EXPECT_EQ(counted.rare().column_count, 3) << "(1 + 32) / (1 + 10) columns";

    // Older records keep the columns in extended data as couples: a 1070 names the field and the
    // pair after it holds the value. So 75 then 1 is the type, 76 then 2 the count, 48 then 50 the
    // width and 49 then 5 the gutter. A 1070 can thus be a name or a value, and only its place in
    // the sequence tells which.
    auto xdata = read_as<core::TextEntity>(dxf_text({{0, "MTEXT"},
                                                     {1, "x"},
                                                     {1001, "ACAD"},
                                                     {1000, "ACAD_MTEXT_COLUMN_INFO_BEGIN"},
                                                     {1070, "75"},
                                                     {1070, "1"},
                                                     {1070, "76"},
                                                     {1070, "2"},
                                                     {1070, "48"},
                                                     {1040, "50"},
                                                     {1070, "49"},
                                                     {1040, "5"},
                                                     {1000, "ACAD_MTEXT_COLUMN_INFO_END"},
                                                     {1000, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"},
                                                     {1070, "46"},
                                                     {1040, "80"},
                                                     {1000, "ACAD_MTEXT_DEFINED_HEIGHT_END"}}));
    EXPECT_EQ(xdata.rare().column_type, 1);
    EXPECT_EQ(xdata.rare().column_count, 2);
    EXPECT_EQ(xdata.rare().column_width, 50);
    EXPECT_EQ(xdata.rare().column_gutter, 5);
    EXPECT_EQ(xdata.rare().column_height, 80);
}

TEST(ReadReferences, InsertWithAttributesAndArrays) {
    // Receives the name of the record that stands next after the read, which shows how far the
    // reader went. Stopping too early would leave an ATTRIB or the SEQEND there, and going too far
    // would swallow the LINE.
    std::string rest;
    auto e = read_one(dxf_text({{0, "INSERT"},
                                {66, "1"},
                                {2, "\\U+95E8"},
                                {10, "1"},
                                {41, "2"},
                                {50, "90"},
                                {0, "ATTRIB"},
                                {2, "NO"},
                                {1, "A\\U+00E9"},
                                {40, "3"},
                                {0, "ATTRIB"},
                                {230, "-1"},
                                {10, "4"},
                                {0, "SEQEND"},
                                {0, "LINE"}}),
                      &rest);
    const auto& b = core::entity_get<core::BlockEntity>(*e);
    EXPECT_EQ(b.name, "\xE9\x97\xA8") << "block names decode like every other text";
    EXPECT_EQ(b.insert_point, (Point3D{1, 0, 0}));
    EXPECT_EQ(b.scale_x, 2);
    EXPECT_EQ(b.scale_y, 1);
    EXPECT_DOUBLE_EQ(b.rotation, M_PI / 2);
    // ASSERT and not EXPECT, because the checks below index the list: with fewer than two
    // attributes the test has to stop here instead of reading past the end.
    ASSERT_EQ(b.attributes.size(), 2u);
    EXPECT_EQ(b.attributes[0].tag, "NO");
    EXPECT_EQ(b.attributes[0].value, "A\xC3\xA9");
    EXPECT_EQ(b.attributes[0].height, 3);
    // The second ATTRIB has neither tag nor height and gets TAG and 2.5. Nothing may leak from the
    // one before it, whose height was 3. Its extrusion of -1 turns X from 4 to -4 and sets
    // mirror_x.
    EXPECT_EQ(b.attributes[1].tag, "TAG");
    EXPECT_EQ(b.attributes[1].height, 2.5);
    EXPECT_TRUE(b.attributes[1].mirror_x);
    EXPECT_EQ(b.attributes[1].position.x, -4);
    EXPECT_EQ(rest, "LINE") << "the pass goes on after the SEQEND";
    EXPECT_FALSE(b.rare().definition_ref) << "330 is the owner, not the definition";
    // b is a const reference, so the question goes to a temporary copy, which can be edited. It
    // relies on the copy having a box only if the source had one.
    EXPECT_EQ(core::BlockEntity(b).rare_box.edit_if_present(), nullptr)
        << "a plain INSERT keeps no box for the array and clip fields";

    struct Case {
        const char* c70;
        const char* c71;
        int rows, cols;
    };
    // Code 70 counts columns and 71 rows, the other way round from the expected values at the end
    // of each row. Zero, negative and unreadable counts become 1. Huge counts are limited
    // together: rows stop at 32767 and columns are then cut to 30, which makes 983010 cells, where
    // 31 columns would make 1015777 and pass a million.
    const Case cases[] = {
        {"3", "2", 2, 3}, {"0", "0", 1, 1}, {"-4", "x", 1, 1}, {"99999", "99999", 32767, 30}};
    for (const auto& c : cases) {
        auto m = read_as<core::BlockEntity>(
            dxf_text({{0, "MINSERT"}, {2, "B"}, {70, c.c70}, {71, c.c71}, {44, "5"}, {45, "6"}}));
        EXPECT_EQ(m.rare().row_count, c.rows) << c.c70 << " " << c.c71;
        EXPECT_EQ(m.rare().column_count, c.cols) << c.c70 << " " << c.c71;
        // The spacings follow the same pattern as the counts: 44 belongs to the columns and 45 to
        // the rows. Different numbers are used so that a swap shows.
        EXPECT_EQ(m.rare().column_spacing, 5);
        EXPECT_EQ(m.rare().row_spacing, 6);
    }
}

// The flags in 70 are bits: 9 = 1 + 8 sets the first and the fourth field and leaves the two
// between them clear. The generation flags in 71 are kept as the plain number. The tag and height
// that are not given fall back to TAG and 2.5, as for an ATTRIB.
TEST(ReadReferences, AttdefEntity) {
    auto a = read_as<core::AttDefEntity>(
        dxf_text({{0, "ATTDEF"}, {70, "9"}, {3, "Number?"}, {50, "90"}, {71, "2"}}));
    EXPECT_EQ(a.tag, "TAG");
    EXPECT_EQ(a.prompt, "Number?");
    EXPECT_EQ(a.height, 2.5);
    EXPECT_EQ(a.flags, (core::AttDefFlags{true, false, false, true}));
    EXPECT_DOUBLE_EQ(a.rotation, M_PI / 2);
    EXPECT_EQ(a.text_style, "Standard");
    EXPECT_EQ(a.generation_flags, 2);
}

TEST(ReadDimension, KindsAndDegenerateOnes) {
    // The 32 in code 70 is a flag above the kind, which sits in the low three bits and is 0 here,
    // so the dimension is linear. No measurement is given, so it is taken from the points: (0, 0)
    // to (3, 4) is 5. Without subclass markers 53 and 54 are the two tolerances.
    auto linear = read_as<core::DimensionEntity>(dxf_text({{0, "DIMENSION"},
                                                           {10, "0"},
                                                           {20, "5"},
                                                           {11, "1"},
                                                           {21, "6"},
                                                           {70, "32"},
                                                           {13, "0"},
                                                           {23, "0"},
                                                           {14, "3"},
                                                           {24, "4"},
                                                           {3, "ISO-25"},
                                                           {2, "*D1"},
                                                           {53, "0.1"},
                                                           {54, "0.2"},
                                                           {1, "<> mm"}}));
    EXPECT_TRUE(std::holds_alternative<core::DimLinear>(linear.dimension_type));
    EXPECT_EQ(linear.actual_measurement, 5);
    EXPECT_EQ(linear.style_name, "ISO-25");
    EXPECT_EQ(linear.block_name, "*D1");
    EXPECT_EQ(linear.text_override, "<> mm");
    EXPECT_EQ(linear.tolerance_upper, 0.1);
    EXPECT_EQ(linear.tolerance_lower, 0.2);

    // The 100 pair alone changes how 53 is read. The record above had none, and its 53 became the
    // upper tolerance. Here the same code has to be left out of the tolerances, or a text angle of
    // 30 would turn up as a tolerance of 30.
    auto standard = read_as<core::DimensionEntity>(dxf_text({{0, "DIMENSION"},
                                                             {100, "AcDbDimension"},
                                                             {10, "0"},
                                                             {70, "1"},
                                                             {13, "0"},
                                                             {14, "3"},
                                                             {53, "30"}}));
    EXPECT_TRUE(std::holds_alternative<core::DimAligned>(standard.dimension_type));
    EXPECT_EQ(standard.tolerance_upper, 0) << "53 of other programs is the text angle";

    struct Ordinate {
        const char* flags;
        core::OrdinateAxis axis;
        double measurement;
    };
    // The low three bits are 6, ordinate, in each row, and bit 64 chooses the X axis. So 134 = 128
    // + 6 is Y, while 70 = 64 + 6 and 102 = 64 + 32 + 6 are X. The measurement is the matching
    // coordinate of the feature point 13/23, 1 or 2, and not of the leader end 14/24.
    for (const Ordinate& c :
         {Ordinate{"6", core::OrdinateAxis::Y, 2}, Ordinate{"134", core::OrdinateAxis::Y, 2},
          Ordinate{"70", core::OrdinateAxis::X, 1}, Ordinate{"102", core::OrdinateAxis::X, 1}}) {
        auto o = read_as<core::DimensionEntity>(dxf_text(
            {{0, "DIMENSION"}, {70, c.flags}, {13, "1"}, {23, "2"}, {14, "5"}, {24, "6"}}));
        const auto& kind = std::get<core::DimOrdinate>(o.dimension_type);
        EXPECT_EQ(kind.axis, c.axis) << c.flags;
        EXPECT_EQ(o.actual_measurement, c.measurement) << c.flags;
    }

    // The points to be measured, 13 and 14, are both (2, 0), so there is no distance and no
    // direction to build a dimension from. The reader gives back an empty result, although 10/20
    // lies elsewhere at (1, 1).
    EXPECT_FALSE(read_one(dxf_text({{0, "DIMENSION"}, {10, "1"}, {20, "1"}, {13, "2"}, {14, "2"}})))
        << "all points coincide: no entity";

    // Kind 5 serves two dimensions, and the other codes of the record tell them apart: with a
    // centre, a radius in 40 and an angle in 52 it is a jogged radius, while the record with
    // points 13, 14 and 15 further down is an angular one. The 52 is taken as it stands, without a
    // change from degrees.
    auto jogged = read_as<core::DimensionEntity>(dxf_text(
        {{0, "DIMENSION"}, {70, "5"}, {15, "1"}, {25, "2"}, {40, "3"}, {52, "0.5"}, {41, "2"}}));
    const auto& j = std::get<core::DimJogged>(jogged.dimension_type);
    EXPECT_EQ(j.center, (Point3D{1, 2, 0}));
    EXPECT_EQ(j.radius, 3);
    EXPECT_EQ(j.jog_angle, 0.5);
    EXPECT_EQ(jogged.actual_measurement, 3);

    // The angles 50 and 51 are in degrees here. A quarter circle of radius 2 is 2 * pi / 2 long,
    // so the measurement is a length and not the angle.
    auto arc = read_as<core::DimensionEntity>(dxf_text(
        {{0, "DIMENSION"}, {70, "8"}, {15, "0"}, {25, "0"}, {40, "2"}, {50, "0"}, {51, "90"}}));
    EXPECT_DOUBLE_EQ(arc.actual_measurement, M_PI);

    // 36 = 32 + 4 is a radius. Code 10 is the centre and 15 the point on the circle, so (1, 1) to
    // (4, 5) gives 5. For the diameter below, 10 and 15 are opposite ends instead: (0, 0) and (4,
    // 0) give the centre (2, 0) and a radius of 2.
    auto radius = read_as<core::DimensionEntity>(
        dxf_text({{0, "DIMENSION"}, {70, "36"}, {10, "1"}, {20, "1"}, {15, "4"}, {25, "5"}}));
    EXPECT_EQ(std::get<core::DimRadial>(radius.dimension_type).radius, 5);
    auto diameter = read_as<core::DimensionEntity>(
        dxf_text({{0, "DIMENSION"}, {70, "3"}, {10, "0"}, {20, "0"}, {15, "4"}, {25, "0"}}));
    EXPECT_EQ(std::get<core::DimDiametric>(diameter.dimension_type),
              (core::DimDiametric{{2, 0, 0}, 2}));
    // The vertex is 15 at the origin, and the rays go through (1, 0) and (0, 1), which gives 0 and
    // a quarter turn in radians. The arc point 10/20 at (1, 1) lies between the two rays.
    auto angular = read_as<core::DimensionEntity>(dxf_text({{0, "DIMENSION"},
                                                            {70, "5"},
                                                            {13, "1"},
                                                            {23, "0"},
                                                            {14, "0"},
                                                            {24, "1"},
                                                            {15, "0"},
                                                            {25, "0"},
                                                            {10, "1"},
                                                            {20, "1"}}));
    const auto& a = std::get<core::DimAngular>(angular.dimension_type);
    EXPECT_DOUBLE_EQ(a.start_angle, 0);
    EXPECT_DOUBLE_EQ(a.end_angle, M_PI / 2);
}

TEST(ReadDimension, ArcLengthAndJoggedRadiusOfOtherPrograms) {
    // 15 centre, 13 and 14 the arc's ends, 40 and 41 their angles; the arc runs counter-clockwise
    // from 40 to 41, across zero here.
    auto arc = read_as<core::DimensionEntity>(dxf_text({{0, "ARC_DIMENSION"},
                                                        {100, "AcDbDimension"},
                                                        {2, "*D5"},
                                                        {10, "0"},
                                                        {20, "3"},
                                                        {70, "37"},
                                                        {100, "AcDbArcDimension"},
                                                        {13, "0"},
                                                        {23, "-2"},
                                                        {14, "2"},
                                                        {24, "0"},
                                                        {15, "0"},
                                                        {25, "0"},
                                                        {70, "0"},
                                                        {40, "4.71238898038469"},
                                                        {41, "0"}}));
    const auto& a = std::get<core::DimArcLength>(arc.dimension_type);
    EXPECT_EQ(a.center, (Point3D{0, 0, 0}));
    EXPECT_EQ(a.radius, 2);
    EXPECT_DOUBLE_EQ(a.start_angle, 1.5 * M_PI);
    EXPECT_DOUBLE_EQ(arc.actual_measurement, M_PI);
    EXPECT_EQ(arc.block_name, "*D5");

    // 10 centre, 13 the point on the arc, 15 the jog point, 40 the jog angle.
    auto jogged = read_as<core::DimensionEntity>(dxf_text({{0, "LARGE_RADIAL_DIMENSION"},
                                                           {100, "AcDbDimension"},
                                                           {10, "1"},
                                                           {20, "1"},
                                                           {70, "41"},
                                                           {42, "50"},
                                                           {100, "AcDbRadialDimensionLarge"},
                                                           {13, "51"},
                                                           {23, "1"},
                                                           {14, "1"},
                                                           {24, "10"},
                                                           {15, "41"},
                                                           {25, "1"},
                                                           {40, "0.785"}}));
    EXPECT_EQ(std::get<core::DimJogged>(jogged.dimension_type),
              (core::DimJogged{{1, 1, 0}, 50, 0.785, 10}));
    EXPECT_EQ(jogged.actual_measurement, 50);
}

TEST(ReadMLeader, OwnAndStandardRecords) {
    // Without subclass markers each new 10 begins another leader, and an 11/21 adds a vertex to
    // the leader begun last. So (5, 5) belongs to the first, and the second has an arrow head and
    // no vertices. The landing gap 1 and the dogleg length 5 are defaults, as no code here sets
    // them.
    auto own = read_as<core::MLeaderEntity>(dxf_text({{0, "MULTILEADER"},
                                                      {40, "3"},
                                                      {10, "0"},
                                                      {20, "0"},
                                                      {30, "1"},
                                                      {11, "5"},
                                                      {21, "5"},
                                                      {10, "9"},
                                                      {20, "9"},
                                                      {1, "Note"},
                                                      {12, "6"},
                                                      {22, "5"}}));
    ASSERT_EQ(own.leaders.size(), 2u);
    EXPECT_EQ(own.leaders[0].arrow_head_position, (Point3D{0, 0, 1}));
    EXPECT_EQ(own.leaders[0].vertices, (std::vector<Point3D>{{5, 5, 0}}));
    EXPECT_TRUE(own.leaders[1].vertices.empty());
    EXPECT_TRUE(own.leaders[0].has_dogleg);
    const auto& text = *std::get<core::Boxed<core::TextEntity>>(own.content);
    EXPECT_EQ(text.text, "Note");
    EXPECT_EQ(text.height, 3) << "the style's text height";
    EXPECT_EQ(text.position, (Point3D{6, 5, 0}));
    EXPECT_EQ(own.style.landing_gap, 1);
    EXPECT_EQ(own.style.dogleg_length, 5);

    // The meaning of a code depends on the open brace it stands in. 304 is the text directly
    // inside the context but opens a line inside a leader, and 10 is the landing point of the
    // leader in one block and a line point in the next.
    auto standard = read_as<core::MLeaderEntity>(dxf_text({{0, "MULTILEADER"},
                                                           {100, "AcDbMLeader"},
                                                           {300, "CONTEXT_DATA{"},
                                                           {41, "4"},
                                                           {12, "10"},
                                                           {22, "10"},
                                                           {32, "0"},
                                                           {304, "Hello"},
                                                           {302, "LEADER{"},
                                                           {10, "8"},
                                                           {20, "10"},
                                                           {30, "0"},
                                                           {304, "LEADER_LINE{"},
                                                           {10, "0"},
                                                           {20, "0"},
                                                           {30, "0"},
                                                           {10, "4"},
                                                           {20, "6"},
                                                           {30, "0"},
                                                           {305, "}"},
                                                           {303, "}"},
                                                           {301, "}"},
                                                           {41, "8"},
                                                           {42, "3"}}));
    ASSERT_EQ(standard.leaders.size(), 1u);
    EXPECT_EQ(standard.leaders[0].arrow_head_position, (Point3D{0, 0, 0}));
    // The first point of the line becomes the arrow head and the others become vertices. The
    // landing point (8, 10) is read before them but has to be put last, so that the vertices run
    // from the arrow towards the text.
    EXPECT_EQ(standard.leaders[0].vertices, (std::vector<Point3D>{{4, 6, 0}, {8, 10, 0}}));
    const auto& st = *std::get<core::Boxed<core::TextEntity>>(standard.content);
    EXPECT_EQ(st.text, "Hello");
    EXPECT_EQ(st.height, 4);
    // After the context data its codes mean the dogleg length and the arrow size; the context
    // gives neither here.
    EXPECT_EQ(standard.style.text_height, 4);
    EXPECT_EQ(standard.style.dogleg_length, 8);
    EXPECT_EQ(standard.style.arrow_size, 3);
}

TEST(ReadTable, CellsWidthsAndBounds) {
    // Each 176 begins a cell, and cells fill the rows from left to right, so with three columns
    // the fourth one is cells[1][0]. Only the first 1 of a cell counts. The third cell has no text
    // but still takes its place, and the record may end before all six cells have come. The third
    // column has no 142 and gets the width 10.
    auto t = read_as<core::TableEntity>(dxf_text({{0, "TABLE"},
                                                  {10, "1"},
                                                  {20, "2"},
                                                  {91, "2"},
                                                  {92, "3"},
                                                  {140, "9"},
                                                  {142, "10"},
                                                  {142, "20"},
                                                  {176, "1"},
                                                  {1, "a"},
                                                  {281, "1"},
                                                  {176, "1"},
                                                  {1, "b"},
                                                  {1, "ignored"},
                                                  {176, "1"},
                                                  {176, "1"},
                                                  {1, "\\U+4E2D"}}));
    EXPECT_EQ(t.rows, 2u);
    EXPECT_EQ(t.cols, 3u);
    EXPECT_EQ(t.style.header_row_height, 9);
    EXPECT_EQ(t.style.column_widths, (std::vector<double>{10, 20, 10}));
    EXPECT_EQ(t.cells[0][0].text, "a");
    EXPECT_TRUE(t.cells[0][0].merged);
    EXPECT_EQ(t.cells[0][1].text, "b");
    EXPECT_EQ(t.cells[1][0].text, "\xE4\xB8\xAD");

    auto huge = read_as<core::TableEntity>(
        dxf_text({{0, "ACAD_TABLE"}, {91, "2000000000"}, {92, "2000000000"}}));
    // The counts come from the file and decide how much is allocated, so their product must stay
    // within 250000 cells. The cast makes the multiplication 64 bits wide, otherwise a product
    // that wrapped round could pass the check.
    EXPECT_LE(static_cast<std::uint64_t>(huge.rows) * huge.cols, 250000u);

    // "Qty" then "Arial" in the binary data of a table without rows and columns.
    auto binary = read_as<core::TableEntity>(
        dxf_text({{0, "ACAD_TABLE"}, {310, "030000005100740079000500000041007200690061006C00"}}));
    // Without 91 and 92 the size cannot come from the record, so the table gets one row of three
    // columns and the first text found goes into its first cell.
    EXPECT_EQ(binary.cols, 3u);
    EXPECT_EQ(binary.rows, 1u);
    EXPECT_EQ(binary.cells[0][0].text, "Qty");
}

TEST(ReadViewportToleranceUnderlay, OwnAndStandard) {
    // In a record without markers 71 holds the circle sides and 341 the frozen layers as full ids.
    // An id that cannot be parsed is dropped and the rest is kept, so one layer remains. The scale
    // given in 46 is used as it is, although height by view height would be 10 / 40.
    auto v = read_as<core::ViewportEntity>(dxf_text({{0, "VIEWPORT"},
                                                     {10, "5"},
                                                     {40, "20"},
                                                     {41, "10"},
                                                     {69, "2"},
                                                     {45, "40"},
                                                     {71, "64"},
                                                     {90, "1"},
                                                     {91, "1"},
                                                     {46, "0.5"},
                                                     {70, "1"},
                                                     {341, "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
                                                     {341, "junk"}}));
    EXPECT_EQ(v.id, 2);
    EXPECT_EQ(v.view_height, 40);
    EXPECT_EQ(v.circle_sides, 64u);
    EXPECT_TRUE(v.locked);
    EXPECT_TRUE(v.viewport_on);
    EXPECT_EQ(v.scale_factor, 0.5);
    EXPECT_EQ(v.frozen_layers.size(), 1u);

    // Standard records name frozen layers by handle, so the handle must be known before the read:
    // 331 is hexadecimal, and 2A finds the entry made for 0x2A. The random id shows that the layer
    // really came through this table and not from a default.
    const core::LayerId frozen = core::LayerId::random();
    dxf::detail::LayerNames layers(core::LayerId{});
    layers.set_handle(0x2A, frozen);
    auto sv = read_one(dxf_text({{0, "VIEWPORT"},
                                 {100, "AcDbViewport"},
                                 {41, "10"},
                                 {45, "40"},
                                 {71, "1"},
                                 {72, "1000"},
                                 {90, "163840"},
                                 {331, "2A"}}),
                       nullptr, &layers);
    // Here 72 holds the circle sides and 71 is something else, so taking 71 would give 1. 163840 =
    // 131072 + 32768 has the off bit but not the lock bit 16384. With no 46, the scale is the
    // height 10 over the view height 40, 0.25.
    const auto& standard = core::entity_get<core::ViewportEntity>(*sv);
    EXPECT_EQ(standard.circle_sides, 1000u);
    EXPECT_FALSE(standard.locked);
    EXPECT_FALSE(standard.viewport_on) << "bit 131072: off";
    EXPECT_EQ(standard.scale_factor, 0.25);
    EXPECT_EQ(standard.frozen_layers, (std::vector<core::LayerId>{frozen}));

    // A standard record is on unless its status is 0 or its flags carry the off bit; the
    // program's own data (91 beside 90, no subclass markers) is only for records without them.
    struct OnOff {
        const char* status;
        const char* flags;
        bool on, locked;
    };
    // A status of -1 still counts as on, and only 0 is off by itself. In the fourth row the off
    // bit wins over a status of 2. In the last one 557088 = 524288 + 32768 + 32 has neither the
    // off bit nor the lock bit 16384, so other flags must not affect the two answers.
    for (const OnOff& c : {OnOff{"1", "0", true, false}, OnOff{"-1", "0", true, false},
                           OnOff{"0", "0", false, false}, OnOff{"2", "131072", false, false},
                           OnOff{"3", "16384", true, true}, OnOff{"4", "557088", true, false}}) {
        SCOPED_TRACE(std::string(c.status) + " " + c.flags);
        auto vp = read_as<core::ViewportEntity>(dxf_text({{0, "VIEWPORT"},
                                                          {100, "AcDbEntity"},
                                                          {100, "AcDbViewport"},
                                                          {40, "20"},
                                                          {41, "10"},
                                                          {68, c.status},
                                                          {69, "2"},
                                                          {90, c.flags}}));
        EXPECT_EQ(vp.viewport_on, c.on);
        EXPECT_EQ(vp.locked, c.locked);
    }

    // Codes 2 and 3 are tolerance values and 4 to 6 the datums. Empty or absent ones are left out
    // instead of keeping a gap, so C from code 6 moves up to second place, and an index in the
    // list does not tell which code it came from.
    auto own = read_as<core::ToleranceEntity>(
        dxf_text({{0, "TOLERANCE"}, {1, "{\\Fgdt;j}"}, {2, "0.1"}, {3, ""}, {4, "A"}, {6, "C"}}));
    EXPECT_EQ(own.tolerance_values, (std::vector<std::string>{"0.1"}));
    EXPECT_EQ(own.datum_refs, (std::vector<std::string>{"A", "C"}));
    auto standard_tol = read_as<core::ToleranceEntity>(dxf_text({{0, "TOLERANCE"},
                                                                 {100, "AcDbFcf"},
                                                                 {3, "ISO-25"},
                                                                 {1, "%%v{\\Fgdt;j}"},
                                                                 {11, "0"},
                                                                 {21, "1"}}));
    EXPECT_TRUE(standard_tol.tolerance_values.empty()) << "3 is the dimension style";
    EXPECT_DOUBLE_EQ(standard_tol.rotation, M_PI / 2);

    // The type of the underlay comes from the name of the record. Each 11/21 pair adds a corner to
    // the clip boundary, so a repeated code must be collected and not overwrite the one before.
    // The scale is not given and becomes 1.
    auto u = read_as<core::UnderlayEntity>(dxf_text(
        {{0, "DWFUNDERLAY"}, {1, "plan.dwf"}, {11, "0"}, {21, "0"}, {11, "1"}, {21, "1"}}));
    EXPECT_EQ(u.underlay_type, core::UnderlayType::Dwf);
    EXPECT_EQ(u.path, "plan.dwf");
    EXPECT_EQ(u.scale, 1);
    EXPECT_EQ(u.clip_boundary.size(), 2u);
}
