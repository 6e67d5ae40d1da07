// Commands typed on the command line that act through the engine: the external-reference
// commands and LTSCALE, XCLIP's clip states on a reference, PEDIT's settings from one run to the
// next, and the direct explode and align operations.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "engine_fixture.h"
#include "engine_inputs.h"

using namespace engine_test;

namespace {

std::string gaps_fixture(const char* name) {
    std::ifstream in(std::string(VEXLORA_SOURCE_DIR) + "/tests/fixtures/dxf/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string said(const json& reply) { return reply.value("message", reply.dump()); }

// A block "B" with one line and a reference to it at (10, 10).
EntityId block_reference(CadEngine& e) {
    Document& doc = e.document();
    Line member = new_line({0, 0, 0}, {1, 0, 0});
    member.props.layer = doc.layers.get("0")->id;
    const EntityId mid = add_entity(doc, Entity{member});
    store_block_definition(doc.block_definitions, "B", {mid}, {});
    return add(e, new_block_entity("B", {10, 10, 0}, {}));
}

const RareBlockFields& clip_of(CadEngine& e, const EntityId& id) {
    return entity_get<BlockEntity>(*get_entity(e.document(), id)).rare();
}

}  // namespace

TEST(EngineXrefCommands, LinesAndWhatTheyAnswer) {
    CadEngine e;
    struct Case {
        std::string command;
        std::vector<std::string> lines;
        std::string last;  // the message of the last reply
    };
    const Case cases[] = {
        {"XREFLIST", {}, "外部参照列表: (无)"},
        {"XREF", {}, "外部参照列表: (无)"},
        {"XREFATTACH", {""}, "格式：名称=路径 或 路径"},
        {"XREFATTACH", {"=a.dxf"}, "格式：名称=路径 或 路径"},
        {"XREFATTACH", {"name="}, "格式：名称=路径 或 路径"},
        // No content was read: the reference is recorded unloaded, which is no success.
        {"XA",
         {"dir/site plan.dxf"},
         "[未加载] 已记录 site plan ← dir/site plan.dxf，但未读取文件内容：选择文件后重载"},
        {"XREFATTACH", {"site plan=other.dxf"}, "[XREF 错误] 外部参照“site plan”已附着"},
        {"XREFDETACH", {"q"}, "[XREF 错误] XREF 'q' not found"},
        // A failure keeps asking: the next line is taken as another name.
        {"XREFDETACH", {"q", "r"}, "[XREF 错误] XREF 'r' not found"},
        {"XREFUNLOAD", {""}, "XREF 名称不能为空"},
        {"XREFUNLOAD", {"site plan"}, "[OK] 已卸载: site plan"},
        {"XREFLIST", {}, "外部参照列表:\n  site plan [附加|已卸载] dir/site plan.dxf — 0 个实体"},
        {"XREFRELOAD", {"site plan"}, "[OK] 已重载: site plan"},
        {"XREFLIST", {}, "外部参照列表:\n  site plan [附加|已加载] dir/site plan.dxf — 0 个实体"},
        {"XD", {"site plan"}, "[OK] 已分离: site plan"},
        {"XREFLIST", {}, "外部参照列表: (无)"},
    };
    for (const Case& c : cases) {
        json r = j(e.commands().begin_command(c.command));
        for (const auto& line : c.lines) r = j(e.commands().enter_text(line));
        EXPECT_EQ(said(r), c.last) << c.command;
        e.commands().cancel_command();
    }
    // LISP's COMMAND runs the same commands, and a success is no error there.
    const json lisp = j(e.lisp().run_lisp("(command \"XREFATTACH\" \"lisp=l.dxf\")"));
    EXPECT_EQ(lisp["status"], "ok") << lisp;
    EXPECT_TRUE(e.document().xrefs->records.count("lisp"));
    EXPECT_NE(j(e.lisp().run_lisp("(command \"XREFDETACH\" \"nosuch\")"))["status"], "ok");
}

TEST(EngineXrefCommands, AttachResolvesAgainstTheDrawingsFolderAndReloadReadsTheGivenFile) {
    CadEngine e;
    e.drawing().set_filename("/home/u/main.dxf");
    (void)e.commands().begin_command("XREFATTACH");
    EXPECT_EQ(said(j(e.commands().enter_text("base=parts/base.dxf"))),
              "[未加载] 已记录 base ← /home/u/parts/base.dxf，但未读取文件内容：选择文件后重载");
    EXPECT_EQ(e.document().xrefs->records.at("base").path, "parts/base.dxf");

    // A drawing the page gave once is read again by the command line's reload.
    const std::string text = gaps_fixture("r2004_blocks_attributes.dxf");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(j(e.xrefs().xref_command(
                  "attach", json{{"name", "plan"}, {"path", "C:/plans/plan.dxf"}, {"content", text}}
                                .dump()))["status"],
              "ok");
    const std::size_t loaded = e.document().xrefs->records.at("plan").entity_ids.size();
    ASSERT_GT(loaded, 0u);
    (void)e.commands().begin_command("XREFUNLOAD");
    (void)e.commands().enter_text("plan");
    EXPECT_TRUE(e.document().xrefs->records.at("plan").entity_ids.empty());
    (void)e.commands().begin_command("XREFRELOAD");
    EXPECT_EQ(said(j(e.commands().enter_text("plan"))), "[OK] 已重载: plan");
    EXPECT_EQ(e.document().xrefs->records.at("plan").entity_ids.size(), loaded);
    EXPECT_EQ(e.document().xrefs->records.at("plan").state, XrefState::Loaded);
    // One undo takes the reload back.
    (void)e.history().undo();
    EXPECT_TRUE(e.document().xrefs->records.at("plan").entity_ids.empty());
}

TEST(EngineLtscaleCommand, ValuesAndPrompt) {
    CadEngine e;
    struct Case {
        std::string value;
        std::string message;  // empty: accepted
        double ltscale;
    };
    const Case cases[] = {
        {"0", "LTSCALE 值必须大于 0", 1.0},
        {"-2", "LTSCALE 值必须大于 0", 1.0},
        {"2", "", 2.0},
        {"0.5", "", 0.5},
    };
    for (const Case& c : cases) {
        (void)e.commands().begin_command("LTS");
        const auto version = e.history().data_version();
        const json r = j(e.commands().enter_text(c.value));
        if (c.message.empty()) {
            EXPECT_EQ(r["status"], "ok") << c.value << r;
            EXPECT_GT(e.history().data_version(), version) << "the display is drawn again";
        } else {
            EXPECT_EQ(said(r), c.message);
        }
        EXPECT_EQ(e.document().sys_vars->get_sysvar_real("LTSCALE").value_or(1.0), c.ltscale);
        e.commands().cancel_command();
    }
    // The prompt shows the scale the drawing has.
    EXPECT_EQ(j(e.commands().begin_command("LTSCALE"))["prompt"], "输入新线型比例 <当前: 0.500>: ");
    e.commands().cancel_command();
    // LISP reaches the same command.
    EXPECT_EQ(j(e.lisp().run_lisp("(command \"LTSCALE\" 3)"))["status"], "ok");
    EXPECT_EQ(e.document().sys_vars->get_sysvar_real("LTSCALE").value_or(0), 3.0);
}

TEST(EngineXclip, NewInvertOnOffDeleteAndPreselection) {
    CadEngine e;
    const EntityId ref = block_reference(e);
    // New rectangle by picking the reference; the corners in any order.
    drive(e, "XCLIP", {click(10, 10), text("NR"), click(14, 13), click(11, 11)});
    EXPECT_EQ(clip_of(e, ref).clip_boundary,
              (std::vector<Point3D>{{11, 11, 0}, {14, 11, 0}, {14, 13, 0}, {11, 13, 0}}));
    EXPECT_TRUE(clip_of(e, ref).clip_enabled);

    struct Case {
        std::string line;  // started with the reference pre-selected
        std::string message;
        bool has_boundary, inverted, enabled;
    };
    const Case cases[] = {
        {"XCLIP I", "[OK] 已反转剪裁（保留边界外部）: B", true, true, true},
        {"XCLIP OFF", "[OK] 已关闭剪裁: B", true, true, false},
        {"XCLIP ON", "[OK] 已启用剪裁: B", true, true, true},
        {"XCLIP INVERT", "[OK] 已取消剪裁反转: B", true, false, true},
        {"XCLIP D", "[OK] 已删除剪裁边界: B", false, false, true},
        {"XCLIP OFF", "块参照 B 没有剪裁边界", false, false, true},
    };
    for (const Case& c : cases) {
        e.selection().set_selection({ref});
        const json r = j(e.commands().begin_command(c.line));
        EXPECT_EQ(said(r), c.message) << c.line << r;
        EXPECT_EQ(clip_of(e, ref).clip_boundary.size() >= 2, c.has_boundary) << c.line;
        EXPECT_EQ(clip_of(e, ref).clip_inverted, c.inverted) << c.line;
        EXPECT_EQ(clip_of(e, ref).clip_enabled, c.enabled) << c.line;
        e.commands().cancel_command();
    }
    // Each change is one undo step.
    (void)e.history().undo();
    EXPECT_EQ(clip_of(e, ref).clip_boundary.size(), 4u);
}

TEST(EngineXclip, PolygonAndSelectedPolylineKeepTheirShape) {
    CadEngine e;
    const EntityId ref = block_reference(e);
    drive(e, "XCLIP", {click(10, 10), text("NP"), click(0, 0), click(20, 0), text("C")});
    EXPECT_TRUE(clip_of(e, ref).clip_boundary.empty()) << "two vertices are no polygon";
    (void)e.commands().enter_text("");
    e.commands().cancel_command();
    drive(e, "XCLIP",
          {click(10, 10), text("NP"), click(0, 0), click(20, 0), click(20, 20), right()});
    EXPECT_EQ(clip_of(e, ref).clip_boundary.size(), 3u);

    // A closed polyline with an arc side: the boundary follows the arc.
    Polyline pl = new_polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}, true);
    pl.bulges = {0, 1, 0, 0};  // a half circle bulging out to x = 30
    add(e, pl);
    e.selection().set_selection({ref});
    drive(e, "XCLIP", {text("S"), click(10, 0)});
    const auto& b = clip_of(e, ref).clip_boundary;
    ASSERT_GT(b.size(), 6u);
    double far_x = 0;
    for (const Point3D& p : b) far_x = std::max(far_x, p.x);
    EXPECT_NEAR(far_x, 30.0, 0.05);
}

