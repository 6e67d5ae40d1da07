/*
 * Checks the built-in system variable defaults and how typed readers treat a value stored under
 * another type. The first test inspects the raw rows and then the SysVars built from them, so a
 * row lost or merged on the way shows as a size other than 69. The second starts from an empty
 * SysVars and stores its own values.
 */
#include <gtest/gtest.h>

#include <set>

#include "cad/core/sys_vars.h"

using namespace cad::core;

TEST(SysVarDefaults, SixtyNineVariablesOfThreeTypes) {
    const auto& rows = sysvar_defaults();
    ASSERT_EQ(rows.size(), 69u);
    // One counter per alternative of the value variant, indexed by its position; 30 + 29 + 10
    // accounts for all 69 rows.
    int counts[3] = {0, 0, 0};
    std::set<std::string_view> names;
    for (const auto& row : rows) {
        ++counts[row.value.index()];
        names.insert(row.name);
    }
    EXPECT_EQ(names.size(), 69u) << "no name twice";
    EXPECT_EQ(counts[0], 30);
    EXPECT_EQ(counts[1], 29);
    EXPECT_EQ(counts[2], 10);
    EXPECT_EQ(rows.front().name, "FILLMODE");
    EXPECT_EQ(rows[22].name, "CLAYER");
    EXPECT_EQ(rows.back().name, "ANNOALLVISIBLE");

    SysVars vars = default_sys_vars();
    EXPECT_EQ(vars.values.size(), 69u);
    EXPECT_EQ(vars.get_sysvar_int("OSMODE"), 33);
    EXPECT_EQ(vars.get_sysvar_int("AUTOSNAP"), 63);
    EXPECT_EQ(vars.get_sysvar_str("CLAYER"), "0");
    EXPECT_EQ(vars.get_sysvar_str("DIMCLRT"), "ByBlock");
    EXPECT_EQ(vars.get_sysvar_real("LWDEFAULT"), 0.25);
    EXPECT_EQ(vars.get_sysvar_real("UCSYDIRY"), 1.0);
    EXPECT_FALSE(vars.get_sysvar_value("CELWEIGHT").has_value()) << "read with a fallback only";
    EXPECT_FALSE(vars.get_sysvar_value("SNAPBASE_X").has_value());
}

TEST(SysVars, RealReadersTakeAWholeNumberStoredAsInt) {
    SysVars vars;
    vars.set_sysvar_int("LTSCALE", 2);
    EXPECT_EQ(vars.get_sysvar_real("LTSCALE"), 2.0);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*vars.get_sysvar_value("LTSCALE")))
        << "the stored type stays Int";
    vars.set_sysvar_str("LTSCALE", "2");
    EXPECT_FALSE(vars.get_sysvar_real("LTSCALE").has_value()) << "text is not a number";
    // Setting a name again replaces the type as well as the value, and nothing ties CLAYER to
    // text.
    vars.set_sysvar_real("CLAYER", 1.5);
    EXPECT_FALSE(vars.get_sysvar_int("CLAYER").has_value()) << "reals are never narrowed";
}
