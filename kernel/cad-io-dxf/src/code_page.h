// Files before R2007 store their texts in the code page their $DWGCODEPAGE names: these turn such
// a file into UTF-8 through iconv, which glibc and Emscripten's libc both provide.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cad::dxf::detail {

// The iconv name of a $DWGCODEPAGE value ("ANSI_936" -> "GBK"), one that glibc and musl both
// know; empty for UTF-8, unknown names and ANSI_1252's plain ASCII neighbours alike.
std::string_view iconv_name_of_code_page(std::string_view dwg_code_page);

// The code page a file's texts are stored in, by the iconv name, or empty when they are UTF-8
// already: R2007 and later files, and files that name no code page iconv knows.
std::string_view legacy_code_page_of(std::string_view text);

// `bytes` in the named code page as UTF-8; a byte that does not decode becomes one U+FFFD. None
// when iconv has no converter of that name.
std::optional<std::string> code_page_to_utf8(std::string_view bytes, const char* iconv_name);

}  // namespace cad::dxf::detail
