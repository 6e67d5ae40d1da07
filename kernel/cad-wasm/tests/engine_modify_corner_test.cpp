// Fillet, chamfer and polyline edits through the engine: the direct methods and the commands
// driven as the page drives them, each one undo step, and the result read back by ezdxf.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "../../support/test_temp_dir.h"
#include "cad/core/entity_text.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// The diagnostic texts of every entity, in drawing order: equal drawings give equal lists.
std::vector<std::string> entity_texts(const CadEngine& e) {
    std::vector<std::string> out;
    for (const Entity* x : all_entities(e.document())) out.push_back(debug_text(*x));
    return out;
}

// The caller takes `before` ahead of the edit. An edit recorded as two steps fails here, because
// the single undo would land between them. An edit that changes nothing stops at the ASSERT, which
// leaves this helper but not the calling test. The closing redo keeps the edit in place, so later
// lines of a test work on the edited drawing.
void expect_one_undo_step_from(CadEngine& e, const std::vector<std::string>& before) {
    const auto after = entity_texts(e);
    ASSERT_NE(after, before);
    j(e.history().undo());
    EXPECT_EQ(entity_texts(e), before);
    j(e.history().redo());
    EXPECT_EQ(entity_texts(e), after);
}

}  // namespace

TEST(EngineModifyCorner, DirectMethodsAreOneUndoStepEach) {
    CadEngine e;
    const auto h = add(e, new_line({0, 0, 0}, {10, 0, 0}));
    const auto v = add(e, new_line({10, 0, 0}, {10, 10, 0}));
    auto before = entity_texts(e);
    // The numbers after the ids are the radius and a pick point on each line: (5,0) on the
    // horizontal one, (10,5) on the vertical one.
    EXPECT_EQ(j(e.modify().modify_fillet(h.to_string(), v.to_string(), 2, 5, 0, 10, 5)),
              (json{{"status", "ok"}, {"command", "FILLET"}, {"count", 1}}));
    expect_one_undo_step_from(e, before);
    EXPECT_EQ(j(e.modify().modify_fillet("x", v.to_string(), 2, 5, 0, 10, 5))["messageId"],
              "EngineBadId");
    // The redo has left the rounded corner in place. At a right angle the tangent points lie one
    // radius from the corner, so radius 50 would need 50 units of each line where there were 10 at
    // the start. The general message and the cause come in separate fields.
    const json big = j(e.modify().modify_fillet(h.to_string(), v.to_string(), 50, 1, 0, 10, 9));
    EXPECT_EQ(big["status"], "error");
    EXPECT_EQ(big["message"], "圆角失败");
    EXPECT_EQ(big["reason"], "半径太大");

    CadEngine c;
    const auto a = add(c, new_line({0, 0, 0}, {10, 0, 0}));
    const auto b = add(c, new_line({10, 0, 0}, {10, 10, 0}));
    before = entity_texts(c);
    EXPECT_EQ(j(c.modify().modify_chamfer(a.to_string(), b.to_string(), 2, 3))["count"], 1);
    expect_one_undo_step_from(c, before);
    EXPECT_EQ(j(c.modify().modify_chamfer(a.to_string(), b.to_string(), -1, 3))["message"],
              "距离无效");

    CadEngine p;
    // The vertex (5,0) lies on the straight run from (0,0) to (10,0), which gives "simplify" a
    // vertex to drop without changing the shape.
    const auto pl = add(p, new_polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 5, 0}}, false));
    before = entity_texts(p);
    const std::string ids = json::array({pl.to_string()}).dump();
    EXPECT_EQ(j(p.modify().modify_pedit(ids, R"({"action":"simplify"})"))["count"], 1);
    expect_one_undo_step_from(p, before);
    EXPECT_EQ(j(p.modify().modify_pedit(
                  ids, R"({"action":"insert_vertex","index":0,"x":2,"y":1})"))["count"],
              1);
    // Index 0 names the vertex the new one follows, so (2,1) is found at position 1 and the old
    // first vertex keeps its place.
    EXPECT_EQ(entity_get<Polyline>(*get_entity(p.document(), pl)).vertices[1], (Point3D{2, 1, 0}));
    EXPECT_EQ(j(p.modify().modify_pedit(ids, R"({"action":"bend"})"))["message"], "未知操作: bend");
    // Text that is not valid JSON has to come back as an error reply, not as an exception that
    // ends the test.
    EXPECT_EQ(j(p.modify().modify_pedit(ids, "{"))["status"], "error");
}

