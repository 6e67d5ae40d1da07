// The curve-editing commands driven as the page drives them (begin_command, clicks, typed text,
// right clicks) and the engine's direct curve edits: what each leaves, its reply, and that each
// edit is exactly one undo step that undo and redo take back and bring back whole.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "../../cad-io-dxf/tests/support/ezdxf_check.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// The entities are copied by value, so a list taken before an edit still holds the old state
// afterwards. They are kept in drawing order, so an undo that restored the right entities in the
// wrong order would also fail the comparison.
std::vector<Entity> entity_records(const CadEngine& e) {
    std::vector<Entity> out;
    for (const Entity* x : collect_entities_in_order(e.document())) out.push_back(*x);
    return out;
}

// Runs the edit; it must make exactly one undo step, which undo and redo take back and bring
// back whole.
void expect_one_undo_step(CadEngine& e, const std::function<void()>& edit) {
    // The state is recorded here, so anything a caller does before the call, such as choosing an
    // edge, is not part of the step being measured.
    const auto before = entity_records(e);
    const auto version = e.history().data_version();
    edit();
    const auto after = entity_records(e);
    ASSERT_NE(before, after) << "the edit changed nothing";
    EXPECT_GT(e.history().data_version(), version);
    EXPECT_TRUE(e.history().can_undo());
    // One undo must reach `before`; had the edit made two steps, it would stop halfway. The second
    // undo shows that a redone step can be taken back again, and the last redo leaves the edit
    // applied for the caller's own checks.
    j(e.history().undo());
    EXPECT_EQ(entity_records(e), before);
    j(e.history().redo());
    EXPECT_EQ(entity_records(e), after);
    j(e.history().undo());
    EXPECT_EQ(entity_records(e), before);
    j(e.history().redo());
}

