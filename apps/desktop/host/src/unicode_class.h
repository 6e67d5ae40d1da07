// Small Unicode helpers: UTF-8 decoding and the letter-or-digit test of window labels.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexlora::host {

// Decodes one code point; returns its byte length, or 0 for a malformed sequence.
std::size_t decode_utf8(std::string_view s, char32_t* cp);

// Alphabetic (letters, letter numbers, spacing marks) or numeric (Nd, Nl, No).
bool is_alphanumeric(char32_t cp);

}  // namespace vexlora::host
