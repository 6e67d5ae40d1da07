// Case mapping of UTF-8 text for names that are compared case-insensitively (system variables,
// command words, option keywords).
#pragma once

#include <string>
#include <string_view>

#include "cad/core/utf8.h"  // append_utf8, used with these

namespace cad::core {

// Upper-cases ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters; other code points
// (CJK among them) have no case and pass through unchanged.
std::string to_upper_unicode(std::string_view text);

// The text without leading and trailing white space (ASCII and the Unicode space characters,
// the ideographic space of CJK input among them).
std::string_view trim_whitespace(std::string_view text);

}  // namespace cad::core
