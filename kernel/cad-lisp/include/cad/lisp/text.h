// UTF-8 helpers of the interpreter: Unicode blanks, name keys (full upper-case mapping) and
// trimming, shared by the reader, the environments and the entry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cad::lisp {

// Byte length of the Unicode White_Space character at `pos`, or 0 when there is none.
std::size_t blank_length(std::string_view text, std::size_t pos);

// The text without Unicode White_Space at either end.
std::string_view trim_blanks(std::string_view text);

// Full Unicode upper-case form used as the key of every name (straße becomes STRASSE).
std::string name_key(std::string_view name);

// Full Unicode lower-case form; a capital sigma that ends a word becomes the final form.
std::string to_lower_full(std::string_view text);

// The text cut into its characters (a stray byte of broken UTF-8 counts as one character).
std::vector<std::string_view> utf8_chars(std::string_view text);

// True when the two texts are equal after mapping ASCII A to Z to lower case (other bytes exact).
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace cad::lisp
