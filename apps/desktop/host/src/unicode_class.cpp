// UTF-8 decoding and general-category tests through GLib's Unicode tables.
#include "src/unicode_class.h"

#include <glib.h>

namespace vexlora::host {

// Decodes UTF-8 one code point at a time through GLib's validating reader and sorts code points by
// general category, so a caller can step through a string by the returned length and stop at 0,
// which stands for both an empty view and a malformed sequence.
std::size_t decode_utf8(std::string_view s, char32_t* cp) {
    if (s.empty()) return 0;
    const char* end = nullptr;
    // A UTF-8 sequence has at most 4 bytes, and the cap by size keeps the read inside the view.
    const std::size_t len = std::min<std::size_t>(s.size(), 4);
    const gunichar c = g_utf8_get_char_validated(s.data(), static_cast<gssize>(len));
    // GLib answers -1 for an invalid sequence and -2 for one cut short; both become 0, and *cp
    // then stays unwritten.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return 0;
    end = g_utf8_next_char(s.data());
    *cp = c;
    return static_cast<std::size_t>(end - s.data());
}

bool is_alphanumeric(char32_t cp) {
    switch (g_unichar_type(cp)) {
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        // Non-spacing marks are left out, so a lone combining accent falls to the default.
        case G_UNICODE_SPACING_MARK:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

}  // namespace vexlora::host
