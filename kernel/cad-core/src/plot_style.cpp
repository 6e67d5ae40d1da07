// The default colour-dependent plot-style table and its look-up by colour index.
#include "cad/core/plot_style.h"

#include <fmt/format.h>

namespace cad::core {

// Entries run in colour order, colour i at position i - 1, because plot_style_for looks up by
// position and never reads color_index.
PlotStyleTable default_plot_style_table() {
    static constexpr double kWeights[7] = {0.25, 0.13, 0.15, 0.3, 0.4, 0.5, 0.7};
    PlotStyleTable table;
    table.name = "Vexlora";
    table.entries.reserve(255);
    for (int i = 1; i <= 255; ++i) {
        PlotStyle style;
        // The weights repeat every seven colours: 1 takes 0.13, 7 wraps to 0.25, 8 takes 0.13
        // again.
        style.lineweight = kWeights[i % 7];
        style.color_index = static_cast<std::uint8_t>(i);
        style.mode = 1;
        table.entries.push_back(style);
    }
    return table;
}

// The result points into the table's entries, so it lasts only until they are reallocated or
// destroyed.
const PlotStyle* plot_style_for(const PlotStyleTable& table, std::uint8_t color_index) {
    // Index 0 shares colour 1's entry, which also keeps the subtraction from wrapping.
    std::size_t k = color_index == 0 ? 0 : color_index - 1u;
    return k < table.entries.size() ? &table.entries[k] : nullptr;
}

std::uint8_t plot_color_index(const LayerTable& layers, const Entity& entity) {
    const EntityProperties& props = entity_props(entity);
    if (props.color.kind == Color::Kind::Aci) return props.color.index;
    if (props.color.kind == Color::Kind::ByLayer) {
        const Layer* layer = find_layer_by_id(layers, props.layer);
        if (layer != nullptr && layer->color.kind == Color::Kind::Aci) return layer->color.index;
    }
    // Reached for other colour kinds, a missing layer, or a layer whose own colour is not Aci.
    return 7;
}

std::string plot_stroke_color(const PlotStyle& style) {
    if (!style.color_override) return "rgb(0,0,0)";
    const auto& c = *style.color_override;
    return fmt::format("rgb({},{},{})", c[0], c[1], c[2]);
}

}  // namespace cad::core
