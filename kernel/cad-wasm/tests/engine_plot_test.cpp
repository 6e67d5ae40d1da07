// The engine's plot reply, page-setup record, paper-space viewports (made, scaled, locked, each
// one undo step, shown only in their layout) and the camera kept for the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_fixture.h"

namespace {

using namespace engine_test;

std::string fixture(const char* name) {
    std::ifstream in(std::filesystem::path(VEXLORA_FIXTURES_DIR) / "dxf" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t count(const std::string& svg, const std::string& tag) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) ++n;
    return n;
}

TEST(EnginePlot, RepliesWithTheSvgOrTheMessage) {
    CadEngine e;
    EXPECT_EQ(j(e.plot().plot_to_svg())["message"], "图形为空");
    e.commands().set_language("en");
    EXPECT_EQ(j(e.plot().plot_to_svg())["message"], "drawing is empty");
    e.commands().set_language("zh-CN");
    add(e, new_line({0, 0, 0}, {100, 50, 0}));
    const json r = j(e.plot().plot_to_svg());
    ASSERT_EQ(r["status"], "ok");
    const std::string svg = r["svg"];
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<line "), std::string::npos);
    EXPECT_EQ(e.plot().plot_to_svg().rfind(R"({"status":"ok","svg":)", 0), 0u);
}

// A block that arrays itself, and a tower of 2 x 2 arrays 17 deep: the plot visits its cells
// against the expansion budget, so it ends with what fitted and says so. The arrayed members sit
// on a layer that is off, so the walk itself is what costs, not the lines it would plot.
TEST(EnginePlot, SelfArrayingAndDeeplyArrayedBlocksPlotWithinTheExpansionBudget) {
    const std::string header =
        "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nOFF\n70\n0\n62\n-7\n"
        "6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n";
    const auto block = [](const std::string& name, const std::string& inner, int n) {
        const std::string count = std::to_string(n);
        return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name +
               "\n0\nLINE\n8\nOFF\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n" +
               "0\nINSERT\n8\n0\n2\n" + inner + "\n10\n0\n20\n0\n30\n0\n70\n" + count + "\n71\n" +
               count + "\n44\n2\n45\n2\n0\nENDBLK\n8\n0\n";
    };
    const std::string model =
        "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n"
        "50\n21\n50\n31\n0\n0\nINSERT\n8\n0\n2\nTOP\n10\n0\n20\n0\n30\n0\n0\nENDSEC\n"
        "0\nEOF\n";
    std::string tower = header;
    for (int level = 1; level <= 17; ++level)
        tower += block("L" + std::to_string(level), "L" + std::to_string(level - 1), 2);
    tower += block("L0", "L0", 1) + block("TOP", "L17", 1);
    for (const std::string& dxf :
         {header + block("TOP", "TOP", 100) + model, std::move(tower) + model}) {
        CadEngine e;
        ASSERT_EQ(j(e.files().load_dxf(dxf))["status"], "ok");
        const json r = j(e.plot().plot_to_svg());
        ASSERT_EQ(r["status"], "ok");
        EXPECT_NE(r.value("notice", "").find("500000"), std::string::npos) << r.value("notice", "");
    }
    // A reference that fits plots without a notice.
    CadEngine e;
    ASSERT_EQ(j(e.files().load_dxf(header + block("TOP", "L0", 3) + block("L0", "X", 1) +
                                   model))["status"],
              "ok");
    EXPECT_FALSE(j(e.plot().plot_to_svg()).contains("notice"));
}

TEST(EnginePlot, PageSetupRecordRoundTripsAndRefusesNonsense) {
    CadEngine e;
    const std::uint64_t id = j(e.layouts().layout_create("Sheet"))["id"];
    const json set = j(e.plot().set_page_setup(
        id, R"({"paper_size":"A3","orientation":"LANDSCAPE","margins":{"left":5,"right":5,)"
            R"("top":7,"bottom":7},"plot_scale":0.5,"plot_centered":false,"plot_to_fit":true,)"
            R"("plot_offset_x":12})"));
    ASSERT_EQ(set["status"], "ok") << set;
    const json got = j(e.plot().get_page_setup(id))["page_setup"];
    EXPECT_EQ(got["paper_size"], "A3");
    EXPECT_EQ(got["orientation"], "Landscape");
    EXPECT_EQ(got["paper_width"], 420);
    EXPECT_EQ(got["paper_height"], 297);
    EXPECT_EQ(got["margins"]["top"], 7);
    EXPECT_EQ(got["plot_scale"], 0.5);
    EXPECT_EQ(got["plot_centered"], false);
    EXPECT_EQ(got["plot_to_fit"], true);
    EXPECT_EQ(got["plot_offset_x"], 12);
    // The older entry point edits the same record.
    EXPECT_EQ(j(e.layouts().set_layout_page_setup(id, "A4", "PORTRAIT", 1, 1, 1, 1, 1))["status"],
              "ok");
    EXPECT_EQ(j(e.plot().get_page_setup(id))["page_setup"]["paper_size"], "A4");
    EXPECT_EQ(j(e.plot().get_page_setup(id))["page_setup"]["plot_to_fit"], true);

    const std::pair<const char*, const char*> refusals[] = {
        {R"({"paper_size":"B9"})", "未知的图纸尺寸"},
        {R"({"orientation":"sideways"})", "未知的图纸方向"},
        {R"({"plot_scale":0})", "无效的打印比例"},
        {R"({"margins":{"left":200,"right":200}})", "页边距超出图纸尺寸"},
        {R"({"margins":{"left":-1}})", "无效的页边距"},
        {R"({"paper_size":"Custom","paper_width":-5})", "无效的图纸尺寸"},
        {"not json", "无效的页面设置"},
    };
    for (const auto& [text, message] : refusals) {
        EXPECT_EQ(j(e.plot().set_page_setup(id, text))["message"], message) << text;
    }
    EXPECT_EQ(j(e.plot().get_page_setup(id))["page_setup"]["paper_size"], "A4");
    EXPECT_EQ(j(e.plot().set_page_setup(
                  id, R"({"paper_size":"Custom","paper_width":100,"paper_height":80})"))["status"],
              "ok");
    EXPECT_EQ(j(e.plot().get_page_setup(id))["page_setup"]["paper_width"], 100);
    EXPECT_EQ(j(e.plot().get_page_setup(999))["message"], "未找到布局");
}

TEST(EnginePlot, ViewportsAreMadeScaledAndLockedInTheirLayoutOnly) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {1000, 500, 0}));
    EXPECT_EQ(j(e.plot().viewport_create(0, 0, 10, 10))["message"], "视口只能位于图纸布局中");
    const std::uint64_t id = j(e.layouts().layout_create("Sheet"))["id"];
    ASSERT_EQ(j(e.layouts().enter_paper_space(id))["status"], "ok");
    EXPECT_EQ(j(e.plot().viewport_create(5, 5, 5, 50))["message"], "视口没有面积");

    const json made = j(e.plot().viewport_create(10, 10, 210, 110));
    ASSERT_EQ(made["status"], "ok") << made;
    const std::string vp = made["viewport"]["id"];
    EXPECT_EQ(made["viewport"]["width"], 200);
    // The whole model shows: 1000 wide in a window 200 wide.
    EXPECT_LE(made["viewport"]["scale"].get<double>(), 0.2);
    EXPECT_EQ(j(e.plot().viewport_list())["viewports"].size(), 1u);

    // The forms the page and VPORT use all name the same scale.
    for (const char* text : {"1:10", "1=10XP", "1/10XP", "0.1xp", "0.1"}) {
        const json scaled = j(e.plot().viewport_set_scale(vp, text));
        ASSERT_EQ(scaled["status"], "ok") << text << scaled;
        EXPECT_DOUBLE_EQ(scaled["viewport"]["scale"].get<double>(), 0.1) << text;
        EXPECT_DOUBLE_EQ(scaled["viewport"]["view_height"].get<double>(), 1000) << text;
    }
    EXPECT_EQ(j(e.plot().viewport_set_scale(vp, "1:zero"))["status"], "error");

    ASSERT_EQ(j(e.plot().viewport_set_lock(vp, true))["status"], "ok");
    EXPECT_EQ(j(e.plot().viewport_set_scale(vp, "1:20"))["status"], "error");
    EXPECT_EQ(j(e.plot().viewport_list())["viewports"][0]["locked"], true);
    EXPECT_EQ(j(e.plot().viewport_set_scale("nonsense", "1:2"))["message"], "无效的视口");

    // Each change is one undo step: the lock, the scales, then the viewport itself.
    e.history().undo();
    EXPECT_EQ(j(e.plot().viewport_list())["viewports"][0]["locked"], false);
    for (int i = 0; i < 5 && j(e.plot().viewport_list())["viewports"][0]["scale"] == 0.1; ++i)
        e.history().undo();
    EXPECT_NE(j(e.plot().viewport_list())["viewports"][0]["scale"].get<double>(), 0.1);
    e.history().undo();
    EXPECT_TRUE(j(e.plot().viewport_list())["viewports"].empty());
    e.history().redo();

    // The layout plots the frame and the model through it; the Model layout shows neither the
    // frame on screen nor in the plot.
    const std::string paper_svg = j(e.plot().plot_to_svg())["svg"];
    EXPECT_NE(paper_svg.find("<clipPath"), std::string::npos);
    ASSERT_EQ(j(e.layouts().enter_model_space())["status"], "ok");
    EXPECT_EQ(j(e.plot().plot_to_svg())["svg"].get<std::string>().find("<clipPath"),
              std::string::npos);
    EXPECT_EQ(e.display().display_list().find("Viewport"), std::string::npos);
}

