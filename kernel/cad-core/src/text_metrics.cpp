// Advance widths of the drawing face in text heights: the page draws texts in Liberation Sans
// (Arial's metrics) and the kernel's boxes, extents and picks must end where its glyphs end.
#include "cad/core/text_metrics.h"

#include <array>
#include <cstddef>

#include "cad/core/utf8.h"

namespace cad::core {

namespace {

// Advances of U+0020 to U+007E in units of the face's capital height (1409 of 2048 em units).
constexpr std::array<double, 95> kAsciiAdvance = {
    0.4038, 0.4038, 0.516,  0.8084, 0.8084, 1.2924, 0.9695, 0.2775, 0.484,  0.484,  0.5656, 0.8488,
    0.4038, 0.484,  0.4038, 0.4038, 0.8084, 0.8084, 0.8084, 0.8084, 0.8084, 0.8084, 0.8084, 0.8084,
    0.8084, 0.8084, 0.4038, 0.4038, 0.8488, 0.8488, 0.8488, 0.8084, 1.4755, 0.9695, 0.9695, 1.0497,
    1.0497, 0.9695, 0.8879, 1.1306, 1.0497, 0.4038, 0.7268, 0.9695, 0.8084, 1.2108, 1.0497, 1.1306,
    0.9695, 1.1306, 1.0497, 0.9695, 0.8879, 1.0497, 0.9695, 1.3719, 0.9695, 0.9695, 0.8879, 0.4038,
    0.4038, 0.4038, 0.682,  0.8084, 0.484,  0.8084, 0.8084, 0.7268, 0.8084, 0.8084, 0.4038, 0.8084,
    0.8084, 0.3229, 0.3229, 0.7268, 0.3229, 1.2108, 0.8084, 0.8084, 0.8084, 0.8084, 0.484,  0.7268,
    0.4038, 0.8084, 0.7268, 1.0497, 0.7268, 0.7268, 0.7268, 0.4855, 0.3776, 0.4855, 0.8488,
};

// One em of the face, in capital heights: the advance of a full-width (CJK) character.
constexpr double kEm = 2048.0 / 1409.0;

bool text_metrics_full_width(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

double text_metrics_char_advance(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return kAsciiAdvance[c - 0x20];
    if (text_metrics_full_width(c)) return kEm;
    if (c == 0xB0) return 0.5813;    // degree sign
    if (c == 0xB1) return 0.8488;    // plus-minus
    if (c == 0x2300) return 1.0901;  // diameter sign
    if (c < 0x20) return 0.0;
    // Other letters of the Latin, Greek and Cyrillic blocks are about a digit wide.
    return 0.8084;
}

}  // namespace

double text_advance(std::string_view utf8) {
    double w = 0.0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8[i] == '%' && i + 2 < utf8.size() && utf8[i + 1] == '%') {
            const char code = static_cast<char>(utf8[i + 2] | 0x20);
            const char32_t symbol = code == 'c'   ? 0x2300
                                    : code == 'd' ? 0xB0
                                    : code == 'p' ? 0xB1
                                                  : 0;
            if (symbol != 0 || code == 'u' || code == 'o' || utf8[i + 2] == '%') {
                w += utf8[i + 2] == '%' ? kAsciiAdvance['%' - 0x20]
                     : symbol != 0      ? text_metrics_char_advance(symbol)
                                        : 0.0;
                i += 3;
                continue;
            }
        }
        w += text_metrics_char_advance(next_utf8(utf8, i));
    }
    return w;
}

}  // namespace cad::core
