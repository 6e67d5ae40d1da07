// Reading and writing locale.txt and switching the menu's language.
#include "src/app_locale.h"

#include <fstream>
#include <sstream>

#include "src/app_menu.h"

namespace vexlora::host {

namespace {

// Decides between the two interface languages, "en" and "zh-CN", from the bytes of a stored file,
// and writes that choice back. Reading runs from locale_file_path through read_app_locale to
// locale_from_file_content, where a missing folder, an unreadable file or broken UTF-8 ends in
// "zh-CN". The trimming works on bytes and relies on this check having passed first.
// set_app_locale goes the other way: it stores the text, then has a menu built and installed in
// that language.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xe  ? 3
                        : (c >> 3) == 0x1e ? 4
                                           : 0;
        if (n == 0 || i + n > s.size()) return false;
        if (n == 2 && c < 0xc2) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        if (n == 3) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d >= 0xa0)) return false;
        }
        if (n == 4) {
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xf0 && d < 0x90) || (c == 0xf4 && d >= 0x90) || c > 0xf4) return false;
        }
        i += n;
    }
    return true;
}

// Length in bytes of the Unicode white-space character at the start of `s`, or 0.
std::size_t white_space_at(std::string_view s) {
    static constexpr std::string_view kMulti[] = {
        "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
        "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
        "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
        "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
    if (s.empty()) return 0;
    const char c = s.front();
    // These six are single bytes; the multi-byte table holds only characters of two or three
    // bytes, which is why trimming from the end tries no more than three.
    if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') return 1;
    for (std::string_view w : kMulti)
        if (s.substr(0, w.size()) == w) return w.size();
    return 0;
}

// The end is found by testing the last one, two and three bytes as one whole character. For " en"
// followed by e3 80 80, the front loop drops the space, lengths 1 and 2 do not match, length 3
// does, and "en" remains.
std::string_view trim_unicode(std::string_view s) {
    while (std::size_t n = white_space_at(s)) s.remove_prefix(n);
    for (;;) {
        bool cut = false;
        for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
            if (white_space_at(s.substr(s.size() - len)) == len) {
                s.remove_suffix(len);
                cut = true;
                break;
            }
        }
        if (!cut) return s;
    }
}

}  // namespace

std::optional<std::filesystem::path> locale_file_path(platform::App& app) {
    auto dir = app.app_config_dir();
    if (!dir) return std::nullopt;
    return *dir / "locale.txt";
}

std::string locale_from_file_content(const std::optional<std::string>& content) {
    if (!content || !valid_utf8(*content)) return "zh-CN";
    // The comparison is exact, so "EN", "en-US" and an empty file all give "zh-CN".
    return trim_unicode(*content) == "en" ? "en" : "zh-CN";
}

std::string read_app_locale(platform::App& app) {
    const auto path = locale_file_path(app);
    if (!path) return "zh-CN";
    std::ifstream in(*path, std::ios::binary);
    if (!in) return "zh-CN";
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return "zh-CN";
    return locale_from_file_content(s.str());
}

platform::Status set_app_locale(platform::App& app, std::string_view requested) {
    // Reduces the request to one of the two known values, so the file and the menu get the same
    // language and no other text is stored.
    const std::string locale = requested == "en" ? "en" : "zh-CN";
    if (const auto path = locale_file_path(app)) {
        std::error_code ec;
        if (path->has_parent_path()) std::filesystem::create_directories(path->parent_path(), ec);
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        out << locale;
    }
    platform::Menu menu = build_app_menu(locale);
    if (!menu) return std::string("cannot build the menu");
    platform::Menu previous;
    return app.set_app_menu(std::move(menu), &previous);
}

CommandResult set_app_locale_body(CommandCall& call, const std::vector<std::string>& args) {
    if (!call.app) return CommandResult::error("no application");
    // A status that holds text is a failure; an empty one means the menu was installed, and the
    // page gets null.
    if (auto failure = set_app_locale(*call.app, args.at(0))) return CommandResult::error(*failure);
    return CommandResult::null();
}

}  // namespace vexlora::host
