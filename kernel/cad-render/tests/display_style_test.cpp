// What the display list tells the page about how an entity looks beyond its geometry: the
// linetype's dash pattern, 3D faces as outlines, wide polylines, spline knots, attributes at their
// own stored size and paper-space entities only in their layout.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cad/core/change_journal.h"
#include "cad/core/layout.h"
#include "cad/render/display_list.h"
#include "render_fixture.h"

using namespace render_test;
using namespace cad::render;
using nlohmann::json;

namespace {

// The same key of every record of a binary list, looked up in "g" (or "m") as the page merges them.
std::vector<json> binary_key(const std::vector<std::uint8_t>& bytes, const char* key) {
    // Yields exactly one entry per record, in record order, so an index here matches the same
    // index in the JSON list. A record without the key gives null instead of being skipped.
    std::vector<json> out;
    auto b = read_binary(bytes);
    for (const auto& rec : b.records) {
        json merged = rec.value("m", json::object());
        // `update` overwrites, so a key present in both objects takes its value from "g"; swapping
        // the two would let "m" win.
        merged.update(rec.value("g", json::object()));
        out.push_back(merged.value(key, json()));
    }
    return out;
}

}  // namespace

// Five drawn items are checked by position, so the order of the `add` calls must match `expected`.
// The JSON list and both binary encoders are held to the same table.
TEST(DisplayStyle, LinetypePatternsFromLayerEntityBlockAndFile) {
    Document doc = new_document();
    LayerId centre = add_layer(doc, "Axes");
    doc.layers.get("Axes")->linetype = "CENTER";
    LayerId own = add_layer(doc, "Own");
    doc.layers.get("Own")->linetype = "FENCE";
    Linetype fence;
    fence.name = "FENCE";
    // Positive numbers are dashes, negative ones gaps and zero a dot. The pattern must arrive
    // unchanged through the layer that names it.
    fence.elements = {2.0, -1.0, 0.0, -1.0};
    doc.linetypes.insert(fence);

    Line by_layer = new_line({0, 0, 0}, {10, 0, 0});
    by_layer.props.layer = centre;
    add_entity(doc, Entity{by_layer});
    Line from_file = by_layer;
    // The copy above also took the first line's properties; fresh ones keep the two entities from
    // sharing them.
    from_file.props = new_entity_properties();
    from_file.props.layer = own;
    add_entity(doc, Entity{from_file});
    Circle hidden = new_circle({0, 0, 0}, 5);
    hidden.props.linetype = LineType::Hidden;
    add(doc, hidden);
    add(doc, new_line({0, 0, 0}, {1, 1, 0}));  // continuous: no pattern
    Line in_block = new_line({0, 0, 0}, {1, 0, 0});
    // The line has no linetype of its own here: it takes Phantom from the reference below, which
    // is why the last expected pattern has six elements.
    in_block.props.linetype = LineType::ByBlock;
    define_block(doc, "B", {on0(doc, in_block)});
    BlockEntity ref = new_block_entity("B", {0, 0, 0}, {});
    ref.props.linetype = LineType::Phantom;
    add(doc, ref);

    // The null entry stands for the continuous line, which must have no "ltPattern" key or a null
    // one. The block reference adds no item beyond its member, hence five entries.
    const json expected[] = {{1.25, -0.25, 0.25, -0.25},
                             {2.0, -1.0, 0.0, -1.0},
                             {0.25, -0.125},
                             json(),
                             {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}};
    auto list = list_of(doc);
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(list[i].value("ltPattern", json()), expected[i]) << i;
    }
    for (bool fast : {false, true}) {
        auto got =
            binary_key((fast ? display_list_binary_fast(doc) : display_list_binary(doc)).to_bytes(),
                       "ltPattern");
        ASSERT_EQ(got.size(), std::size(expected));
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << fast << i;
    }
}