TEST(EnginePlot, VportPicksAViewportByAClickThenScalesLocksAndReports) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {1000, 500, 0}));
    const std::uint64_t id = j(e.layouts().layout_create("Sheet"))["id"];
    ASSERT_EQ(j(e.layouts().enter_paper_space(id))["status"], "ok");
    ASSERT_EQ(j(e.plot().viewport_create(10, 10, 210, 110))["status"], "ok");
    const auto vport = [&](double x, double y) {
        j(e.commands().begin_command("VPORT"));
        return j(e.commands().click(x, y, false));
    };

    EXPECT_EQ(vport(500, 500)["message"], "未找到视口，请重新选择");
    e.commands().cancel_command();
    EXPECT_EQ(vport(210, 110)["prompt"], "[Scale/Lock/Query/Analyze] <Scale>: ");  // an edge
    EXPECT_EQ(j(e.commands().enter_text(""))["prompt"], "输入 XP 比例 (如 1=100XP): ");
    EXPECT_EQ(j(e.commands().enter_text("1=10XP"))["message"],
              "视口比例已设为 1=10XP (系数: 10.0000)");
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    EXPECT_DOUBLE_EQ(j(e.plot().viewport_list())["viewports"][0]["scale"].get<double>(), 0.1);

    vport(100, 50);
    j(e.commands().enter_text("L"));
    EXPECT_EQ(j(e.commands().enter_text("maybe"))["message"], "请输入 On 或 Off");
    EXPECT_EQ(j(e.commands().enter_text("on"))["message"], "视口已锁定");
    vport(100, 50);
    EXPECT_EQ(j(e.commands().enter_text("q"))["message"],
              "比例: 1=10XP (10.0000)，锁定: 是，打开: 是，冻结图层: 0");
    vport(100, 50);
    EXPECT_EQ(j(e.commands().enter_text("x"))["message"], "未知选项: x");
    const std::string analysis = j(e.commands().enter_text("A"))["message"];
    EXPECT_EQ(analysis.rfind("视口分析: 共 1 个，1 个已锁定\n", 0), 0u) << analysis;

    // Each change was one undo step: the lock, then the scale.
    e.history().undo();
    EXPECT_EQ(j(e.plot().viewport_list())["viewports"][0]["locked"], false);
    e.history().undo();
    EXPECT_NE(j(e.plot().viewport_list())["viewports"][0]["scale"].get<double>(), 0.1);
}

