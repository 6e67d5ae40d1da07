/*
 * Replaces %<...%> fields in text with values from a context and a clock, and reads numbers
 * written as decimals or fractions. Parsing yields each field's source, code and format;
 * evaluation then puts the value where that source stands in the text. A fixed clock is passed in,
 * so dates and times do not depend on when the tests run. The number parser answers with either a
 * value or a message, and the tests check which one is held before reading it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/field.h"

using namespace cad::core;

namespace {

const FixedClock kDec12At090503(1797066303);  // 2026-12-12 09:05:03 UTC

std::string eval(std::string_view text, const FieldContext& ctx = {}) {
    return evaluate_fields(text, ctx, kDec12At090503);
}

}  // namespace

TEST(Fields, EvaluateByCodeAndFormat) {
    FieldContext plan;
    plan.file_name_full = "plan.v2.dxf";
    plan.file_path = "/d/plan.v2.dxf";
    FieldContext hidden;
    hidden.file_name_full = ".hidden";
    FieldContext pages;
    pages.values = {{"PageNumber", "4"}, {"Custom", "x"}};
    struct Case {
        const char* text;
        const FieldContext* ctx;
        const char* expected;
    };
    const FieldContext empty;
    // FileName drops only the last extension, so plan.v2.dxf gives plan.v2. A code without a value
    // shows its name in brackets, while page number and sheet count fall back to 1.
    const Case cases[] = {
        {"%<Date \\DD.MM.YY%>", &empty, "12.12.26"},
        {"%<Date%>", &empty, "2026-12-12"},
        {"%<date%> %<DATE%>", &empty, "2026-12-12 2026-12-12"},
        {"%<Time%>", &empty, "09:05:03"},
        {"%<Time \\HH-MM%>", &empty, "09-05"},
        {"%<Custom%>", &empty, "[Custom]"},
        {"%<Custom%>", &pages, "x"},
        {"%<FileName%>", &plan, "plan.v2"},
        {"%<FileNameFull%>|%<FilePath%>", &plan, "plan.v2.dxf|/d/plan.v2.dxf"},
        {"%<FileName%>", &hidden, ""},
        {"%<PageNumber%>/%<SheetCount%>", &empty, "1/1"},
        {"%<PageNumber%>", &pages, "4"},
        {"a %<Date \\YYYY%> b %<Date \\YYYY%>", &empty, "a 2026 b 2026"},
        {"%<%> and %<   %>", &empty, "%<%> and %<   %>"},
        {"%< Date %>", &empty, "%< Date %>"},  // parsed, but its trimmed source is not in the text
        {"%%<Date%>", &empty, "%%<Date%>"},    // the second '%' belongs to the first
        {"100% sure", &empty, "100% sure"},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.text, *c.ctx), c.expected) << c.text;
}

TEST(Fields, ParseSplitsNameAndFormat) {
    // The second field contains another one but counts as a single field, which with the unclosed
    // last one makes three.
    auto fields = parse_fields("x %< Date \\ YY \\ ignored %> %<Outer %<Inner%> tail%> %<Time");
    ASSERT_EQ(fields.size(), 3u);
    // The source is rebuilt from the trimmed content, so it can differ from the text as written.
    // The format is only the part between the first and second backslash.
    EXPECT_EQ(fields[0].source, "%<Date \\ YY \\ ignored%>");
    EXPECT_EQ(fields[0].code.kind, FieldCode::Kind::Date);
    EXPECT_EQ(fields[0].format, "YY");
    EXPECT_EQ(fields[1].code.kind, FieldCode::Kind::Unknown)
        << "a nested field ends at its own end";
    EXPECT_EQ(fields[2].code.kind, FieldCode::Kind::Time) << "the text's end closes the field";
    EXPECT_FALSE(fields[2].format.has_value());
}

TEST(Fields, ClockBeforeEpochCountsAsZero) {
    FieldContext ctx;
    // Without the clamp, -5 would give 23:59:55 on the last day of 1969.
    EXPECT_EQ(evaluate_fields("%<Date%> %<Time%>", ctx, FixedClock(-5)), "1970-01-01 00:00:00");
    // 2000 is a leap year because it divides by 400, so a plain century rule would give 1 March.
    EXPECT_EQ(evaluate_fields("%<Date%>", ctx, FixedClock(951782400)), "2000-02-29");
}

TEST(NumberOrFraction, ValuesAndMessages) {
    struct Case {
        const char* text;
        double value;
        const char* error;
    };
    // A null error marks a case that must give a value. Matching quotes and surrounding space,
    // including the wide U+3000, are dropped before parsing. Fraction errors name the side that
    // failed, and a second slash rejects the whole text.
    const Case cases[] = {
        {"1/2", 0.5, nullptr},
        {"\"1/2\"", 0.5, nullptr},
        {"'0.25'", 0.25, nullptr},
        {" 3 / 4 ", 0.75, nullptr},
        {"-2.5e1", -25.0, nullptr},
        {"+.5", 0.5, nullptr},
        {"\u3000 2\t", 2.0, nullptr},
        {"1/0", 0, "fraction denominator is zero"},
        {"1/2/3", 0, "invalid fraction: '1/2/3'"},
        {"abc", 0, "invalid number 'abc': invalid float literal"},
        {"", 0, "invalid number '': cannot parse float from empty string"},
        {"/2", 0, "fraction numerator: cannot parse float from empty string"},
        {"1/x", 0, "fraction denominator: invalid float literal"},
        {"1e", 0, "invalid number '1e': invalid float literal"},
        {".", 0, "invalid number '.': invalid float literal"},
        {"0x10", 0, "invalid number '0x10': invalid float literal"},
    };
    for (const auto& c : cases) {
        auto got = parse_number_or_fraction(c.text);
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.text;
            EXPECT_EQ(std::get<std::string>(got), c.error);
        } else {
            ASSERT_TRUE(std::holds_alternative<double>(got)) << c.text;
            EXPECT_DOUBLE_EQ(std::get<double>(got), c.value) << c.text;
        }
    }
    EXPECT_TRUE(std::isinf(std::get<double>(parse_float_literal("-Infinity"))));
    // NaN never equals itself, so it needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(std::get<double>(parse_float_literal("NaN"))));
}
