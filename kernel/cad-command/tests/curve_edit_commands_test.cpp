// OFFSET, TRIM, EXTEND, BREAK, LENGTHEN and JOIN driven through the command interface: prompts,
// options, picking and what each step leaves in the drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/cmd/command.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/core/new_document.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

// The test geometry lies in the plane z = 0, so two coordinates are enough here.
Point3D P(double x, double y) { return {x, y, 0.0}; }

// The click sits at a fixed place, so the steps built on it depend on its meaning for the current
// phase and not on what lies under it.
CommandResult right(Command& c, Document& doc) {
    return c.on_input(CommandInput::right_click(0, 0), doc);
}

// The lines of the drawing as (start, end) pairs, in drawing order.
std::vector<std::pair<Point2D, Point2D>> lines(const Document& doc) {
    std::vector<std::pair<Point2D, Point2D>> out;
    for (const Entity* e : collect_entities_in_order(doc)) {
        // Other kinds of entity are skipped and z is dropped, so the size of the result counts
        // lines and not the whole drawing. After a join the new polyline does not show up here.
        if (const auto* l = entity_if<Line>(e))
            out.push_back({{l->start.x, l->start.y}, {l->end.x, l->end.y}});
    }
    return out;
}

// Finding the line by id checks its identity along with its ends: a command that erased the line
// and drew a new one in its place would not pass. The lookup is dereferenced at once, so the id
// must still be in the drawing. Start and end are compared in that order, so a reversed line fails
// too.
void expect_line(const Document& doc, const EntityId& id, double x1, double y1, double x2,
                 double y2) {
    const auto& l = entity_get<Line>(*get_entity(doc, id));
    EXPECT_NEAR(l.start.x, x1, 1e-9);
    EXPECT_NEAR(l.start.y, y1, 1e-9);
    EXPECT_NEAR(l.end.x, x2, 1e-9);
    EXPECT_NEAR(l.end.y, y2, 1e-9);
}

// Serves for pieces whose id the test does not know. Direction counts here as well: a line stored
// from (100, 0) to (70, 0) does not match a search for (70, 0) to (100, 0).
bool has_line(const Document& doc, double x1, double y1, double x2, double y2) {
    for (const auto& [a, b] : lines(doc)) {
        if (std::hypot(a.x - x1, a.y - y1) < 1e-9 && std::hypot(b.x - x2, b.y - y2) < 1e-9)
            return true;
    }
    return false;
}

}  // namespace

// The target runs from x = 0 to 100 and is crossed at 30 and 70, which gives three pieces; the
// test then removes the middle one.
TEST(TrimCommand, EdgesThenPicksRemoveOnlyThePickedPiece) {
    Document doc = new_document();
    const EntityId target = add(doc, new_line(P(0, 0), P(100, 0)));
    add(doc, new_line(P(30, -10), P(30, 10)));
    add(doc, new_line(P(70, -10), P(70, 10)));
    auto c = make("TR");
    ASSERT_EQ(c->name(), "TRIM");
    auto p = c->prompt();
    EXPECT_EQ(p->message, "选择剪切边界 (点击选择, 右键结束) [Edge(E)/Fence(F)]: Edge=无");
    EXPECT_EQ(p->options, (std::vector<std::string>{"Edge", "Fence"}));
    EXPECT_TRUE(p->requires_input && !p->requires_point);
    // The single letter and the full word, in either case, switch the same setting: the first
    // turns Edge from 无 to 延伸, the second turns it back. Both answers leave the command in the
    // edge phase.
    EXPECT_EQ(c->on_text("e", doc).kind, Kind::Continue);
    EXPECT_EQ(c->prompt()->message,
              "选择剪切边界 (点击选择, 右键结束) [Edge(E)/Fence(F)]: Edge=延伸");
    c->on_text("EDGE", doc);
    EXPECT_EQ(c->prompt()->message,
              "选择剪切边界 (点击选择, 右键结束) [Edge(E)/Fence(F)]: Edge=无");

    // No edge picked: every entity cuts (the target too, which never cuts itself).
    EXPECT_EQ(right(*c, doc).kind, Kind::Continue);
    EXPECT_EQ(c->prompt()->message, "选择要修剪的对象 (点击被剪对象, 右键结束): ");
    EXPECT_EQ(c->status(), CommandStatus::Running);
    // The click is 1.5 off the line, so picking has to tolerate a miss. Its x of 50 falls between
    // the cuts at 30 and 70, which chooses the piece to go.
    EXPECT_EQ(click(*c, doc, 50, 1.5).kind, Kind::Continue);
    // The target is changed, not replaced: it is the first kept piece, the other is new.
    expect_line(doc, target, 0, 0, 30, 0);
    EXPECT_TRUE(has_line(doc, 70, 0, 100, 0));
    EXPECT_FALSE(has_line(doc, 30, 0, 70, 0));
    // A click on nothing keeps the command going.
    EXPECT_EQ(click(*c, doc, 50, 50).kind, Kind::Continue);
    // In the object phase a right click finishes the command, and the answer is Created because an
    // earlier pick changed the drawing. The same click in the edge phase above moved on to the
    // next phase.
    EXPECT_EQ(right(*c, doc).kind, Kind::Created);
    EXPECT_EQ(c->status(), CommandStatus::Completed);
    EXPECT_EQ(c->prompt(), std::nullopt);
}