TEST(EnginePedit, ModeAndWidthCarryToTheNextRun) {
    CadEngine e;
    const EntityId a = add(e, new_polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false));
    const EntityId b = add(e, new_polyline({{0, 50, 0}, {10, 50, 0}, {10, 60, 0}}, false));
    const EntityId c = add(e, new_polyline({{0, 100, 0}, {10, 100, 0}, {10, 110, 0}}, false));
    auto poly = [&](const EntityId& id) -> const Polyline& {
        return entity_get<Polyline>(*get_entity(e.document(), id));
    };
    // A click before any option closes (the default action).
    drive(e, "PEDIT", {click(5, 0), text("X")});
    EXPECT_TRUE(poly(a).closed);
    // Width set in one run applies to the first click of the next.
    drive(e, "PEDIT", {text("W"), text("0.5"), text("X")});
    const json r = drive(e, "PEDIT", {});
    EXPECT_NE(r["prompt"].get<std::string>().find("[W]"), std::string::npos) << r;
    (void)send(e, click(5, 50));
    (void)send(e, text("X"));
    EXPECT_FALSE(poly(b).closed);
    ASSERT_FALSE(poly(b).vertex_widths.empty());
    EXPECT_EQ(poly(b).vertex_widths[0].start_width, 0.5);
    // Cancelling goes back to closing.
    drive(e, "PEDIT", {});
    e.commands().cancel_command();
    drive(e, "PEDIT", {click(5, 100), text("X")});
    EXPECT_TRUE(poly(c).closed);
}

