/*
 * Checks the viewport options from request to displayed text, and how an entity's colour is turned
 * into a plot style index. Each option is a small request value that run_vport_option applies to
 * the document; its outcome, or its error, is then formatted for comparison. The viewport steps
 * share one document and depend on their order, since the scale and lock set early show up in the
 * later queries and lists.
 */
#include <gtest/gtest.h>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/core/plot_style.h"
#include "cad/core/viewport_options.h"

using namespace cad::core;

namespace {

VportOption set_scale(EntityId id, std::string text) {
    return {VportOption::Kind::SetScale, id, std::move(text), false};
}
VportOption lock(EntityId id, bool on) { return {VportOption::Kind::Lock, id, {}, on}; }
VportOption query(EntityId id) { return {VportOption::Kind::Query, id, {}, false}; }
VportOption list() { return {VportOption::Kind::List, {}, {}, false}; }

// Puts both results into one string, with errors prefixed, so that a table of cases can compare
// either kind.
std::string run(Document& doc, const VportOption& option) {
    auto got = run_vport_option(doc, option);
    if (auto* err = std::get_if<std::string>(&got)) return "error: " + *err;
    return format_vport_outcome(std::get<VportOutcome>(got));
}

}  // namespace

TEST(ViewportOptions, ScaleLockQueryAndList) {
    Document doc = new_document();
    EXPECT_EQ(run(doc, list()), "Viewport Analysis: 0 total, 0 locked\n");

    EntityId a = add_entity(doc, new_viewport({0, 0, 0}, 100, 50));
    EntityId b = add_entity(doc, new_viewport({200, 0, 0}, 100, 50));
    EntityId line = add_entity(doc, new_line({0, 0, 0}, {1, 1, 0}));

    // The factor is drawing units over paper units: 1 / 0.5 = 2. The stored text keeps the ratio
    // as entered, while a query restates it for one paper unit, as 1=2XP.
    EXPECT_EQ(run(doc, set_scale(a, "0.5=1XP")),
              "Viewport scale set to 0.5000=1.0000XP (factor: 2.0000)");
    const auto& vp = entity_get<ViewportEntity>(*get_entity(doc, a));
    EXPECT_EQ(vp.scale_factor, 2.0);
    EXPECT_EQ(vp.standard_scale, "0.5000=1.0000XP");
    EXPECT_EQ(run(doc, query(a)),
              "Scale: 1=2XP (2.0000), Locked: false, On: true, Frozen layers: 0");

    struct Case {
        VportOption option;
        const char* answer;
    };
    // A line's id and an unknown id get the same answer. A malformed scale is refused with its
    // text quoted, and the viewport stays at factor 2, as the query and list below rely on.
    const Case refusals[] = {
        {set_scale(line, "1=2"), "error: Invalid viewport"},
        {set_scale(EntityId::random(), "1=2"), "error: Invalid viewport"},
        {set_scale(a, "2XP"), "error: invalid XP scale format: '2XP'"},
        {lock(line, true), "error: Invalid viewport"},
        {query(line), "error: Invalid viewport"},
    };
    for (const auto& c : refusals) EXPECT_EQ(run(doc, c.option), c.answer);

    EXPECT_EQ(run(doc, lock(a, true)), "Viewport locked");
    EXPECT_EQ(run(doc, set_scale(a, "1=4")),
              "error: Viewport is locked. Unlock first with VPORT → Lock → Off");
    // The refusal on a locked viewport must leave the old factor in place.
    EXPECT_EQ(entity_get<ViewportEntity>(*get_entity(doc, a)).scale_factor, 2.0);

    // Viewport a is at factor 2 and b still at 1, hence the non-uniform notice; once b is set to
    // 1=2 the list reports 2.0 as the common factor.
    EXPECT_EQ(run(doc, list()),
              "Viewport Analysis: 2 total, 1 locked\n  Non-uniform scales detected\n  VP " +
                  a.to_string() + ": 1=2XP (locked: true)\n  VP " + b.to_string() +
                  ": 1=1XP (locked: false)\n");
    EXPECT_EQ(run(doc, set_scale(b, "1=2")), "Viewport scale set to 1=2XP (factor: 2.0000)");
    auto outcome = std::get<VportOutcome>(run_vport_option(doc, list()));
    EXPECT_EQ(std::get<VportList>(outcome).common_factor, 2.0);
    EXPECT_EQ(run(doc, lock(a, false)), "Viewport unlocked");
}

TEST(PlotStyles, ColourIndexOfAnEntity) {
    Document doc = new_document();
    Layer rgb = new_layer("Rgb");
    rgb.color = Color::rgb(1, 2, 3);
    Layer red = new_layer("Red");
    red.color = Color::aci(1);
    doc.layers.insert(rgb);
    doc.layers.insert(red);

    struct Case {
        Color color;
        LayerId layer;
        int index;
    };
    // An indexed colour is used as it is, 0 included, whatever the layer. By-layer takes the
    // layer's index, so red gives 1. Where no index can be found, for a true colour, a by-block
    // colour, a true-colour layer or an unknown layer, the answer is 7.
    const Case cases[] = {
        {Color::aci(5), rgb.id, 5},
        {Color::aci(0), rgb.id, 0},
        {Color::by_layer(), red.id, 1},
        {Color::by_layer(), rgb.id, 7},
        {Color::by_layer(), LayerId::random(), 7},
        {Color::by_block(), red.id, 7},
        {Color::rgb(9, 9, 9), red.id, 7},
    };
    PlotStyleTable table = default_plot_style_table();
    for (const auto& c : cases) {
        Entity line = new_line({0, 0, 0}, {1, 0, 0});
        entity_props(line).color = c.color;
        entity_props(line).layer = c.layer;
        EXPECT_EQ(plot_color_index(doc.layers, line), c.index);
        // Every index reached above, 0 included, must find a style in the default table, and each
        // of them plots black.
        EXPECT_EQ(plot_stroke_color(*plot_style_for(table, plot_color_index(doc.layers, line))),
                  "rgb(0,0,0)");
    }
}
