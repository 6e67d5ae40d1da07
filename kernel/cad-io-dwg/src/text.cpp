// Texts of the DWG reader: version names, error texts, the UTF-8 decoding with replacement and
// the decoding of a drawing's text bytes under its code page.
#include <array>

#include <fmt/format.h>

#include "cad/core/text_case.h"
#include "cad/dwg/reader.h"
#include "objects.h"

namespace cad::dwg {

using core::append_utf8;

// The enumerator's value is the index into kNames, so the table must keep the order of DwgVersion.
std::string_view dwg_version_name(DwgVersion v) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032", "Unknown"};
    return kNames[static_cast<std::size_t>(v)];
}

// InvalidFormat leaves the switch and returns a fixed text, so detail is not shown for that kind.
std::string DwgError::text() const {
    switch (kind) {
        case Kind::Io:
            return fmt::format("IO error: {}", detail);
        case Kind::Parse:
            return fmt::format("Parse error: {}", detail);
        case Kind::UnsupportedVersion:
            return fmt::format("Unsupported DWG version: {}", detail);
        case Kind::Compression:
            return fmt::format("Compression error: {}", detail);
        case Kind::InvalidFormat:
            break;
    }
    return "Invalid file format";
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The code page number of ANSI_1252 in the file header.
constexpr std::uint16_t kCodepage1252 = 30;

// Returns -1 for a character that is not a hex digit, so callers must test the sign before using
// the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Well-formed UTF-8 comes out byte for byte and each ill-formed subpart becomes U+FFFD. dwg_text
// relies on this: output equal to the input means the input was valid.
std::string decode_dwg_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        std::size_t need = 0;
        // lo and hi bound the second byte only. The narrower limits below shut out overlong forms
        // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            append_utf8(out, kReplacement);
            ++i;
            continue;
        }
        // The longest prefix that is still well-formed is one ill-formed subpart.
        std::size_t k = 1;
        // k counts the bytes accepted so far, lead byte included. For E2 82 41, 82 fits and 41
        // does not, so k ends at 2: one U+FFFD is written and 41 is then read as "A".
        for (; k <= need && i + k < n; ++k) {
            const unsigned char b = s[i + k];
            const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
        }
        if (k == need + 1) {
            out.append(bytes.substr(i, need + 1));
        } else {
            append_utf8(out, kReplacement);
        }
        i += k;
    }
    return out;
}

namespace detail {

std::string dwg_text(std::string_view raw, std::uint16_t codepage) {
    std::string bytes;
    // Valid UTF-8 wins over the code page: C3 A9 stays "é" even under 1252, while a lone E9 is
    // ill-formed and is mapped through 1252 to "é".
    if (decode_dwg_text(raw) == raw || codepage != kCodepage1252) {
        bytes = decode_dwg_text(raw);
    } else {
        for (unsigned char c : raw) {
            append_utf8(bytes, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char32_t{c});
        }
    }
    if (bytes.find("\\U+") == std::string::npos) return bytes;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // An escape is seven characters, such as \U+00E9, and the length test keeps the digit loop
        // inside the string.
        if (bytes.compare(i, 3, "\\U+") == 0 && i + 7 <= bytes.size()) {
            char32_t c = 0;
            bool hex = true;
            for (std::size_t k = 3; k < 7; ++k) {
                const int d = hex_digit(bytes[i + k]);
                hex = hex && d >= 0;
                c = (c << 4) | static_cast<char32_t>(d < 0 ? 0 : d);
            }
            // Surrogate values have no UTF-8 form of their own, so such an escape stays in the
            // text as written.
            if (hex && !(c >= 0xD800 && c <= 0xDFFF)) {
                append_utf8(out, c);
                i += 7;
                continue;
            }
        }
        // After a rejected escape only the backslash is copied here, and scanning resumes at the
        // next character.
        out.push_back(bytes[i++]);
    }
    return out;
}

}  // namespace detail

}  // namespace cad::dwg
