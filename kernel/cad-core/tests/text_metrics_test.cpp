// Widths of one-line texts: the kernel's boxes must end where the page's glyphs end.
#include <gtest/gtest.h>

#include "cad/core/text_metrics.h"

namespace cad::core {
namespace {

TEST(TextAdvance, CharactersCodesAndScripts) {
    constexpr double em = 2048.0 / 1409.0;
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {
        {"", 0},
        {"ABC", 0.9695 + 0.9695 + 1.0497},
        {"il", 0.3229 + 0.3229},
        {"WW", 2 * 1.3719},
        {"中文", 2 * em},
        {"%%c20", 1.0901 + 2 * 0.8084},
        {"%%d", 0.5813},
        {"%%p0.1", 0.8488 + 0.8084 + 0.4038 + 0.8084},
        {"%%uA%%u", 0.9695},
        {"100%%%", 3 * 0.8084 + 1.2924},
        {"%%", 2 * 1.2924},
        {"\xff"
         "A",
         0.8084 + 0.9695},
    };
    for (const auto& c : cases) EXPECT_NEAR(text_advance(c.text), c.want, 1e-9) << c.text;
}

// The advance of this note in Liberation Sans, from the face's own tables: 35.0 capital heights
// (within the rounding of the table).
// Counted as 0.6 of a height per character it came to 27, and the box ended well short of the ink.
TEST(TextAdvance, SentenceMatchesTheFace) {
    EXPECT_NEAR(text_advance("TECHNICAL REQUIREMENTS: break all sharp edges"), 35.0, 0.1);
}

}  // namespace
}  // namespace cad::core
