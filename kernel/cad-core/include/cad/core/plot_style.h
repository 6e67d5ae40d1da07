// Colour-dependent plot styles: the table a plot builds for itself and the entry each colour
// index plots with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/layer.h"

namespace cad::core {

struct PlotStyle {
    double lineweight = 0.25;  // millimetres
    std::uint8_t color_index = 7;
    std::optional<std::array<std::uint8_t, 3>> color_override;  // r, g, b
    std::uint8_t mode = 1;  // 2: entities with this style are not plotted

    bool operator==(const PlotStyle&) const = default;
};

inline constexpr std::uint8_t kPlotModeHidden = 2;

// Entry k belongs to colour index k + 1.
struct PlotStyleTable {
    std::string name;
    std::vector<PlotStyle> entries;
};

// "Vexlora": 255 entries, black strokes, lineweights cycling through seven widths.
PlotStyleTable default_plot_style_table();

// Index 0 takes the first entry; 1..255 the entry of that index. Answers nothing only for a
// table with too few entries.
const PlotStyle* plot_style_for(const PlotStyleTable& table, std::uint8_t color_index);

// The colour index an entity's style is looked up by: its own index, its layer's index for
// ByLayer, else 7 (ByBlock, true colours, a layer that is missing or not indexed).
std::uint8_t plot_color_index(const LayerTable& layers, const Entity& entity);

// The stroke colour of a plotted primitive: the override, else black.
std::string plot_stroke_color(const PlotStyle& style);

}  // namespace cad::core
