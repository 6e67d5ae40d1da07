// The colour index palette: nine fixed colours, 24 hues of ten shades each, six greys.
#include "cad/render/aci_palette.h"

#include <cmath>

namespace cad::render {

namespace {

// Hues from red in 15-degree steps; each hue has five brightness levels, every second shade
// half-saturated (the channel floor at half the brightness).
constexpr double kLevels[5] = {255.0, 165.0, 127.0, 76.0, 38.0};

// Maps a hue number 0 to 23 and a shade 0 to 9 to a colour. In each 60-degree sector one channel
// stays at the maximum, one at the floor and the third moves between them. Hue 2, shade 0 is 30
// degrees: sector 0, frac 0.5, rising 127.5, which gives 255, 127, 0.
Rgb hue_shade(int hue_index, int shade) {
    const double max = kLevels[shade / 2];
    const double min = (shade % 2) ? max * 0.5 : 0.0;
    const double hue = hue_index * 15.0;
    const int sector = static_cast<int>(hue / 60.0);
    const double frac = (hue - sector * 60.0) / 60.0;
    const double rising = min + (max - min) * frac;
    const double falling = max - (max - min) * frac;
    double r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = max, g = rising, b = min;
            break;
        case 1:
            r = falling, g = max, b = min;
            break;
        case 2:
            r = min, g = max, b = rising;
            break;
        case 3:
            r = min, g = falling, b = max;
            break;
        case 4:
            r = rising, g = min, b = max;
            break;
        default:
            r = max, g = min, b = falling;
            break;
    }
    // Rounds down, so 127.5 becomes 127; rounding to nearest would shift the half-way shades by
    // one.
    auto ch = [](double v) { return static_cast<std::uint8_t>(std::floor(v)); };
    return {ch(r), ch(g), ch(b)};
}

// Entries 0 and 7 are both white.
constexpr Rgb kFixed[10] = {{255, 255, 255},    {255, 0, 0},       {255, 255, 0}, {0, 255, 0},
                            {0, 255, 255},      {0, 0, 255},       {255, 0, 255}, {255, 255, 255},
                            {0x41, 0x41, 0x41}, {0x80, 0x80, 0x80}};
constexpr Rgb kGreys[6] = {{0x33, 0x33, 0x33}, {0x50, 0x50, 0x50}, {0x69, 0x69, 0x69},
                           {0x82, 0x82, 0x82}, {0xBE, 0xBE, 0xBE}, {0xFF, 0xFF, 0xFF}};

std::array<Rgb, 256> build_palette() {
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 10; ++i) p[i] = kFixed[i];
    // Index 10 is hue 0, shade 0, and index 249 is hue 23, shade 9, so both arguments stay in
    // hue_shade's range.
    for (int i = 10; i < 250; ++i) p[i] = hue_shade(i / 10 - 1, i % 10);
    for (int i = 250; i < 256; ++i) p[i] = kGreys[i - 250];
    return p;
}

}  // namespace

Rgb aci_rgb(std::uint8_t index) {
    // Built once, on the first call. With 256 entries, no std::uint8_t index can fall outside it.
    static const std::array<Rgb, 256> palette = build_palette();
    return palette[index];
}

// Seven characters without a terminating null, so a caller has to pass the length along with the
// pointer.
std::array<char, 7> hex_color(Rgb c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {'#',
            kHex[c.r >> 4],
            kHex[c.r & 15],
            kHex[c.g >> 4],
            kHex[c.g & 15],
            kHex[c.b >> 4],
            kHex[c.b & 15]};
}

std::string hex_color_string(Rgb c) {
    auto h = hex_color(c);
    return std::string(h.data(), h.size());
}

}  // namespace cad::render