// The edge stands at x = 50 and crosses both horizontal lines as well as the arc, whose top is at
// (50, 8).
TEST(TrimCommand, PickedEdgesAndFenceThroughObjects) {
    Document doc = new_document();
    const EntityId edge = add(doc, new_line(P(50, -10), P(50, 10)));
    add(doc, new_line(P(0, 0), P(100, 0)));
    add(doc, new_line(P(0, 5), P(100, 5)));
    add(doc, new_arc(P(50, 0), 8, 0.0, kPi));
    auto c = make("TRIM");
    click(*c, doc, 50.5, -8);  // picks the edge
    click(*c, doc, 51, -9);    // the same edge again: kept once
    right(*c, doc);
    // F in the objects phase: both lines crossed right of the edge lose their right pieces.
    EXPECT_EQ(c->on_text("f", doc).kind, Kind::Continue);
    EXPECT_EQ(c->prompt()->message, "指定 Fence 第一点: ");
    // The fence runs up x = 80 from y = -3 to 8, so it crosses the lines at y = 0 and y = 5. The
    // arc reaches no further right than x = 58 and is left alone. The crossing at 80 is right of
    // the cut at 50, hence the pieces from 50 to 100 go.
    click(*c, doc, 80, -3);
    EXPECT_EQ(c->prompt()->message, "指定 Fence 第二点: ");
    EXPECT_EQ(click(*c, doc, 80, 8).kind, Kind::Continue);
    // After its second point the fence gives way to the object prompt again, so single picks can
    // follow in the same run.
    EXPECT_EQ(c->prompt()->message, "选择要修剪的对象 (点击被剪对象, 右键结束): ");
    EXPECT_TRUE(has_line(doc, 0, 0, 50, 0));
    EXPECT_TRUE(has_line(doc, 0, 5, 50, 5));
    EXPECT_NE(get_entity(doc, edge), nullptr);
    // The arc crossed by the edge at its top loses its left half when picked there.
    click(*c, doc, 50 - 8 * std::cos(0.5), 8 * std::sin(0.5));
    // The pick just made lies on the arc at the angle pi - 0.5, past the cut at pi / 2, so the
    // part from 0 to pi / 2 must stay. The flag is needed because the loop would check nothing,
    // and pass, if the arc had vanished.
    bool found = false;
    for (const Entity* e : collect_entities_in_order(doc)) {
        if (const auto* a = entity_if<Arc>(e)) {
            found = true;
            EXPECT_NEAR(a->start_angle, 0.0, 1e-9);
            EXPECT_NEAR(a->end_angle, kPi / 2, 1e-9);
        }
    }
    EXPECT_TRUE(found);
}

