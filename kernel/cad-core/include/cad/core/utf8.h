// UTF-8 encoding, decoding and repair shared by every library that reads or writes text: one
// encoder, one validating decoder, and the repair that replaces each bad sequence with U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cad::core {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Appends the UTF-8 form of `c`; surrogates and values past U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The character that starts at byte `i` of `text`, and moves `i` past it. A sequence that is not
// well formed (bad lead byte, missing or stray continuation byte, overlong form, surrogate, past
// U+10FFFF, cut short by the end) gives U+FFFD and moves `i` past its longest bad prefix only, so
// the bytes after it are read as characters of their own. `i` must be below text.size().
char32_t next_utf8(std::string_view text, std::size_t& i);

// True when every byte sequence of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by one U+FFFD; valid text comes back unchanged.
std::string to_valid_utf8(std::string_view text);

}  // namespace cad::core
