// Parsing and printing of viewport scale texts.
#include "cad/core/viewport_xp_scale.h"

#include <cmath>

#include <fmt/format.h>

#include "cad/core/field.h"
#include "cad/core/text_case.h"

namespace cad::core {

namespace {

// NaN and infinities fail the check too: "nan=1XP" is no scale.
bool positive(double v) { return std::isfinite(v) && v > 0.0; }

// Infinity equals its own truncation, so the finite check is what keeps it from counting as whole.
bool whole(double v) { return std::isfinite(v) && std::trunc(v) == v; }

}  // namespace

// Splits the text at its equals sign and reads a number or fraction on each side. " 1=50xp " is
// trimmed, loses its suffix and gives 1 paper unit to 50 drawing units; "1=50" without the suffix
// gives the same.
std::variant<XpScale, std::string> parse_xp_scale(std::string_view given) {
    std::string_view text = trim_whitespace(given);
    if (text.empty()) return std::string("empty XP scale string");
    if (text.size() >= 2) {
        std::string_view tail = text.substr(text.size() - 2);
        if (tail == "XP" || tail == "xp" || tail == "Xp") text.remove_suffix(2);
    }
    std::size_t eq = text.find('=');
    // Exactly one equals sign is allowed, so "1=2=3" is refused. The message quotes the text as
    // given, before trimming.
    if (eq == std::string_view::npos || text.find('=', eq + 1) != std::string_view::npos) {
        return fmt::format("invalid XP scale format: '{}'", given);
    }
    XpScale scale;
    auto paper = parse_number_or_fraction(text.substr(0, eq));
    if (auto* err = std::get_if<std::string>(&paper)) return "paper_units: " + *err;
    auto drawing = parse_number_or_fraction(text.substr(eq + 1));
    if (auto* err = std::get_if<std::string>(&drawing)) return "drawing_units: " + *err;
    scale.paper_units = std::get<double>(paper);
    scale.drawing_units = std::get<double>(drawing);
    if (!positive(scale.paper_units)) return std::string("paper_units must be positive");
    if (!positive(scale.drawing_units)) return std::string("drawing_units must be positive");
    return scale;
}

// Both numbers share one style: 1 and 50 print as "1=50XP", but 1 and 2.5 as "1.0000=2.5000XP",
// because one broken number gives both four decimals.
std::string format_xp_scale(double paper_units, double drawing_units) {
    if (whole(paper_units) && whole(drawing_units)) {
        return fmt::format("{:.0f}={:.0f}XP", paper_units, drawing_units);
    }
    return fmt::format("{:.4f}={:.4f}XP", paper_units, drawing_units);
}

}  // namespace cad::core
