// Unicode White_Space recognition and name keys over UTF-8 text.
#include "cad/lisp/text.h"

#include "cad/core/text_case.h"
#include "cad/core/utf8.h"

namespace cad::lisp {

// Gives the byte length of the blank at `pos`, or 0 for no blank and for the end of the text, so a
// caller can test and advance with one result. U+3000, the bytes E3 80 80, gives 3.
std::size_t blank_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) return (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
    // Reads 0 past the end. No continuation byte tested below is 0, so a sequence cut off by the
    // end of the text is no blank.
    auto at = [&](std::size_t k) -> unsigned {
        return pos + k < text.size() ? static_cast<unsigned char>(text[pos + k]) : 0u;
    };
    if (b0 == 0xC2) return (at(1) == 0x85 || at(1) == 0xA0) ? 2 : 0;  // U+0085, U+00A0
    if (b0 == 0xE1) return (at(1) == 0x9A && at(2) == 0x80) ? 3 : 0;  // U+1680
    if (b0 == 0xE2) {
        unsigned b1 = at(1), b2 = at(2);
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3;                            // U+2000..200A, U+2028, U+2029, U+202F
        if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
        return 0;
    }
    if (b0 == 0xE3) return (at(1) == 0x80 && at(2) == 0x80) ? 3 : 0;  // U+3000
    return 0;
}

// The result is a view into `text` and lives no longer than its bytes; text made only of blanks
// gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t n = blank_length(text, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character, then test it.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t n = blank_length(text, start);
        // The blank must end exactly at `end`. For E3 80 80 80 the step back lands on E3 and finds
        // a blank of 3 bytes, one short of the end, so the stray last byte is kept.
        if (n == 0 || start + n != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Builds the upper-case key of a name. Pure ASCII is raised here byte by byte; other names are
// first spelled out and then mapped, as "straße" to "strasse" to "STRASSE".
std::string name_key(std::string_view name) {
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string out(name);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return out;
    }
    // Characters whose upper-case form is longer than one character are spelled out first in
    // lower case letters, which the one-to-one mapping then raises.
    std::string spelled;
    // Only ŉ grows when spelled out, from two bytes to three, so the slack covers four of them
    // before a reallocation.
    spelled.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto b = static_cast<unsigned char>(name[i]);
        auto next = [&](std::size_t k) -> unsigned {
            return i + k < name.size() ? static_cast<unsigned char>(name[i + k]) : 0u;
        };
        if (b == 0xC3 && next(1) == 0x9F) {  // ß
            spelled += "ss";
            ++i;
        } else if (b == 0xC5 && next(1) == 0x89) {  // ŉ
            spelled += "\xCA\xBCn";
            ++i;
        } else if (b == 0xEF && next(1) == 0xAC && next(2) >= 0x80 && next(2) <= 0x86) {
            // Indexed by the third byte less 0x80; the range test above keeps it within the seven
            // entries. EF AC 83 gives index 3, "ffi".
            static constexpr const char* ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
            spelled += ligatures[next(2) - 0x80];
            i += 2;
        } else {
            spelled.push_back(static_cast<char>(b));
        }
    }
    return cad::core::to_upper_unicode(spelled);
}

namespace {

// Length of the UTF-8 sequence at `pos` and its code point; a broken sequence is one byte.
std::size_t decode(std::string_view t, std::size_t pos, char32_t& c) {
    auto b = static_cast<unsigned char>(t[pos]);
    // A continuation byte cannot start a sequence; it gets 0 and falls into the one-byte case
    // below.
    std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len <= 1 || pos + len > t.size()) {
        c = b;
        return 1;
    }
    // Keeps the payload bits of the lead byte. For C3 9F the mask is 0x1F, leaving 3, and the loop
    // makes (3 << 6) | 0x1F = 0xDF.
    c = b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        auto cont = static_cast<unsigned char>(t[pos + k]);
        // Only the lead byte is consumed, so the next call starts at the byte that broke the
        // sequence.
        if ((cont & 0xC0) != 0x80) {
            c = b;
            return 1;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    return len;
}

// Letters of the scripts the case mappings cover.
bool is_cased(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x3FF) ||
           (c >= 0x400 && c <= 0x4FF) || (c >= 0xFF21 && c <= 0xFF3A) ||
           (c >= 0xFF41 && c <= 0xFF5A);
}

char32_t lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Must come before the parity rule, which would turn the even 0x178 into 0x179.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        // Pairs sit side by side, with the capital even except in these two ranges: 0x100 becomes
        // 0x101, 0x139 becomes 0x13A, and 0x13A stays.
        bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return (c % 2 == (odd_upper ? 1u : 0u)) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
    return c;
}

}  // namespace

// Lowers one character at a time but looks at both neighbours, since a capital sigma ending a word
// becomes ς and elsewhere σ.
std::string to_lower_full(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t prev = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t len = decode(text, pos, c);
        if (len == 1 && c >= 0x80) {  // a stray byte stays as it is
            out.push_back(text[pos]);
            prev = 0;
            pos += 1;
            continue;
        }
        char32_t next = 0;
        // At the end of the text `next` stays 0, which is not cased, so a closing sigma still gets
        // its final form.
        if (pos + len < text.size()) decode(text, pos + len, next);
        if (c == 0x130) {
            out += "i\xCC\x87";  // İ: i with a combining dot above
        } else if (c == 0x3A3 && is_cased(prev) && !is_cased(next)) {
            core::append_utf8(out, 0x3C2);
        } else {
            core::append_utf8(out, lower(c));
        }
        prev = c;
        pos += len;
    }
    return out;
}

// The pieces are views into `text`, and a broken byte is a piece of its own, so joined in order
// they give the text back.
std::vector<std::string_view> utf8_chars(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t len = decode(text, pos, c);
        out.push_back(text.substr(pos, len));
        pos += len;
    }
    return out;
}

// Bytes outside A-Z and a-z must match exactly; "É" and "é" differ here.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace cad::lisp
