// Conversions the DXF reader applies to group values, each giving none when the value does not
// convert, and the extrusion test that tells which records are mirrored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cad/dxf/reader_pairs.h"

namespace cad::dxf {

inline constexpr double kDegToRad = 0.017453292519943295;

// Optional sign, one or more ASCII digits, nothing else, within the signed 32-bit range.
std::optional<std::int32_t> to_int(std::string_view value);

// Decimal real (optional sign, digits with optional fraction and exponent) or inf, infinity,
// nan in any case. No hexadecimal, no decimal comma, nothing around the number.
std::optional<double> to_real(std::string_view value);

// The quick road of to_real for the plain decimals files mostly hold (an optional '-', digits
// with an optional fraction, no exponent): true with the correctly rounded value when the
// digits fit it exactly, false (out untouched) for anything to be left to the general routine.
bool plain_decimal(const char* first, const char* last, double& out);

// A real in degrees, as radians.
std::optional<double> to_angle(std::string_view value);

// Unsigned 64-bit hexadecimal with an optional leading '+'.
std::optional<std::uint64_t> to_handle(std::string_view value);

// An optional '+' and decimal digits into 16 bits; anything else or an overflow gives 0.
std::uint16_t to_shape_number(std::string_view value);

// Copies the value, replacing each escape \U+XXXX (U or u, four hexadecimal digits of either
// case, not a surrogate) by that character in UTF-8. Characters beyond the first plane come as
// a surrogate pair of escapes, or from our writer as "\U+1XXXX" with five upper-case digits
// (only that plane: further five-digit readings would swallow a digit after punctuation such as
// U+2265 or U+3001).
std::string decode_text(std::string_view value);
// The same, keeping the text's own memory when it holds no escape: a text of megabytes is not
// copied again.
std::string decode_owned_text(std::string&& value);

// Trims the Unicode White_Space set from both ends of UTF-8 text.
std::string_view trim_white_unicode(std::string_view text);
inline std::string_view trim_white(std::string_view text) {
    // Lines are mostly ASCII: blanks are stripped here and only other bytes take the long road.
    const char* b = text.data();
    const char* e = b + text.size();
    auto space = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    while (b < e && space(*b)) ++b;
    while (e > b && space(e[-1])) --e;
    if (b < e &&
        (static_cast<unsigned char>(*b) >= 0x80 || static_cast<unsigned char>(e[-1]) >= 0x80)) {
        return trim_white_unicode(std::string_view(b, static_cast<std::size_t>(e - b)));
    }
    return std::string_view(b, static_cast<std::size_t>(e - b));
}

// A group code line: the integer rule, with a quick road for the short codes files hold.
inline std::optional<std::int32_t> to_code(std::string_view value) {
    const std::size_t n = value.size();
    if (n == 0 || n > 9) return to_int(value);
    const char* p = value.data();
    std::size_t i = 0;
    bool negative = false;
    if (p[0] == '-' || p[0] == '+') {
        negative = p[0] == '-';
        if (n == 1) return std::nullopt;
        i = 1;
    }
    std::int32_t v = 0;
    for (; i < n; ++i) {
        unsigned d = static_cast<unsigned>(p[i] - '0');
        if (d > 9) return std::nullopt;
        v = v * 10 + static_cast<std::int32_t>(d);
    }
    return negative ? -v : v;
}

// The arbitrary-axis test for an extrusion of (0, 0, -1): the first 230 is negative and the
// first 210 and 220 (when present and convertible) are below 1/64 in magnitude.
bool is_flipped_extrusion(const Record& record);

}  // namespace cad::dxf
