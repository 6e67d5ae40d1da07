// Commands that take the whole drawing or pick by nearness work on what the user sees: the
// top-level entities of the current space, never the members of block definitions or the
// entities of another layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "cad/cmd/command.h"
#include "cad/core/block_definition.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/core/new_document.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

// A drawing with one block "B" whose members are the given records, and a paper layout.
struct HiddenCopiesDrawing {
    Document doc = new_document();
    LayoutId paper =
        std::get<LayoutId>(add_layout(edit_member<&Document::layouts>(doc), "Layout1"));

    EntityId member(Entity e) {
        const EntityId id = add_entity(doc, std::move(e));
        std::vector<EntityId> members;
        if (const BlockDefinition* b = doc.block_definitions.get("B")) members = b->entity_ids;
        members.push_back(id);
        store_block_definition(doc.block_definitions, "B", members, {0, 0, 0});
        return id;
    }
    EntityId on_paper(Entity e) {
        entity_props(e).space = Space::paper(paper);
        return add_entity(doc, std::move(e));
    }
    const std::vector<EntityId>& block_members() const {
        return doc.block_definitions.get("B")->entity_ids;
    }
};

Entity x_line(double y) { return new_line({0, y, 0}, {10, y, 0}); }

}  // namespace

TEST(CurrentSpaceWalks, OverkillLeavesBlockMembersAndOtherLayouts) {
    HiddenCopiesDrawing d;
    // The member and the paper copy come first, so a walk over every record would keep them
    // and delete the drawn lines instead.
    const EntityId member = d.member(x_line(0));
    const EntityId paper_copy = d.on_paper(x_line(0));
    const EntityId drawn = add_entity(d.doc, x_line(0));
    const EntityId duplicate = add_entity(d.doc, new_line({10, 0, 0}, {0, 0, 0}));
    auto ok = make("OVERKILL");
    EXPECT_EQ(ok->on_text("", d.doc).kind, Kind::Message);
    EXPECT_TRUE(get_entity(d.doc, member));
    EXPECT_EQ(d.block_members(), std::vector<EntityId>{member});
    EXPECT_TRUE(get_entity(d.doc, paper_copy));
    EXPECT_TRUE(get_entity(d.doc, drawn));
    EXPECT_FALSE(get_entity(d.doc, duplicate));

    // In the paper layout the paper entities are the drawing.
    HiddenCopiesDrawing p;
    const EntityId model_line = add_entity(p.doc, x_line(0));
    const EntityId first = p.on_paper(x_line(0));
    const EntityId second = p.on_paper(x_line(0));
    ASSERT_FALSE(set_current_layout(edit_member<&Document::layouts>(p.doc), p.paper));
    auto paper_ok = make("OVERKILL");
    paper_ok->on_text("", p.doc);
    EXPECT_TRUE(get_entity(p.doc, model_line));
    EXPECT_TRUE(get_entity(p.doc, first));
    EXPECT_FALSE(get_entity(p.doc, second));
}

TEST(CurrentSpaceWalks, OverkillPickSkipsBlockMembers) {
    HiddenCopiesDrawing d;
    d.member(x_line(0));
    auto ok = make("OVERKILL");
    click(*ok, d.doc, 5, 0);
    EXPECT_EQ(ok->prompt()->message, "OVERKILL: 选择对象或 [容差(T)]（回车=全部，容差=0.0001）:");
    add_entity(d.doc, x_line(1));
    click(*ok, d.doc, 5, 0);
    EXPECT_EQ(ok->prompt()->message, "OVERKILL: 已选 1（回车执行 / T=容差）:");
}

TEST(CurrentSpaceWalks, TrimWithEveryEdgeIgnoresBlockMembers) {
    HiddenCopiesDrawing d;
    add_entity(d.doc, new_line({0, 5, 0}, {10, 5, 0}));
    d.member(new_line({8, 0, 0}, {8, 10, 0}));
    d.on_paper(new_line({8.5, 0, 0}, {8.5, 10, 0}));
    add_entity(d.doc, new_line({5, 0, 0}, {5, 10, 0}));
    auto trim = make("TRIM");
    EXPECT_EQ(trim->on_input(CommandInput::right_click(0, 0), d.doc).kind, Kind::Continue);
    click(*trim, d.doc, 9, 5);
    // Only the drawn edge at x = 5 cuts; whatever the result's id, a line ends there.
    const Line* kept = nullptr;
    for (const Entity* e : collect_entities_in_order(d.doc)) {
        const auto* l = entity_if<Line>(e);
        if (l && l->start.y == 5 && l->end.y == 5) kept = l;
    }
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(std::min(kept->start.x, kept->end.x), 0);
    EXPECT_DOUBLE_EQ(std::max(kept->start.x, kept->end.x), 5);
}

TEST(CurrentSpaceWalks, SplineditAndGroupPicksSkipBlockMembers) {
    HiddenCopiesDrawing d;
    // The member's control point lies right under the click; the drawn spline's is 4 away.
    d.member(new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}, 3));
    const EntityId drawn =
        add_entity(d.doc, new_spline({{4, 0, 0}, {14, 10, 0}, {24, 0, 0}, {34, 10, 0}}, 3));
    auto se = make("SPLINEDIT");
    click(*se, d.doc, 0, 0);
    click(*se, d.doc, 1, 0);
    click(*se, d.doc, 2, -3);
    EXPECT_EQ(entity_get<Spline>(*get_entity(d.doc, drawn)).control_points[0], (Point3D{2, -3, 0}));
    EXPECT_EQ(entity_get<Spline>(*get_entity(d.doc, d.block_members()[0])).control_points[0],
              (Point3D{0, 0, 0}));

    HiddenCopiesDrawing g;
    g.member(new_circle({0, 0, 0}, 1));
    g.on_paper(new_circle({0.5, 0, 0}, 1));
    const EntityId circle = add_entity(g.doc, new_circle({2, 0, 0}, 1));
    auto group = make("GROUP");
    group->on_text("N", g.doc);
    group->on_text("G1", g.doc);
    EXPECT_EQ(click(*group, g.doc, 0, 0).kind, Kind::Continue);
    EXPECT_EQ(group->on_text("", g.doc).kind, Kind::Created);
    ASSERT_EQ(g.doc.groups.count("G1"), 1u);
    EXPECT_EQ(g.doc.groups.at("G1").entity_ids, std::vector<EntityId>{circle});
}
