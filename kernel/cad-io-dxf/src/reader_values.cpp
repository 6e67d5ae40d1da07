// Conversions of group values (integers, reals, angles, handles, escaped text), white-space
// trimming and the extrusion test, plus the typed lookups of Record built on them.
#include "cad/dxf/reader_values.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include <fast_float/fast_float.h>

#include "cad/core/utf8.h"

namespace cad::dxf {

namespace {

inline bool ascii_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Byte length of a non-ASCII white-space character at the start of [p, p + n), or 0.
std::size_t leading_wide_space(const unsigned char* p, std::size_t n) {
    if (n >= 2 && p[0] == 0xC2 && (p[1] == 0x85 || p[1] == 0xA0)) return 2;
    if (n >= 3) {
        if (p[0] == 0xE1 && p[1] == 0x9A && p[2] == 0x80) return 3;
        if (p[0] == 0xE2 && p[1] == 0x80 &&
            ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF)) {
            return 3;
        }
        if (p[0] == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) return 3;
        if (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80) return 3;
    }
    return 0;
}

// Byte length of a non-ASCII white-space character that ends at p + n, or 0.
std::size_t trailing_wide_space(const unsigned char* p, std::size_t n) {
    if (n >= 2 && p[n - 2] == 0xC2 && (p[n - 1] == 0x85 || p[n - 1] == 0xA0)) return 2;
    if (n >= 3 && leading_wide_space(p + n - 3, 3) == 3) return 3;
    return 0;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

using core::append_utf8;

}  // namespace

std::string_view trim_white_unicode(std::string_view text) {
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        if (ascii_space(p[begin])) {
            ++begin;
        } else if (p[begin] >= 0xC2) {
            std::size_t w = leading_wide_space(p + begin, end - begin);
            if (w == 0) break;
            begin += w;
        } else {
            break;
        }
    }
    while (end > begin) {
        if (ascii_space(p[end - 1])) {
            --end;
        } else if (p[end - 1] >= 0x80) {
            std::size_t w = trailing_wide_space(p + begin, end - begin);
            if (w == 0) break;
            end -= w;
        } else {
            break;
        }
    }
    return text.substr(begin, end - begin);
}

std::optional<std::int32_t> to_int(std::string_view value) {
    const char* p = value.data();
    const char* e = p + value.size();
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == e) return std::nullopt;
    std::int64_t acc = 0;
    for (; p < e; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        acc = acc * 10 + (*p - '0');
        if (acc > 2147483648LL) return std::nullopt;
    }
    if (negative) acc = -acc;
    if (acc > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(acc);
}

bool plain_decimal(const char* p, const char* e, double& out) {
    // Exact powers of ten: every one up to 1e22 is a double without rounding.
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p < e && *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    const char* first = p;
    while (p < e && static_cast<unsigned>(*p - '0') < 10) digits = digits * 10 + (*p++ - '0');
    std::size_t count = static_cast<std::size_t>(p - first);
    std::size_t decimals = 0;
    if (p < e && *p == '.') {
        const char* fraction = ++p;
        while (p < e && static_cast<unsigned>(*p - '0') < 10) digits = digits * 10 + (*p++ - '0');
        decimals = static_cast<std::size_t>(p - fraction);
        count += decimals;
    }
    // Past 19 digits the integer may have wrapped; past 2^53 it is no longer exact as a double.
    if (p != e || count == 0 || count > 19 || digits > (std::uint64_t{1} << 53) ||
        decimals >= std::size(kTens)) {
        return false;
    }
    // Both operands exact, so the one rounding of the division is the correctly rounded value.
    const double v = static_cast<double>(digits) / kTens[decimals];
    out = negative ? -v : v;
    return true;
}

std::optional<double> to_real(std::string_view value) {
    const char* p = value.data();
    const char* e = p + value.size();
    if (p < e && *p == '+') {
        ++p;
        if (p < e && (*p == '+' || *p == '-')) return std::nullopt;
    }
    if (double plain; plain_decimal(p, e, plain)) return plain;
    if (p == e || e[-1] == ')') return std::nullopt;  // no "nan(...)" payloads
    double out = 0.0;
    auto r = fast_float::from_chars(p, e, out);
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    return out;
}

std::optional<double> to_angle(std::string_view value) {
    auto r = to_real(value);
    if (!r) return std::nullopt;
    return *r * kDegToRad;
}

std::optional<std::uint64_t> to_handle(std::string_view value) {
    const char* p = value.data();
    const char* e = p + value.size();
    if (p < e && *p == '+') ++p;
    if (p == e) return std::nullopt;
    std::uint64_t out = 0;
    auto r = std::from_chars(p, e, out, 16);
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    return out;
}

std::uint16_t to_shape_number(std::string_view value) {
    const char* p = value.data();
    const char* e = p + value.size();
    if (p < e && *p == '+') ++p;
    if (p == e) return 0;
    std::uint32_t acc = 0;
    for (; p < e; ++p) {
        if (*p < '0' || *p > '9') return 0;
        acc = acc * 10 + static_cast<std::uint32_t>(*p - '0');
        if (acc > 0xFFFF) return 0;
    }
    return static_cast<std::uint16_t>(acc);
}

