// Text helpers of the command engine; the number grammar follows what users type on a command line.
#include "cad/cmd/command_text.h"

#include <cmath>

#include <fmt/format.h>

#include "cad/core/field.h"
#include "cad/core/text_case.h"

namespace cad::cmd {

namespace {

// Trims, capitalises and splits text, and converts between text and numbers. trim and split_words
// share this one set of blanks, so text that is non-empty after trimming splits into at least one
// word. Both return views into the caller's text, which must outlive them.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string upper(std::string_view text) { return cad::core::to_upper_unicode(text); }

std::string keyword(std::string_view text) { return upper(trim(text)); }

// The value is not checked for being finite; parse_finite adds that test.
std::optional<double> parse_real(std::string_view text) {
    auto value = cad::core::parse_float_literal(text);
    if (auto* v = std::get_if<double>(&value)) return *v;
    return std::nullopt;
}

std::optional<double> parse_finite(std::string_view text) {
    auto value = parse_real(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Prints the shortest digits that read back as the same double, so 0.1 stays 0.1.
std::string number_text(double value) { return fmt::format("{}", value); }

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        // After trailing blanks nothing is left to read, and this test keeps an empty word out.
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace cad::cmd
