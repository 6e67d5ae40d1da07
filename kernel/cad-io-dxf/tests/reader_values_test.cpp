// Conversions of group values, text decoding and the extrusion test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "cad/dxf/reader_values.h"

using namespace cad::dxf;

// Checks the conversions that turn the text of a group value into numbers, handles and strings.
// Malformed or out-of-range input must give an empty result, or 0 for shape numbers, instead of a
// partly read value. Plain decimals are held to the C library's result bit for bit, on chosen hard
// cases and on random ones, while plain_decimal alone must decline whatever it cannot convert and
// leave its output as it was. The remaining tests cover escapes in text, the extrusion direction
// and the trimming of Unicode blanks.
TEST(ReaderValues, Integers) {
    // Both ends of the 32-bit range are accepted, and 2147483648, one past the top, gives nothing
    // instead of wrapping. The whole text has to be the number: "12a" does not yield 12.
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
    // A single leading plus and a missing digit on one side of the point are fine. A decimal
    // comma, a hexadecimal prefix, an exponent without digits and trailing letters are not.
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
    // NaN compares unequal even to itself, so these inputs cannot sit in the table above.
    for (const char* text : {"nan", "NaN", "-nan"}) {
        auto v = to_real(text);
        ASSERT_TRUE(v) << text;
        EXPECT_TRUE(std::isnan(*v)) << text;
    }
    // Degrees in, radians out: 90 becomes half of pi.
    EXPECT_DOUBLE_EQ(*to_angle("90"), 1.5707963267948966);
    EXPECT_FALSE(to_angle("ninety"));
}

namespace {

// Comparing the bits tells 0.0 from -0.0, which the == operator treats as equal.
std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// to_real against the C library's correctly rounded conversion, bit for bit (signed zeros too).
void expect_same_as_strtod(const std::string& text) {
    const auto got = to_real(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(bits_of(*got), bits_of(std::strtod(text.c_str(), nullptr))) << text;
}

}  // namespace

// As an example of a tie, 9007199254740993 lies midway between the doubles ending in 992 and 994
// and goes to 992, whose last mantissa bit is even; the number ending in 995 goes up to 996 by the
// same rule.
TEST(ReaderValues, PlainDecimalsRoundAsTheExactRoutine) {
    // Halfway and near-halfway cases, the edge of exact integers (2^53 and just past it), the
    // most digits and decimals the quick road takes and one past each, signed zeros, and values
    // whose shortest form is not what the division of a short integer would suggest.
    const char* hard[] = {
        "0.1",
        "0.2",
        "0.3",
        "0.30000000000000004",
        "1.1",
        "2.675",
        "4.35",
        "8.41",
        "9007199254740992",
        "9007199254740993",
        "9007199254740994",
        "9007199254740995",
        "900719925474099.3",
        "90071992547409.93",
        "0.9007199254740993",
        "1234567890123456789",
        "12345678901234567890",
        "123456789.0123456789",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "1.0000000000000000000001",
        "0.1000000000000000055511151231257827",
        "1.7976931348623157",
        "2.2250738585072014",
        "4.9406564584124654",
        "-0",
        "-0.0",
        "0",
        "0.000",
        "5.",
        ".5",
        "-.5",
        "-5.",
        "00000000000000000000001.5",
        "0.50000000000000011102230246251565",
        "999999.9999999999",
        "3.141592653589793",
        "2.718281828459045",
        "1e22",
        "1e23",
        "-2.5e-3",
    };
    for (const char* text : hard) expect_same_as_strtod(text);

    // Random plain decimals of every length, decimal-point position and sign.
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 200000; ++i) {
        // One to 22 digits, so both short numbers and ones beyond what a 64-bit integer holds turn
        // up.
        const int length = 1 + static_cast<int>(rng() % 22);
        std::string text = rng() % 2 ? "-" : "";
        // The point can stand before any digit or, when it equals the length, after the last; in
        // that case the loop adds none and the line below it appends one half of the time.
        const int point = static_cast<int>(rng() % (length + 1));
        for (int k = 0; k < length; ++k) {
            if (k == point) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        if (point == length && rng() % 2) text += '.';
        expect_same_as_strtod(text);
    }
}

TEST(ReaderValues, PlainDecimalsLeaveTheRestToTheGeneralRoad) {
    // A marker value: if a refused text wrote to the output, it would no longer be 42.
    double out = 42.0;
    for (const char* text : {"", "-", ".", "-.", "+1", "1e3", "1.5x", " 1", "1 ", "--1", "1.2.3",
                             "inf", "nan", "12345678901234567890", "9007199254740993"}) {
        // Some of these are valid numbers, such as "+1", "1e3" and 2^53 + 1. Refusing them means
        // only that to_real must convert them another way.
        EXPECT_FALSE(plain_decimal(text, text + std::strlen(text), out)) << text;
        EXPECT_EQ(out, 42.0) << text;
    }
}

TEST(ReaderValues, HandlesAndShapeNumbers) {
    // Handles are bare hexadecimal of up to 64 bits. Sixteen F digits fit, while a 1 followed by
    // sixteen zeros needs a 65th bit and is refused.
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
    // Shape numbers end at 65535; outside that range the answer is 0, not an empty result.
    EXPECT_EQ(to_shape_number("65536"), 0);
    EXPECT_EQ(to_shape_number("-1"), 0);
}

TEST(ReaderValues, DecodedText) {
    // The expected strings are split after some hex escapes because C++ would otherwise take a
    // following digit or letter such as "A" into the escape. The surrogate pair works out as
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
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
    // The z part must point down, and x and y may stray only slightly: 0.001 still counts as
    // flipped, 0.02 does not. An unreadable y does not prevent a match.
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
    // The encoded blanks here are U+0085, U+1680, U+2028 and U+205F, each two or three bytes long.
    EXPECT_EQ(trim_white(" \t\v\f\r\xC2\x85"
                         "a b\xE1\x9A\x80\xE2\x80\xA8\xE2\x81\x9F"),
              "a b");
    EXPECT_EQ(trim_white("\xE4\xB8\xAD"), "\xE4\xB8\xAD") << "CJK is not white space";
    EXPECT_EQ(trim_white("\xC2\xA9"), "\xC2\xA9");
    EXPECT_EQ(trim_white("   "), "");
}