TEST(EnginePlot, AViewportLeftInModelSpaceIsNeverDrawn) {
    CadEngine e;
    ViewportEntity vp;
    vp.props = new_entity_properties();
    vp.center = {0, 0, 0};
    vp.width = 10;
    vp.height = 10;
    vp.view_height = 10;
    add(e, vp);
    add(e, new_line({0, 0, 0}, {1, 1, 0}));
    const std::string list = e.display().display_list();
    EXPECT_EQ(list.find("Viewport"), std::string::npos);
    EXPECT_NE(list.find("Line"), std::string::npos);
}

TEST(EnginePlot, CameraTurnsAndKnowsItsStyles) {
    CadEngine e;
    const json start = j(e.plot().camera_json());
    EXPECT_EQ(start["visual_style"], "2d");
    e.plot().orbit3d(90, 0);
    EXPECT_NE(j(e.plot().camera_json())["azimuth"], start["azimuth"]);
    e.plot().orbit3d(0, 100000);  // the elevation stops at the pole
    EXPECT_LE(j(e.plot().camera_json())["elevation"].get<double>(), 1.5707963267948966);
    e.plot().set_visual_style("shaded");
    e.plot().set_visual_style("plasma");
    EXPECT_EQ(j(e.plot().camera_json())["visual_style"], "shaded");
}

