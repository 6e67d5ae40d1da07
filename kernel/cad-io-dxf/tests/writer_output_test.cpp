/*
 * Pins the text that DXF values turn into: reals, handles, escaped strings, the code and value
 * lines that DxfOutput builds from them, and the table of versions. Expected strings are spelled
 * out where the exact form matters, while random reals and awkward characters are read back,
 * through fast_float and decode_text, to show that nothing is lost. DxfOutput writes into the
 * string handed to it, so its tests inspect that string after the calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <fast_float/fast_float.h>

#include "cad/dxf/reader_values.h"
#include "cad/dxf/writer_output.h"

using namespace cad::dxf;

TEST(DxfRealFormat, ShortestTextWithoutExponent) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1, "1"},
        {2.5, "2.5"},
        {0.0625, "0.0625"},
        {0.0000001, "0.0000001"},
        {-3, "-3"},
        {-0.0, "-0"},
        {0, "0"},
        {100, "100"},
        {0.1, "0.1"},
        {1e20, "100000000000000000000"},
        {1.5e-10, "0.00000000015"},
        {-2.5e17, "-250000000000000000"},
        {123.456, "123.456"},
        {std::nan(""), "NaN"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_dxf_real(c.value), c.text) << c.text;
}

TEST(DxfRealFormat, RandomValuesReadBackExactly) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-10, 10);
    std::uniform_int_distribution<int> exp(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes reach up to 10 * 2^30, about 1.07e10, and go down to tiny fractions, so long
        // integer parts and long runs of leading zeros both occur. The fixed seed makes a failure
        // repeatable.
        double v = std::ldexp(mant(rng), exp(rng));
        std::string s = format_dxf_real(v);
        ASSERT_EQ(s.find_first_of("eE"), std::string::npos) << s;
        double back = 0;
        std::string_view sv = s;
        auto r = fast_float::from_chars(sv.data(), sv.data() + sv.size(), back);
        // from_chars accepts a valid prefix, so a stray character after the number shows only in
        // where the parser stopped.
        ASSERT_EQ(r.ptr, sv.data() + sv.size()) << s;
        ASSERT_EQ(back, v) << s;
    }
}

TEST(DxfHandles, UpperHexWithoutPadding) {
    EXPECT_EQ(format_dxf_handle(255), "FF");
    EXPECT_EQ(format_dxf_handle(4096), "1000");
    EXPECT_EQ(format_dxf_handle(31), "1F");
    EXPECT_EQ(format_dxf_handle(0), "0");
}

TEST(DxfEscape, NonAsciiBecomesUnicodeEscapes) {
    EXPECT_EQ(escape_dxf_text("ab\\c"), "ab\\c");
    EXPECT_EQ(escape_dxf_text("\xC2\xB0"), "\\U+00B0");
    EXPECT_EQ(escape_dxf_text("\xE4\xB8\xAD"), "\\U+4E2D");
    // An escape has four hex digits, so a character above U+FFFF is split into a UTF-16 pair:
    // 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give D800 + 3D and lower ten DC00 + 200.
    EXPECT_EQ(escape_dxf_text("\xF0\x9F\x98\x80"), "\\U+D83D\\U+DE00");
    EXPECT_EQ(escape_dxf_text("\xF0\xA0\xAE\xB7"
                              "1"),
              "\\U+D842\\U+DFB7"
              "1");
    EXPECT_EQ(escape_dxf_text("x\xC3\xA9y"), "x\\U+00E9y");
}

// Regression: "\U+20BB71" (U+20BB7, then "1") read back as U+20BB and "71".
TEST(DxfEscape, EveryCharacterReadsBackUnambiguously) {
    // Four of the texts put a hex digit (1, A, 0, b) right after the escaped character, which a
    // decoder taking more than four digits would swallow. The other is U+10FFFF, the highest code
    // point.
    for (const char* text : {"\xF0\xA0\xAE\xB7"
                             "1",
                             "\xF0\x9F\x98\x80"
                             "A",
                             "\xE4\xB8\xAD"
                             "0",
                             "\xF4\x8F\xBF\xBF",
                             "a\xC2\xB0"
                             "b"}) {
        EXPECT_EQ(decode_text(escape_dxf_text(text)), text);
    }
}

TEST(DxfOutputLines, CodesRightAlignedAndValuesNeverBreakLines) {
    std::string text;
    DxfOutput out(text);
    out.text(0, "SECTION");
    out.integer(10, -1);
    out.real(100, 0.5);
    out.text(1, "");
    // CR LF counts as one break and becomes a single \P; a raw break would end the value early and
    // put every later code and value line out of step.
    out.text(1, "a\r\nb");
    out.handle(5, 4096);
    out.escaped(2, "\xC2\xB0");
    out.text(3, "\xC2\xB0");
    EXPECT_EQ(text,
              "  0\nSECTION\n 10\n-1\n100\n0.5\n  1\n\n  1\na\\Pb\n  5\n1000\n  2\n\xC2\xB0\n"
              "  3\n\xC2\xB0\n");
}

TEST(DxfOutputLines, NamesAreUtf8FromR2007AndEscapesBefore) {
    struct Case {
        bool escapes;
        std::string name, written;
    };
    // In the last case E5 A2 starts a three-byte character that B cuts short: the two bytes give
    // one replacement character, and B is kept.
    const Case cases[] = {
        {false, "\xE5\xA2\x99\xE4\xBD\x93", "\xE5\xA2\x99\xE4\xBD\x93"},  // 墙体 as UTF-8
        {true, "\xE5\xA2\x99\xE4\xBD\x93", "\\U+5899\\U+4F53"},
        // A bad byte is one replacement character; the characters after it stay.
        {false,
         "A\xFF"
         "BCDE",
         "A\xEF\xBF\xBD"
         "BCDE"},
        {true,
         "A\xFF"
         "BCDE",
         "A\\U+FFFD"
         "BCDE"},
        {true,
         "A\xE5\xA2"
         "BC",
         "A\\U+FFFD"
         "BC"},
    };
    for (const Case& c : cases) {
        std::string text;
        DxfOutput(text, c.escapes).escaped(2, c.name);
        EXPECT_EQ(text, "  2\n" + c.written + "\n") << c.name;
    }
}

TEST(DxfVersions, TableAndGate) {
    // A wrong size must stop the test here, because the loop indexes six entries.
    ASSERT_EQ(DXF_VERSIONS.size(), 6u);
    const std::size_t counts[] = {16, 18, 19, 19, 28, 28};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(DXF_VERSIONS[i].entity_names.size(), counts[i]);
    EXPECT_TRUE(dxf_version_admits("AC1027", "MULTILEADER"));
    EXPECT_FALSE(dxf_version_admits("AC1015", "WIPEOUT"));
    EXPECT_FALSE(dxf_version_admits("AC1027", "multileader"));
}
