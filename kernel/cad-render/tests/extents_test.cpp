/*
 * Checks the box drawing_extents gives for what a drawing shows, and that it gives none while
 * nothing is placed. The tests build a new document with the fixture's add and define_block, ask
 * for the extents and compare them with numbers worked out by hand or with entity_bounds of the
 * same records. The answer is cached until the entity store changes, so an edit made directly on a
 * stored record shows only after a later change through the store.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "cad/core/change_journal.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/layout.h"
#include "cad/core/text_metrics.h"
#include "cad/render/extents.h"
#include "render_fixture.h"

using namespace render_test;
using cad::render::drawing_extents;

TEST(DrawingExtents, EmptyAndInfiniteLinesOnly) {
    Document doc = new_document();
    EXPECT_FALSE(drawing_extents(doc).has_value());
    add(doc, new_xline({0, 0, 0}, {1, 0, 0}));
    add(doc, new_ray({500, 0, 0}, {0, 1, 0}));
    auto box = drawing_extents(doc);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->min_z, 0.0);
    EXPECT_EQ(box->max_z, 0.0);
    // The union of 200 x 200 squares around the centres of the two boxes.
    const Bounds x = entity_bounds(*get_entity(doc, doc.draw_order[0]));
    const Bounds r = entity_bounds(*get_entity(doc, doc.draw_order[1]));
    // Each infinite line gives a square reaching 100 either way from the middle of its own bounds,
    // so the smaller middle sets min_x and the larger one sets max_y.
    EXPECT_DOUBLE_EQ(box->min_x, std::min((x.min_x + x.max_x) / 2, (r.min_x + r.max_x) / 2) - 100);
    EXPECT_DOUBLE_EQ(box->max_y, std::max((x.min_y + x.max_y) / 2, (r.min_y + r.max_y) / 2) + 100);

    add(doc, new_line({1, 2, 0}, {3, 4, 0}));
    box = drawing_extents(doc);
    EXPECT_EQ(*box, (Bounds{1, 2, 0, 3, 4, 0}));  // infinite lines count only on their own
}

// A circle standing upright along y is seen from above as a segment about its world centre.
TEST(DrawingExtents, AnUprightCircleSpansTheSegmentItIsSeenAs) {
    Document doc = new_document();
    Circle upright = new_circle({0, 300, 0}, 10);
    upright.extrusion = {0, 1, 0};
    add(doc, upright);
    // With its extrusion along y, the circle's centre (0, 300, 0) is in its own plane's axes and
    // lies at world (0, 0, 300). Seen from above it covers x from -10 to 10 at y = 0, so this line
    // alone sets the y range; a centre read as world coordinates would push max_y to 300.
    add(doc, new_line({0, -5, 0}, {0, 5, 0}));
    auto box = drawing_extents(doc);
    ASSERT_TRUE(box);
    EXPECT_DOUBLE_EQ(box->min_x, -10);
    EXPECT_DOUBLE_EQ(box->max_x, 10);
    EXPECT_DOUBLE_EQ(box->min_y, -5);
    EXPECT_DOUBLE_EQ(box->max_y, 5);
}

TEST(DrawingExtents, BlockMembersCountWherePlacedWithArrayOffsets) {
    Document doc = new_document();
    define_block(doc, "B", {on0(doc, new_line({0, 0, 0}, {1, 1, 0}))});
    // Defining a block stores its members but places none of them, so the drawing still counts as
    // empty.
    EXPECT_FALSE(drawing_extents(doc).has_value());
    BlockEntity ref = new_block_entity("B", {100, 0, 0}, {});
    ref.edit_rare().column_count = 3;
    ref.edit_rare().column_spacing = 10;
    add(doc, ref);
    auto box = drawing_extents(doc);
    ASSERT_TRUE(box);
    EXPECT_DOUBLE_EQ(box->min_x, 100);
    // The third column starts at 100 + 2 * 10 = 120 and the member is 1 wide, which gives 121.
    EXPECT_DOUBLE_EQ(box->max_x, 121);
    EXPECT_DOUBLE_EQ(box->max_y, 1);
}

TEST(DrawingExtents, CachedUntilTheStoreChanges) {
    Document doc = new_document();
    EntityId id = add(doc, new_line({0, 0, 0}, {1, 1, 0}));
    auto first = drawing_extents(doc);
    // A change behind the store's back is not seen: the cache answers.
    entity_get<Line>(*get_entity(doc, id)).end = {50, 50, 0};
    EXPECT_EQ(drawing_extents(doc), first);
    add(doc, new_point({-5, -5, 0}));
    // Adding the point drops the cached box, and the new one also takes in the line end moved to
    // (50, 50) above.
    EXPECT_EQ(*drawing_extents(doc), (Bounds{-5, -5, 0, 50, 50, 0}));
}

TEST(DrawingExtents, TextStartingInALaterColumn) {
    for (double width : {10.0, 0.0}) {
        Document doc = new_document();
        TextEntity t = new_text({0, 0, 0}, "x", 1);
        t.edit_rare().column_skip = 2, t.edit_rare().column_width = width,
        t.edit_rare().column_gutter = 2;
        add(doc, t);
        const Bounds plain = entity_bounds(Entity{t});
        auto box = drawing_extents(doc);
        // Two skipped columns of width 10 and gutter 2 move the text by 2 * (10 + 2) = 24. With no
        // column width there is no shift, even though the gutter is set.
        EXPECT_DOUBLE_EQ(box->min_x, plain.min_x + (width > 0 ? 24 : 0)) << width;
        EXPECT_DOUBLE_EQ(box->min_y, plain.min_y);
    }
}

TEST(DrawingExtents, TurnedTextsAndAttributesWholeAndPaperSpaceLeftOut) {
    Document doc = new_document();
    TextEntity t = new_text({100, 100, 0}, "HHHHHHHHHH", 20);
    t.rotation = std::numbers::pi / 2;  // runs up from its point
    add(doc, t);
    const Bounds flat = entity_bounds(Entity{t});
    auto box = drawing_extents(doc);
    ASSERT_TRUE(box);
    // entity_bounds leaves the rotation out, so the flat width becomes the height of the turned
    // text. Its letters, 20 high, then rise towards negative x, hence 100 - 20 below.
    EXPECT_NEAR(box->max_y, 100 + (flat.max_x - flat.min_x), 1e-9);
    EXPECT_NEAR(box->min_x, 100 - 20, 1e-9);

    define_block(doc, "B", {on0(doc, new_line({0, 0, 0}, {1, 0, 0}))});
    BlockEntity ref = new_block_entity("B", {0, 0, 0}, {});
    AttributeRef a;
    a.value = "ABCDEFGHIJ";
    a.height = 2;
    a.position = {0, -500, 0};
    a.rotation = -std::numbers::pi / 2;  // runs down from its point
    ref.attributes.push_back(a);
    add(doc, ref);
    const double run = 2 * text_advance(a.value);
    EXPECT_NEAR(drawing_extents(doc)->min_y, -500 - run, 1e-9);

    const LayoutId sheet = std::get<LayoutId>(
        add_layout(cad::core::edit_member<&cad::core::Document::layouts>(doc), "Sheet"));
    Line border = new_line({-5000, -5000, 0}, {5000, 5000, 0});
    border.props.space = Space::paper(sheet);
    add(doc, border);
    EXPECT_NEAR(drawing_extents(doc)->min_y, -500 - run, 1e-9);
}