// The target from x = 20 to 80 lies between boundaries at 0 and 100, so each of its ends has one
// boundary ahead of it.
TEST(ExtendCommand, NearerEndMovesToTheBoundaryAndFenceGathersBoundaries) {
    Document doc = new_document();
    add(doc, new_line(P(0, -10), P(0, 10)));
    add(doc, new_line(P(100, -10), P(100, 10)));
    const EntityId target = add(doc, new_line(P(20, 0), P(80, 0)));
    auto c = make("EX");
    EXPECT_EQ(c->prompt()->message,
              "选择边界对象 (点击选择, 右键结束) [Edge(E)/Fence(F)]: Edge=无");
    // Here the fence is used in the boundary phase and collects boundaries, where the TRIM test
    // uses it to pick the objects to cut.
    EXPECT_EQ(c->on_text("F", doc).kind, Kind::Continue);
    EXPECT_EQ(c->prompt()->message, "指定 Fence 第一点: ");
    EXPECT_EQ(c->on_text("E", doc).kind, Kind::Unhandled);  // no options while fencing
    // The fence runs along y = 5 from x = -5 to 105. It crosses both upright lines but not the
    // target at y = 0, so the boundaries are exactly those two.
    click(*c, doc, -5, 5);
    click(*c, doc, 105, 5);
    EXPECT_EQ(c->prompt()->message,
              "选择边界对象 (点击选择, 右键结束) [Edge(E)/Fence(F)]: Edge=无");
    right(*c, doc);
    EXPECT_EQ(c->prompt()->message, "选择要延伸的对象 (点击靠近要延伸的一端): ");
    // The place of the pick chooses the end that moves: 75 is nearer to 80 than to 20, so the far
    // end goes to 100. The pick at 25 further down moves the start to 0 in the same way.
    EXPECT_EQ(click(*c, doc, 75, 0.5).kind, Kind::Continue);
    expect_line(doc, target, 20, 0, 100, 0);
    EXPECT_EQ(click(*c, doc, 25, -0.5).kind, Kind::Continue);
    expect_line(doc, target, 0, 0, 100, 0);
    // Nothing ahead any more: the operation fails and the pick is not taken.
    EXPECT_EQ(click(*c, doc, 50, 0.5).kind, Kind::Unhandled);
    // The refused pick does not spoil the run: the two extensions made before it still count, so
    // finishing answers Created.
    EXPECT_EQ(right(*c, doc).kind, Kind::Created);
    EXPECT_EQ(c->status(), CommandStatus::Completed);
}

