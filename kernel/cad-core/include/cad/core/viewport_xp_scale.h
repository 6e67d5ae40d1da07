// Viewport scale texts of the form "1=100XP": paper units to drawing units.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace cad::core {

struct XpScale {
    double paper_units = 1.0;
    double drawing_units = 1.0;

    // Drawing units per paper unit.
    double factor() const { return drawing_units / paper_units; }
};

// "a=bXP" (the suffix optional, either part a real or a fraction); both parts must be finite
// and above 0. The failure is the text shown to the user.
std::variant<XpScale, std::string> parse_xp_scale(std::string_view text);

// "{}={}XP" with whole numbers printed as integers, else both with four decimals.
std::string format_xp_scale(double paper_units, double drawing_units);

}  // namespace cad::core
