// Texts that the libraries below the command layer report as codes reach the page in the
// engine's language: spline edit refusals, DXF and DWG reader warnings, LISP's own prompts, the
// direct edit and view methods' refusals, property edits, system variables, the command line's
// and LISP's waiting replies and the GPU renderer's failures, in Chinese and in English (the
// English as the replies have always read).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cad/cmd/library_messages.h"
#include "cad/wasm/library_messages.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Reads a DWG fixture whole, in binary mode and with stream buffer iterators, so that no byte is
// skipped as white space or translated. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> library_texts_dwg(const std::string& name) {
    std::ifstream f(std::filesystem::path(VEXLORA_FIXTURES_DIR) / "dwg" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// Each row brings about one refusal, warning or prompt and answers only the part of the reply that
// holds its text. Every row runs on a new engine for each language, so whatever it leaves behind
// cannot reach another run.
TEST(EngineLibraryTexts, RepliesSpeakTheEnginesLanguage) {
    struct Case {
        const char* what;
        std::function<json(CadEngine&)> reply;  // the reply's value that holds the text
        const char* chinese;
        const char* english;
    };
    // Where a row answers several texts at once, the expected string is itself a JSON array; the
    // loop parses it before comparing.
    const Case cases[] = {
        {"spline degree refused",
         [](CadEngine& e) {
             // Four control points with degree 3 make a valid spline, so the refusal comes from
             // the typed degree and not from the curve.
             add(e, new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}, 3));
             e.commands().begin_command("SPLINEDIT");
             e.commands().click(0, 0, false);
             // "O7" gives the option and its value in one text: degree 7 lies outside the allowed
             // 2 to 6.
             return j(e.commands().enter_text("O7"))["message"];
         },
         "Invalid input: 阶数必须在 2 到 6 之间",
         "Invalid input: the degree must be between 2 and 6"},
        {"spline with too few points for the degree",
         [](CadEngine& e) {
             add(e, new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}, 3));
             e.commands().begin_command("SPLINEDIT");
             e.commands().click(0, 0, false);
             // Degree 4 is within the allowed range but needs 4 + 1 = 5 control points, and the
             // spline has 4, so this reaches a different refusal from the row above.
             return j(e.commands().enter_text("O4"))["message"];
         },
         "Invalid input: 控制点数量不足：阶数 4 需要至少 5 个控制点（当前 4 个）",
         "Invalid input: too few control points: degree 4 needs at least 5 (there are 4)"},
        {"DXF without sections",
         [](CadEngine& e) { return j(e.files().load_dxf("0\nJUNK\n"))["warnings"][0]; },
         "文件中没有 DXF 段，图形为空", "The file has no DXF sections; the drawing is empty"},
        {"DXF cut inside a section",
         [](CadEngine& e) {
             // The text stops after POINT, with neither the end of the section nor the end of the
             // file marked. It still loads, with a warning that names the section.
             return j(e.files().load_dxf("0\nSECTION\n2\nENTITIES\n0\nPOINT\n"))["warnings"][0];
         },
         "文件不完整：ENTITIES 段在文件末尾中断，其后的对象与其余各段已丢失",
         "The file is incomplete: the ENTITIES section breaks off at the end of the file; the "
         "objects after it and the other sections are lost"},
        {"DWG object dropped",
         [](CadEngine& e) {
             std::vector<std::uint8_t> bytes = library_texts_dwg("r2000/line.dwg");
             // at() checks the bounds, so a missing or shorter fixture throws here instead of
             // writing outside the buffer. The offset is tied to this very file; replacing the
             // fixture means finding it again.
             bytes.at(4686 + 8) ^= 0x10;  // a byte of LINE 3D's record: it fails its CRC
             const json r = j(e.files().load_dwg_bytes(bytes, false));
             // The reason is reported twice, alone for the dropped object and inside the full
             // warning, and both must be translated.
             return json{r["dropped"][0]["reason"], r["warnings"][0]};
         },
         R"(["CRC 校验失败","已丢弃损坏的对象 3D（LINE）：CRC 校验失败"])",
         R"(["CRC check failed","Dropped the damaged object 3D (LINE): CRC check failed"])"},
        {"direct edit of an id that names nothing",
         [](CadEngine& e) { return j(e.modify().modify_extend("[]", "x", false))["message"]; },
         "无效的对象 id", "bad id"},
        {"fillet refused, with its reason",
         [](CadEngine& e) {
             // The two lines meet at a right angle in (10, 0), and each is 10 long.
             const auto h = add(e, new_line({0, 0, 0}, {10, 0, 0}));
             const auto v = add(e, new_line({10, 0, 0}, {10, 10, 0}));
             // At a right angle the arc touches each line one radius away from the corner. With
             // radius 50 that is far past the end of a line of length 10, so the fillet cannot
             // fit.
             const json r =
                 j(e.modify().modify_fillet(h.to_string(), v.to_string(), 50, 1, 0, 10, 9));
             return json{r["message"], r["reason"]};
         },
         R"(["圆角失败","半径太大"])", R"(["fillet failed","Radius is too large"])"},
        {"break off its object",
         [](CadEngine& e) {
             // The point (5, 3) lies 3 above a line that runs along y = 0.
             const auto h = add(e, new_line({0, 0, 0}, {10, 0, 0}));
             return j(e.modify().modify_break(h.to_string(), 5, 3, std::nullopt,
                                              std::nullopt))["message"];
         },
         "点不在对象上", "PointNotOnEntity"},
        {"zoom to a window of no size",
         [](CadEngine& e) { return j(e.view().zoom_window(1, 1, 1, 1))["message"]; }, "无效的窗口",
         "bad window"},
        {"layer property of a layer that does not exist",
         [](CadEngine& e) {
             return j(e.layers().set_layer_property("Nope", "color", "1"))["message"];
         },
         "未找到图层: Nope", "layer not found: Nope"},
        {"LISP distance without a prompt",
         [](CadEngine& e) { return j(e.lisp().run_lisp("(getdist nil)"))["prompt"]; },
         "指定距离:", "Specify distance:"},
        {"LISP distance by two points",
         [](CadEngine& e) {
             // The first answer is a point and not a number, so the distance needs a second point
             // and the program goes on waiting with a new prompt.
             e.lisp().run_lisp("(getdist nil)");
             return j(e.lisp().lisp_answer("0,0"))["prompt"];
         },
         "指定第二点:", "Specify second point:"},
        {"LISP selection", [](CadEngine& e) { return j(e.lisp().run_lisp("(ssget)"))["prompt"]; },
         "选择对象:", "Select objects:"},
        {"LISP prompt of the program's own",
         [](CadEngine& e) { return j(e.lisp().run_lisp("(getpoint \"到哪里: \")"))["prompt"]; },
         "到哪里: ", "到哪里: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* language : {"zh-CN", "en"}) {
            // A new engine for each language lets a row add entities, start commands or leave a
            // LISP program waiting without cleaning up.
            CadEngine e;
            ASSERT_TRUE(e.commands().set_language(language));
            const json got = c.reply(e);
            const std::string want = language[0] == 'e' ? c.english : c.chinese;
            // An array reply is compared as JSON, so spacing in the expected text does not matter;
            // anything else is compared as a plain string.
            if (got.is_array())
                EXPECT_EQ(got, json::parse(want));
            else
                EXPECT_EQ(got, want);
        }
    }
}

