// The shared UTF-8 rules: what decodes, what is repaired to U+FFFD, and that a bad sequence
// never swallows the characters after it.
#include <gtest/gtest.h>

#include "cad/core/utf8.h"

using namespace cad::core;

TEST(Utf8, RepairReplacesEachBadSequenceOnceAndKeepsItsNeighbours) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE5\xA2\x99\xE4\xBD\x93", "\xE5\xA2\x99\xE4\xBD\x93"},  // 墙体 stays
        {"A\xFF"
         "BCDE",
         "A\xEF\xBF\xBD"
         "BCDE"},  // lone bad byte
        {"A\xE5\xA2"
         "BC",
         "A\xEF\xBF\xBD"
         "BC"},                                                    // cut-short sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
        {"x\x80", "x\xEF\xBF\xBD"},                // stray continuation
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // U+FFFD itself is valid
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // past the first plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
        EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.in)));
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
    }
}

// ASCII runs are passed over several bytes at a time: a bad byte or a character is judged
// wherever it stands in or after such a run.
TEST(Utf8, ValidityAtEveryPlaceInALongText) {
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text(20, 'a');
        text[at] = '\xFF';
        EXPECT_FALSE(is_valid_utf8(text)) << "bad byte at " << at;
        text.replace(at, 1, "\xE5\xA2\x99");
        EXPECT_TRUE(is_valid_utf8(text)) << "character at " << at;
        text.erase(at + 2, 1);
        EXPECT_FALSE(is_valid_utf8(text)) << "cut-short character at " << at;
    }
}

TEST(Utf8, EncoderRefusesWhatIsNoCharacter) {
    std::string out;
    append_utf8(out, 0x5899);
    append_utf8(out, 0xD800);
    append_utf8(out, 0x110000);
    append_utf8(out, 0x1F600);
    EXPECT_EQ(out, "\xE5\xA2\x99\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80");
    std::size_t i = 0;
    EXPECT_EQ(next_utf8(out, i), char32_t{0x5899});
    EXPECT_EQ(i, 3u);
}
