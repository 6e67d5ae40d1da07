// The drawing settings of the header section: units, limits, current table entries, scales and
// dimension values reach the document's variables as a DXF header puts them.
#include <gtest/gtest.h>

#include <variant>

#include "cad/dwg/reader.h"
#include "dwg_test_util.h"

using namespace cad;

namespace {

using Value = core::SysVarValue;

struct HeaderCase {
    const char* file;
    std::vector<std::pair<const char*, Value>> want;
};

// Values the fixtures' writers put into the header; several differ from a new drawing's, so a
// header read out of step shows as a wrong value further down the section.
const std::vector<HeaderCase> kHeaderCases = {
    {"dwg/r2000/point.dwg",
     {{"INSUNITS", std::int64_t{4}},
      {"PDMODE", std::int64_t{3}},
      {"PDSIZE", 1.0},
      {"LIMMIN", std::string("0,0")},
      {"LIMMAX", std::string("420,297")},
      {"CMLSCALE", 20.0},
      {"CLAYER", std::string("0")},
      {"CELTYPE", std::string("ByLayer")},
      {"CECOLOR", std::string("ByLayer")},
      {"CELWEIGHT", std::int64_t{-1}},
      {"LWDISPLAY", std::int64_t{0}},
      {"DIMCLRD", std::string("ByBlock")}}},
    // A drawing set up with its own text style and dimension sizes.
    {"dwg/r2000-kinds/mline.dwg",
     {{"TEXTSTYLE", std::string("OpenSans")},
      {"DIMTXT", 0.25},
      {"DIMASZ", 0.175},
      {"DIMEXO", 0.125},
      {"DIMGAP", 0.1},
      {"DIMSCALE", 1.0},
      {"LTSCALE", 1.0},
      {"TEXTSIZE", 2.5}}},
    // R14 and R13 keep the object snap in the header and have no lineweight settings.
    {"dwg/other-versions/libredwg_r14_basic.dwg",
     {{"OSMODE", std::int64_t{0}},
      {"LIMMAX", std::string("420,297")},
      {"CMLSCALE", 20.0},
      {"TEXTSTYLE", std::string("Standard")}}},
    {"dwg/other-versions/libredwg_r13_basic.dwg",
     {{"OSMODE", std::int64_t{0}}, {"LIMMAX", std::string("420,297")}, {"CMLSCALE", 20.0}}},
};

TEST(DwgHeader, SettingsReachTheDrawingVariables) {
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.file);
        const auto bytes = dwg_test::read_bytes(dwg_test::fixtures_dir() / c.file);
        auto read = dwg::read_dwg(bytes);
        auto* ok = std::get_if<dwg::DwgRead>(&read);
        ASSERT_NE(ok, nullptr);
        for (const auto& [name, want] : c.want) {
            EXPECT_EQ(ok->document.sys_vars->get_sysvar_value(name), want) << name;
        }
    }
}

TEST(DwgHeader, NewObjectsAreNumberedAboveTheHandleSeed) {
    const auto bytes = dwg_test::read_bytes(dwg_test::fixtures_dir() / "dwg/r2000/point.dwg");
    auto read = dwg::read_dwg(bytes);
    auto* ok = std::get_if<dwg::DwgRead>(&read);
    ASSERT_NE(ok, nullptr);
    // The last entity is 3B; the seed is above every object of the file, tables included.
    EXPECT_EQ(ok->document.next_handle, 0x41u);
    EXPECT_EQ(ok->document.current_mline_style, "Standard");
}

// In these R13 and R14 files the current dimension style holds the sizes the header gives as
// current: the style's record is read in its own layout (the flags first, the sizes after),
// not taken from a new drawing's style of the same name. R2000 styles are checked against
// their DXF twins.
TEST(DwgHeader, CurrentDimensionStyleHoldsTheHeadersSizes) {
    for (const char* file : {"dwg/other-versions/libredwg_r14_basic.dwg",
                             "dwg/other-versions/libredwg_r13_basic.dwg"}) {
        SCOPED_TRACE(file);
        auto read = dwg::read_dwg(dwg_test::read_bytes(dwg_test::fixtures_dir() / file));
        auto* ok = std::get_if<dwg::DwgRead>(&read);
        ASSERT_NE(ok, nullptr);
        const core::Document& doc = ok->document;
        const auto name = doc.sys_vars->get_sysvar_value("DIMSTYLE");
        ASSERT_TRUE(name && std::holds_alternative<std::string>(*name));
        const core::DimStyle* style = doc.dim_styles.get(std::get<std::string>(*name));
        ASSERT_NE(style, nullptr);
        const std::pair<const char*, double> sizes[] = {
            {"DIMTXT", style->dimtxt}, {"DIMASZ", style->dimasz}, {"DIMEXO", style->dimexo},
            {"DIMEXE", style->dimexe}, {"DIMGAP", style->dimgap}, {"DIMSCALE", style->dimscale},
            {"DIMTSZ", style->dimtsz}};
        for (const auto& [var, value] : sizes)
            EXPECT_EQ(doc.sys_vars->get_sysvar_value(var), std::optional<Value>(value)) << var;
    }
}

// R2000 names a style's arrow blocks by handle: they resolve to the blocks' names.
TEST(DwgHeader, DimensionStylesNameTheirArrowBlocks) {
    auto read = dwg::read_dwg(
        dwg_test::read_bytes(dwg_test::fixtures_dir() / "dwg/r2000-kinds/dimensions.dwg"));
    auto* ok = std::get_if<dwg::DwgRead>(&read);
    ASSERT_NE(ok, nullptr);
    const core::DimStyle* tick = ok->document.dim_styles.get("EZDXF");
    const core::DimStyle* radius = ok->document.dim_styles.get("EZ_RADIUS_INSIDE");
    ASSERT_TRUE(tick && radius);
    EXPECT_EQ(tick->dimblk, std::optional<std::string>("_ARCHTICK"));
    EXPECT_EQ(tick->dimasz, 0.175);
    EXPECT_EQ(radius->dimblk, std::optional<std::string>("_CLOSEDBLANK"));
    EXPECT_EQ(radius->dimtad, 0);
    EXPECT_EQ(radius->dimzin, 12);
}

}  // namespace
