// UTF-8 upper-casing over the scripts that have case and appear in drawing names.
#include "cad/core/text_case.h"

#include <cstdint>

#include "cad/core/utf8.h"

namespace cad::core {

namespace {

// Upper-cases UTF-8 text one code point at a time and trims Unicode white space from both ends.
// ASCII bytes take a short path in to_upper_unicode; longer sequences are decoded, mapped by upper
// and encoded again, while undecodable bytes are copied through. Trimming works on the encoded
// bytes directly, with trailing_space reusing the leading test on short tails.
char32_t upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0x80) return c;
    // 0xF7 is the division sign; subtracting 32 would turn it into the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // In these two runs capitals are odd and small letters even, so 0x13A maps to 0x139. The
        // rest of the block pairs the other way round, as in 0x101 to 0x100.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131) return U'I';
        if (c == 0x138 || c == 0x149) return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    // Final sigma shares its capital with the ordinary one; subtracting 32 would give 0x3A2, which
    // is unassigned.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;  // full-width Latin
    return c;
}

// Length of the white-space character at the start of `text`, or 0.
std::size_t leading_space(std::string_view text) {
    if (text.empty()) return 0;
    auto b = static_cast<unsigned char>(text[0]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (b == 0xC2 && text.size() >= 2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
    if (b == 0xE1 && text.size() >= 3 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
    if (b == 0xE2 && text.size() >= 3) {
        // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
        if (at(1) == 0x80 && (at(2) <= 0x8A || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
            return 3;
        if (at(1) == 0x81 && at(2) == 0x9F) return 3;
    }
    if (b == 0xE3 && text.size() >= 3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the white-space character that ends `text`, or 0.
std::size_t trailing_space(std::string_view text) {
    for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
        std::string_view tail = text.substr(text.size() - len);
        // The length must match exactly, so the whole tail is one space. For C2 A0 the lone A0
        // fails and the two-byte tail matches.
        if (leading_space(tail) == len) return len;
    }
    return 0;
}

}  // namespace

// Returns a view into the caller's bytes, valid only as long as they are.
std::string_view trim_whitespace(std::string_view text) {
    while (std::size_t n = leading_space(text)) text.remove_prefix(n);
    while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
    return text;
}

std::string to_upper_unicode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b));
            ++i;
            continue;
        }
        const std::size_t from = i;
        const char32_t c = next_utf8(text, i);
        // A replacement character spelled out in the input as EF BF BD is genuine and is encoded
        // as usual; any other spelling means decoding failed, and the original bytes are kept so
        // that different broken names do not merge.
        if (c == kReplacementChar && text.substr(from, i - from) != "\xEF\xBF\xBD") {
            out.append(text.substr(from, i - from));  // stray bytes kept as they are
            continue;
        }
        // The result can be shorter than the input: dotless i, two bytes, becomes a one-byte I.
        append_utf8(out, upper(c));
    }
    return out;
}

}  // namespace cad::core