TEST(EnginePlot, RealDrawingsPlotEveryKindAndEveryLayout) {
    CadEngine e;
    ASSERT_EQ(j(e.files().load_dxf(fixture("r2018_all_entities.dxf")))["status"], "ok");
    const json model = j(e.plot().plot_to_svg());
    ASSERT_EQ(model["status"], "ok") << model;
    const std::string svg = model["svg"];
    for (const char* tag : {"<line ", "<path ", "<circle ", "<text "}) {
        EXPECT_GT(count(svg, tag), 0u) << tag;
    }

    ASSERT_EQ(j(e.files().load_dxf(fixture("r2004_layouts_viewports.dxf")))["status"], "ok");
    EXPECT_EQ(e.display().display_list().find("\"Viewport\""), std::string::npos);
    const json layouts = j(e.layouts().layout_list());
    int papers = 0;
    for (const json& l : layouts["layouts"]) {
        if (l["is_model"]) continue;
        ASSERT_EQ(j(e.layouts().enter_paper_space(l["id"].get<std::uint64_t>()))["status"], "ok");
        const json plot = j(e.plot().plot_to_svg());
        // A layout without entities of its own has nothing to plot.
        if (plot["status"] == "error") {
            EXPECT_EQ(plot["message"], "图形为空") << l["name"];
            continue;
        }
        ++papers;
    }
    EXPECT_GT(papers, 0);
}

}  // namespace

namespace {

// The page moves a viewport's view, crops its window and deletes it by id, each one undo step;
// cropping keeps every model point where it was on the paper, and a deleted viewport that model
// space was worked through ends that.
TEST(EnginePlot, ViewportsAreMovedCroppedAndDeleted) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {1000, 500, 0}));
    const std::uint64_t id = j(e.layouts().layout_create("Sheet"))["id"];
    ASSERT_EQ(j(e.layouts().enter_paper_space(id))["status"], "ok");
    const std::string vp = j(e.plot().viewport_create(10, 10, 210, 110))["viewport"]["id"];
    ASSERT_EQ(j(e.plot().viewport_set_scale(vp, "1:10"))["status"], "ok");

    const json moved = j(e.plot().viewport_set_view(vp, 300, 200));
    ASSERT_EQ(moved["status"], "ok") << moved;
    EXPECT_EQ(moved["viewport"]["view_center"], json({{"x", 300}, {"y", 200}}));

    // The window (10,10)-(210,110) shows (300,200) at its centre (110,60) at 1:10; cropped to
    // (60,35)-(110,60), its new centre (85,47.5) shows the model point (50,75).
    const json cropped = j(e.plot().viewport_set_clip(vp, 110, 60, 60, 35));
    ASSERT_EQ(cropped["status"], "ok") << cropped;
    EXPECT_EQ(cropped["viewport"]["center"], json({{"x", 85}, {"y", 47.5}}));
    EXPECT_EQ(cropped["viewport"]["width"], 50);
    EXPECT_EQ(cropped["viewport"]["height"], 25);
    EXPECT_DOUBLE_EQ(cropped["viewport"]["view_center"]["x"].get<double>(), 50);
    EXPECT_DOUBLE_EQ(cropped["viewport"]["view_center"]["y"].get<double>(), 75);
    EXPECT_DOUBLE_EQ(cropped["viewport"]["scale"].get<double>(), 0.1);

    struct Refusal {
        const char* what;
        std::string reply;
        const char* message;
    };
    ASSERT_EQ(j(e.plot().viewport_set_lock(vp, true))["status"], "ok");
    const Refusal refusals[] = {
        {"locked view", e.plot().viewport_set_view(vp, 0, 0),
         "视口已锁定。请先用 VPORT → Lock → Off 解锁"},
        {"no area", e.plot().viewport_set_clip(vp, 5, 5, 5, 50), "视口没有面积"},
        {"unknown id", e.plot().viewport_delete("nonsense"), "无效的视口"},
        {"unknown id", e.plot().viewport_set_view("nonsense", 1, 1), "无效的视口"},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(j(r.reply)["message"], r.message) << r.what;
    // A locked viewport keeps its view, but its window can still be cropped.
    EXPECT_EQ(j(e.plot().viewport_set_clip(vp, 60, 35, 100, 55))["status"], "ok");

    ASSERT_EQ(j(e.layouts().enter_viewport(vp))["status"], "ok");
    const json deleted = j(e.plot().viewport_delete(vp));
    ASSERT_EQ(deleted["status"], "ok") << deleted;
    EXPECT_TRUE(j(e.plot().viewport_list())["viewports"].empty());
    EXPECT_EQ(j(e.layouts().active_viewport())["viewport"], nullptr);
    e.history().undo();
    ASSERT_EQ(j(e.plot().viewport_list())["viewports"].size(), 1u);
    EXPECT_EQ(j(e.plot().viewport_list())["viewports"][0]["width"], 40);
}

