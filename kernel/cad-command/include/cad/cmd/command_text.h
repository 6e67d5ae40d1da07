// Text helpers shared by the command engine: trimming, upper-casing of command words and option
// keywords, the number grammar of typed input, and shortest number texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cad::cmd {

// Trims ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim(std::string_view text);
// Upper-cases a word the way command words, aliases and keywords are compared.
std::string upper(std::string_view text);
// trim then upper.
std::string keyword(std::string_view text);

// A decimal floating-point number filling the whole text: optional sign, digits with an optional
// point and exponent, or "inf", "infinity", "nan" in any case. No white space, no hexadecimal.
std::optional<double> parse_real(std::string_view text);
// As parse_real, but only finite values: typed coordinates and distances must be real numbers.
std::optional<double> parse_finite(std::string_view text);

// The shortest text that reads back as the same double ("5", "0.1", "1e+20").
std::string number_text(double value);

// Splits at runs of white space, dropping empty pieces.
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace cad::cmd
