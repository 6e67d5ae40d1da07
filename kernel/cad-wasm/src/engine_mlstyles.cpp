// The engine's multiline styles: listing, creating or replacing, removing and choosing the
// current one. A style change redraws every multiline, since their element lines follow it.
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include <fmt/format.h>

#include "cad/core/change_journal.h"
#include "cad/core/mline_style.h"
#include "cad/render/aci_palette.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

std::string reply(const char* status, const std::string& message) {
    return json{{"status", status}, {"message", message}}.dump();
}

// The names and the index number written here are forms that color_from accepts, so a listed
// ByLayer, ByBlock or indexed colour can be handed back to mlstyle_set unchanged.
json color_json(const Color& c) {
    switch (c.kind) {
        case Color::Kind::ByLayer:
            return "ByLayer";
        case Color::Kind::ByBlock:
            return "ByBlock";
        case Color::Kind::Aci:
            return c.index;
        case Color::Kind::Rgb:
            return render::hex_color_string({c.r, c.g, c.b});
    }
    // Reached only if kind holds a value outside the enumerators above; the colour then reads as
    // ByLayer.
    return "ByLayer";
}

// A colour index 0..256, "ByLayer", "ByBlock" or "#RRGGBB"; absent means ByLayer.
std::optional<Color> color_from(const json& v) {
    if (v.is_null()) return Color::by_layer();
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        // 256 and 0 stand for ByLayer and ByBlock in the colour index numbering, so they become
        // those kinds and not indexed colours.
        if (i == 256) return Color::by_layer();
        if (i == 0) return Color::by_block();
        if (i > 0 && i < 256) return Color::aci(static_cast<std::uint8_t>(i));
        // An index out of range is refused before the narrowing cast could wrap it: 300 would
        // otherwise turn into 44.
        return std::nullopt;
    }
    // Besides booleans, arrays and objects, this turns away numbers with a fraction part, so 7 is
    // a colour and 7.0 is not.
    if (!v.is_string()) return std::nullopt;
    const std::string s = v.get<std::string>();
    if (s.empty() || s == "ByLayer" || s == "BYLAYER") return Color::by_layer();
    if (s == "ByBlock" || s == "BYBLOCK") return Color::by_block();
    if (s.size() == 7 && s[0] == '#') {
        unsigned value = 0;
        for (char ch : s.substr(1)) {
            // Setting bit 0x20 lowers a letter, so both cases work: 'C' becomes 'c', and 'c' - 'a'
            // + 10 gives 12. The cast to unsigned char is needed because the ctype functions are
            // undefined for negative values.
            const int d =
                std::isxdigit(static_cast<unsigned char>(ch))
                    ? (std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                                                                    : (ch | 0x20) - 'a' + 10)
                    : -1;
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(d);
        }
        // The first digit pair ends up in the highest byte: "#FF8000" gives 0xFF8000, which splits
        // into 255, 128 and 0.
        return Color::rgb(value >> 16 & 255, value >> 8 & 255, value & 255);
    }
    return std::nullopt;
}

}  // namespace

std::string MlstylesService::mlstyle_list() const {
    json styles = json::array();
    for (const auto& [name, style] : doc().mline_styles) {
        json elements = json::array();
        for (const auto& el : style.elements) {
            elements.push_back({{"offset", el.offset},
                                {"color", color_json(el.color)},
                                {"linetype", el.linetype}});
        }
        styles.push_back({{"name", name},
                          {"description", style.description},
                          {"elements", elements},
                          {"flags", style.flags}});
    }
    return json{{"status", "ok"}, {"styles", styles}, {"current", doc().current_mline_style}}
        .dump();
}

std::string MlstylesService::mlstyle_set(const std::string& name, const std::string& description,
                                         const std::string& elements_text, std::int32_t flags) {
    HistoryService::EditScope scope(engine_);
    if (name.empty() || name.find_first_of("<>/\\\":;?*|=`") != std::string::npos) {
        return reply("error", fmt::format("invalid multiline style name: {}", name));
    }
    // With exceptions turned off, malformed text gives a discarded value that is no array, so it
    // gets the same reply as an empty list.
    const json elements = json::parse(elements_text, nullptr, false);
    if (!elements.is_array() || elements.empty()) {
        return reply("error", "a multiline style needs at least one element");
    }
    MLineStyle style;
    // An existing style is copied, so that any field not set below keeps its value. The work is
    // done on this copy, and an error in a later element leaves the stored style untouched.
    if (auto it = doc().mline_styles.find(name); it != doc().mline_styles.end()) style = it->second;
    style.name = name;
    style.description = description;
    // A negative value becomes 0 instead of wrapping to a huge unsigned number.
    style.flags = static_cast<std::uint32_t>(flags < 0 ? 0 : flags);
    // The given list is the complete one; without this, a replaced style would keep its old
    // elements ahead of the new.
    style.elements.clear();
    for (const json& el : elements) {
        // The order of the tests matters: el is const, and indexing a const object by a key it
        // lacks is undefined.
        if (!el.is_object() || !el.contains("offset") || !el["offset"].is_number() ||
            !std::isfinite(el["offset"].get<double>())) {
            return reply("error", "every element needs a finite offset");
        }
        MLineStyleElement out;
        out.offset = el["offset"].get<double>();
        // A missing colour is passed on as null, which color_from takes as ByLayer. A refusal
        // therefore means that the key is present, and the error text can index it.
        const auto color = color_from(el.value("color", json()));
        if (!color) return reply("error", fmt::format("invalid colour: {}", el["color"].dump()));
        out.color = *color;
        if (el.contains("linetype") && el["linetype"].is_string()) {
            out.linetype = el["linetype"].get<std::string>();
        }
        style.elements.push_back(std::move(out));
    }
    // Reached only once every element has passed, so a style is stored whole or not at all.
    edit_member<&Document::mline_styles>(doc()).insert_or_assign(name, std::move(style));
    engine_.history().mark_full_resync();
    return reply("ok", fmt::format("multiline style {} saved", name));
}

std::string MlstylesService::mlstyle_remove(const std::string& name) {
    HistoryService::EditScope scope(engine_);
    if (name == "Standard") return reply("error", "cannot remove the Standard multiline style");
    // A string in the result is the reason for a refusal; the current style is then left alone and
    // no resync is marked.
    auto removed = remove_mline_style(edit_member<&Document::mline_styles>(doc()), name);
    if (auto* message = std::get_if<std::string>(&removed)) return reply("error", *message);
    // The current style must not name one that is gone. Standard can take its place because the
    // check at the top keeps it from being removed here.
    if (*doc().current_mline_style == name)
        edit_member<&Document::current_mline_style>(doc()) = "Standard";
    engine_.history().mark_full_resync();
    return reply("ok", fmt::format("multiline style {} removed", name));
}

std::string MlstylesService::mlstyle_set_current(const std::string& name) {
    HistoryService::EditScope scope(engine_);
    if (!doc().mline_styles.count(name)) {
        return reply("error", fmt::format("MLineStyle '{}' not found", name));
    }
    // Only the choice changes and no style record does, so unlike the two edits above this marks
    // no full resync.
    edit_member<&Document::current_mline_style>(doc()) = name;
    return reply("ok", fmt::format("current multiline style: {}", name));
}

}  // namespace cad::wasm
