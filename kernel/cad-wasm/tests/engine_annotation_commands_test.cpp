// Text, table, field, fill, multiline and revision-cloud commands through the engine as the page
// drives them: clicks and typed text in, stored records out, each one undo step; a cloud made
// from an existing curve changes that curve instead of adding one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "../../support/test_temp_dir.h"
#include "engine_fixture.h"
#include "engine_inputs.h"

using namespace engine_test;

namespace {

// A typed text among the clicks of a case.
ClickOrText typed(const char* text) { return {0, 0, text}; }

// Finds the entity named by a reply. Both the parsed id and the lookup are dereferenced unchecked,
// so the reply must carry a valid "entityId" of an entity now in the document; the caller asserts
// completion first.
const Entity& made(const CadEngine& e, const json& reply) {
    return *get_entity(e.document(), *parse_entity_id(reply["entityId"].get<std::string>()));
}

}  // namespace

// Each case is driven to completion, checked, undone, redone and checked again, so redo must bring
// back the same record and not merely some entity.
TEST(EngineAnnotationCommands, EachCommandStoresItsRecordAsOneUndoStep) {
    struct Case {
        const char* command;
        std::vector<ClickOrText> inputs;
        // Called twice for each case, before undo and after redo, so it must only read the entity.
        std::function<void(const Entity&)> check;
    };
    // Plain pairs are clicks and typed() entries are command text, in the order the prompts ask.
    // An empty text is Enter, and "RIGHT" is accepted in the same places to take a default or end
    // the input.
    const Case cases[] = {
        {"TEXT",
         {typed("J"),
          typed("顶中"),
          typed("S"),
          typed("notes"),
          {10, 20},
          typed("5"),
          typed("90"),
          typed("标题 %%c50")},
         [](const Entity& en) {
             // The justification and style options come before the insertion point, and then
             // height, rotation and text follow. The %%c code is stored as typed, not converted to
             // a symbol.
             const auto& t = entity_get<TextEntity>(en);
             EXPECT_EQ(t.text, "标题 %%c50");
             EXPECT_EQ(t.position, (Point3D{10, 20, 0}));
             EXPECT_EQ(t.height, 5);
             // The angle is typed in degrees and stored in radians, so 90 becomes pi / 2.
             EXPECT_NEAR(t.rotation, M_PI / 2, 1e-12);
             // These are the DXF alignment codes: 1 is horizontal centre and 3 is top, matching
             // the typed 顶中.
             EXPECT_EQ(t.alignment_h, 1);
             EXPECT_EQ(t.alignment_v, 3);
             EXPECT_EQ(t.style_name, "notes");
         }},
        {"TEXT",
         {{1, 2}, typed("RIGHT"), typed(""), typed("plain")},
         [](const Entity& en) {
             // "RIGHT" at the height and Enter at the rotation take the defaults of 2.5 and 0;
             // with no S option the style stays Standard.
             const auto& t = entity_get<TextEntity>(en);
             EXPECT_EQ(t.height, 2.5);
             EXPECT_EQ(t.rotation, 0);
             EXPECT_EQ(t.style_name, "Standard");
             EXPECT_FALSE(is_multiline_text(t));
         }},
        {"MTEXT",
         {{0, 0}, typed("{\\C1;Red}\\P第二行")},
         [](const Entity& en) {
             // The formatting codes stay in the text unparsed.
             const auto& t = entity_get<TextEntity>(en);
             EXPECT_EQ(t.text, "{\\C1;Red}\\P第二行");
             // Only one corner was clicked before the text, so the width is the default of 40.
             EXPECT_EQ(t.reference_width, 40);
             EXPECT_EQ(t.alignment_v, 3);
             EXPECT_TRUE(is_multiline_text(t));
         }},
        {"MTEXT",
         {{0, 0}, {5, 5}},
         [](const Entity& en) { EXPECT_EQ(entity_get<TextEntity>(en).text, "MTEXT"); }},
        {"TABLE",
         {{3, 4}, typed("r0"), typed("C75"), typed("")},
         [](const Entity& en) {
             // Out-of-range counts are brought to the nearest limit instead of being refused: 0
             // rows becomes 1 and 75 columns becomes 50. The option letter may be in either case.
             const auto& t = entity_get<TableEntity>(en);
             EXPECT_EQ(t.rows, 1u);
             EXPECT_EQ(t.cols, 50u);
             EXPECT_EQ(t.position.x, 3);
         }},
        {"TABLE",
         {{0, 0}, typed("RIGHT")},
         [](const Entity& en) { EXPECT_EQ(entity_get<TableEntity>(en).rows, 2u); }},
        {"FIELD",
         {typed("F"), {7, 8}},
         [](const Entity& en) {
             // The drawing has no file name yet, so the field code is followed by the placeholder
             // value in brackets.
             EXPECT_EQ(entity_get<TextEntity>(en).text, "%<FileName%> [Untitled]");
         }},
        {"SOLID",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         [](const Entity& en) {
             // Corners are clicked in a zigzag but stored around the outline, so the fourth click
             // (1, 1) becomes pt3 and the third (0, 1) becomes pt4.
             const auto& s = entity_get<SolidEntity>(en);
             EXPECT_EQ(s.pt3, (Point3D{1, 1, 0}));
             EXPECT_EQ(s.pt4, (Point3D{0, 1, 0}));
             EXPECT_FALSE(s.is_3dface);
         }},
        {"SOLID",
         {{0, 0}, {4, 0}, {0, 3}, typed("")},
         [](const Entity& en) { EXPECT_FALSE(entity_get<SolidEntity>(en).pt4); }},
        {"WIPEOUT",
         {typed("F"), {0, 0}, {4, 2}},
         [](const Entity& en) {
             // One F turns the frame on, so it starts off. Two opposite corners make a four-point
             // boundary, whose index 2 is the second click.
             const auto& w = entity_get<WipeoutEntity>(en);
             EXPECT_TRUE(w.draw_frame);
             ASSERT_EQ(w.boundary.size(), 4u);
             EXPECT_EQ(w.boundary[2], (Point3D{4, 2, 0}));
         }},
        {"WIPEOUT",
         {typed("P"), {0, 0}, {4, 0}, {2, 3}, typed("RIGHT")},
         [](const Entity& en) { EXPECT_EQ(entity_get<WipeoutEntity>(en).boundary.size(), 3u); }},
        {"MULTILINE",
         {typed("J"),
          typed("T"),
          typed("S"),
          typed("2"),
          {0, 0},
          {10, 0},
          {10, 10},
          typed("RIGHT")},
         [](const Entity& en) {
             // T is stored as justification 0, and "RIGHT" ends the line open with just the three
             // clicked points.
             const auto& m = entity_get<MlineEntity>(en);
             EXPECT_EQ(m.vertices.size(), 3u);
             EXPECT_EQ(m.justification, 0);
             EXPECT_EQ(m.scale, 2);
             EXPECT_EQ(m.style_name, "Standard");
         }},
        {"MULTILINE",
         {{0, 0}, {10, 0}, {10, 10}, typed("C")},
         [](const Entity& en) {
             // C closes the line by adding the first point again, so three clicks give four
             // vertices. Justification 1 is what remains when J is not used.
             const auto& m = entity_get<MlineEntity>(en);
             ASSERT_EQ(m.vertices.size(), 4u);
             EXPECT_EQ(m.vertices.back(), m.vertices.front());
             EXPECT_EQ(m.justification, 1);
         }},
        {"REVISIONCLOUD",
         {typed("A"), typed("1"), typed("R"), {0, 0}, {2, 1}},
         [](const Entity& en) {
             const auto& p = entity_get<Polyline>(en);
             // Edges of 2, 1, 2 and 1 at arc length 1: six chords, the last point repeating the
             // first.
             ASSERT_EQ(p.vertices.size(), 7u);
             // The closed flag is set even though the last point already repeats the first.
             EXPECT_TRUE(p.closed);
             EXPECT_EQ(p.vertices.back(), p.vertices.front());
             // A bulge is the tangent of a quarter of the arc's angle; tan(22.5°) is 0.41421356,
             // so each arc turns 90 degrees.
             EXPECT_NEAR(p.bulges[0], 0.41421356237, 1e-12);
             // The last point coincides with the first, so no arc starts there.
             EXPECT_EQ(p.bulges.back(), 0);
         }},
        {"REVISIONCLOUD",
         {{0, 0}, {3, 0}, {0, 3}, typed("")},
         [](const Entity& en) { EXPECT_GT(entity_get<Polyline>(en).vertices.size(), 10u); }},
        // Calligraphy: each arc a stroke from no width to 0.15 of its chord.
        {"REVISIONCLOUD",
         {typed("S"), typed("手绘"), typed("A"), typed("1"), typed("R"), {0, 0}, {2, 1}},
         [](const Entity& en) {
             const auto& p = entity_get<Polyline>(en);
             ASSERT_EQ(p.vertex_widths.size(), p.vertices.size());
             // Stops before the last vertex, which only repeats the first and starts no stroke.
             for (std::size_t i = 0; i + 1 < p.vertices.size(); ++i) {
                 EXPECT_EQ(p.vertex_widths[i].start_width, 0);
                 EXPECT_NEAR(p.vertex_widths[i].end_width, 0.15, 1e-12);  // chords of 1
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh engine gives an empty history, so the undo checks below see this command's steps
        // alone.
        CadEngine e;
        const json r = drive_inputs(e, c.command, c.inputs);
        ASSERT_EQ(r["action"], "completed") << r.dump();
        c.check(made(e, r));
        EXPECT_EQ(e.drawing().entity_count(), 1u);
        EXPECT_EQ(j(e.history().undo())["status"], "ok");
        EXPECT_EQ(e.drawing().entity_count(), 0u);
        // One undo must empty the history; a step left by a single click or option would still be
        // undoable here.
        EXPECT_FALSE(e.history().can_undo());
        // Redo must restore the entity under its old id, because the reply from before the undo is
        // used to find it again.
        e.history().redo();
        ASSERT_EQ(e.drawing().entity_count(), 1u);
        c.check(made(e, r));
    }
}

// The inputs stop in mid-command and only the last reply is compared. Whatever it says, no entity
// may be stored and no undo step recorded.
TEST(EngineAnnotationCommands, RefusalsKeepTheStep) {
    struct Case {
        const char* command;
        std::vector<ClickOrText> inputs;
        const char* status;
        const char* message;
    };
    // The status separates two kinds of reply: "error" for input that is refused, and "ok" with a
    // message for a note or a changed setting. Thus J then "br" is accepted in lower case, and a
    // second F turns the wipeout frame off again.
    const Case cases[] = {
        {"TEXT", {typed("X")}, "error", "请指定插入点，或 J/S"},
        {"TEXT", {typed("J"), typed("Q")}, "error", "无效对正代码"},
        {"TEXT", {typed("J"), typed("br")}, "ok", "对正 = 底右"},
        {"FIELD", {{1, 1}}, "ok", "请先选择字段类型"},
        {"FIELD", {typed("X")}, "error", "未知字段。可用: DATE / TIME / FILENAME / FILEPATH"},
        {"SOLID", {{0, 0}, {0, 0}}, "ok", "点不能重合"},
        {"WIPEOUT", {typed("F"), typed("F")}, "ok", "边框 = 关"},
        {"WIPEOUT", {typed("P"), {0, 0}, {1, 0}, typed("")}, "ok", "至少需要 3 个顶点"},
        {"WIPEOUT", {{1, 1}, {1, 1}}, "error", "对角点不能重合"},
        {"REVISIONCLOUD", {typed("A"), typed("-1")}, "error", "弧长必须为正"},
        {"REVISIONCLOUD", {typed("2")}, "ok", "当前不接受数值"},
        {"REVISIONCLOUD", {typed("S"), typed("X")}, "error", "无效选项"},
        {"REVISIONCLOUD", {{0, 0}, typed("")}, "ok", "至少需要 2 个点"},
        {"MULTILINE", {typed("ST"), typed("missing")}, "error", "未找到多线样式 missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        CadEngine e;
        const json r = drive_inputs(e, c.command, c.inputs);
        EXPECT_EQ(r["status"], c.status) << r.dump();
        EXPECT_EQ(r["message"], c.message) << r.dump();
        EXPECT_EQ(e.drawing().entity_count(), 0u);
        EXPECT_FALSE(e.history().can_undo());
    }
}

// TABLEDIT: a clicked cell takes the typed text; the table keeps its id and handle and one undo
// gives the old text back. Enter alone changes nothing; a click beside every table is refused.
TEST(EngineAnnotationCommands, TableCellTextIsAChangeOfTheTable) {
    CadEngine e;
    // Three rows and two columns hang down from (10, 50). The click at (35, 38) is 25 to the
    // right, within column 1 (20 to 40), and 12 down, within row 1 (8 to 14).
    const json table = drive_inputs(e, "TABLE", {{10, 50}, typed("R3"), typed("C2"), typed("")});
    ASSERT_EQ(table["action"], "completed") << table.dump();
    const EntityId id = *parse_entity_id(table["entityId"].get<std::string>());
    const auto handle = cad::core::entity_handle(e.document(), id);
    // Looks the table up on every call, so it reads the state after the latest edit, undo or redo.
    const auto cell = [&](std::size_t r, std::size_t c) {
        return entity_get<TableEntity>(*get_entity(e.document(), id)).cells[r][c].text;
    };
    // Header 8 high, data rows 6, columns 20 wide: (35, 38) is row 1, column 1.
    json r = drive_inputs(e, "TABLEDIT", {{35, 38}});
    // The prompt shows the current cell text between the angle brackets, empty for a new table.
    EXPECT_EQ(r["prompt"], "输入单元格文字 <>:") << r.dump();
    r = j(e.commands().enter_text("钢板 Q235"));
    ASSERT_EQ(r["action"], "completed") << r.dump();
    EXPECT_EQ(cell(1, 1), "钢板 Q235");
    EXPECT_EQ(cell(0, 0), "");
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    // The handle must survive the edit, since the table is changed in place and not replaced by a
    // new one.
    EXPECT_EQ(cad::core::entity_handle(e.document(), id), handle);
    e.history().undo();
    EXPECT_EQ(cell(1, 1), "");
    e.history().redo();
    EXPECT_EQ(cell(1, 1), "钢板 Q235");

    // The same cell now offers its stored text as the default, which Enter keeps.
    r = drive_inputs(e, "TABLEDIT", {{35, 38}});
    EXPECT_EQ(r["prompt"], "输入单元格文字 <钢板 Q235>:");
    EXPECT_EQ(j(e.commands().enter_text(""))["action"], "completed");
    EXPECT_EQ(cell(1, 1), "钢板 Q235");
    // This undo must reach the earlier text edit; had Enter recorded a step, the cell would still
    // hold its text.
    e.history().undo();
    EXPECT_EQ(cell(1, 1), "") << "Enter alone was no step of its own";

    // This point lies outside the only table, so the command answers with an error and does not
    // ask for text.
    r = drive_inputs(e, "TABLEDIT", {{200, 200}});
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["message"], "未选中表格单元格");
}

// Turning a circle into a cloud changes the circle: same id and layer, and undo gives the circle
// back rather than deleting a new entity.
TEST(EngineAnnotationCommands, CloudFromAnObjectIsAChangeOfIt) {
    CadEngine e;
    const EntityId circle = add(e, new_circle({0, 0, 0}, 5));
    // A sets the arc length to 2, O switches to picking an object, and the click at (5, 0) lies on
    // the circle of radius 5.
    const json r = drive_inputs(e, "REVISIONCLOUD", {typed("A"), typed("2"), typed("O"), {5, 0}});
    ASSERT_EQ(r["action"], "completed") << r.dump();
    // The reply must name the circle itself, since no entity is created.
    EXPECT_EQ(r["entityId"], circle.to_string());
    ASSERT_EQ(e.drawing().entity_count(), 1u);
    const auto& cloud = entity_get<Polyline>(*get_entity(e.document(), circle));
    // 2 pi 5 / 2 = 15.7: sixteen chords, each one arc.
    EXPECT_EQ(cloud.vertices.size(), 17u);
    // Each chord end lies on the original circle; only the bulges between them leave it.
    for (const Point3D& v : cloud.vertices) EXPECT_NEAR(std::hypot(v.x, v.y), 5, 1e-9);
    // The count stays at one through undo and redo, because only the type stored under the id
    // changes.
    e.history().undo();
    ASSERT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_TRUE(entity_is<Circle>(*get_entity(e.document(), circle)));
    e.history().redo();
    EXPECT_TRUE(entity_is<Polyline>(*get_entity(e.document(), circle)));
}

// What the commands make saves to a file that ezdxf reads strictly and audits clean: an ALIGNED
// text keeps both of its points, and a multiline's elements stay their offset from each segment
// at a corner (measured along the bisector, the offset over the cosine of half the turn).
TEST(EngineAnnotationCommands, SavedAnnotationsReadInOtherPrograms) {
    CadEngine e;
    // A minimal drawing with one text whose group 72 is 3, meaning aligned. Groups 10 and 20 give
    // its first point (1, 2), and 11 and 21 its second (21, 2).
    const std::string aligned =
        "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n1\n20\n2\n30\n0\n40\n2.5\n1\nALIGNED\n72\n3\n"
        "11\n21\n21\n2\n31\n0\n0\nENDSEC\n0\nEOF\n";
    // Loaded before any command runs, so the text shares one drawing with what the commands add.
    ASSERT_EQ(j(e.files().load_dxf(aligned))["status"], "ok");
    drive_inputs(e, "TEXT", {{0, 0}, typed(""), typed(""), typed("中文 %%c50")});
    drive_inputs(e, "MTEXT", {{0, 10}, typed("{\\C1;Red}\\P\\S1/2;")});
    drive_inputs(e, "SOLID", {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    drive_inputs(e, "WIPEOUT", {{20, 20}, {30, 25}});
    drive_inputs(e, "MULTILINE", {{0, 0}, {10, 0}, {10, 10}, typed("RIGHT")});
    drive_inputs(e, "REVISIONCLOUD", {typed("R"), {40, 0}, {44, 3}});
    drive_inputs(e, "TABLE", {{60, 0}, typed("")});
    // The edges of 4 and 2 split into chords of 2, so each stroke should end 0.15 * 2 = 0.3 wide,
    // the width the script looks for.
    drive_inputs(e, "REVISIONCLOUD",
                 {typed("S"), typed("C"), typed("A"), typed("2"), typed("R"), {80, 0}, {84, 2}});
    // One loaded text and eight commands make nine, which shows that each command finished before
    // the file is written.
    ASSERT_EQ(e.drawing().entity_count(), 9u);

    const std::string path = vexlora_test::temp_path("vexlora_engine_annotations.dxf");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it. Binary mode keeps the line ends as saved.
    std::ofstream(path, std::ios::binary) << e.files().save_dxf_to_string();
    // The multiline turns from right to up at (10, 0), so its bisector points along (-0.7071,
    // 0.7071). Elements offset by 0.5 must lie 0.5 / cos(45°) = 0.7071 along it.
    const std::string script =
        "import sys, math, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "assert not doc.audit().has_errors, [str(x) for x in doc.audit().errors]\n"
        "msp = doc.modelspace()\n"
        "t = [x for x in msp.query('TEXT') if x.dxf.text == 'ALIGNED'][0]\n"
        "assert t.dxf.halign == 3 and tuple(t.dxf.insert)[:2] == (1, 2), t.dxf.insert\n"
        "assert tuple(t.dxf.align_point)[:2] == (21, 2), t.dxf.align_point\n"
        "ml = msp.query('MLINE')[0]\n"
        "corner = ml.vertices[1]\n"
        "m = corner.miter_direction\n"
        "assert abs(m.x + math.sqrt(0.5)) < 1e-9 and abs(m.y - math.sqrt(0.5)) < 1e-9, m\n"
        "params = sorted(p[0] for p in corner.line_params)\n"
        "assert all(abs(abs(p) - 0.5 * math.sqrt(2)) < 1e-9 for p in params), params\n"
        "assert len(msp.query('SOLID WIPEOUT LWPOLYLINE POLYLINE MTEXT')) >= 4\n"
        "strokes = [p for pl in msp.query('LWPOLYLINE') for p in pl.get_points('xyse')]\n"
        "assert any(abs(p[2]) < 1e-12 and abs(p[3] - 0.3) < 1e-9 for p in strokes), strokes\n";
    const std::string script_path = vexlora_test::temp_path("vexlora_engine_annotations.py");
    std::ofstream(script_path) << script;
    // A failed assertion in the script ends Python with a non-zero status, which fails the test.
    // It needs python3 at this path with ezdxf installed; the quotes keep paths with blanks whole.
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + script_path + "' '" + path + "'").c_str()), 0);
}
