/*
 * Checks the default plot style table: how a colour index selects an entry, the lineweight it
 * carries, and the stroke colour, which is black unless the style has an override.
 */
#include <gtest/gtest.h>

#include "cad/core/plot_style.h"

using namespace cad::core;

TEST(PlotStyles, DefaultTableByColourIndex) {
    PlotStyleTable table = default_plot_style_table();
    EXPECT_EQ(table.name, "Vexlora");
    ASSERT_EQ(table.entries.size(), 255u);
    struct Case {
        int index;
        int entry_index;
        double lineweight;
    };
    // The table has 255 entries for 256 possible index values, so index 0 shares entry 1 and index
    // 255 takes the last one.
    const Case cases[] = {{0, 1, 0.13}, {1, 1, 0.13}, {2, 2, 0.15},   {6, 6, 0.7},
                          {7, 7, 0.25}, {8, 8, 0.13}, {255, 255, 0.3}};
    for (const auto& c : cases) {
        const PlotStyle* style = plot_style_for(table, static_cast<std::uint8_t>(c.index));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->color_index, c.entry_index) << c.index;
        EXPECT_DOUBLE_EQ(style->lineweight, c.lineweight) << c.index;
        EXPECT_EQ(style->mode, 1);
        EXPECT_EQ(plot_stroke_color(*style), "rgb(0,0,0)");
    }
    PlotStyle red;
    red.color_override = std::array<std::uint8_t, 3>{255, 0, 0};
    EXPECT_EQ(plot_stroke_color(red), "rgb(255,0,0)");
}