TEST(EngineModify, ExplodeAndAlign) {
    CadEngine e;
    const EntityId pl = add(e, new_polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false));
    const EntityId ln = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    const json r =
        j(e.modify().modify_explode(json::array({pl.to_string(), ln.to_string()}).dump()));
    EXPECT_EQ(r, (json{{"status", "ok"}, {"command", "EXPLODE"}, {"count", 2}}));
    EXPECT_FALSE(get_entity(e.document(), pl));
    EXPECT_EQ(e.drawing().entity_count(), 3u);
    (void)e.history().undo();
    EXPECT_TRUE(get_entity(e.document(), pl));
    EXPECT_EQ(e.drawing().entity_count(), 2u);

    // The line from (0,0) to (1,0) moved onto (5,5)-(5,7): turned a quarter and doubled.
    const json a = j(e.modify().modify_align(ln.to_string(), 0, 0, 1, 0, 5, 5, 5, 7));
    EXPECT_EQ(a, (json{{"status", "ok"}, {"command", "ALIGN"}, {"count", 1}}));
    const Line& moved = entity_get<Line>(*get_entity(e.document(), ln));
    EXPECT_NEAR(moved.end.x, 5.0, 1e-9);
    EXPECT_NEAR(moved.end.y, 7.0, 1e-9);
    const json bad = j(e.modify().modify_align(ln.to_string(), 0, 0, 0, 0, 5, 5, 5, 7));
    EXPECT_EQ(bad["status"], "error");
    EXPECT_EQ(bad["command"], "ALIGN");
    EXPECT_NE(said(bad).find("源点重合"), std::string::npos) << bad;
}
