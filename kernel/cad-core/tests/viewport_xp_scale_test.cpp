/*
 * Checks the reading and writing of viewport scales given as paper units = drawing units. Parsing
 * answers either the two numbers or an error text that names the side at fault, and the factor is
 * drawing units divided by paper units.
 */
#include <gtest/gtest.h>

#include "cad/core/viewport_xp_scale.h"

using namespace cad::core;

TEST(XpScale, ParseFactorAndText) {
    struct Case {
        const char* text;
        double factor;
        const char* formatted;
    };
    // Spaces, quotes, fractions and a missing suffix are accepted. Whole numbers are written
    // plainly; otherwise both sides get four decimals, so 1/2=1XP becomes 0.5000=1.0000XP.
    const Case cases[] = {
        {"1=2XP", 2.0, "1=2XP"},
        {"1=2xp", 2.0, "1=2XP"},
        {"1=2", 2.0, "1=2XP"},
        {" 1 = 100Xp ", 100.0, "1=100XP"},
        {"0.5=1XP", 2.0, "0.5000=1.0000XP"},
        {"1/2=1XP", 2.0, "0.5000=1.0000XP"},
        {"\"1\"=4", 4.0, "1=4XP"},
    };
    for (const auto& c : cases) {
        auto got = parse_xp_scale(c.text);
        ASSERT_TRUE(std::holds_alternative<XpScale>(got)) << c.text;
        const XpScale& s = std::get<XpScale>(got);
        EXPECT_DOUBLE_EQ(s.factor(), c.factor) << c.text;
        EXPECT_EQ(format_xp_scale(s.paper_units, s.drawing_units), c.formatted) << c.text;
    }
    EXPECT_EQ(format_xp_scale(1, 2.0), "1=2XP") << "what a query shows after 0.5=1XP";
}

TEST(XpScale, Refusals) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Not-a-number and infinity parse as numbers but are refused by the check for a positive size.
    // The suffix is not fully case-blind: XP, xp and Xp are taken off, while xP stays and spoils
    // the number.
    const Case cases[] = {
        {"", "empty XP scale string"},
        {"   ", "empty XP scale string"},
        {"2XP", "invalid XP scale format: '2XP'"},
        {"1=2=3", "invalid XP scale format: '1=2=3'"},
        {"=2", "paper_units: invalid number '': cannot parse float from empty string"},
        {"1=x", "drawing_units: invalid number 'x': invalid float literal"},
        {"1=0", "drawing_units must be positive"},
        {"-1=2", "paper_units must be positive"},
        {"nan=1XP", "paper_units must be positive"},
        {"1=inf", "drawing_units must be positive"},
        {"1=1/0", "drawing_units: fraction denominator is zero"},
        {"1=2xP", "drawing_units: invalid number '2xP': invalid float literal"},
    };
    for (const auto& c : cases) {
        auto got = parse_xp_scale(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.text;
        EXPECT_EQ(std::get<std::string>(got), c.error);
    }
}
