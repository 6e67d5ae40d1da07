// Decoding the legacy code pages of files before R2007 into UTF-8 with iconv.
#include "code_page.h"

#include "cad/core/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace cad::dxf::detail {

namespace {

bool same_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The value of a header variable: the line after the group code that follows its name. Only the
// HEADER section is searched; none when the variable is absent.
std::optional<std::string_view> header_value(std::string_view text, std::string_view name) {
    const std::size_t end = std::min(text.find("ENDSEC"), text.size());
    const std::string_view header = text.substr(0, end);
    std::size_t at = 0;
    while ((at = header.find(name, at)) != std::string_view::npos) {
        const std::size_t line_end = header.find('\n', at);
        if (line_end == std::string_view::npos) return std::nullopt;
        // The name must be a whole value line, not part of another name.
        const std::string_view line = trimmed(header.substr(at, line_end - at));
        if (line != name) {
            at = line_end;
            continue;
        }
        const std::size_t code_end = header.find('\n', line_end + 1);
        if (code_end == std::string_view::npos) return std::nullopt;
        const std::size_t value_end = std::min(header.find('\n', code_end + 1), header.size());
        return trimmed(header.substr(code_end + 1, value_end - code_end - 1));
    }
    return std::nullopt;
}

}  // namespace

std::string_view iconv_name_of_code_page(std::string_view dwg_code_page) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"ANSI_874", "TIS-620"}, {"ANSI_932", "SHIFT_JIS"}, {"ANSI_936", "GBK"},
        {"ANSI_949", "CP949"},   {"ANSI_950", "BIG5"},      {"ANSI_1250", "CP1250"},
        {"ANSI_1251", "CP1251"}, {"ANSI_1252", "CP1252"},   {"ANSI_1253", "CP1253"},
        {"ANSI_1254", "CP1254"}, {"ANSI_1255", "CP1255"},   {"ANSI_1256", "CP1256"},
        {"ANSI_1257", "CP1257"}, {"ANSI_1258", "CP1258"},   {"DOS437", "CP437"},
        {"DOS850", "CP850"},     {"DOS866", "CP866"},       {"GB2312", "GBK"},
        {"BIG5", "BIG5"},
    };
    for (const auto& [dwg, iconv] : kNames) {
        if (same_ascii(dwg, dwg_code_page)) return iconv;
    }
    return {};
}

std::string_view legacy_code_page_of(std::string_view text) {
    // AC1021 (R2007) and later are UTF-8 whatever code page they name.
    auto version = header_value(text, "$ACADVER");
    if (version && version->size() == 6 && version->substr(0, 2) == "AC" && *version >= "AC1021") {
        return {};
    }
    auto page = header_value(text, "$DWGCODEPAGE");
    return page ? iconv_name_of_code_page(*page) : std::string_view{};
}

namespace {

constexpr std::uint16_t kShiftJisPairs[] = {
#include "shift_jis_table.inc"
};
constexpr std::size_t kShiftJisTrails = 0xFC - 0x40;  // 0x40-0xFC without 0x7F
static_assert(std::size(kShiftJisPairs) == (0x9F - 0x81 + 1 + 0xFC - 0xE0 + 1) * kShiftJisTrails);

bool shift_jis_lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The code point of a two-byte sequence, or 0 when the pair decodes to nothing.
std::uint16_t shift_jis_pair(unsigned lead, unsigned trail) {
    if (!shift_jis_lead(lead) || trail < 0x40 || trail > 0xFC || trail == 0x7F) return 0;
    const std::size_t row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
    const std::size_t column = trail - 0x40 - (trail > 0x7F ? 1 : 0);
    return kShiftJisPairs[row * kShiftJisTrails + column];
}

// Shift_JIS as the page's TextDecoder reads it (Windows-31J, with the NEC and IBM rows): iconv's
// converters differ between glibc and the WebAssembly build's libc, and from the browser's, in
// those rows and in marks such as the wave dash, so both roads would show a file differently.
// A lead byte without a partner is one U+FFFD; an ASCII byte after it is read again on its own.
std::string shift_jis_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b >= 0xA1 && b <= 0xDF) {
            core::append_utf8(out, 0xFF61 + (b - 0xA1));
        } else if (shift_jis_lead(b) && i + 1 < bytes.size()) {
            const unsigned trail = static_cast<unsigned char>(bytes[i + 1]);
            const std::uint16_t cp = shift_jis_pair(b, trail);
            core::append_utf8(out, cp ? cp : 0xFFFD);
            if (cp || trail >= 0x80) ++i;
        } else {
            core::append_utf8(out, 0xFFFD);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> code_page_to_utf8(std::string_view bytes, const char* iconv_name) {
    if (std::string_view(iconv_name) == "SHIFT_JIS") return shift_jis_to_utf8(bytes);
    iconv_t cd = iconv_open("UTF-8", iconv_name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // No character of these code pages takes more than three bytes of UTF-8 per byte it takes
    // here, nor does the U+FFFD that stands for an undecodable byte.
    std::string out(bytes.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::size_t done = 0;
    while (in_left > 0) {
        char* o = out.data() + done;
        std::size_t o_left = out.size() - done;
        const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        done = out.size() - o_left;
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // An invalid or cut-short sequence: one replacement character for its first byte.
        if (out.size() - done < 3) out.resize(out.size() * 2);
        std::memcpy(out.data() + done, "\xEF\xBF\xBD", 3);
        done += 3;
        ++in;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.resize(done);
    return out;
}

}  // namespace cad::dxf::detail
