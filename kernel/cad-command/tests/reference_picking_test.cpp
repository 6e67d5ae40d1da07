// Picking and window selection of records that draw blocks: a click on what a reference draws
// finds it however far that lies from its insertion point, and stays right after the
// definition changes and after undo and redo.
#include <gtest/gtest.h>

#include <numbers>

#include "cad/cmd/command_helpers.h"
#include "cad/cmd/selection.h"
#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/core/reference_extents.h"

using namespace cad::cmd;
using namespace cad::core;

namespace {

// Block "B": one line from (100, 0) to (200, 0), base point at the origin.
struct Drawing {
    Document doc = new_document();
    EntityId member;

    Drawing() {
        Line line = new_line({100, 0, 0}, {200, 0, 0});
        member = add_entity(doc, line);
        put_block_definition(doc, "B", {member}, {0, 0, 0});
    }
    EntityId insert(BlockEntity ref) { return add_entity(doc, std::move(ref)); }
};

BlockEntity reference(const Point3D& at, double rotation = 0, double scale = 1) {
    BlockEntity ref = new_block_entity("B", at, {});
    ref.rotation = rotation;
    ref.scale_x = ref.scale_y = scale;
    return ref;
}

bool in_window(const Document& doc, const EntityId& id, double x1, double y1, double x2, double y2,
               bool crossing) {
    const auto ids = entities_in_window(doc, x1, y1, x2, y2, crossing);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Each case: how the reference is placed and a point on what it draws, far from its insertion.
TEST(ReferencePicking, FindsReferenceByWhatItDraws) {
    struct Case {
        const char* name;
        BlockEntity ref;
        Point3D on;
    };
    BlockEntity array = reference({0, 0, 0});
    array.edit_rare().row_count = 3, array.edit_rare().row_spacing = 500;
    array.edit_rare().column_count = 2, array.edit_rare().column_spacing = 1000;
    const std::vector<Case> cases{
        {"moved", reference({1000, 1000, 0}), {1150, 1000, 0}},
        {"turned and scaled", reference({1000, 1000, 0}, std::numbers::pi / 2, 2), {1000, 1300, 0}},
        {"last array cell", array, {1150, 1000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const EntityId ref = d.insert(c.ref);
        EXPECT_EQ(pick_entity_at_point(d.doc, c.on.x, c.on.y, 1.0), ref);
        EXPECT_TRUE(in_window(d.doc, ref, c.on.x - 2, c.on.y - 2, c.on.x + 2, c.on.y + 2, true));
        // A click at the insertion point, where nothing is drawn, finds nothing.
        EXPECT_FALSE(
            pick_entity_at_point(d.doc, c.ref.insert_point.x + 20, c.ref.insert_point.y - 20, 1.0));
        // A window round the insertion point alone does not enclose the reference.
        EXPECT_FALSE(in_window(d.doc, ref, c.ref.insert_point.x - 5, c.ref.insert_point.y - 5,
                               c.ref.insert_point.x + 5, c.ref.insert_point.y + 5, false));
    }
}

// Boxes are filed in floats, whose step is 0.0625 at a million: a window that stops a thousandth
// short of what a reference draws there leaves it out, as the exact box does, in either mode.
TEST(ReferencePicking, WindowsAtLargeCoordinatesAnswerByTheExactBox) {
    Drawing d;
    const EntityId ref = d.insert(reference({1e6 + 0.3 - 100, -123456.789, 0}));
    const Bounds b = entity_index_box(d.doc, *get_entity(d.doc, ref));
    const double lo_y = b.min_y - 1, hi_y = b.max_y + 1;
    struct Case {
        const char* name;
        double x1, x2;
        bool crossing, taken;
    };
    const Case cases[] = {
        {"crossing from its right end", b.max_x, b.max_x + 10, true, true},
        {"crossing just past its right end", b.max_x + 1e-3, b.max_x + 10, true, false},
        {"crossing up to its left end", b.min_x - 10, b.min_x, true, true},
        {"crossing just short of its left end", b.min_x - 10, b.min_x - 1e-3, true, false},
        {"window round it", b.min_x, b.max_x, false, true},
        {"window just short of its right end", b.min_x - 10, b.max_x - 1e-3, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_window(d.doc, ref, c.x1, lo_y, c.x2, hi_y, c.crossing), c.taken) << c.name;
    }
}

TEST(ReferencePicking, NestedReferenceIsFoundThroughItsParent) {
    Drawing d;
    const EntityId inner = add_entity(d.doc, reference({0, 1000, 0}));
    put_block_definition(d.doc, "Outer", {inner}, {0, 0, 0});
    BlockEntity outer = new_block_entity("Outer", {5000, 0, 0}, {});
    const EntityId id = d.insert(outer);
    EXPECT_EQ(pick_entity_at_point(d.doc, 5150, 1000, 1.0), id);
}

TEST(ReferencePicking, FollowsDefinitionEditsThroughUndoAndRedo) {
    Drawing d;
    const EntityId ref = d.insert(reference({1000, 0, 0}));
    ASSERT_EQ(pick_entity_at_point(d.doc, 1150, 0, 1.0), ref);

    // The definition's line moves up 300 within one journalled step.
    ChangeJournal journal(d.doc);
    UndoStep step;
    {
        ScopedJournal scope(d.doc, journal);
        replace_entity(d.doc, d.member, new_line({100, 300, 0}, {200, 300, 0}));
    }
    step = journal.finish(d.doc);
    EXPECT_EQ(pick_entity_at_point(d.doc, 1150, 300, 1.0), ref);
    EXPECT_FALSE(pick_entity_at_point(d.doc, 1150, 0, 1.0));

    undo_step(d.doc, step);
    EXPECT_EQ(pick_entity_at_point(d.doc, 1150, 0, 1.0), ref);
    EXPECT_FALSE(in_window(d.doc, ref, 1140, 290, 1160, 310, true));

    redo_step(d.doc, step);
    EXPECT_EQ(pick_entity_at_point(d.doc, 1150, 300, 1.0), ref);
    EXPECT_TRUE(in_window(d.doc, ref, 1140, 290, 1160, 310, true));
}

TEST(ReferencePicking, RedefinedBlockRefilesItsReferences) {
    Drawing d;
    const EntityId ref = d.insert(reference({0, 0, 0}));
    ChangeJournal journal(d.doc);
    {
        ScopedJournal scope(d.doc, journal);
        const EntityId far = add_entity(d.doc, new_line({0, 5000, 0}, {10, 5000, 0}));
        put_block_definition(d.doc, "B", {far}, {0, 0, 0});
    }
    const UndoStep step = journal.finish(d.doc);
    EXPECT_EQ(pick_entity_at_point(d.doc, 5, 5000, 1.0), ref);
    undo_step(d.doc, step);
    EXPECT_FALSE(pick_entity_at_point(d.doc, 5, 5000, 1.0));
    EXPECT_EQ(pick_entity_at_point(d.doc, 150, 0, 1.0), ref);
}

TEST(ReferencePicking, MultileaderTextAndBlockContentAreIndexed) {
    Drawing d;
    MLeaderEntity text_leader = new_mleader(Boxed<TextEntity>(new_text({500, 500, 0}, "NOTE", 10)));
    MLeader leg;
    leg.arrow_head_position = {0, 0, 0};
    leg.vertices = {{0, 0, 0}, {480, 500, 0}};
    text_leader.leaders.push_back(leg);
    const EntityId t = add_entity(d.doc, text_leader);
    EXPECT_TRUE(in_window(d.doc, t, 505, 502, 515, 508, true));

    MLeaderEntity block_leader = new_mleader(MLeaderContentBlock{"B", {2000, 0, 0}, 1.0, 0.0});
    block_leader.leaders.push_back(leg);
    const EntityId b = add_entity(d.doc, block_leader);
    EXPECT_EQ(pick_entity_at_point(d.doc, 2150, 0, 1.0), b);
    EXPECT_TRUE(in_window(d.doc, b, -10, -10, 2210, 510, false));
}

TEST(ReferencePicking, TurnedTextIsFoundOnItsLetters) {
    Drawing d;
    TextEntity text = new_text({0, 0, 0}, "ABCDEFGHIJ", 10);
    text.rotation = std::numbers::pi / 2;  // the letters run up from the origin
    const EntityId id = add_entity(d.doc, text);
    EXPECT_EQ(pick_entity_at_point(d.doc, -5, 50, 1.0), id);
    EXPECT_FALSE(pick_entity_at_point(d.doc, 50, 5, 1.0));
}
