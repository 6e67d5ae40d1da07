// The 256-entry colour index palette and the "#RRGGBB" spelling the page draws with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cad::render {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Rgb&) const = default;
};

// Index 0 (ByBlock in files) is white, like 7 and 255.
Rgb aci_rgb(std::uint8_t index);

// "#" and six upper-case hexadecimal digits.
std::array<char, 7> hex_color(Rgb c);
std::string hex_color_string(Rgb c);

}  // namespace cad::render
