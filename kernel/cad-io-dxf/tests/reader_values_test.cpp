// Conversions of group values, text decoding and the extrusion test.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/dxf/reader_values.h"

using namespace cad::dxf;

TEST(ReaderValues, Integers) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"+7", 7},
        {"-12", -12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"12a", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(to_int(text), want) << text;
}

TEST(ReaderValues, Reals) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.5", 1.5},
        {"+2", 2.0},
        {"-0.25", -0.25},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"+1e+2", 100.0},
        {"1,5", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"1e", std::nullopt},
        {"abc", std::nullopt},
        {"+-1", std::nullopt},
        {"1.5x", std::nullopt},
        {"nan(1)", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(to_real(text), want) << text;
    for (const char* text : {"inf", "Infinity", "+INF", "-inf"}) {
        auto v = to_real(text);
        ASSERT_TRUE(v) << text;
        EXPECT_TRUE(std::isinf(*v)) << text;
    }
    for (const char* text : {"nan", "NaN", "-nan"}) {
        auto v = to_real(text);
        ASSERT_TRUE(v) << text;
        EXPECT_TRUE(std::isnan(*v)) << text;
    }
    EXPECT_DOUBLE_EQ(*to_angle("90"), 1.5707963267948966);
    EXPECT_FALSE(to_angle("ninety"));
}

TEST(ReaderValues, HandlesAndShapeNumbers) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"1F", 0x1F},
        {"ff", 0xFF},
        {"+A", 0xA},
        {"0", 0},
        {"FFFFFFFFFFFFFFFF", ~0ULL},
        {"10000000000000000", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"0x1F", std::nullopt},
        {"G", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(to_handle(text), want) << text;
    EXPECT_EQ(to_shape_number("+130"), 130);
    EXPECT_EQ(to_shape_number("65535"), 65535);
    EXPECT_EQ(to_shape_number("65536"), 0);
    EXPECT_EQ(to_shape_number("-1"), 0);
}

TEST(ReaderValues, DecodedText) {
    const std::pair<const char*, const char*> cases[] = {
        {"caf\\U+00E9", "caf\xC3\xA9"},
        {"caf\\u+00e9", "caf\xC3\xA9"},
        {"\\U+4E2D\\U+6587", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"\\U+D83D", "\\U+D83D"},                  // a surrogate is not an escape
        {"\\U+D83D\\U+DE00", "\xF0\x9F\x98\x80"},  // ... but a pair is one character
        {"\\U+D83Dx\\U+DE00", "\\U+D83Dx\\U+DE00"},
        {"\\U+00E", "\\U+00E"},  // fewer than four digits
        {"\\U+00E9A",
         "\xC3\xA9"
         "A"},  // the four digits, then the fifth character
        {"\\U+00E95",
         "\xC3\xA9"
         "5"},
        {"\\U+1F600", "\xF0\x9F\x98\x80"},  // the writer's five-digit form
        {"\\u+1F600",
         "\xE1\xBD\xA0"
         "0"},  // not the writer's form: four digits
        {"\\U+201C1\\U+201D",
         "\xE2\x80\x9C"
         "1"
         "\xE2\x80\x9D"},
        {"1\\U+30012",
         "1\xE3\x80\x81"
         "2"},
        {"\\P and \\\\ stay", "\\P and \\\\ stay"},
        {"\\U+0041", "A"},
        {"plain", "plain"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(decode_text(in), want) << in;
}

TEST(ReaderValues, FlippedExtrusion) {
    struct Case {
        std::vector<GroupPair> record;
        bool flipped;
    };
    const Case cases[] = {
        {{{0, "TEXT"}, {230, "-1"}}, true},
        {{{0, "TEXT"}, {210, "0.001"}, {220, "x"}, {230, "-1.0"}}, true},
        {{{0, "TEXT"}, {210, "0.5"}, {230, "-1"}}, false},
        {{{0, "TEXT"}, {220, "-0.02"}, {230, "-1"}}, false},
        {{{0, "TEXT"}, {230, "1"}}, false},
        {{{0, "TEXT"}, {230, "bad"}}, false},
        {{{0, "TEXT"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_flipped_extrusion(Record(c.record)), c.flipped) << c.record.size();
    }
}

TEST(ReaderValues, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_white(" \t\v\f\r\xC2\x85"
                         "a b\xE1\x9A\x80\xE2\x80\xA8\xE2\x81\x9F"),
              "a b");
    EXPECT_EQ(trim_white("\xE4\xB8\xAD"), "\xE4\xB8\xAD") << "CJK is not white space";
    EXPECT_EQ(trim_white("\xC2\xA9"), "\xC2\xA9");
    EXPECT_EQ(trim_white("   "), "");
}
