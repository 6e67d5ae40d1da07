// Widths of one-line texts as the page draws them: a proportional sans-serif face sized so that
// its capitals are one text height tall, with full-width CJK characters beside it.
#pragma once

#include <string_view>

namespace cad::core {

// The advance of a one-line text in text heights, before the width factor. %%c, %%d and %%p
// count as the symbols they stand for; %%u and %%o, which only toggle rules, take no room.
double text_advance(std::string_view utf8);

}  // namespace cad::core