// The engine's own replies on the property, system variable, command line and LISP roads: each
// carries its catalogue id and reads in the engine's language; in English as it always has.
TEST(EngineLibraryTexts, OwnRepliesSpeakTheEnginesLanguage) {
    // Unlike the test above, each row answers the whole reply, so that the message id can be
    // checked beside the text.
    struct Case {
        const char* what;
        std::function<json(CadEngine&)> reply;
        const char* id;
        const char* chinese;
        const char* english;
    };
    const auto line = [](CadEngine& e) {
        return add(e, new_line({0, 0, 0}, {10, 0, 0})).to_string();
    };
    // A viewport of a paper layout, by its id.
    std::string vp_id;
    // Makes a paper layout, enters it and creates one viewport there. The id is also kept in
    // `vp_id`, because the VPORT analysis text contains it and it is known only once the viewport
    // exists.
    const auto sheet_viewport = [&](CadEngine& e) {
        const std::uint64_t layout = j(e.layouts().layout_create("Sheet"))["id"];
        j(e.layouts().enter_paper_space(layout));
        vp_id = j(e.plot().viewport_create(10, 10, 210, 110))["viewport"]["id"];
        return vp_id;
    };
    // VPORT on that viewport, picked by a click, answered with `words`: its last reply.
    const auto vport = [&](CadEngine& e, std::vector<std::string> words) {
        // The viewport must exist, with its layout active, before VPORT starts, since the click at
        // (100, 50) has to land on it.
        sheet_viewport(e);
        e.commands().begin_command("VPORT");
        // With no words to type, the reply to the click would be the answer.
        json last = j(e.commands().click(100, 50, false));
        for (const std::string& w : words) last = j(e.commands().enter_text(w));
        return last;
    };
    // The rows capture the helpers and `vp_id` by reference, so they must run while this
    // function's locals are alive. In the scale row, "1:10" is answered as 1=10XP with the factor
    // 10.
    const Case cases[] = {
        {"property key the entity lacks",
         [&](CadEngine& e) { return j(e.drawing().set_entity_property(line(e), "r", "2")); },
         "EntityPropertyUnknownKey", "未知的属性", "unknown key"},
        {"property of a layer that does not exist",
         [&](CadEngine& e) { return j(e.drawing().set_entity_property(line(e), "layer", "Nope")); },
         "EntityPropertyLayerNotFound", "未找到图层", "layer not found"},
        {"property of an entity on a locked layer",
         [&](CadEngine& e) {
             // The line goes onto layer "0" first and the layer is locked afterwards; the colour
             // edit is then refused because of the layer, not the value.
             const std::string id = line(e);
             e.layers().set_layer_property("0", "locked", "1");
             return j(e.drawing().set_entity_property(id, "color", "1"));
         },
         "EntityPropertyLockedLayer", "对象位于锁定的图层上", "entity is on a locked layer"},
        {"property of many entities, none given",
         [](CadEngine& e) { return j(e.drawing().set_entities_property("[]", "color", "1")); },
         "EntityPropertyNoEntities", "没有对象", "no entities"},
        {"property of many entities, one refusing",
         [&](CadEngine& e) {
             const std::string ids = "[\"" + line(e) + "\"]";
             return j(e.drawing().set_entities_property(ids, "linetype", "Wavy"));
         },
         "LayerUnknownLinetype", "未知的线型", "unknown linetype"},
        {"block typed without a name",
         [](CadEngine& e) {
             // Empty text at the name prompt is refused with a message about the missing name.
             e.commands().begin_command("BLOCK");
             return j(e.commands().enter_text(""));
         },
         "InsertNameRequired", "需要块名", "Block name required"},
        {"block registered under a name no block may have",
         [&](CadEngine& e) {
             // The list holds a real line, so the character "<" in the name is the only ground for
             // refusal.
             const std::string ids = "[\"" + line(e) + "\"]";
             return j(e.blocks().register_block_definition("A<B", ids));
         },
         "BlockNameInvalid", "无效的块名: A<B", "Invalid block name: A<B"},
        {"system variable never set",
         [](CadEngine& e) { return j(e.sysvars().get_sysvar("NO_SUCH_VAR")); }, "SysvarUnknown",
         "未知的系统变量", "unknown sysvar"},
        {"repeat with no command before",
         [](CadEngine& e) { return j(e.commands().repeat_last_command()); }, "CommandNoPrevious",
         "没有上一个命令", "no previous command"},
        {"LISP answer with nothing waiting",
         [](CadEngine& e) { return j(e.lisp().lisp_answer("1")); }, "LispNotWaiting",
         "没有等待输入的 LISP 程序", "no LISP program is waiting for input"},
        {"LISP answer after the drawing changed",
         [&](CadEngine& e) {
             // The program stops at getreal and waits. Adding a line meanwhile changes the
             // drawing, so even "1", a valid real number, is turned down.
             e.lisp().run_lisp("(getreal)");
             line(e);
             return j(e.lisp().lisp_answer("1"));
         },
         "LispDrawingChanged", "LISP 程序等待输入期间图形已更改",
         "the drawing changed while the LISP program waited"},
        {"LISP program cancelled",
         [](CadEngine& e) {
             // There must be a waiting program to cancel, and getreal provides one.
             e.lisp().run_lisp("(getreal)");
             return j(e.lisp().lisp_cancel());
         },
         "LispCancelled", "求值错误: 函数已取消", "Evaluation error: function cancelled"},
        {"viewport scale set by the page",
         [&](CadEngine& e) { return j(e.plot().viewport_set_scale(sheet_viewport(e), "1:10")); },
         "VportScaleSet", "视口比例已设为 1=10XP (系数: 10.0000)",
         "Viewport scale set to 1=10XP (factor: 10.0000)"},
        {"viewport locked by the page",
         [&](CadEngine& e) { return j(e.plot().viewport_set_lock(sheet_viewport(e), true)); },
         "VportLocked", "视口已锁定", "Viewport locked"},
        {"viewport unlocked by VPORT",
         [&](CadEngine& e) {
             // "L" chooses the lock option and "off" is its value, so the two words go in as
             // separate answers.
             return vport(e, {"L", "off"});
         },
         "VportUnlocked", "视口已解锁", "Viewport unlocked"},
        {"viewport queried by VPORT", [&](CadEngine& e) { return vport(e, {"Q"}); },
         "VportQueryResult", "比例: 1=1XP (1.0000)，锁定: 否，打开: 是，冻结图层: 0",
         "Scale: 1=1XP (1.0000), Locked: false, On: true, Frozen layers: 0"},
        {"viewports analysed by VPORT", [&](CadEngine& e) { return vport(e, {"A"}); },
         "VportAnalysis",
         "视口分析: 共 1 个，0 个已锁定\n  统一比例: 1=1XP (1.0000)\n  视口 {vp}: 1=1XP (锁定: "
         "否)\n",
         "Viewport Analysis: 1 total, 0 locked\n  Uniform scale: 1=1XP (1.0000)\n  VP {vp}: 1=1XP "
         "(locked: false)\n"},
        {"reference placed after its block was purged",
         [&](CadEngine& e) {
             // The block has to exist when INSERT is given its name, so that the command gets past
             // that prompt; the purge then removes it while the command is still running.
             const std::string ids = "[\"" + line(e) + "\"]";
             e.blocks().register_block_definition("Gone", ids);
             e.commands().begin_command("INSERT");
             e.commands().enter_text("Gone");
             e.blocks().purge("ALL");
             e.commands().click(5, 5, false);
             e.commands().enter_text("1");
             // The missing block is reported in the reply to this last answer, when the reference
             // would be placed.
             return j(e.commands().enter_text("0"));
         },
         "InsertBlockNotFound", "未找到块 \"Gone\"", "Block \"Gone\" not found"},
        {"clipboard text that is not a record",
         [](CadEngine& e) { return j(e.exchange().import_entities_json("[\n{}", 0, 0)); },
         "ExchangeReadFailed", "剪贴板数据无法读取: expected value（第 2 行第 2 列）",
         "expected value at line 2 column 2"},
        {"clipboard record with a value no drawing holds",
         [&](CadEngine& e) {
             const std::string ids = "[\"" + add(e, new_circle({0, 0, 0}, 5)).to_string() + "\"]";
             std::string records = j(e.exchange().export_entities_json(ids))["entities"];
             // The search text is ten characters long and its last one is the 5, so inserting "-"
             // at offset 9 turns "radius":5 into "radius":-5. The record stays valid JSON, and
             // only its value is refused.
             const auto at = records.find("\"radius\":5");
             return j(e.exchange().import_entities_json(records.insert(at + 9, "-"), 0, 0));
         },
         "EntityPropertyBadValue", "无效的值: radius: 必须大于 0",
         "bad value: radius: must be greater than 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* language : {"zh-CN", "en"}) {
            CadEngine e;
            ASSERT_TRUE(e.commands().set_language(language));
            const json got = c.reply(e);
            // value() with a default gives "" when the field is absent, so such a reply fails the
            // comparison and prints itself instead of throwing.
            EXPECT_EQ(got.value("messageId", ""), c.id) << got.dump();
            std::string want = language[0] == 'e' ? c.english : c.chinese;
            // The placeholder is filled only after the reply has been made, because the row's call
            // is what sets `vp_id`. Each engine makes its own viewport, so the id is read anew for
            // each language.
            if (const auto at = want.find("{vp}"); at != std::string::npos)
                want.replace(at, 4, vp_id);
            EXPECT_EQ(got.value("message", ""), want);
        }
    }
}