TEST(DisplayStyle, FacesWidthsAndSplineKnots) {
    Document doc = new_document();
    SolidEntity face = new_solid({0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0});
    face.is_3dface = true;
    add(doc, face);
    Polyline wide = new_polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false);
    // The last two numbers of each entry are the start and end width at that vertex. The third
    // vertex has no entry and is padded with 0, 0, so three vertices give six numbers.
    wide.vertex_widths = {{{0, 0, 0}, 0, 2, 2}, {{10, 0, 0}, 0, 1, 0}};
    add(doc, wide);
    Spline s = new_spline({{0, 0, 0}, {5, 10, 0}, {10, 0, 0}}, 2);
    // Three control points at degree 2 need 3 + 2 + 1 = 6 knots, and one weight each.
    s.knots = {0, 0, 0, 1, 1, 1};
    s.weights = {1, 2, 1};
    add(doc, s);

    auto list = list_of(doc);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["type"], "3DFace");
    ASSERT_EQ(list[0]["edges"].size(), 4u);
    // Edges follow the corner order, so index 2 runs from the third corner (4, 3) to the fourth
    // (0, 3).
    EXPECT_EQ(list[0]["edges"][2], json({{"x1", 4.0}, {"x2", 0.0}, {"y1", 3.0}, {"y2", 3.0}}));
    EXPECT_EQ(list[1]["widths"], json({2.0, 2.0, 1.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(list[2]["knots"], json({0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(list[2]["weights"], json({1, 2, 1}));
    for (const char* key : {"widths", "knots", "weights"}) {
        auto got = binary_key(display_list_binary_fast(doc).to_bytes(), key);
        auto slow = binary_key(display_list_binary(doc).to_bytes(), key);
        EXPECT_EQ(got, slow) << key;
        // Equality alone would also hold if both encoders dropped the key. Widths belong to record
        // 1, the polyline; knots and weights to record 2, the spline.
        EXPECT_FALSE(got[key == std::string("widths") ? 1 : 2].is_null()) << key;
    }
}

TEST(DisplayStyle, AttributesKeepTheirStoredHeightAndRotation) {
    Document doc = new_document();
    define_block(doc, "Tag", {on0(doc, new_line({0, 0, 0}, {1, 0, 0}))});
    const double turn = std::numbers::pi / 6;
    BlockEntity ref = new_block_entity("Tag", {10, 20, 0}, {});
    // With a scale of 2 and a turn of 30°, applying the reference's transform to the attribute
    // again would give height 5 and a rotation of 60° instead of 2.5 and 30°.
    ref.scale_x = ref.scale_y = 2;
    ref.rotation = turn;
    AttributeRef a;
    a.tag = "NO";
    a.value = "A-1";
    a.position = {12, 21, 0};
    a.height = 2.5;
    a.rotation = turn;  // stored in drawing space: the reference's turn is already in it
    ref.attributes.push_back(a);
    // Two rows repeat the attribute as well, so one stored attribute yields two items.
    ref.edit_rare().row_count = 2;
    ref.edit_rare().row_spacing = 100;
    add(doc, ref);

    auto list = list_of(doc);
    std::vector<json> attrs;
    for (const auto& item : list) {
        if (item.value("isAttrib", false)) attrs.push_back(item);
    }
    ASSERT_EQ(attrs.size(), 2u);
    for (const auto& t : attrs) {
        EXPECT_DOUBLE_EQ(t["height"].get<double>(), 2.5);
        EXPECT_NEAR(t["rotation"].get<double>(), turn, 1e-12);
    }
    // The first row's attribute stays at its stored position, neither scaled nor turned about the
    // insertion point (10, 20).
    EXPECT_DOUBLE_EQ(attrs[0]["x"].get<double>(), 12);
    // The second row lies 100 units along the reference's turned Y axis.
    EXPECT_NEAR(attrs[1]["x"].get<double>(), 12 - 100 * std::sin(turn), 1e-9);
    // With a 30° turn the second attribute lies near (-38, 107.6). The spacing of 100 is not
    // multiplied by the reference's scale.
    EXPECT_NEAR(attrs[1]["y"].get<double>(), 21 + 100 * std::cos(turn), 1e-9);
}

TEST(DisplayStyle, PaperSpaceEntitiesOnlyInTheirLayout) {
    Document doc = new_document();
    // `std::get` throws if `add_layout` returns its other alternative, so a failed setup ends the
    // test here.
    const LayoutId sheet = std::get<LayoutId>(
        add_layout(cad::core::edit_member<&cad::core::Document::layouts>(doc), "Sheet"));
    add(doc, new_line({0, 0, 0}, {1, 0, 0}));
    Line border = new_line({0, 0, 0}, {420, 297, 0});
    border.props.space = Space::paper(sheet);
    add(doc, border);
    add(doc, [&] {
        ViewportEntity v = new_viewport({5, 5, 0}, 10, 8);
        v.props.space = Space::paper(sheet);
        return v;
    }());

    // Model space is current at first, so neither the border nor the viewport is listed, in JSON
    // or in the binary form.
    EXPECT_EQ(list_of(doc).size(), 1u);
    EXPECT_EQ(read_binary(display_list_binary_fast(doc).to_bytes()).n, 1u);
    ASSERT_FALSE(
        set_current_layout(cad::core::edit_member<&cad::core::Document::layouts>(doc), sheet));
    // No entity changed since the first count; switching the current layout alone takes the list
    // from 1 item to 3.
    EXPECT_EQ(list_of(doc).size(), 3u);
}