TEST(BreakCommand, AtOnePointBetweenTwoAndAtTheFirst) {
    struct Case {
        const char* name;
        std::vector<const char*> texts_after_pick;  // typed before the point clicks
        std::vector<Point2D> clicks;
        // The expected lines after the break. The first must be the piece that keeps the picked
        // object's id, since it is compared by id below.
        std::vector<std::pair<Point2D, Point2D>> pieces;
    };
    // One click breaks in place, so the pieces meet at x = 40. With F two clicks remove what lies
    // between them, 20 to 70. In the third case the @ repeats the first point and the pieces meet
    // at 30. Clicks beside the line are brought onto it: (70, -0.2) cuts at (70, 0).
    const std::vector<Case> cases = {
        {"break point", {}, {{40, 0.5}}, {{{0, 0}, {40, 0}}, {{40, 0}, {100, 0}}}},
        {"first and second point",
         {"F"},
         {{20, 0.3}, {70, -0.2}},
         {{{0, 0}, {20, 0}}, {{70, 0}, {100, 0}}}},
        {"second point @", {"第一点"}, {{30, 0}}, {{{0, 0}, {30, 0}}, {{30, 0}, {100, 0}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Document doc = new_document();
        Layer layer = new_layer("Parts");
        doc.layers.insert(layer);
        Line l = new_line(P(0, 0), P(100, 0));
        // A layer and a colour of its own make it visible whether the new second piece takes over
        // the properties of the broken line.
        l.props.layer = layer.id;
        l.props.color = Color::aci(3);
        const EntityId id = add(doc, l);
        auto c = make("BR");
        EXPECT_EQ(c->prompt()->message, "选择对象: ");
        // This click is 30 away from the line and picks nothing; the command must still be waiting
        // for an object, as the next click shows.
        EXPECT_EQ(click(*c, doc, 90, 30).kind, Kind::Unhandled);
        EXPECT_EQ(click(*c, doc, 90, 1).kind, Kind::Continue);
        EXPECT_EQ(c->prompt()->message, "指定打断点 或 [第一点(F)]: ");
        EXPECT_EQ(c->prompt()->options, std::vector<std::string>{"第一点"});
        for (const char* t : k.texts_after_pick) EXPECT_EQ(c->on_text(t, doc).kind, Kind::Continue);
        if (!k.texts_after_pick.empty()) {
            EXPECT_EQ(c->prompt()->message, "指定第一点: ");
        }
        CommandResult r;
        // Only the answer to the last click is kept, because that is the one that completes the
        // break.
        for (Point2D q : k.clicks) r = click(*c, doc, q.x, q.y);
        // One click together with a typed option means the second point is still open, which is
        // true of the third case alone.
        if (k.clicks.size() == 1 && !k.texts_after_pick.empty()) {
            EXPECT_EQ(c->prompt()->message, "指定第二点 或 [@第一点]: ");
            r = c->on_text("@", doc);
        }
        EXPECT_EQ(r.kind, Kind::Created);
        EXPECT_EQ(c->status(), CommandStatus::Completed);
        // The object keeps its id as the first piece; the second is new.
        EXPECT_EQ(r.id, id);
        expect_line(doc, id, k.pieces[0].first.x, k.pieces[0].first.y, k.pieces[0].second.x,
                    k.pieces[0].second.y);
        // The count has to match as well, or a removed middle part left in the drawing would go
        // unnoticed by the search for the expected pieces.
        ASSERT_EQ(lines(doc).size(), k.pieces.size());
        for (const auto& [a, b] : k.pieces) EXPECT_TRUE(has_line(doc, a.x, a.y, b.x, b.y));
        for (const Entity* e : collect_entities_in_order(doc)) {
            EXPECT_EQ(entity_props(*e).layer, layer.id);
            EXPECT_EQ(entity_props(*e).color, Color::aci(3));
        }
    }
}

// A closed curve cut at a single point does not fall into two pieces, so the point is refused and
// the circle stays. The command keeps running after the refusal, and the right click then cancels
// it instead of finishing it.
TEST(BreakCommand, CircleCannotBreakAtOnePointAndRightClickCancels) {
    Document doc = new_document();
    const EntityId id = add(doc, new_circle(P(0, 0), 10));
    auto c = make("BREAK");
    click(*c, doc, 10, 0.5);
    EXPECT_EQ(click(*c, doc, 0, 10).kind, Kind::Unhandled);
    EXPECT_NE(get_entity(doc, id), nullptr);
    EXPECT_EQ(right(*c, doc).kind, Kind::Cancelled);
    EXPECT_EQ(c->status(), CommandStatus::Cancelled);
}

TEST(OffsetCommand, DistanceSideAndOptions) {
    Document doc = new_document();
    const EntityId a = add(doc, new_line(P(0, 0), P(10, 0)));
    auto c = make("O");
    EXPECT_EQ(c->prompt()->message, "OFFSET: 选择对象（点击添加，右键/Enter 确认）: ");
    // Enter confirms a selection, so it is refused while nothing is selected. With one object
    // picked, the same empty text below leads on to the distance.
    EXPECT_EQ(c->on_text("", doc).kind, Kind::Unhandled);
    click(*c, doc, 5, 1);
    EXPECT_EQ(c->prompt()->message, "OFFSET: 已选 1 个（右键/Enter 输入距离）: ");
    EXPECT_EQ(c->on_text("", doc).kind, Kind::Continue);
    auto p = c->prompt();
    EXPECT_EQ(p->message, "OFFSET: 输入偏移距离: ");
    EXPECT_TRUE(p->expects_value);
    EXPECT_EQ(p->options, (std::vector<std::string>{"Through", "Erase", "Layer"}));
    EXPECT_EQ(c->on_text("E", doc), CommandResult::message("OFFSET: 偏移后删除源对象 = 是"));
    // The distance prompt takes no point, so a click there must not slip through as a distance or
    // a side.
    EXPECT_EQ(click(*c, doc, 0, 0).kind, Kind::Unhandled);
    // The sign of the distance does not choose the side. With -2.5 typed and a click below the
    // line the copy lies at y = -2.5; how far away the click is, here 7, plays no part.
    EXPECT_EQ(c->on_number(-2.5, doc).kind, Kind::Continue);
    EXPECT_EQ(c->prompt()->message, "OFFSET: 指定偏移方向一侧: ");
    EXPECT_EQ(click(*c, doc, 3, -7), CommandResult::message("OFFSET 完成: 1 个对象"));
    EXPECT_EQ(c->status(), CommandStatus::Completed);
    EXPECT_EQ(get_entity(doc, a), nullptr);  // erased after offsetting
    // One line left means that the source is gone and the copy is there.
    ASSERT_EQ(lines(doc).size(), 1u);
    EXPECT_TRUE(has_line(doc, 0, -2.5, 10, -2.5));
}

TEST(OffsetCommand, ArgumentsThroughPointAndCurrentLayer) {
    Document doc = new_document();
    Layer layer = new_layer("Copies");
    doc.layers.insert(layer);
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "Copies");
    const EntityId circle = add(doc, new_circle(P(0, 0), 5));

    // A pre-selection begins at the distance prompt; a distance typed with the word is kept but
    // still asked for, and Enter accepts it.
    auto c = make("OFFSET");
    // The distance is handed over before the selection and has to survive it: the Enter below is
    // accepted without a number being typed.
    EXPECT_TRUE(c->apply_arguments("5"));
    EXPECT_TRUE(c->apply_arguments("sel:" + circle.to_string()));
    EXPECT_EQ(c->prompt()->message, "OFFSET: 输入偏移距离: ");
    EXPECT_EQ(c->on_text("", doc).kind, Kind::Continue);
    EXPECT_EQ(c->prompt()->message, "OFFSET: 指定偏移方向一侧: ");

    auto t = make("OFFSET");
    t->apply_arguments("sel:" + circle.to_string());
    EXPECT_EQ(t->on_text("L", doc), CommandResult::message("OFFSET: 偏移对象的图层 = 当前图层"));
    EXPECT_EQ(t->on_text("t", doc).kind, Kind::Continue);
    EXPECT_EQ(t->prompt()->message, "OFFSET: 指定通过点: ");
    // In through mode the point sets the distance: (0, 8) lies 8 from the centre, so the copy of
    // the radius 5 circle gets radius 8.
    EXPECT_EQ(click(*t, doc, 0, 8), CommandResult::message("OFFSET 完成: 1 个对象"));
    int circles = 0;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* ci = entity_if<Circle>(e);
        // The source circle is left out by its id, so the count covers copies alone. One copy also
        // shows that the first command, left waiting for a side, added nothing.
        if (!ci || entity_id(*e) == circle) continue;
        ++circles;
        EXPECT_NEAR(ci->radius, 8.0, 1e-12);
        EXPECT_EQ(ci->props.layer, layer.id);
    }
    EXPECT_EQ(circles, 1);
}

// The modes follow one another on the same line, so each pick has to be placed on the line as the
// step before left it.
TEST(LengthenCommand, DeltaPercentTotalAndDynamic) {
    Document doc = new_document();
    const EntityId id = add(doc, new_line(P(0, 0), P(10, 0)));
    auto c = make("LEN");
    auto p = c->prompt();
    EXPECT_EQ(p->message, "选择要拉长的对象 (点击选择, 右键完成): ");
    EXPECT_EQ(p->options, (std::vector<std::string>{"DElta", "Percent", "Total", "DYnamic"}));
    // The default delta of 10, at the end nearer the pick.
    EXPECT_EQ(click(*c, doc, 8, 0.5).kind, Kind::Continue);
    expect_line(doc, id, 0, 0, 20, 0);
    // The line now runs from 0 to 20, and a pick at 1 is nearer to its start, which moves back by
    // 10 to -10.
    EXPECT_EQ(click(*c, doc, 1, 0.5).kind, Kind::Continue);
    expect_line(doc, id, -10, 0, 20, 0);

    c->on_text("de", doc);
    EXPECT_EQ(c->prompt()->message, "输入长度增量 <10>: ");
    EXPECT_TRUE(c->prompt()->expects_value);
    // A negative delta shortens: the end at 20 moves back to 15 and the length drops from 30 to
    // 25.
    c->on_number(-5, doc);
    click(*c, doc, 19, 0);
    expect_line(doc, id, -10, 0, 15, 0);

    c->on_text("P", doc);
    EXPECT_EQ(c->prompt()->message, "输入长度百分数 <100>: ");
    // Zero is refused and the prompt stays open, so the 200 that follows is still read as the
    // percentage. It doubles the length of 25 to 50, and the end goes from 15 to 40.
    EXPECT_EQ(c->on_number(0, doc), CommandResult::error("值必须为正数"));
    c->on_number(200, doc);
    click(*c, doc, 14, 0);
    expect_line(doc, id, -10, 0, 40, 0);

    c->on_text("T", doc);
    // The total replaces the length. The pick is near the start, so the end at 40 stays and the
    // start lands at 40 - 12 = 28.
    c->on_number(12, doc);
    click(*c, doc, -9, 0);
    expect_line(doc, id, 28, 0, 40, 0);

    c->on_text("DY", doc);
    click(*c, doc, 39, 0.5);
    EXPECT_EQ(c->prompt()->message, "指定新端点: ");
    // The new end is brought onto the line's own direction: the click at (50, 3) gives the end
    // (50, 0), so the line changes its length and not its angle.
    click(*c, doc, 50, 3);
    expect_line(doc, id, 28, 0, 50, 0);

    EXPECT_EQ(right(*c, doc).kind, Kind::Created);
    EXPECT_EQ(c->status(), CommandStatus::Completed);
}

// The first two lines share the point (10, 0); the third touches neither of them.
TEST(JoinCommand, TooFewJoinedAndUnconnected) {
    Document doc = new_document();
    add(doc, new_line(P(0, 0), P(10, 0)));
    add(doc, new_line(P(10, 0), P(10, 10)));
    add(doc, new_line(P(50, 50), P(60, 50)));

    auto one = make("J");
    EXPECT_EQ(one->prompt()->message, "选择要合并的对象 (点击选择, 右键/Enter 完成): ");
    EXPECT_EQ(one->on_text("", doc).kind, Kind::Unhandled);
    click(*one, doc, 5, 0);
    EXPECT_EQ(one->prompt()->message, "JOIN: 已选 1 个（继续点击添加，右键/Enter 合并）: ");
    // Text other than an empty Enter also closes the selection. One object is too few, which ends
    // the command with a message and no change to the drawing.
    EXPECT_EQ(one->on_text("done", doc), CommandResult::message("JOIN: 至少选择 2 个对象才能合并"));
    EXPECT_EQ(one->status(), CommandStatus::Completed);

    auto apart = make("JOIN");
    click(*apart, doc, 5, 0);
    click(*apart, doc, 55, 50);
    EXPECT_EQ(right(*apart, doc), CommandResult::message("JOIN: 无可合并的对象（端点不相连）"));
    EXPECT_EQ(lines(doc).size(), 3u);

    auto join = make("JOIN");
    click(*join, doc, 5, 0);
    click(*join, doc, 10, 5);
    // Picking the same line twice must count once, which the message proves by speaking of 2
    // objects and not 3.
    click(*join, doc, 10, 5);
    EXPECT_EQ(join->on_text("", doc),
              CommandResult::message("JOIN: 合并成功，2 个对象合并为 1 条多段线"));
    // Both joined lines are replaced, so the unconnected one is the only line left. The polyline
    // has 3 vertices since the shared corner is stored once.
    ASSERT_EQ(lines(doc).size(), 1u);
    const auto all = collect_entities_in_order(doc);
    const auto& pl = entity_get<Polyline>(*all.back());
    ASSERT_EQ(pl.vertices.size(), 3u);
    EXPECT_EQ(pl.vertices[2], P(10, 10));
}

TEST(ExtendCommand, EveryEntityABoundaryStillLetsObjectsBePicked) {
    Document doc = new_document();
    add(doc, new_line(P(0, -10), P(0, 10)));
    const EntityId target = add(doc, new_line(P(20, 0), P(80, 0)));
    auto c = make("EXTEND");
    // A right click with no boundary picked makes every entity a boundary, the target among them.
    // It must still be open to picking, and its start then moves from 20 to 0.
    right(*c, doc);
    EXPECT_EQ(click(*c, doc, 25, 0.5).kind, Kind::Continue);
    expect_line(doc, target, 0, 0, 80, 0);
}

// Two lines on top of each other: a pick takes the one drawn first, whichever was added first;
// the objects selected before a command come each once, in their order.
TEST(CurvePicking, TakesTheCurveDrawnFirstAndEachPreselectedIdOnce) {
    Document doc = new_document();
    const EntityId added_first = add(doc, new_line(P(0, 0), P(100, 0)));
    const EntityId drawn_first = add(doc, new_line(P(0, 0), P(100, 0)));
    // Position 0 puts the line added second at the front of the drawing order, so order of adding
    // and order of drawing now disagree.
    place_in_draw_order(doc, {{drawn_first, 0}});
    auto c = make("BREAK");
    EXPECT_EQ(click(*c, doc, 90, 1).kind, Kind::Continue);
    const CommandResult r = click(*c, doc, 40, 0.5);
    EXPECT_EQ(r.kind, Kind::Created);
    EXPECT_EQ(r.id, drawn_first);
    expect_line(doc, added_first, 0, 0, 100, 0);

    const EntityId a = add(doc, new_line(P(0, 50), P(10, 50)));
    const EntityId b = add(doc, new_line(P(10, 50), P(10, 60)));
    auto join = make("JOIN");
    // Both ids are given twice, parted by a comma, a semicolon and a space. The message below must
    // still count 2 objects and not 4.
    EXPECT_TRUE(join->apply_arguments("sel:" + a.to_string() + "," + b.to_string() + ";" +
                                      a.to_string() + " " + b.to_string()));
    EXPECT_EQ(join->on_text("", doc),
              CommandResult::message("JOIN: 合并成功，2 个对象合并为 1 条多段线"));
}