// A value no drawing may hold is named by its field and worded in the engine's language.
TEST(EngineLibraryTexts, UnsoundValueOfAnEditNamesItsField) {
    using Reason = cad::core::EntityValueFault::Reason;
    struct Case {
        Reason reason;
        const char* chinese;
        const char* english;
    };
    // The field name is the same in all rows and is not translated; only the words around it
    // change with the language.
    const Case cases[] = {
        {Reason::NotFinite, "无效的值: start.x: 不是有限数",
         "bad value: start.x: not a finite number"},
        {Reason::NotPositive, "无效的值: start.x: 必须大于 0",
         "bad value: start.x: must be greater than 0"},
        {Reason::NotInDrawing, "无效的值: start.x: 不在图形中",
         "bad value: start.x: not in the drawing"},
    };
    for (const Case& c : cases) {
        // The fault is a message nested inside another one. Both parts are put into words together
        // when the text is made, so the two languages cannot mix.
        const cad::cmd::Message m =
            cad::cmd::msg(cad::cmd::MsgId::kEntityPropertyBadValue,
                          cad::cmd::entity_value_fault_message({"start.x", c.reason}));
        EXPECT_EQ(cad::cmd::message_text(m, cad::cmd::Language::Chinese), c.chinese);
        EXPECT_EQ(cad::cmd::message_text(m, cad::cmd::Language::English), c.english);
        // The English is the library's own text of the same fault.
        const cad::core::EntityValueFault fault{"start.x", c.reason};
        // The library's text has only the field and the reason, so the catalogue's opening words
        // are added before comparing. This keeps the catalogue's English and the library's own
        // wording from drifting apart.
        EXPECT_EQ("bad value: " + fault.text(), c.english);
    }
}

