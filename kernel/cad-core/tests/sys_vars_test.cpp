/*
 * Covers storing and reading system variables by name, typing a value from its text, and the
 * upper-casing helper. Names are folded to upper case, so any spelling reaches the same entry.
 */
#include <gtest/gtest.h>

#include "cad/core/sys_vars.h"
#include "cad/core/text_case.h"

using namespace cad::core;

TEST(SysVars, NamesAreCaseInsensitiveAndLastTypeWins) {
    SysVars vars;
    vars.set_sysvar_int("osmode", 33);
    EXPECT_EQ(vars.get_sysvar_int("OsMode"), 33);
    vars.set_sysvar_str("OSMODE", "x");
    EXPECT_FALSE(vars.get_sysvar_int("OSMODE").has_value());
    EXPECT_EQ(vars.get_sysvar_str("osmode"), "x");
    vars.set_sysvar_real("ltscale", 2.0);
    EXPECT_FALSE(vars.get_sysvar_int("LTSCALE").has_value()) << "a Real is not narrowed";
    // Two spellings of OSMODE leave one entry, and names come back upper-cased and sorted, not in
    // the order they were set.
    EXPECT_EQ(vars.names(), (std::vector<std::string>{"LTSCALE", "OSMODE"}));
}

TEST(SysVars, ReadOnlyNamesIgnoreSetters) {
    SysVars vars;
    vars.set_sysvar_int("A", 1);
    // Inserted after the first set, which would otherwise be ignored too. The lower-case setter
    // below is still blocked by the upper-case entry.
    vars.read_only_names.insert("A");
    vars.set_sysvar_int("a", 2);
    EXPECT_EQ(vars.get_sysvar_int("A"), 1);
}

TEST(SysVars, TextRuleTypesValues) {
    struct Case {
        const char* text;
        int kind;
    };
    // The whole text must parse, so a leading space or trailing letter makes it text.
    const Case cases[] = {
        {"42", 0},
        {"+42", 0},
        {"-7", 0},
        {"9223372036854775807", 0},
        {"9223372036854775808", 1},  // past 64 bits: a real
        {"1.5", 1},
        {"-2e3", 1},
        {"+.5", 1},
        {"", 2},
        {"+", 2},
        {"abc", 2},
        {"1.5x", 2},
        {" 1", 2},
        {"0x10", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(parse_sysvar_text(c.text).index()), c.kind) << c.text;
    }
    EXPECT_EQ(std::get<std::int64_t>(parse_sysvar_text("+42")), 42);
    EXPECT_DOUBLE_EQ(std::get<double>(parse_sysvar_text("+.5")), 0.5);
}

TEST(TextCase, UpperCasesScriptsWithCaseAndKeepsOthers) {
    EXPECT_EQ(to_upper_unicode("clayer"), "CLAYER");
    // The sharp s stays as it is and is not expanded to SS.
    EXPECT_EQ(to_upper_unicode("straße é ñ"), "STRAßE É Ñ");
    EXPECT_EQ(to_upper_unicode("αβγ жук"), "ΑΒΓ ЖУК");
    EXPECT_EQ(to_upper_unicode("图层a"), "图层A");
}