// Direction counts: the start must match the first point and the end the second, so a reversed
// line is not found. Only x and y are compared.
bool has_line(const CadEngine& e, double x1, double y1, double x2, double y2) {
    for (const Entity* x : collect_entities_in_order(e.document())) {
        const auto* l = entity_if<Line>(x);
        if (l && std::hypot(l->start.x - x1, l->start.y - y1) < 1e-9 &&
            std::hypot(l->end.x - x2, l->end.y - y2) < 1e-9) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(EngineCurveCommands, TrimThroughClicksIsOneUndoStepPerPick) {
    CadEngine e;
    const EntityId target = add(e, line(0, 0, 200, 0));
    const auto handle = cad::core::entity_handle(e.document(), target);
    add(e, line(100, -50, 100, 50));
    const json started = j(e.commands().begin_command("TRIM"));
    EXPECT_EQ(started["status"], "ok");
    EXPECT_EQ(started["prompt"], "选择剪切边界 (点击选择, 右键结束) [Edge(E)/Fence(F)]: Edge=无");
    EXPECT_EQ(j(e.commands().enter_text("E"))["prompt"],
              "选择剪切边界 (点击选择, 右键结束) [Edge(E)/Fence(F)]: Edge=延伸");
    // A second "E" switches the option back, so the trim below runs without extending the edge.
    e.commands().enter_text("E");
    EXPECT_EQ(j(e.commands().click(100, 40, false))["status"],
              "ok");  // the vertical line is the edge
    EXPECT_EQ(j(e.commands().right_click(0, 0))["prompt"],
              "选择要修剪的对象 (点击被剪对象, 右键结束): ");
    // The pick is half a unit off the line and to the right of the edge at x=100, so the stretch
    // from 100 to 200 is removed. Only this click is inside the helper; choosing the edge came
    // earlier.
    expect_one_undo_step(e, [&] { e.commands().click(150, 0.5, false); });
    EXPECT_TRUE(has_line(e, 0, 0, 100, 0));
    EXPECT_FALSE(has_line(e, 0, 0, 200, 0));
    // A modification of the line, not a new one: same id, same handle, what is saved refers to it.
    const auto* kept = entity_if<Line>(cad::core::get_entity(e.document(), target));
    // This looks at the drawing after the helper's undo and redo rounds, so the id and the handle
    // have to survive those too, not just the trim.
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(kept->end.x, 100.0);
    EXPECT_EQ(cad::core::entity_handle(e.document(), target), handle);
    // The undos and redos above ran while TRIM was still waiting for picks; the command must
    // nevertheless end normally.
    const json done = j(e.commands().right_click(0, 0));
    EXPECT_EQ(done["action"], "completed");
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    // What the trim left reads back in ezdxf as written, strictly and audit-clean.
    EXPECT_EQ(
        cad::dxf::ezdxf::run_ezdxf_check(e.files().save_dxf_to_string(), e.document(), "trimmed"),
        0);
}

TEST(EngineCurveCommands, EveryCommandThroughTheInteractionRoad) {
    // `name` is only the label in failure output; the command itself is started inside `run`.
    // `check` sees the edited drawing, before the undo.
    struct Flow {
        const char* name;
        std::vector<Line> drawing;
        std::function<void(CadEngine&)> run;  // the inputs after begin_command
        std::function<void(const CadEngine&)> check;
    };
    const std::vector<Flow> flows = {
        {"EXTEND",
         {line(0, -50, 0, 50), line(40, 0, 80, 0)},
         [](CadEngine& e) {
             e.commands().begin_command("EX");
             e.commands().click(0, 30, false);
             e.commands().right_click(0, 0);
             // The click is near the left end of the 40 to 80 line, so that end moves to the
             // boundary at x=0 and the right end stays.
             e.commands().click(45, 0.5, false);
         },
         [](const CadEngine& e) { EXPECT_TRUE(has_line(e, 0, 0, 80, 0)); }},
        {"BREAK between",
         {line(0, 0, 100, 0)},
         [](CadEngine& e) {
             e.commands().begin_command("BREAK");
             e.commands().click(60, 0.5, false);
             // "F" asks for the first point afresh, so the pick at x=60 merely chooses the line.
             // The clicks at (30,0.2) and (70,-0.3) are brought onto the line, and the gap runs
             // from 30 to 70.
             EXPECT_EQ(j(e.commands().enter_text("F"))["prompt"], "指定第一点: ");
             e.commands().click(30, 0.2, false);
             EXPECT_EQ(j(e.commands().click(70, -0.3, false))["action"], "completed");
         },
         [](const CadEngine& e) {
             EXPECT_TRUE(has_line(e, 0, 0, 30, 0));
             EXPECT_TRUE(has_line(e, 70, 0, 100, 0));
         }},
        {"OFFSET",
         {line(0, 0, 100, 0)},
         [](CadEngine& e) {
             e.commands().begin_command("OFFSET");
             e.commands().click(50, 1, false);
             e.commands().right_click(0, 0);
             // The sign of the distance does not pick the side: -7.5 is accepted, and the click at
             // (40,30), above the line, puts the copy at y=+7.5.
             EXPECT_EQ(j(e.commands().enter_text("-7.5"))["prompt"], "OFFSET: 指定偏移方向一侧: ");
             EXPECT_EQ(j(e.commands().click(40, 30, false))["message"], "OFFSET 完成: 1 个对象");
         },
         [](const CadEngine& e) { EXPECT_TRUE(has_line(e, 0, 7.5, 100, 7.5)); }},
        {"LENGTHEN",
         {line(0, 0, 100, 0)},
         [](CadEngine& e) {
             e.commands().begin_command("LENGTHEN");
             e.commands().enter_text("T");
             e.commands().enter_text("150");
             // With a total of 150 the pick decides which end moves: x=90 is near the right end,
             // so the line grows from 100 to 150 and its start stays at 0.
             e.commands().click(90, 1, false);
         },
         [](const CadEngine& e) { EXPECT_TRUE(has_line(e, 0, 0, 150, 0)); }},
        {"JOIN",
         {line(0, 0, 50, 0), line(50, 0, 50, 50)},
         [](CadEngine& e) {
             e.commands().begin_command("J");
             e.commands().click(30, 1, false);
             e.commands().click(51, 30, false);
             EXPECT_EQ(j(e.commands().enter_text(""))["message"],
                       "JOIN: 合并成功，2 个对象合并为 1 条多段线");
         },
         [](const CadEngine& e) {
             const auto all = collect_entities_in_order(e.document());
             // Both lines must be gone, replaced by one polyline. It has three vertices because
             // the shared point (50,0) is kept once. The ASSERT also guards the access to all[0].
             ASSERT_EQ(all.size(), 1u);
             EXPECT_EQ(entity_get<Polyline>(*all[0]).vertices.size(), 3u);
         }},
    };
    for (const Flow& f : flows) {
        SCOPED_TRACE(f.name);
        CadEngine e;
        // With object snap off, a click counts at the point given and is not pulled to a nearby
        // end or midpoint.
        e.sysvars().set_sysvar("OSMODE", "0");
        for (const Line& x : f.drawing) add(e, x);
        // Starting and choosing change nothing; the step that edits is the one undo step.
        const auto before = entity_records(e);
        f.run(e);
        f.check(e);
        const auto after = entity_records(e);
        // One undo must go from the finished command to the drawing as it was before
        // begin_command. That something changed at all is proved by `check`, which looks for
        // geometry the starting drawing does not have.
        j(e.history().undo());
        EXPECT_EQ(entity_records(e), before);
        j(e.history().redo());
        EXPECT_EQ(entity_records(e), after);
    }
}

// One engine goes through the whole test, and each edit starts from what the last one left. The
// target's right end runs 100, trimmed to 50, undone to 100, extended to 150, shortened to 100,
// broken, then undone to 100 again for the join. Moving a step changes the numbers after it.
TEST(EngineModifyCurves, DirectEditsReplyAndUndoAsOneStep) {
    CadEngine e;
    const EntityId target = add(e, line(0, 0, 100, 0));
    const EntityId edge = add(e, line(50, -10, 50, 10));
    const auto ids = [](std::initializer_list<EntityId> list) {
        // Starting from an explicit array makes an empty list dump as "[]"; a default json value
        // would dump as "null".
        json out = json::array();
        for (const auto& id : list) out.push_back(id.to_string());
        return out.dump();
    };
    // Declared outside the lambdas so that the reply outlives the edit; the helper runs each edit
    // once, so it belongs to that one call.
    json r;
    expect_one_undo_step(e,
                         [&] { r = j(e.modify().modify_trim(ids({edge}), ids({target}), 80, 0)); });
    EXPECT_EQ(r, (json{{"status", "ok"}, {"command", "TRIM"}, {"count", 1}}));
    EXPECT_TRUE(has_line(e, 0, 0, 50, 0));
    j(e.history().undo());

    const EntityId wall = add(e, line(150, -10, 150, 10));
    expect_one_undo_step(
        e, [&] { r = j(e.modify().modify_extend(ids({wall}), target.to_string(), false)); });
    EXPECT_EQ(r, (json{{"status", "ok"}, {"command", "EXTEND"}, {"count", 1}}));
    EXPECT_TRUE(has_line(e, 0, 0, 150, 0));
    EXPECT_EQ(j(e.modify().modify_extend(ids({}), target.to_string(), false))["message"],
              "未找到边界对象");
    EXPECT_EQ(j(e.modify().modify_extend(ids({wall}), "x", false))["message"], "无效的对象 id");

    // The side comes from the point (20,-1), below the line, so the copy lies at y=-5.
    expect_one_undo_step(e, [&] { r = j(e.modify().modify_offset(ids({target}), 5, 20, -1)); });
    EXPECT_EQ(r["count"], 1);
    EXPECT_TRUE(has_line(e, 0, -5, 150, -5));

    // A negative delta shortens: the end goes from 150 to 100 and the start stays.
    expect_one_undo_step(
        e, [&] { r = j(e.modify().modify_lengthen(ids({target}), "delta", -50, true)); });
    EXPECT_EQ(r, (json{{"status", "ok"}, {"command", "LENGTHEN"}, {"count", 1}}));
    EXPECT_TRUE(has_line(e, 0, 0, 100, 0));
    EXPECT_EQ(j(e.modify().modify_lengthen(ids({}), "delta", 1, true))["message"], "缺少目标实体");
    // Mode names are case-sensitive, so "Delta" is unknown although "delta" worked above. A total
    // length of 0 is a known mode with an unusable value and gets the general failure message.
    EXPECT_EQ(j(e.modify().modify_lengthen(ids({target}), "Delta", 1, true))["message"],
              "未知模式: Delta");
    EXPECT_EQ(j(e.modify().modify_lengthen(ids({target}), "total", 0, true))["message"],
              "拉长失败（实体类型不支持或图层锁定）");

    expect_one_undo_step(e,
                         [&] { r = j(e.modify().modify_break(target.to_string(), 20, 0, 40, 0)); });
    // The count here is the number of pieces left, 0 to 20 and 40 to 100, not the one line that
    // was broken.
    EXPECT_EQ(r, (json{{"status", "ok"}, {"command", "BREAK"}, {"count", 2}}));
    EXPECT_TRUE(has_line(e, 0, 0, 20, 0));
    EXPECT_TRUE(has_line(e, 40, 0, 100, 0));
    // Makes the target whole again; the join below needs its end at (100,0).
    j(e.history().undo());
    // With no second point this is a break at a single point, and (20,3) lies 3 units off the
    // line.
    EXPECT_EQ(j(e.modify().modify_break(target.to_string(), 20, 3, std::nullopt,
                                        std::nullopt))["message"],
              "点不在对象上");
    // The point (3,0) is on this circle of radius 3, so the refusal below is about the type and
    // not about a point that misses.
    const EntityId circle = add(e, new_circle({0, 0, 0}, 3));
    EXPECT_EQ(
        j(e.modify().modify_break(circle.to_string(), 3, 0, std::nullopt, std::nullopt))["message"],
        "不支持的对象类型 (\"CIRCLE\")");

    // Starts at (100,0), exactly where the target ends, which is what lets the two be joined.
    const EntityId next = add(e, line(100, 0, 100, 30));
    expect_one_undo_step(e, [&] { r = j(e.modify().modify_join(ids({target, next}))); });
    EXPECT_EQ(r, (json{{"status", "ok"}, {"command", "JOIN"}, {"count", 1}}));
    EXPECT_EQ(j(e.modify().modify_join(ids({circle})))["message"], "无可合并的对象");
}
