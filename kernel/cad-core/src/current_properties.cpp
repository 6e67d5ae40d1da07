// Reading the current-entity settings out of the system variables, each with its fallback.
#include "cad/core/current_properties.h"

#include "cad/core/text_case.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace cad::core {

namespace {

// Optional '+' then decimal digits only, as an unsigned number; none on anything else.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    // Only one sign is dropped: "+7" reads as 7, while "++7", "-7" and a lone "+" all give none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The digits were checked above, so what still fails here is a number too large for 64 bits:
    // 18446744073709551616 gives none instead of wrapping to 0.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::uint8_t> parse_index(std::string_view text) {
    auto v = parse_unsigned(text);
    // Checked before the cast, which would otherwise turn 256 into 0.
    if (!v || *v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*v);
}

}  // namespace

// The two words are matched with their exact case. Text that fits none of the forms ends as
// ByLayer, so the caller gets a usable colour for whatever the variable holds.
Color color_from_sysvar_text(std::string_view text) {
    if (text == "ByLayer") return Color::by_layer();
    if (text == "ByBlock") return Color::by_block();
    if (text.substr(0, 4) == "RGB:") {
        std::vector<std::string_view> parts;
        std::string_view rest = text.substr(4);
        // Empty parts are kept, so the number of parts is the number of commas plus one: "1,,3"
        // gives three parts, the middle one empty.
        while (true) {
            std::size_t comma = rest.find(',');
            parts.push_back(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (parts.size() != 3) return Color::by_layer();
        // A channel that is empty, not a number or above 255 becomes 255 without giving up the
        // colour: "RGB:10,300,x" gives 10, 255, 255. Only a wrong number of parts falls back to
        // ByLayer.
        auto channel = [](std::string_view part) { return parse_index(part).value_or(255); };
        return Color::rgb(channel(parts[0]), channel(parts[1]), channel(parts[2]));
    }
    if (text.substr(0, 4) == "ACI:") {
        auto index = parse_index(text.substr(4));
        return index ? Color::aci(*index) : Color::by_layer();
    }
    // A bare number means the same as one after "ACI:".
    auto index = parse_index(text);
    return index ? Color::aci(*index) : Color::by_layer();
}

// The place in kLineTypeNames is cast straight to LineType, so the names must stand in the order
// of the enumerators.
LineType linetype_from_sysvar_text(std::string_view text) {
    for (std::size_t i = 0; i < kLineTypeNames.size(); ++i) {
        if (text == kLineTypeNames[i]) return static_cast<LineType>(i);
    }
    return LineType::ByLayer;
}

// Returns the table's own spelling of the name, found without regard to case or surrounding
// blanks. Built-in names are turned away before the table is searched, so an entry called like one
// of them is not returned.
std::string table_linetype_name(std::string_view text, const SymbolTable<Linetype>& linetypes) {
    const std::string wanted = to_upper_unicode(trim_whitespace(text));
    if (wanted.empty()) return {};
    for (const char* known : kLineTypeNames) {
        if (to_upper_unicode(known) == wanted) return {};
    }
    for (const auto& [name, entry] : linetypes.entries) {
        if (to_upper_unicode(name) == wanted) return name;
    }
    return {};
}

CurrentProperties current_properties_from_sysvars(const SysVars& vars, const LayerTable& layers,
                                                  const SymbolTable<Linetype>* linetypes) {
    CurrentProperties props;
    std::string layer_name = vars.get_sysvar_str("CLAYER").value_or("0");
    if (const Layer* layer = layers.get(layer_name)) {
        props.layer = layer->id;
    } else if (const Layer* zero = layers.get("0")) {
        props.layer = zero->id;
    } else {
        props.layer = LayerId::nil();
    }
    props.color = color_from_sysvar_text(vars.get_sysvar_str("CECOLOR").value_or("ByLayer"));
    // One text feeds both fields: a name found only in the table leaves linetype at ByLayer and
    // goes into linetype_name.
    const std::string linetype = vars.get_sysvar_str("CELTYPE").value_or("ByLayer");
    props.linetype = linetype_from_sysvar_text(linetype);
    if (linetypes) props.linetype_name = table_linetype_name(linetype, *linetypes);
    props.linetype_scale = vars.get_sysvar_real("CELTSCALE").value_or(1.0);
    auto weight = vars.get_sysvar_int("CELWEIGHT");
    // Stored in hundredths, so 25 becomes 0.25. A missing or negative value leaves the lineweight
    // that CurrentProperties starts with.
    if (weight && *weight >= 0) {
        props.lineweight = LineWeight::value(static_cast<double>(*weight) / 100.0);
    }
    return props;
}

}  // namespace cad::core
