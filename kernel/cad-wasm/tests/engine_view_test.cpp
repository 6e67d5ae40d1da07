/*
 * Drives one engine's view and its view-related commands, comparing JSON replies, prompts and
 * stored state with exact values. Zoom calls go straight to the view object, while VP, UCS and
 * PLAN run through the command object, which takes typed text and clicks one at a time until its
 * state is idle. Every test makes its own engine, but inside a test the order of calls matters:
 * later expectations build on the zoom history, the UCS table and the undo steps that earlier
 * calls left.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine_fixture.h"

using namespace engine_test;

TEST(EngineView, ViewJsonAndPointConversions) {
    CadEngine e;
    e.view().set_canvas_size(1000, 500);
    // A screen point is the offset plus x times scale, and the offset minus y times scale because
    // screen y runs downward: world (10,10) gives 100 + 20 = 120 and 400 - 20 = 380. The inverse
    // has to return exactly that point.
    e.view().set_view(2, 100, 400);
    EXPECT_EQ(j(e.view().view_json()), (json{{"scale", 2.0},
                                             {"offsetX", 100.0},
                                             {"offsetY", 400.0},
                                             {"width", 1000.0},
                                             {"height", 500.0}}));
    EXPECT_EQ(j(e.view().world_to_screen(10, 10)), (json{{"x", 120.0}, {"y", 380.0}}));
    EXPECT_EQ(j(e.view().screen_to_world(120, 380)), (json{{"x", 10.0}, {"y", 10.0}}));
    e.view().set_view(0, 0, 0);  // refused: the view stays usable
    EXPECT_EQ(j(e.view().view_json())["scale"], 2.0);
}

TEST(EngineView, ZoomExtentsWindowCenterScaleAndPrevious) {
    CadEngine e;
    e.view().set_canvas_size(800, 600);
    EXPECT_EQ(j(e.view().zoom_extents())["status"], "error");  // nothing drawn
    add(e, new_line({0, 0, 0}, {100, 50, 0}));
    EXPECT_EQ(j(e.view().zoom_extents())["status"], "ok");
    // (50,25) is the middle of the line's box, so a fitted view puts it at the canvas centre,
    // (400,300).
    auto mid = j(e.view().world_to_screen(50, 25));
    EXPECT_NEAR(mid["x"].get<double>(), 400, 1e-9);
    EXPECT_NEAR(mid["y"].get<double>(), 300, 1e-9);
    // Kept because the non-relative zoom_scale further down is measured against this fitted scale,
    // not against the zooms made in between.
    const double fit = j(e.view().view_json())["scale"];

    // The 800 px width alone would allow 80 px per unit, but the smaller ratio wins so that the
    // whole window stays visible.
    EXPECT_EQ(j(e.view().zoom_window(0, 0, 10, 10))["status"], "ok");
    EXPECT_DOUBLE_EQ(j(e.view().view_json())["scale"].get<double>(), 60.0);  // 600 px over 10 units
    EXPECT_EQ(j(e.view().zoom_window(3, 3, 3, 3))["status"], "error");

    // The third argument is the height to show in world units: 600 px / 300 = 2.
    EXPECT_EQ(j(e.view().zoom_center(5, 5, 300.0))["status"], "ok");
    EXPECT_DOUBLE_EQ(j(e.view().view_json())["scale"].get<double>(), 2.0);
    EXPECT_EQ(j(e.view().zoom_center(5, 5, -1.0))["status"], "error");

    // With true the factor multiplies the current scale, 2 * 2 = 4. With false it applies to the
    // fitted scale, so 0.5 below gives half of fit rather than half of 4.
    EXPECT_EQ(j(e.view().zoom_scale(2, true))["status"], "ok");
    EXPECT_DOUBLE_EQ(j(e.view().view_json())["scale"].get<double>(), 4.0);
    EXPECT_EQ(j(e.view().zoom_scale(0.5, false))["status"], "ok");
    EXPECT_DOUBLE_EQ(j(e.view().view_json())["scale"].get<double>(), fit * 0.5);
    // A refused zoom must not enter the history; otherwise the first zoom_previous would return
    // fit * 0.5 instead of 4.
    EXPECT_EQ(j(e.view().zoom_scale(0, true))["status"], "error");

    // Back through the views in reverse order.
    EXPECT_EQ(j(e.view().zoom_previous())["status"], "ok");
    EXPECT_DOUBLE_EQ(j(e.view().view_json())["scale"].get<double>(), 4.0);
    EXPECT_EQ(j(e.view().zoom_previous())["status"], "ok");
    EXPECT_DOUBLE_EQ(j(e.view().view_json())["scale"].get<double>(), 2.0);
    // The loop ends because stepping back uses entries up. If zoom_previous stored the view it
    // leaves, this would run forever.
    while (j(e.view().zoom_previous())["status"] == "ok") {
    }
    EXPECT_EQ(j(e.view().zoom_previous())["status"], "error");
}

// VPOINT settles a direction by typed coordinates, a click or two angles, refuses a zero vector
// and text that is no vector, and leaves the drawing and the view alone.
TEST(EngineView, VpointTakesAVectorAPointOrTwoAngles) {
    CadEngine e;
    const std::string view_before = e.view().view_json();
    const auto vpoint = [&]() { return j(e.commands().begin_command("VP")); };

    EXPECT_EQ(vpoint()["prompt"], "指定观察点或 [旋转(R)] <当前: 0.000,0.000,1.000>:");
    // A refusal keeps the command waiting, so this text and the next two are answers to the same
    // prompt.
    EXPECT_EQ(j(e.commands().enter_text("0,0,0"))["message"], "观察向量不能为零");
    EXPECT_EQ(j(e.commands().enter_text("1,x,1"))["message"],
              "无效输入，请输入 x,y,z 坐标或 [Rotate]");
    // Spaces separate the coordinates as well as commas do.
    j(e.commands().enter_text("1 1 1"));
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");

    vpoint();
    j(e.commands().click(3, 4, false));
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");

    vpoint();
    // The offered angles 0 and 90 describe the same straight-up direction as the current vector
    // 0,0,1.
    EXPECT_EQ(j(e.commands().enter_text("r"))["prompt"], "指定方位角 <0.0>:");
    // Text that is no number repeats the question instead of moving on to the elevation.
    EXPECT_EQ(j(e.commands().enter_text("east"))["prompt"], "指定方位角 <0.0>:");
    EXPECT_EQ(j(e.commands().enter_text("30"))["prompt"], "指定仰角 <90.0>:");
    j(e.commands().enter_text("45"));
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    EXPECT_EQ(e.view().view_json(), view_before);
    EXPECT_FALSE(e.history().can_undo());
}

namespace {

// Reads the origin from the system variables rather than the UCS record, so that the checks notice
// when the two drift apart. The three variables must exist, since the results are dereferenced
// unchecked.
std::array<double, 3> ucs_origin(const CadEngine& e) {
    const auto& v = e.document().sys_vars.get();
    return {*v.get_sysvar_real("UCSORGX"), *v.get_sysvar_real("UCSORGY"),
            *v.get_sysvar_real("UCSORGZ")};
}

}  // namespace

// UCS makes the world, a moved or a three-point system current, saved under its name and
// mirrored in the UCS variables, each as one undo step that undo and redo take back and forth.
TEST(EngineView, UcsMakesASystemCurrentAsOneUndoStep) {
    CadEngine e;
    // Taken once and read again after commands, undo and redo, so it has to go on showing the live
    // table.
    const auto& ucs = e.document().ucs.get();
    EXPECT_EQ(j(e.commands().begin_command("UCS"))["prompt"],
              "输入选项 [W(世界)/O(原点)/3(三点)] <W>:");
    EXPECT_EQ(j(e.commands().enter_text("q"))["message"], "无效选项，请输入 W/O/3");
    EXPECT_EQ(j(e.commands().enter_text("3"))["prompt"], "指定新原点:");
    EXPECT_EQ(j(e.commands().click(1, 1, false))["prompt"], "指定 X 轴正向上的点:");
    EXPECT_EQ(j(e.commands().click(2, 1, false))["prompt"], "指定 XY 平面上的点:");
    // The third point lies (0,4) from the origin; the stored y direction is that offset brought to
    // length 1, hence (0,1,0).
    EXPECT_EQ(j(e.commands().click(1, 5, false))["action"], "completed");
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    ASSERT_EQ(ucs.current, "3Point");
    const cad::core::Ucs& three = ucs.records.at("3Point");
    EXPECT_EQ(three.origin, (cad::core::Point3D{1, 1, 0}));
    EXPECT_EQ(three.x_direction, (cad::core::Point3D{1, 0, 0}));
    EXPECT_EQ(three.y_direction, (cad::core::Point3D{0, 1, 0}));
    EXPECT_EQ(ucs_origin(e), (std::array<double, 3>{1, 1, 0}));

    // A click at once moves the origin; a third point on the x axis leaves no y direction.
    j(e.commands().begin_command("UCS"));
    j(e.commands().click(4, 2, false));
    EXPECT_EQ(ucs.current, "Origin");
    EXPECT_EQ(ucs_origin(e), (std::array<double, 3>{4, 2, 0}));
    j(e.commands().begin_command("UCS"));
    // The word is accepted as well as the digit. This run overwrites the "3Point" record made
    // above, which the undo checks rely on.
    j(e.commands().enter_text("three"));
    j(e.commands().click(0, 0, false));
    j(e.commands().click(3, 0, false));
    // The offset (7,0) lies wholly along x, so nothing is left for y. The command still completes
    // and stores the zero vector.
    j(e.commands().click(7, 0, false));
    EXPECT_EQ(ucs.records.at("3Point").y_direction, (cad::core::Point3D{0, 0, 0}));

    // Enter alone goes back to the world system.
    j(e.commands().begin_command("UCS"));
    j(e.commands().enter_text(""));
    EXPECT_EQ(ucs.current, "World");
    EXPECT_EQ(ucs_origin(e), (std::array<double, 3>{0, 0, 0}));

    // Four steps are on the stack now: 3Point, Origin, the second 3Point and World.
    j(e.history().undo());
    EXPECT_EQ(ucs.current, "3Point");
    // The second 3Point system also has its origin at zero, so only the name tells it from World.
    EXPECT_EQ(ucs_origin(e), (std::array<double, 3>{0, 0, 0}));
    j(e.history().undo());
    j(e.history().undo());
    EXPECT_EQ(ucs.current, "3Point");
    // Undo must bring back the overwritten record's content, not just the current name.
    EXPECT_EQ(ucs.records.at("3Point").y_direction, (cad::core::Point3D{0, 1, 0}));
    EXPECT_EQ(ucs_origin(e), (std::array<double, 3>{1, 1, 0}));
    j(e.history().undo());
    EXPECT_EQ(ucs.current, "World");
    EXPECT_EQ(ucs.records.size(), 1u);
    EXPECT_FALSE(e.history().can_undo());
    j(e.history().redo());
    EXPECT_EQ(ucs.current, "3Point");
    EXPECT_EQ(ucs_origin(e), (std::array<double, 3>{1, 1, 0}));

    // A cancelled UCS changes nothing and records nothing.
    j(e.commands().begin_command("UCS"));
    j(e.commands().enter_text("O"));
    j(e.commands().cancel_command());
    EXPECT_EQ(ucs.current, "3Point");
    // Three undone steps are still waiting. Recording a new step would normally discard them, so
    // this shows that the cancelled command left none.
    EXPECT_TRUE(e.history().can_redo());
}

// PLAN picks the current, the world or a named system without touching drawing, view or undo.
TEST(EngineView, PlanResolvesACoordinateSystemByOptionOrName) {
    CadEngine e;
    const std::string view_before = e.view().view_json();
    const auto plan = [&]() { return j(e.commands().begin_command("PLAN")); };
    EXPECT_EQ(plan()["prompt"], "输入选项 [当前 UCS(C)/世界坐标系(W)/命名 UCS(N)] <当前: World>:");
    // The option letter leads to no separate name prompt; the name is typed at the same one.
    EXPECT_EQ(j(e.commands().enter_text("n"))["message"], "请直接输入 UCS 名称");
    j(e.commands().enter_text("world"));
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    // Empty text takes the offered current system. The plan() call is repeated because the
    // accepted answer ends the command.
    for (const char* typed : {"", "C", "current", "W"}) {
        plan();
        j(e.commands().enter_text(typed));
        EXPECT_EQ(j(e.commands().command_state())["status"], "idle") << typed;
    }
    plan();
    // Unlike a refused VP vector, an unknown name ends the command.
    EXPECT_EQ(j(e.commands().enter_text("Site"))["message"], "未找到 UCS: Site");
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    EXPECT_EQ(e.view().view_json(), view_before);
    EXPECT_FALSE(e.history().can_undo());
}