// The renderer's failures are thrown to the page by the binding layer in these words.
TEST(EngineLibraryTexts, RendererFailuresInBothLanguages) {
    using cad::gl::GlFailure;
    using cad::gl::RendererError;
    // The error is plain data, so these texts can be checked without a graphics context.
    struct Case {
        RendererError error;
        const char* chinese;
        const char* english;
    };
    // The stage chooses the opening words. The rest comes from the failure code, as with
    // create_program, or from the attached text, as with the compile log. The draw row has no
    // failure code at all, and its text "lost" is passed through unchanged.
    const Case cases[] = {
        {{RendererError::Stage::build_program, GlFailure::create_program, ""},
         "着色器编译失败: 无法创建程序",
         "Shader compilation failed: cannot create a program"},
        {{RendererError::Stage::build_program, GlFailure::create_shader, ""},
         "着色器编译失败: 无法创建着色器",
         "Shader compilation failed: cannot create a shader"},
        // An info log is the driver's own text, the same in both.
        {{RendererError::Stage::build_program, GlFailure::compile, "0:3: syntax error"},
         "着色器编译失败: 0:3: syntax error",
         "Shader compilation failed: 0:3: syntax error"},
        {{RendererError::Stage::draw, std::nullopt, "lost"},
         "渲染失败: lost",
         "Rendering failed: lost"},
    };
    for (const Case& c : cases) {
        const cad::cmd::Message m = cad::wasm::renderer_error_message(c.error);
        EXPECT_EQ(cad::cmd::message_text(m, cad::cmd::Language::Chinese), c.chinese);
        EXPECT_EQ(cad::cmd::message_text(m, cad::cmd::Language::English), c.english);
    }
}

// The GPU classes have no engine of their own: they speak the language the page last set.
TEST(EngineLibraryTexts, GpuTextsFollowTheLastLanguageSet) {
    // The language is asked for without naming an engine, so it is shared by the whole program and
    // the last set_language call wins. Each check therefore sets it first and does not rely on
    // what other tests left.
    CadEngine e;
    ASSERT_TRUE(e.commands().set_language("en"));
    EXPECT_EQ(cad::wasm::gpu_text_language(), cad::cmd::Language::English);
    ASSERT_TRUE(e.commands().set_language("zh-CN"));
    EXPECT_EQ(cad::wasm::gpu_text_language(), cad::cmd::Language::Chinese);
}
