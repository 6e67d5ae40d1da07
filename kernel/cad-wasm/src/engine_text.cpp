// Readers of the page's argument texts.
#include "engine_text.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace cad::wasm {

namespace {

// The result is a view into the caller's text, so it lives only as long as that text does. The
// casts matter because std::isspace is undefined for a negative char, which a byte of 0x80 or more
// may be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The whole text must be the number: "12a", an empty text and a value too large for int all give
// nullopt. std::from_chars skips no blanks and takes no plus sign, so callers trim first.
std::optional<int> parse_int(std::string_view s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

namespace {

// A JSON array of plain strings (no escapes), as the page writes a list of ids, read without
// building a document of it: a whole drawing's list holds hundreds of thousands. Answers false
// for any other text (the ids read so far are then dropped), which the full reader takes.
bool read_plain_id_array(std::string_view text, std::vector<core::EntityId>& ids) {
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skip_space();
    if (i == text.size() || text[i] != '[') return false;
    ++i;
    skip_space();
    if (i < text.size() && text[i] == ']') {
        ++i;
    } else {
        // Room for as many ids as the text can hold, each a quoted 36 and a comma.
        ids.reserve(text.size() / 39 + 1);
        // Each turn must begin at an opening quote, so a comma with nothing after it, as in
        // ["…",], answers false.
        for (;;) {
            if (i == text.size() || text[i] != '"') return false;
            const std::size_t start = ++i;
            while (i < text.size() && text[i] != '"') {
                const auto c = static_cast<unsigned char>(text[i]);
                // Escapes need decoding, and control or non-ASCII bytes need the full reader's
                // checks, so any of them ends the quick pass.
                if (c == '\\' || c < 0x20 || c >= 0x80) return false;
                ++i;
            }
            if (i == text.size()) return false;
            // A string that is no id is skipped without failing the list, just as the full reader
            // does, so both give the same ids.
            if (auto id = core::parse_entity_id(text.substr(start, i - start))) ids.push_back(*id);
            ++i;
            skip_space();
            if (i < text.size() && text[i] == ',') {
                ++i;
                skip_space();
                continue;
            }
            if (i < text.size() && text[i] == ']') {
                ++i;
                break;
            }
            return false;
        }
    }
    skip_space();
    // Anything but blanks after the closing bracket makes the text not plain.
    return i == text.size();
}

}  // namespace

std::vector<core::EntityId> parse_id_list(const std::string& json_text) {
    std::vector<core::EntityId> ids;
    if (read_plain_id_array(json_text, ids)) return ids;
    // The quick pass may have stored ids before it gave up; kept, they would appear twice.
    ids.clear();
    // With exceptions off, malformed text yields a discarded value, which is no array, so the
    // answer is an empty list.
    nlohmann::json j = nlohmann::json::parse(json_text, nullptr, false);
    if (!j.is_array()) return ids;
    for (const auto& v : j) {
        if (!v.is_string()) continue;
        if (auto id = core::parse_entity_id(v.get_ref<const std::string&>())) ids.push_back(*id);
    }
    return ids;
}

std::optional<double> parse_real(std::string_view text) {
    text = trim(text);
    // fast_float::from_chars by default refuses a leading plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    auto [p, ec] = fast_float::from_chars(text.data(), text.data() + text.size(), v);
    // The reader accepts "inf" and "nan" as numbers, hence the finite check beside the one for
    // leftover text.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// Any other text, the empty one included, reads as off.
bool parse_switch(std::string_view text) {
    text = trim(text);
    return text == "1" || iequals(text, "true");
}

std::optional<core::Color> parse_color(std::string_view text) {
    text = trim(text);
    if (iequals(text, "bylayer")) return core::Color::by_layer();
    if (iequals(text, "byblock")) return core::Color::by_block();
    // A text that is a whole integer is settled here: 7 is an index, 0 and 256 are the two
    // keywords' colours, and 300 or -1 is refused.
    if (auto index = parse_int(text)) {
        if (*index == 0) return core::Color::by_block();
        if (*index == 256) return core::Color::by_layer();
        if (*index > 0 && *index < 256) return core::Color::aci(static_cast<std::uint8_t>(*index));
        return std::nullopt;
    }
    // Six hex digits fill 24 bits: "#ff8000" gives v = 0xFF8000, and the shifts and narrowing
    // casts leave 255, 128 and 0.
    if (text.size() == 7 && text.front() == '#') {
        unsigned v = 0;
        auto [p, ec] = std::from_chars(text.data() + 1, text.data() + 7, v, 16);
        if (ec != std::errc() || p != text.data() + 7) return std::nullopt;
        return core::Color::rgb(static_cast<std::uint8_t>(v >> 16),
                                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
    }
    // "r,g,b"
    int rgb[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        // The last part runs to the end of the text, so in "1,2,3,4" it is "3,4", which parse_int
        // refuses.
        const std::size_t comma = i < 2 ? text.find(',', start) : text.size();
        if (comma == std::string_view::npos) return std::nullopt;
        auto part = parse_int(trim(text.substr(start, comma - start)));
        if (!part || *part < 0 || *part > 255) return std::nullopt;
        rgb[i] = *part;
        start = comma + 1;
    }
    return core::Color::rgb(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                            static_cast<std::uint8_t>(rgb[2]));
}

std::string id_text(const core::EntityId& id) { return id.to_string(); }

std::string ids_json(const std::vector<core::EntityId>& ids) {
    std::string out;
    write_ids_json(ids, out);
    return out;
}

void write_ids_json(const std::vector<core::EntityId>& ids, std::string& out) {
    if (ids.empty()) {
        out.assign("[]");
        return;
    }
    // `"<id>"` each, a comma between, brackets around: sized once and written in place.
    constexpr std::size_t kQuoted = core::kUuidTextSize + 2;
    // The fill supplies the separators. Two ids of 36 characters take 2 * 39 + 1 = 79: two
    // brackets, two quoted ids of 38 and one comma.
    out.assign(ids.size() * (kQuoted + 1) + 1, ',');
    char* p = out.data();
    *p++ = '[';
    for (const core::EntityId& id : ids) {
        *p++ = '"';
        p = core::write_uuid_text(p, id.bytes);
        *p++ = '"';
        ++p;  // the comma already there, or the place of the closing bracket
    }
    // The last id's separator place is the string's final character.
    p[-1] = ']';
}

void write_packed_ids(const std::vector<core::EntityId>& ids, std::string& out) {
    // Cleared first because callers reuse the string: an empty list must not leave the former
    // reply in it.
    out.clear();
    if (ids.empty()) return;
    // One comma fewer than ids: two of 36 characters take 2 * 37 - 1 = 73. With no ids the
    // subtraction would wrap around, hence the return above.
    out.assign(ids.size() * (core::kUuidTextSize + 1) - 1, ',');
    char* p = out.data();
    for (const core::EntityId& id : ids) p = core::write_uuid_text(p, id.bytes) + 1;
}

}  // namespace cad::wasm