std::string decode_text(std::string_view value) {
    std::size_t slash = value.find('\\');
    if (slash == std::string_view::npos) return std::string(value);
    std::string out;
    out.reserve(value.size());
    out.append(value.substr(0, slash));
    const std::size_t n = value.size();
    std::size_t i = slash;
    while (i < n) {
        char c = value[i];
        if (c == '\\' && i + 7 <= n && (value[i + 1] == 'U' || value[i + 1] == 'u') &&
            value[i + 2] == '+') {
            std::uint32_t cp = 0;
            bool ok = true;
            for (std::size_t k = 3; k < 7 && ok; ++k) {
                int d = hex_digit(value[i + k]);
                ok = d >= 0;
                cp = cp * 16 + static_cast<std::uint32_t>(d);
            }
            // A high and a low surrogate escaped one after the other are one character.
            if (ok && cp >= 0xD800 && cp <= 0xDBFF && i + 14 <= n && value[i + 7] == '\\' &&
                (value[i + 8] == 'U' || value[i + 8] == 'u') && value[i + 9] == '+') {
                std::uint32_t low = 0;
                bool low_ok = true;
                for (std::size_t k = 10; k < 14 && low_ok; ++k) {
                    int d = hex_digit(value[i + k]);
                    low_ok = d >= 0;
                    low = low * 16 + static_cast<std::uint32_t>(d);
                }
                if (low_ok && low >= 0xDC00 && low <= 0xDFFF) {
                    append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                    i += 14;
                    continue;
                }
            }
            if (ok && (cp < 0xD800 || cp > 0xDFFF)) {
                // Characters past the first plane come from our writer as "\U+1XXXX" in upper
                // case. Only that plane is taken: in the higher ones the four-digit reading
                // (punctuation such as U+201C or U+3001 followed by a digit) is far more common.
                if (value[i + 1] == 'U' && value[i + 3] == '1' && i + 8 <= n &&
                    upper_hex(value[i + 4]) && upper_hex(value[i + 5]) && upper_hex(value[i + 6]) &&
                    upper_hex(value[i + 7])) {
                    append_utf8(out, cp * 16 + static_cast<std::uint32_t>(hex_digit(value[i + 7])));
                    i += 8;
                } else {
                    append_utf8(out, cp);
                    i += 7;
                }
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::string decode_owned_text(std::string&& value) {
    if (value.find('\\') == std::string::npos) return std::move(value);
    return decode_text(std::string_view(value));
}

bool is_flipped_extrusion(const Record& record) {
    if (record.size() < 2) return false;
    auto z = record.real_value(230);
    if (!z || !(*z < 0.0)) return false;
    auto small = [&](std::int32_t code) {
        auto v = record.real_value(code);
        return !v || std::fabs(*v) < 0.015625;
    };
    return small(210) && small(220);
}

// ---- Record lookups ----

std::optional<std::int32_t> Record::int_value(std::int32_t code) const {
    auto v = first(code);
    return v ? to_int(*v) : std::nullopt;
}

std::int32_t Record::int_or(std::int32_t code, std::int32_t fallback) const {
    return int_value(code).value_or(fallback);
}

// Infinite and not-a-number values are refused as if the code were absent: no coordinate,
// size or angle of a drawing is meaningful with them, and loops and casts downstream hang or
// overflow on them.
std::optional<double> Record::real_value(std::int32_t code) const {
    auto v = first(code);
    if (!v) return std::nullopt;
    auto r = to_real(*v);
    return r && std::isfinite(*r) ? r : std::nullopt;
}

double Record::real_or(std::int32_t code, double fallback) const {
    return real_value(code).value_or(fallback);
}

double Record::angle_or(std::int32_t code, double fallback_radians) const {
    auto v = real_value(code);
    if (!v) return fallback_radians;
    // Angles of a million turns and more carry no direction worth keeping exactly; folding them
    // into one turn keeps every later sweep and step count small.
    const double a = *v * kDegToRad;
    return std::fabs(a) < 1e6 ? a : std::fmod(a, 2 * std::numbers::pi);
}

std::string Record::text_or(std::int32_t code, std::string_view fallback) const {
    auto v = first(code);
    return v ? decode_text(*v) : std::string(fallback);
}

std::optional<std::uint64_t> Record::handle_value(std::int32_t code) const {
    auto v = first(code);
    return v ? to_handle(*v) : std::nullopt;
}

std::vector<double> Record::reals(std::int32_t code) const {
    // Counted first, so that a long list is one allocation, not one per doubling.
    std::size_t count = 0;
    for (std::size_t i = 1; i < pairs_.size(); ++i) count += pairs_[i].code == code;
    std::vector<double> out;
    if (count == 0) return out;
    out.reserve(count);
    for (std::size_t i = 1; i < pairs_.size(); ++i) {
        if (pairs_[i].code != code) continue;
        if (auto r = to_real(pairs_[i].value); r && std::isfinite(*r)) out.push_back(*r);
    }
    return out;
}

std::vector<core::Point3D> Record::points(std::int32_t code) const {
    std::size_t count = 0;
    for (std::size_t i = 1; i < pairs_.size(); ++i) count += pairs_[i].code == code;
    std::vector<core::Point3D> out(count);
    // Each coordinate's values fill their places in order, malformed ones left out.
    std::size_t filled[3] = {0, 0, 0};
    for (std::size_t i = 1; i < pairs_.size(); ++i) {
        const std::int32_t c = pairs_[i].code;
        const int axis = c == code ? 0 : c == code + 10 ? 1 : c == code + 20 ? 2 : -1;
        if (axis < 0 || filled[axis] >= count) continue;
        if (auto r = to_real(pairs_[i].value); r && std::isfinite(*r)) {
            double core::Point3D::*member = axis == 0   ? &core::Point3D::x
                                            : axis == 1 ? &core::Point3D::y
                                                        : &core::Point3D::z;
            out[filled[axis]++].*member = *r;
        }
    }
    out.resize(std::min(filled[0], filled[1]));
    return out;
}

}  // namespace cad::dxf