TEST(EngineModifyCorner, CommandsRunFromTheCommandLineAsOneStep) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    add(e, new_line({10, 0, 0}, {10, 10, 0}));
    const auto before = entity_texts(e);
    EXPECT_EQ(j(e.commands().begin_command("FILLET"))["status"], "ok");
    // "R" asks for the radius and "2" answers it; the two clicks then pick the lines. `before` was
    // taken ahead of begin_command, so one undo has to pass over the whole dialogue.
    j(e.commands().enter_text("R"));
    j(e.commands().enter_text("2"));
    j(e.commands().click(5, 0, false));
    j(e.commands().click(10, 5, false));
    // The two shortened lines and the new arc.
    EXPECT_EQ(e.document().entities.size(), 3u);
    expect_one_undo_step_from(e, before);

    // Each word starts on its own empty engine, so no earlier command is still running and none of
    // them needs entities to begin.
    for (const char* word : {"PE", "PEDIT", "SPLINEDIT", "OVERKILL", "CHAMFER"}) {
        CadEngine f;
        const json r = j(f.commands().begin_command(word));
        EXPECT_EQ(r["status"], "ok") << word;
        f.commands().cancel_command();
    }
    // PEDIT by pick-first: click the polyline, type C, then Enter ends it.
    CadEngine p;
    const auto pl = add(p, new_polyline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, false));
    j(p.commands().begin_command("PE"));
    j(p.commands().click(5, 0, false));
    j(p.commands().enter_text("C"));
    // Checked before the empty Enter: the option takes effect at once, while the command is still
    // running.
    EXPECT_TRUE(entity_get<Polyline>(*get_entity(p.document(), pl)).closed);
    j(p.commands().enter_text(""));
    EXPECT_EQ(j(p.commands().command_state())["status"], "idle");
}

TEST(EngineModifyCorner, SavedResultReadsCleanInEzdxf) {
    // The import is tried with the same interpreter that runs the check below, so a machine
    // without the module skips the test instead of failing it.
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ezdxf";
    CadEngine e;
    const auto h = add(e, new_line({0, 0, 0}, {10, 0, 0}));
    const auto v = add(e, new_line({10, 0, 0}, {10, 10, 0}));
    const auto a = add(e, new_line({20, 0, 0}, {30, 0, 0}));
    const auto b = add(e, new_line({30, 0, 0}, {30, 10, 0}));
    Polyline sq = new_polyline({{0, 20, 0}, {10, 20, 0}, {10, 30, 0}, {0, 30, 0}}, true);
    // Gives each corner a width of 0.5, so the script can tell whether "fit" and the save keep
    // widths as well as positions.
    for (const auto& p : sq.vertices) sq.vertex_widths.push_back({p, 0.0, 0.5, 0.5});
    const auto pl = add(e, sq);
    j(e.modify().modify_fillet(h.to_string(), v.to_string(), 2, 5, 0, 10, 5));
    j(e.modify().modify_chamfer(a.to_string(), b.to_string(), 1, 1));
    j(e.modify().modify_pedit(json::array({pl.to_string()}).dump(), R"({"action":"fit"})"));
    const std::string path = vexlora_test::temp_path("corner_edits.dxf");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it. The script below is written the same way.
    std::ofstream(path) << e.files().save_dxf_to_string();
    // The fillet of radius 2 at (10,0) puts the arc's centre at (10-2, 0+2) = (8,2). Five LINEs
    // are the four drawn plus the chamfer's bevel. In 'xyseb' the positions are x, y, start width,
    // end width and bulge, so p[4] shows that "fit" curved each segment and p[2] that the width
    // survived.
    const std::string script =
        "import ezdxf,sys\n"
        "d=ezdxf.readfile(sys.argv[1])\n"
        "a=d.audit()\n"
        "assert not a.has_errors, a.errors\n"
        "m=d.modelspace()\n"
        "arc=m.query('ARC')[0]\n"
        "assert abs(arc.dxf.radius-2)<1e-9 and abs(arc.dxf.center.x-8)<1e-9 and "
        "abs(arc.dxf.center.y-2)<1e-9\n"
        "assert len(m.query('LINE'))==5\n"
        "pl=m.query('LWPOLYLINE')[0]\n"
        "assert pl.closed and len(pl)==4 and all(abs(p[4])>0.1 for p in pl.get_points('xyseb'))\n"
        "assert all(abs(p[2]-0.5)<1e-9 for p in pl.get_points('xyseb'))\n";
    const std::string script_path = vexlora_test::temp_path("corner_edits_check.py");
    std::ofstream(script_path) << script;
    // A failed assert in the script makes Python exit with a nonzero status, which is what fails
    // the test here.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script_path + " " + path).c_str()), 0);
}
