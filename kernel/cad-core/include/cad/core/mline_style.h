// Multiline styles: the parallel lines a multiline is drawn with, kept by name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/entity_properties.h"

namespace cad::core {

struct MLineStyleElement {
    double offset = 0.0;
    std::string linetype = "ByLayer";
    Color color;

    bool operator==(const MLineStyleElement&) const = default;
};

struct MLineStyle {
    double start_angle = 1.5707963267948966;  // radians
    double end_angle = 1.5707963267948966;
    std::optional<Color> fill_color;
    std::string name;
    std::string description;
    std::vector<MLineStyleElement> elements;
    std::uint32_t flags = 0;

    bool operator==(const MLineStyle&) const = default;
};

using MLineStyleTable = std::map<std::string, MLineStyle>;

// "Standard": two lines half a unit either side of the path.
MLineStyle standard_mline_style();

// "MLineStyle '{}' already exists".
std::optional<std::string> add_mline_style(MLineStyleTable& table, MLineStyle style);
// "MLineStyle '{}' not found".
std::variant<MLineStyle, std::string> remove_mline_style(MLineStyleTable& table,
                                                         const std::string& name);

}  // namespace cad::core