// Clicks and windows in a paper layout pick the layout's own entities; after entering a viewport
// they pick the model entities it shows under them, mapped through its view, and nothing outside
// its window.
TEST(EnginePlot, PicksThroughTheViewportModelSpaceIsWorkedIn) {
    CadEngine e;
    e.view().set_canvas_size(800, 600);
    e.view().set_view(1, 0, 600);
    const std::string line = add(e, new_line({0, 0, 0}, {1000, 500, 0})).to_string();
    EXPECT_EQ(j(e.layouts().enter_viewport(""))["message"], "视口只能位于图纸布局中");
    const std::uint64_t id = j(e.layouts().layout_create("Sheet"))["id"];
    ASSERT_EQ(j(e.layouts().enter_paper_space(id))["status"], "ok");
    EXPECT_EQ(j(e.layouts().enter_viewport(""))["message"], "没有显示模型的视口");
    const std::string vp = j(e.plot().viewport_create(10, 10, 210, 110))["viewport"]["id"];
    ASSERT_EQ(j(e.plot().viewport_set_scale(vp, "1:10"))["status"], "ok");
    // The window's centre (110, 60) shows the model's (500, 250) at 1:10: the line runs on the
    // paper from (60, 35) to (160, 85).

    // The model line at full size would pass (80, 40): in paper space only the viewport, a
    // paper entity, is there.
    EXPECT_EQ(j(e.commands().click(80, 41, false))["picked"], vp);
    EXPECT_EQ(j(e.commands().click(300, 151, false))["picked"],
              nullptr);  // the line at full size runs here
    e.selection().clear_selection();

    EXPECT_EQ(j(e.layouts().enter_viewport("nonsense"))["message"], "没有显示模型的视口");
    const json entered = j(e.layouts().enter_viewport(""));
    ASSERT_EQ(entered["status"], "ok") << entered;
    EXPECT_EQ(entered["viewport"], vp);
    EXPECT_EQ(j(e.layouts().active_viewport())["viewport"], vp);

    EXPECT_EQ(j(e.commands().click(80, 45, false))["picked"], line);
    EXPECT_EQ(j(e.commands().click(300, 45, false))["picked"], nullptr);  // off the window
    EXPECT_TRUE(j(e.selection().selection_ids()).empty());

    // A window reaching past the viewport selects what the viewport shows inside it.
    EXPECT_EQ(j(e.selection().select_window(0, 0, 300, 200, false)), json::array({line}));
    e.selection().clear_selection();
    EXPECT_TRUE(j(e.selection().select_window(20, 20, 50, 30, true)).empty());
    EXPECT_EQ(j(e.selection().select_window(100, 50, 120, 70, true)), json::array({line}));

    // Paper space again, or another layout, ends it.
    ASSERT_EQ(j(e.layouts().enter_paper_space(id))["status"], "ok");
    EXPECT_EQ(j(e.layouts().active_viewport())["viewport"], nullptr);
    EXPECT_EQ(j(e.commands().click(80, 45, false))["picked"], vp);
}

}  // namespace
