// Log line format, colour switch and escaping of page-supplied text.
#include <gtest/gtest.h>

#include "src/logging.h"

namespace vexlora::host {
namespace {

// Compares the log formatter with complete expected lines, and checks the colour switch and the
// escaping function against small sets of inputs. Times are counted in microseconds from the Unix
// epoch, so the expected timestamps do not depend on the machine's clock or time zone.
std::chrono::system_clock::time_point at(long long micros) {
    return std::chrono::system_clock::time_point(std::chrono::microseconds(micros));
}

TEST(LogLine, PlainLineHasTimestampLevelTargetAndMessage) {
    // 2025-05-01T10:00:00.123456Z
    const auto when = at(1746093600LL * 1000000 + 123456);
    // The level is right-aligned in five columns: INFO gets one extra space in front, ERROR none.
    EXPECT_EQ(format_log_line(when, LogLevel::Info, "vexlora_desktop",
                              "Vexlora Desktop starting...", false),
              "2025-05-01T10:00:00.123456Z  INFO vexlora_desktop: Vexlora Desktop starting...\n");
    EXPECT_EQ(format_log_line(at(0), LogLevel::Error, "vexlora_desktop", "x", false),
              "1970-01-01T00:00:00.000000Z ERROR vexlora_desktop: x\n");
}

TEST(LogLine, ColouredLineKeepsTheSameTextAroundEscapeCodes) {
    const std::string line = format_log_line(at(0), LogLevel::Info, "t", "m", true);
    EXPECT_NE(line.find("\x1b["), std::string::npos);
    std::string stripped;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Skips from ESC up to the 'm' that ends the code; the loop's own ++i then steps over that
        // 'm'. The message "m" survives because it stands outside any code.
        if (line[i] == '\x1b') {
            while (i < line.size() && line[i] != 'm') ++i;
            continue;
        }
        stripped += line[i];
    }
    EXPECT_EQ(stripped, format_log_line(at(0), LogLevel::Info, "t", "m", false));
}

TEST(LogLine, NoColorSetAndNotEmptyTurnsColoursOff) {
    EXPECT_TRUE(color_wanted(nullptr));
    EXPECT_TRUE(color_wanted(""));
    EXPECT_FALSE(color_wanted("1"));
    // Being non-empty is what counts, so "0" turns colours off just as "1" does.
    EXPECT_FALSE(color_wanted("0"));
}

TEST(LogLine, ControlCharactersOfPageTextAreEscaped) {
    // The nul case passes its length of 5, since a plain literal would end at the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "a\\nb"},
        {"a\r\nforged INFO line", "a\\r\\nforged INFO line"},
        {"tab\there", "tab\\there"},
        {"\x1b[31mred", "\\u{1b}[31mred"},
        {std::string("nul\0x", 5), "nul\\u{0}x"},
        {"del\x7f", "del\\u{7f}"},
        {"c1\xc2\x85next", "c1\\u{85}next"},
        {"sep\xe2\x80\xa8x", "sep\\u{2028}x"},
        {"中文 stays", "中文 stays"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escape_control_characters(in), out) << in;
}

}  // namespace
}  // namespace vexlora::host
