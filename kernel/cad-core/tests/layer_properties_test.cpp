/*
 * Checks the rules for layers, for the properties given to new entities, and for multiline styles.
 * Layer 0 carries the nil id, which ties the first two together: a current layer that cannot be
 * resolved comes out as nil and so still leads to layer 0. Current properties are read from system
 * variables, and a value that does not fit falls back to a default instead of failing. Table
 * operations report refusals as messages in their return values.
 */
#include <gtest/gtest.h>

#include "cad/core/current_properties.h"
#include "cad/core/layer.h"
#include "cad/core/mline_style.h"

using namespace cad::core;

TEST(Layers, EveryNewLayerHasItsOwnId) {
    LayerTable table = new_layer_table();
    ASSERT_EQ(table.size(), 1u);
    const Layer& zero = *table.get("0");
    EXPECT_TRUE(zero.id.is_nil());
    EXPECT_EQ(zero.color, Color::aci(7));
    EXPECT_EQ(zero.lineweight, -3.0);
    EXPECT_EQ(zero.linetype, "Continuous");
    EXPECT_TRUE(zero.visible && zero.plottable && !zero.frozen && !zero.locked);

    Layer a = new_layer("A");
    Layer b = new_layer("B");
    EXPECT_FALSE(a.id.is_nil());
    EXPECT_NE(a.id, b.id);
    table.insert(a);
    table.insert(b);
    EXPECT_EQ(find_layer_by_id(table, b.id)->name, "B");
    // The nil id is a real key here: it finds layer 0, while an unknown id finds nothing.
    EXPECT_EQ(find_layer_by_id(table, LayerId::nil())->name, "0");
    EXPECT_EQ(find_layer_by_id(table, LayerId::random()), nullptr);
    EXPECT_EQ(std::get<TableError>(table.remove("0")).message(), "cannot remove reserved name: 0");
}

TEST(CurrentProperties, ColourTexts) {
    struct Case {
        const char* text;
        Color color;
    };
    // A bad colour component does not spoil the rest: x and 300 both become 255. The wrong number
    // of components, or an index outside 0 to 255, gives ByLayer for the whole text. A bare number
    // is read as an index.
    const Case cases[] = {
        {"ByLayer", Color::by_layer()},
        {"ByBlock", Color::by_block()},
        {"bylayer", Color::by_layer()},
        {"RGB:1,2,3", Color::rgb(1, 2, 3)},
        {"RGB:+1,2,3", Color::rgb(1, 2, 3)},
        {"RGB:10,x,30", Color::rgb(10, 255, 30)},
        {"RGB:300,0,0", Color::rgb(255, 0, 0)},
        {"RGB:1,2", Color::by_layer()},
        {"RGB:1,2,3,4", Color::by_layer()},
        {"ACI:5", Color::aci(5)},
        {"ACI:300", Color::by_layer()},
        {"ACI:x", Color::by_layer()},
        {"7", Color::aci(7)},
        {"+0", Color::aci(0)},
        {"256", Color::by_layer()},
        {"-1", Color::by_layer()},
        {"", Color::by_layer()},
        {"red", Color::by_layer()},
    };
    for (const auto& c : cases) EXPECT_EQ(color_from_sysvar_text(c.text), c.color) << c.text;
}

TEST(CurrentProperties, FromSysVarsWithFallbacks) {
    LayerTable layers = new_layer_table();
    Layer walls = new_layer("Walls");
    layers.insert(walls);
    SysVars vars = default_sys_vars();

    CurrentProperties def = current_properties_from_sysvars(vars, layers);
    EXPECT_TRUE(def.layer.is_nil()) << "layer 0";
    EXPECT_EQ(def.color, Color::by_layer());
    EXPECT_EQ(def.linetype, LineType::ByLayer);
    EXPECT_EQ(def.linetype_scale, 1.0);
    EXPECT_EQ(def.lineweight, LineWeight::by_layer());

    vars.set_sysvar_str("CLAYER", "Walls");
    vars.set_sysvar_str("CECOLOR", "ACI:3");
    vars.set_sysvar_str("CELTYPE", "Dashdot");
    vars.set_sysvar_int("CELTSCALE", 2);  // a whole number typed for a real
    // The variable holds hundredths, so 25 becomes a lineweight of 0.25.
    vars.set_sysvar_int("CELWEIGHT", 25);
    CurrentProperties set = current_properties_from_sysvars(vars, layers);
    EXPECT_EQ(set.layer, walls.id);
    EXPECT_EQ(set.color, Color::aci(3));
    EXPECT_EQ(set.linetype, LineType::Dashdot);
    EXPECT_EQ(set.linetype_scale, 2.0);
    EXPECT_EQ(set.lineweight, LineWeight::value(0.25));

    // Layer names match by exact case, so "walls" does not find "Walls".
    vars.set_sysvar_str("CLAYER", "walls");  // no such layer: layer 0
    vars.set_sysvar_str("CELTYPE", "dashed");
    vars.set_sysvar_int("CELWEIGHT", -1);
    CurrentProperties fallback = current_properties_from_sysvars(vars, layers);
    EXPECT_TRUE(fallback.layer.is_nil());
    EXPECT_EQ(fallback.linetype, LineType::ByLayer);
    EXPECT_EQ(fallback.lineweight, LineWeight::by_layer());

    vars.set_sysvar_int("CLAYER", 5);  // not text: layer 0
    layers.entries.erase("0");
    // Another layer remains in the table, so a nil result shows that it is not picked as a
    // substitute.
    layers.insert(walls);
    EXPECT_TRUE(current_properties_from_sysvars(vars, layers).layer.is_nil())
        << "without layer 0 the nil id";
}

TEST(MLineStyles, StandardAndTableRules) {
    MLineStyle standard = standard_mline_style();
    ASSERT_EQ(standard.elements.size(), 2u);
    EXPECT_EQ(standard.elements[1].offset, -0.5);
    EXPECT_FALSE(standard.fill_color.has_value());
    MLineStyleTable table;
    // An empty result means the style was added; otherwise the result holds the reason for
    // refusal.
    EXPECT_FALSE(add_mline_style(table, standard).has_value());
    EXPECT_EQ(add_mline_style(table, standard), "MLineStyle 'Standard' already exists");
    EXPECT_EQ(std::get<std::string>(remove_mline_style(table, "X")), "MLineStyle 'X' not found");
    // Removal hands back the removed style, and the refused second add has left it unchanged.
    EXPECT_EQ(std::get<MLineStyle>(remove_mline_style(table, "Standard")), standard);
}
