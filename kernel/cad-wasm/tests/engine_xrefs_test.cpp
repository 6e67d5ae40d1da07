// External references through xref_command: attach a drawing written by an outside program and
// show it, detach, unload, reload and bind, nested references read from the files given, a
// cycle and too deep nesting refused; and a drawing with blocks, attributes and references
// written out and read back by ezdxf.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../../support/test_temp_dir.h"
#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Returns the fixture's bytes unchanged, since binary mode does no line-end translation. A file
// that cannot be opened gives an empty string rather than an error, which is why the attach test
// asserts on the text before using it.
std::string xref_fixture(const char* name) {
    std::ifstream in(std::string(VEXLORA_SOURCE_DIR) + "/tests/fixtures/dxf/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// xref_command takes its arguments as JSON text, so the object is dumped here and the tests can
// write plain initializer lists.
json xref(CadEngine& e, const std::string& action, const json& args) {
    return j(e.xrefs().xref_command(action, args.dump()));
}

// A drawing with one line that references the named files (not read).
std::string drawing_referencing(const std::vector<std::string>& files) {
    // The engine is a throwaway: the DXF text is all that leaves it. Attaching without "content"
    // still answers ok and stores the path, which lets the tests build parents before their
    // children exist.
    CadEngine e;
    add(e, new_line({0, 0, 0}, {1, 1, 0}));
    for (const auto& f : files) {
        EXPECT_EQ(xref(e, "attach", {{"path", f}})["status"], "ok");
    }
    return e.files().save_dxf_to_string();
}

TEST(EngineXrefs, AttachAFixtureDrawingShowsItAndUndoTakesItAllBack) {
    CadEngine e;
    const std::string text = xref_fixture("r2004_blocks_attributes.dxf");
    ASSERT_FALSE(text.empty());
    const auto version = e.history().data_version();
    json r = xref(
        e, "attach",
        {{"name", "plan"}, {"path", "C:/plans/r2004_blocks_attributes.dxf"}, {"content", text}});
    ASSERT_EQ(r["status"], "ok") << r;
    EXPECT_GT(r["entity_count"].get<int>(), 0);
    EXPECT_GT(e.history().data_version(), version);
    const BlockDefinition* def = find_block_definition(e.document(), "plan");
    ASSERT_TRUE(def);
    EXPECT_TRUE(def->is_xref);
    EXPECT_EQ(def->xref_path, "C:/plans/r2004_blocks_attributes.dxf");
    // The reference draws the other drawing: as many items as it has shown entities at least.
    const json shown = j(e.display().display_list());
    EXPECT_GT(shown.size(), 3u);
    // The drawing has nothing of its own, so everything shown must be tied to the reference's
    // insert.
    for (const auto& item : shown) EXPECT_TRUE(item.contains("insert_id")) << item;

    const json list = xref(e, "list", json::object())["xrefs"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "plan");
    EXPECT_EQ(list[0]["state"], "loaded");
    // A path starting with a drive letter counts as absolute, whatever platform the test runs on.
    EXPECT_EQ(list[0]["path_type"], "absolute");

    // The name alone decides the refusal; the different path does not help.
    EXPECT_EQ(xref(e, "attach", {{"name", "plan"}, {"path", "x.dxf"}})["message"],
              "外部参照“plan”已附着");
    // One undo must remove the insert, the record and the block definition together. It also shows
    // that the refused attach added no step of its own.
    j(e.history().undo());
    EXPECT_TRUE(e.document().entities.empty());
    EXPECT_TRUE(e.document().xrefs->records.empty());
    EXPECT_FALSE(find_block_definition(e.document(), "plan"));
    j(e.history().redo());
    EXPECT_EQ(xref(e, "list", json::object())["xrefs"].size(), 1u);
}

TEST(EngineXrefs, DetachUnloadReloadAndBind) {
    const std::string text = xref_fixture("r2004_blocks_attributes.dxf");
    CadEngine e;
    xref(e, "attach", {{"name", "p"}, {"path", "p.dxf"}, {"content", text}});
    // Remembered so that the reload below can be held to the same number of entities.
    const std::size_t loaded = e.document().xrefs->records.at("p").entity_ids.size();

    json r = xref(e, "unload", {{"name", "p"}});
    EXPECT_EQ(r["status"], "ok");
    // Unloading hides the content but keeps the record, so the reference is still listed and can
    // be reloaded by name.
    EXPECT_TRUE(j(e.display().display_list()).empty());
    EXPECT_EQ(xref(e, "list", json::object())["xrefs"][0]["state"], "unloaded");
    // Without the file's text a browser cannot reload; with it the drawing comes back.
    r = xref(e, "reload", {{"name", "p"}});
    EXPECT_TRUE(r["reloaded"].empty());
    EXPECT_TRUE(r.contains("note"));
    r = xref(e, "reload", {{"name", "p"}, {"content", text}});
    EXPECT_EQ(r["reloaded"], json::array({"p"}));
    EXPECT_EQ(e.document().xrefs->records.at("p").entity_ids.size(), loaded);

    EXPECT_EQ(xref(e, "detach", {{"name", "q"}})["message"], "未找到外部参照: q");
    EXPECT_EQ(xref(e, "frobnicate", {{"name", "p"}})["message"], "未知的外部参照操作: frobnicate");

    // Binding turns the definition into an ordinary block and drops the reference record.
    r = xref(e, "bind", {{"name", "p"}});
    EXPECT_EQ(r["blockName"], "p");
    EXPECT_FALSE(find_block_definition(e.document(), "p")->is_xref);
    EXPECT_TRUE(e.document().xrefs->records.empty());
    // Takes the bind back, because the detach below needs "p" to be a reference again.
    j(e.history().undo());

    r = xref(e, "detach", {{"name", "p"}});
    EXPECT_EQ(r["status"], "ok");
    EXPECT_TRUE(e.document().entities.empty());
    EXPECT_FALSE(find_block_definition(e.document(), "p"));
    // Detach must also clear the definitions the reference brought in under its prefix. rfind with
    // position 0 is a starts-with test: it gives 0 for "p$0$door" and npos for "door".
    for (const auto& [name, entry] : e.document().block_definitions.entries) {
        EXPECT_NE(name.rfind("p$0$", 0), 0u) << name;
    }
}

TEST(EngineXrefs, NestedReferencesLoadFromTheFilesGivenAndCyclesAreRefused) {
    // This text holds just the path c.dxf, so c's content has to come from the "files" object,
    // under the path as b wrote it.
    const std::string b_text = drawing_referencing({"c.dxf"});
    const std::string c_text = drawing_referencing({});
    CadEngine e;
    json r = xref(e, "attach",
                  {{"path", "dir/b.dxf"}, {"content", b_text}, {"files", {{"c.dxf", c_text}}}});
    ASSERT_EQ(r["status"], "ok") << r;
    const auto& records = e.document().xrefs->records;
    ASSERT_EQ(records.size(), 2u);
    // No name was given, so "b" comes from the file name in dir/b.dxf. The nested reference is
    // stored as parent, $0$ and its own name.
    EXPECT_EQ(records.at("b$0$c").parent, "b");
    EXPECT_EQ(records.at("b$0$c").state, XrefState::Loaded);
    // b's line and c's line, c drawn through b.
    EXPECT_EQ(j(e.display().display_list()).size(), 2u);
    // A nested reference is acted on through its parent.
    EXPECT_EQ(xref(e, "detach", {{"name", "b$0$c"}})["status"], "error");

    // a -> b2 -> a.
    const std::string a_text = drawing_referencing({"b2.dxf"});
    const std::string b2_text = drawing_referencing({"a.dxf"});
    // a.dxf is not among the files: the cycle is recognised from the path, before any text for it
    // is asked for. The refusal must leave the two earlier records as they were.
    r = xref(e, "attach",
             {{"path", "a.dxf"}, {"content", a_text}, {"files", {{"b2.dxf", b2_text}}}});
    EXPECT_EQ(r["message"], "Circular XREF detected: a.dxf -> b2.dxf -> a.dxf");
    EXPECT_EQ(records.size(), 2u);
}

TEST(EngineXrefs, NestingDeeperThanTheLimitStopsWithItsMessage) {
    // f0 references f1, ..., f(n-1) references fn; every file is given.
    auto chain = [](int n) {
        json files = json::object();
        // The last file gets an empty list and so ends the chain. With f0 on top, chain(n) is n +
        // 1 levels deep.
        for (int i = 1; i <= n; ++i)
            files["f" + std::to_string(i) + ".dxf"] = drawing_referencing(
                i < n ? std::vector<std::string>{"f" + std::to_string(i + 1) + ".dxf"}
                      : std::vector<std::string>{});
        return json{
            {"path", "f0.dxf"}, {"content", drawing_referencing({"f1.dxf"})}, {"files", files}};
    };
    CadEngine e;
    EXPECT_EQ(xref(e, "attach", chain(15))["status"], "ok");  // 16 levels
    // A fresh engine, so that its empty drawing shows the whole attach was refused and not merely
    // cut off at level 16.
    CadEngine deep;
    EXPECT_EQ(xref(deep, "attach", chain(16))["message"],
              "XREF 嵌套深度超限（当前 17，上限 16）— 见 XREFNEST / XREFMATRIX");
    EXPECT_TRUE(deep.document().entities.empty());
}

TEST(EngineXrefs, BlocksAttributesAndReferencesSurviveAnEzdxfReading) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    j(e.commands().begin_command("ATTDEF"));
    for (const char* t : {"num", "Number?", "7", "", "1,1"}) j(e.commands().enter_text(t));
    j(e.commands().begin_command("BLOCK"));
    for (const char* t : {"door", "0,0"}) j(e.commands().enter_text(t));
    // The window encloses both the line from x 0 to 10 and the attribute definition at (1,1), so
    // both go into the block.
    j(e.selection().select_window(-1, -1, 11, 6, false));
    j(e.commands().enter_text(""));
    j(e.commands().enter_text("D"));
    j(e.commands().begin_command("INSERT"));
    // The last text answers the block's attribute and should come back as the value of NUM.
    for (const char* t : {"door", "20,0", "", "", "D-12"}) j(e.commands().enter_text(t));
    xref(e, "attach",
         {{"name", "site"}, {"path", "../site/site.dxf"}, {"content", drawing_referencing({})}});

    const std::string base = vexlora_test::temp_path("vexlora_blocks_roundtrip");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(base + ".dxf", std::ios::binary) << e.files().save_dxf_to_string();
    // The script prints one JSON object. It skips blocks whose names start with *, such as the
    // layouts, and lists attribute definitions apart from the other members. It gives an xref path
    // only for blocks flagged as references; None arrives here as null.
    const std::string script = R"PY(
import json, sys, warnings
warnings.filterwarnings("ignore")
import ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
out = {"errors": len(auditor.errors), "blocks": {}, "inserts": []}
for b in doc.blocks:
    if b.name.startswith("*"):
        continue
    out["blocks"][b.name] = {
        "members": len([e for e in b if e.dxftype() != "ATTDEF"]),
        "attdefs": [[a.dxf.tag, a.dxf.prompt, a.dxf.text] for a in b if a.dxftype() == "ATTDEF"],
        "xref": b.block.dxf.xref_path if b.block_record.is_xref else None,
    }
for i in doc.modelspace().query("INSERT"):
    out["inserts"].append([i.dxf.name, [[a.dxf.tag, a.dxf.text] for a in i.attribs]])
print(json.dumps(out))
)PY";
    std::ofstream(base + ".py") << script;
    const std::string cmd = "/usr/bin/python3 '" + base + ".py' '" + base + ".dxf'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    // fgets returns at most 4095 characters at a time, so a longer JSON line is joined from
    // pieces. The pipe is read to its end before pclose waits for the script to exit.
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe)) output += buf;
    ASSERT_EQ(pclose(pipe), 0) << output;
    const json got = json::parse(output);
    EXPECT_EQ(got["errors"], 0);
    EXPECT_EQ(got["blocks"]["door"]["members"], 1);
    // The tag was typed as "num" and is stored in capitals.
    EXPECT_EQ(got["blocks"]["door"]["attdefs"], json::parse(R"([["NUM","Number?","7"]])"));
    EXPECT_EQ(got["blocks"]["door"]["xref"], nullptr);
    EXPECT_EQ(got["blocks"]["site"]["xref"], "../site/site.dxf");
    // Comparing dumped entries in a set keeps the checks independent of the order in which the
    // inserts are written.
    std::set<std::string> inserts;
    for (const auto& i : got["inserts"]) inserts.insert(i.dump());
    EXPECT_TRUE(inserts.count(R"(["door",[["NUM","D-12"]]])")) << got["inserts"];
    EXPECT_TRUE(inserts.count(R"(["site",[]])")) << got["inserts"];

    // And our own reader takes the references back.
    CadEngine back;
    // site.dxf itself is not supplied here; the path must survive from the DXF text alone.
    ASSERT_EQ(j(back.files().load_dxf(e.files().save_dxf_to_string()))["status"], "ok");
    EXPECT_EQ(back.document().xrefs->records.at("site").path, "../site/site.dxf");
    EXPECT_EQ(back.document().block_attribute_definitions.at("door").size(), 1u);
}

}  // namespace
