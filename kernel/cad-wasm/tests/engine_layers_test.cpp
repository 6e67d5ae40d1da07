/*
 * Drives the engine's layer, layout, entity property and current linetype methods, and checks the
 * JSON they answer and the state they leave. Nearly every test builds its own engine, makes a
 * series of calls where later ones rely on the names and ids left by earlier ones, and then reads
 * the drawing back. Where no language is set, messages are expected in Chinese. The refusal tests
 * make the same call once per language, which works because a refused call changes nothing. One
 * test goes below the engine to the document's tables, and the linetype test also has Python read
 * the saved DXF when ezdxf is installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../../support/test_temp_dir.h"
#include "cad/cmd/library_messages.h"
#include "cad/core/layer.h"
#include "cad/core/new_document.h"
#include "cad/core/table_edit.h"
#include "engine_fixture.h"

using namespace engine_test;

// The calls form one story, and their order matters: "Walls" becomes "Doors", and "Doors" is then
// refused deletion first as the current layer and later as a layer in use.
TEST(EngineLayers, CreateRenameDeleteAndTheirRefusals) {
    CadEngine e;
    struct Case {
        std::string call;
        std::string status;
    };
    EXPECT_EQ(j(e.layers().create_layer("Walls"))["status"], "ok");
    EXPECT_EQ(j(e.layers().create_layer("Walls"))["status"], "error");
    // A name made only of spaces counts as empty.
    EXPECT_EQ(j(e.layers().create_layer("  "))["status"], "error");
    EXPECT_EQ(j(e.layers().create_layer("a/b"))["status"], "error");
    EXPECT_EQ(j(e.layers().rename_layer("Walls", "Doors"))["status"], "ok");
    // Layer "0" can be neither renamed nor deleted, whatever the new name.
    EXPECT_EQ(j(e.layers().rename_layer("0", "Zero"))["status"], "error");
    EXPECT_EQ(j(e.layers().rename_layer("Nope", "X"))["status"], "error");
    EXPECT_EQ(j(e.layers().delete_layer("0"))["status"], "error");
    EXPECT_EQ(j(e.layers().set_current_layer("Doors"))["status"], "ok");
    EXPECT_EQ(j(e.layers().delete_layer("Doors"))["status"], "error");  // current
    // Moving back to "0" removes the first reason for refusal, so the next refused deletion can
    // come only from the point placed on "Doors".
    e.layers().set_current_layer("0");
    add(e, new_point({0, 0, 0}), "Doors");
    EXPECT_EQ(j(e.layers().delete_layer("Doors"))["status"], "error");  // holds an entity
    e.layers().create_layer("Empty");
    // A layer that is neither current nor in use can be deleted; this is the counterpart of the
    // refusals above.
    EXPECT_EQ(j(e.layers().delete_layer("Empty"))["status"], "ok");
    EXPECT_EQ(j(e.layers().set_current_layer("Missing"))["status"], "error");
}

// The layer panel prints a refusal as the engine words it: in the engine's language, with the
// catalogue id beside it.
TEST(EngineLayers, RefusalsSpeakTheEngineLanguage) {
    // The call is stored as a function because each row runs twice, once per language, on the same
    // engine.
    struct Case {
        std::function<std::string(CadEngine&)> call;
        const char* chinese;
        const char* english;
        const char* id;
    };
    // The rows rely on the four layers made below: "Walls" and "Doors" for the name clashes,
    // "Current" as the current layer and "Frozen" as a frozen one. Without that setup several
    // calls would succeed or fail for another reason.
    const Case cases[] = {
        {[](CadEngine& e) { return e.layers().create_layer(" "); }, "图层名不能为空",
         "empty layer name", "EngineLayerNameEmpty"},
        {[](CadEngine& e) { return e.layers().create_layer("a/b"); }, "无效的图层名: a/b",
         "invalid layer name: a/b", "EngineLayerNameInvalid"},
        {[](CadEngine& e) { return e.layers().create_layer("Walls"); }, "图层已存在: Walls",
         "layer already exists: Walls", "EngineLayerExists"},
        {[](CadEngine& e) { return e.layers().rename_layer("Doors", "Walls"); },
         "图层已存在: Walls", "layer already exists: Walls", "EngineLayerExists"},
        {[](CadEngine& e) { return e.layers().delete_layer("0"); }, "不能删除图层 0",
         "layer 0 cannot be deleted", "EngineLayerZeroNotDeleted"},
        {[](CadEngine& e) { return e.layers().delete_layer("Current"); }, "不能删除当前图层",
         "the current layer cannot be deleted", "EngineLayerCurrentNotDeleted"},
        {[](CadEngine& e) { return e.layers().rename_layer("0", "Zero"); }, "不能重命名图层 0",
         "layer 0 cannot be renamed", "EngineLayerZeroNotRenamed"},
        {[](CadEngine& e) { return e.layers().set_current_layer("Frozen"); },
         "不能将冻结图层置为当前: Frozen", "a frozen layer cannot be made current: Frozen",
         "EngineLayerFrozenNotCurrent"},
    };
    CadEngine e;
    for (const char* name : {"Walls", "Doors", "Current", "Frozen"}) e.layers().create_layer(name);
    // "Frozen" is frozen while "0" is still current; the current layer itself refuses to be
    // frozen.
    e.layers().set_layer_property("Frozen", "frozen", "1");
    e.layers().set_current_layer("Current");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chinese);
        ASSERT_TRUE(e.commands().set_language("zh-CN"));
        // The refusal leaves the layers as they were, so repeating the call in English below meets
        // the same refusal and only the wording differs.
        json r = j(c.call(e));
        EXPECT_EQ(r["status"], "error");
        EXPECT_EQ(r["message"], c.chinese);
        EXPECT_EQ(r["messageId"], c.id);
        ASSERT_TRUE(e.commands().set_language("en"));
        EXPECT_EQ(j(c.call(e))["message"], c.english);
    }
}

// The rows are applied in turn to one layer, and the final record shows their combined effect. A
// refused row must leave the value set before it: "ByLayer" and "#12" do not disturb colour 3, and
// "x" does not disturb the lineweight 0.35.
TEST(EngineLayers, PropertiesAndTheListThePageShows) {
    CadEngine e;
    e.layers().create_layer("Hidden");
    struct Case {
        const char* key;
        const char* value;
        const char* status;
    };
    // On/off values are accepted as words or digits and in any case, as "false", "1", "TRUE" and
    // "0" show.
    const Case cases[] = {
        {"visible", "false", "ok"},    {"frozen", "1", "ok"},
        {"locked", "TRUE", "ok"},      {"color", "3", "ok"},
        {"color", "ByLayer", "error"}, {"color", "#12", "error"},
        {"linetype", "dashed", "ok"},  {"linetype", "nosuch", "error"},
        {"lineweight", "0.35", "ok"},  {"lineweight", "x", "error"},
        {"plot", "0", "ok"},           {"nosuch", "1", "error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(j(e.layers().set_layer_property("Hidden", c.key, c.value))["status"], c.status)
            << c.key << "=" << c.value;
    }
    EXPECT_EQ(j(e.layers().set_layer_property("0", "frozen", "1"))["status"], "error");  // current
    auto layers = j(e.layers().layers_json());
    // The second entry is layer "0", which a new drawing already has and which is listed first.
    ASSERT_EQ(layers.size(), 2u);
    const auto& h = layers[1];
    // The whole record is compared, so a field added to or dropped from the layer list fails here.
    // Values come back normalised: colour index 3 as "#00FF00", and "dashed" as "Dashed".
    EXPECT_EQ(h, (json{{"name", "Hidden"},
                       {"color", "#00FF00"},
                       {"linetype", "Dashed"},
                       {"lineweight", 0.35},
                       {"visible", false},
                       {"frozen", true},
                       {"locked", true},
                       {"plot", false},
                       {"current", false}}));
    // "0" is still current because nothing above changed it.
    EXPECT_EQ(layers[0]["current"], true);
}

// Follows one paper layout from creation to removal. The id from the creation reply is used
// throughout, and entering paper or model space must also move the TILEMODE variable.
TEST(EngineLayouts, CreateRenameRemoveAndSpaces) {
    CadEngine e;
    auto list = j(e.layouts().layout_list());
    // A new drawing has just the Model layout, with id 0.
    EXPECT_EQ(list["layouts"].size(), 1u);
    EXPECT_EQ(list["layouts"][0],
              (json{{"id", 0}, {"name", "Model"}, {"tab_order", 0}, {"is_model", true}}));
    auto created = j(e.layouts().layout_create("Layout1"));
    ASSERT_EQ(created["status"], "ok");
    const std::uint64_t id = created["id"];
    EXPECT_EQ(j(e.layouts().layout_create("Layout1"))["status"], "error");
    EXPECT_EQ(j(e.layouts().layout_create(""))["message"], "布局名不能为空");
    EXPECT_EQ(j(e.layouts().enter_paper_space(id)),
              (json{{"status", "ok"}, {"mode", "pspace"}, {"layout_id", id}}));
    // TILEMODE is 0 while a paper layout is active and 1 in model space, so other code that reads
    // the variable agrees with the layout in use.
    EXPECT_EQ(*e.document().sys_vars->get_sysvar_int("TILEMODE"), 0);
    auto current = j(e.layouts().get_current_layout());
    EXPECT_EQ(current["name"], "Layout1");
    // These are the defaults of a new layout, read before any page setup is sent.
    EXPECT_EQ(current["page_setup"]["paper_size"], "A4");
    EXPECT_EQ(current["page_setup"]["margins"]["left"], 6.35);
    // The paper size and orientation are accepted in lower case; the orientation is later read
    // back as "Landscape".
    EXPECT_EQ(j(e.layouts().set_layout_page_setup(id, "a3", "landscape", 2, 1, 1, 1, 1))["status"],
              "ok");
    EXPECT_EQ(j(e.layouts().set_layout_page_setup(id, "B9", "landscape", 2, 1, 1, 1, 1))["message"],
              "未知的图纸尺寸");
    EXPECT_EQ(j(e.layouts().get_current_layout())["page_setup"]["orientation"], "Landscape");
    EXPECT_EQ(j(e.layouts().layout_rename(id, "Sheet"))["status"], "ok");
    EXPECT_EQ(j(e.layouts().layout_remove(0))["message"], "不能删除模型布局");
    // The layout being removed is the current one. This is allowed, and the current id then falls
    // back to 0, the Model layout.
    EXPECT_EQ(j(e.layouts().layout_remove(id))["status"], "ok");
    EXPECT_EQ(j(e.layouts().layout_list())["current_id"], 0);
    // The id is no longer known after the removal, so a second removal is refused and not silently
    // accepted.
    EXPECT_EQ(j(e.layouts().layout_remove(id))["message"], "未找到布局");
    EXPECT_EQ(j(e.layouts().enter_model_space()), (json{{"status", "ok"}, {"mode", "mspace"}}));
    EXPECT_EQ(*e.document().sys_vars->get_sysvar_int("TILEMODE"), 1);
}

// Refusals of the layout, page setup, ALIGN, dimension, grip, system variable and open-in-steps
// methods come from the catalogue too: a Chinese interface never shows the English words of the
// code below it.
TEST(EngineLayouts, RefusalsSpeakTheEngineLanguage) {
    struct Case {
        std::function<std::string(CadEngine&)> call;
        const char* chinese;
        const char* english;
    };
    // Declared ahead of the table because the ALIGN row captures it by reference. It gets its
    // value only once the engine exists, and must outlive the loop that calls the rows.
    EntityId ln;
    const Case cases[] = {
        {[](CadEngine& e) { return e.layouts().layout_create("Sheet"); }, "布局名重复: Sheet",
         "duplicate layout name: Sheet"},
        {[](CadEngine& e) { return e.layouts().layout_remove(0); }, "不能删除模型布局",
         "cannot remove Model layout"},
        {[](CadEngine& e) { return e.layouts().layout_rename(0, "M"); }, "不能重命名模型布局",
         "cannot rename Model layout"},
        {[](CadEngine& e) { return e.layouts().layout_set_current(99); }, "未找到布局",
         "layout not found"},
        {[](CadEngine& e) { return e.plot().set_page_setup(1, R"({"margins":{"left":400}})"); },
         "页边距超出图纸尺寸", "margins exceed paper size"},
        {[&ln](CadEngine& e) {
             // Both source points are (1, 1), so they give no direction to align from. The id is
             // turned into text when the row runs, by which time `ln` has been assigned.
             return e.modify().modify_align(ln.to_string(), 1, 1, 1, 1, 0, 0, 5, 5);
         },
         "无效输入: 源点重合，无法对齐",
         "Invalid input: Source points are degenerate (coincident)"},
        {[](CadEngine& e) { return e.dimensions().dim_radius(0, 0, -2); }, "无效的半径",
         "invalid radius"},
        {[](CadEngine& e) { return e.documents().open_dxf_step(1); },
         "IO 错误: 没有正在打开的 DXF 文字", "IO error: no DXF text is being opened"},
        {[](CadEngine& e) { return e.selection().grip_edit_drag(1, 1); }, "未选中夹点",
         "no grip selected"},
        {[](CadEngine& e) { return e.sysvars().set_sysvar("OSMODE", "many"); },
         "OSMODE 需要数值，不能是 \"many\"", "bad value: OSMODE takes a number, not \"many\""},
    };
    CadEngine e;
    ln = add(e, line(0, 0, 1, 0));
    // The rows need this layout: its name causes the duplicate refusal, and the margin row
    // addresses layout 1, while a new drawing has only layout 0.
    ASSERT_EQ(j(e.layouts().layout_create("Sheet"))["status"], "ok");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        ASSERT_TRUE(e.commands().set_language("zh-CN"));
        // These calls are refused, so the engine is unchanged and the English call below meets the
        // same condition.
        json r = j(c.call(e));
        EXPECT_EQ(r["status"], "error");
        EXPECT_EQ(r["message"], c.chinese);
        ASSERT_TRUE(e.commands().set_language("en"));
        EXPECT_EQ(j(c.call(e))["message"], c.english);
    }
}

// A record the table itself refuses (a name taken behind the checks above it) is worded by the
// catalogue as well.
TEST(EngineLayers, TableRefusalsSpeakTheEngineLanguage) {
    // The document is used directly, without an engine. The engine's own create_layer checks for a
    // taken name first and words it differently ("layer already exists"), so the table's refusal
    // would not be reached through it.
    Document doc = cad::core::new_document();
    // The insertion answers a variant: a number on success or a TableError on refusal. The first
    // insertion must succeed for the second to be a duplicate.
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(
        cad::core::insert_table_record(doc, cad::core::new_layer("Walls"))));
    const auto dup = cad::core::insert_table_record(doc, cad::core::new_layer("Walls"));
    ASSERT_TRUE(std::holds_alternative<cad::core::TableError>(dup));
    // The error is first turned into a message without a language; the language is chosen only
    // when the text is made, so one message serves both checks.
    const cad::cmd::Message m = cad::cmd::table_error_message(std::get<cad::core::TableError>(dup));
    EXPECT_EQ(cad::cmd::message_text(m, cad::cmd::Language::Chinese), "名称已存在: Walls");
    EXPECT_EQ(cad::cmd::message_text(m, cad::cmd::Language::English),
              "record already exists: Walls");
}

// Edits one line through the text keys the page uses, then reads its record back. Refused rows
// must leave earlier values alone, so the final record shows only the accepted ones.
TEST(EngineEntities, RecordsTypesAndPropertyEdits) {
    CadEngine e;
    e.layers().create_layer("Red");
    EntityId line = add(e, new_line({0, 0, 0}, {3, 4, 0}));
    // No block named "Door" is defined in this test, yet the reference is stored and its record
    // still reports the name.
    BlockEntity ref = new_block_entity("Door", {0, 0, 0}, {});
    EntityId insert = add(e, ref);
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    // The type name matches in any case: "insert" here and "LINE" in the next check.
    EXPECT_EQ(j(e.drawing().entities_by_type("insert")), json::array({insert.to_string()}));
    EXPECT_EQ(j(e.drawing().entities_by_type("LINE")), json::array({line.to_string()}));
    // An id that names no entity answers the JSON text null, not an error record.
    EXPECT_EQ(e.drawing().entity_json("00000000-0000-4000-8000-000000000000"), "null");
    auto rec = j(e.drawing().entity_json(insert.to_string()));
    EXPECT_EQ(rec["block_name"], "Door");
    // The field is left out entirely for an ordinary block reference, so a reader can test for its
    // presence.
    EXPECT_FALSE(rec.contains("xref_name"));

    const std::string id = line.to_string();
    struct Case {
        const char* key;
        const char* value;
        const char* status;
        const char* message;
    };
    // Which keys are known depends on the entity: "r" is refused here because a line has no
    // radius, just as the made-up key "what" is.
    const Case cases[] = {
        {"layer", "Red", "ok", ""},
        {"layer", "Nope", "error", "未找到图层"},
        {"color", "#ff0000", "ok", ""},
        {"color", "purple", "error", "无效的颜色"},
        {"x1", "2.5", "ok", ""},
        {"y2", "abc", "error", "无效的数值"},
        {"r", "3", "error", "未知的属性"},
        {"linetype", "Dashed", "ok", ""},
        {"linetype", "Wavy", "error", "未知的线型"},
        {"visible", "0", "ok", ""},
        {"what", "1", "error", "未知的属性"},
    };
    for (const auto& c : cases) {
        auto r = j(e.drawing().set_entity_property(id, c.key, c.value));
        EXPECT_EQ(r["status"], c.status) << c.key;
        // A success carries an empty message and not a missing one: operator[] on an absent key
        // would yield null, which does not equal "".
        EXPECT_EQ(r["message"], c.message) << c.key;
    }
    EXPECT_EQ(j(e.drawing().set_entity_property("bad", "x1", "1"))["message"], "无效的对象 id");
    auto after = j(e.drawing().entity_json(id));
    EXPECT_EQ(after["layer"], "Red");
    // The colour was sent in lower case and is reported in upper case; the refused "purple" after
    // it left it in place.
    EXPECT_EQ(after["color"], "#FF0000");
    EXPECT_EQ(after["x1"], 2.5);
    // The record holds the linetype twice, as a lower-case key and as the name shown to the user.
    EXPECT_EQ(after["linetype"], "dashed");
    EXPECT_EQ(after["linetype_name"], "Dashed");
    EXPECT_EQ(after["visible"], false);
    // A linetype of the drawing's table is named as set (it read "continuous" and nothing else).
    e.history().edit([](Document& doc) {
        Linetype lt;
        lt.name = "DASHED2";
        // The pattern length is the sum of the element lengths regardless of sign: 0.25 for the
        // dash plus 0.125 for the gap.
        lt.pattern_length = 0.375;
        lt.elements = {0.25, -0.125};
        (void)insert_table_record(doc, std::move(lt));
    });
    // This name is found in the drawing's own linetype table, so it is accepted only because the
    // record was inserted above.
    ASSERT_EQ(j(e.drawing().set_entity_property(id, "linetype", "DASHED2"))["status"], "ok");
    EXPECT_EQ(j(e.drawing().entity_json(id))["linetype_name"], "DASHED2");
    // After the edit the line runs from (2.5, 0) to (3, 4), so minX = 0 comes from the block
    // reference at the origin. The maximum comes from the line, which counts towards the extents
    // although "visible" is now false.
    EXPECT_EQ(j(e.drawing().extents_json()),
              (json{{"minX", 0.0}, {"minY", 0.0}, {"maxX", 3.0}, {"maxY", 4.0}}));
}

// A value for many entities is applied to all or to none, and as a single history step.
TEST(EngineEntityProperty, ManyEntitiesTakeOneValueAsOneUndoStep) {
    CadEngine e;
    e.layers().create_layer("Walls");
    const std::string a = add(e, new_circle({0, 0, 0}, 2)).to_string();
    const std::string b = add(e, new_line({0, 0, 0}, {5, 0, 0})).to_string();
    // The method takes its ids as the text of a JSON array of strings.
    const std::string ids = "[\"" + a + "\",\"" + b + "\"]";

    auto r = j(e.drawing().set_entities_property(ids, "layer", "Walls"));
    EXPECT_EQ(r, (json{{"status", "ok"}, {"count", 2}}));
    EXPECT_EQ(j(e.drawing().entity_json(a))["layer"], "Walls");
    EXPECT_EQ(j(e.drawing().entity_json(b))["layer"], "Walls");
    // A single undo must bring both entities back to layer "0"; two separate steps would leave one
    // of them on "Walls".
    e.history().undo();
    EXPECT_EQ(j(e.drawing().entity_json(a))["layer"], "0");
    EXPECT_EQ(j(e.drawing().entity_json(b))["layer"], "0");

    // An id listed twice takes the value once more, as one step.
    const std::string twice = "[\"" + a + "\",\"" + a + "\",\"" + b + "\"]";
    // The count is of list entries, not of distinct entities: a, a and b give 3.
    EXPECT_EQ(j(e.drawing().set_entities_property(twice, "layer", "Walls")),
              (json{{"status", "ok"}, {"count", 3}}));
    EXPECT_EQ(j(e.drawing().entity_json(a))["layer"], "Walls");
    e.history().undo();
    EXPECT_EQ(j(e.drawing().entity_json(a))["layer"], "0");

    // A value one entity refuses (a line has no radius) changes none of them.
    const auto version = e.history().data_version();
    // The circle comes first in the list and could take the radius; the line after it refuses. The
    // circle's radius must still be 2 afterwards, so nothing applied before the refusal may
    // remain.
    r = j(e.drawing().set_entities_property(ids, "r", "7"));
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["failed"], 1);
    EXPECT_EQ(r["message"], "未知的属性");
    EXPECT_EQ(r["messageId"], "EntityPropertyUnknownKey");
    EXPECT_EQ(j(e.drawing().entity_json(a))["r"], 2.0);
    // The refusal also leaves the data version alone, so nothing that watches it sees a change.
    EXPECT_EQ(e.history().data_version(), version);

    e.layers().set_layer_property("Walls", "locked", "1");
    // The circle is moved onto the layer after it has been locked. The line stays on "0", so one
    // entity on a locked layer is enough to refuse the whole list.
    e.drawing().set_entity_property(a, "layer", "Walls");
    EXPECT_EQ(j(e.drawing().set_entities_property(ids, "color", "#00ff00"))["message"],
              "对象位于锁定的图层上");
    EXPECT_EQ(j(e.drawing().set_entities_property("[]", "color", "#00ff00"))["message"],
              "没有对象");
}

// A linetype only the file defines can be the current one: new entities get it, save it by name
// and other programs read it; the page's chooser lists the drawing's own linetypes.
TEST(EngineCurrentLinetype, FileDefinedLinetypesAreCurrentListedAndSaved) {
    CadEngine e;
    std::ifstream in(
        std::filesystem::path(VEXLORA_FIXTURES_DIR) / "dxf" / "r2013_linetypes_colors.dxf",
        std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(j(e.files().load_dxf(text.str()))["status"], "ok");

    // The list is compared by exact spelling, as the drawing's table gives it.
    const auto names = j(e.layers().linetype_names())["names"].get<std::vector<std::string>>();
    auto listed = [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    EXPECT_TRUE(listed("FX_DASH"));
    EXPECT_TRUE(listed("DASHED2"));
    // Standard linetypes are left out of the list even when the file defines them.
    for (const char* standard : {"Continuous", "DASHED", "CENTER", "ByLayer", "ByBlock"})
        EXPECT_FALSE(listed(standard)) << standard;

    struct Case {
        const char* celtype;
        LineType linetype;
        const char* name;
    };
    // A linetype the engine has a value for is stored as that value with an empty name. One known
    // only to the drawing's table is stored as ByLayer plus its name. An unknown name is accepted
    // by set_sysvar, but new entities then get plain ByLayer.
    const Case cases[] = {
        {"fx_dash", LineType::ByLayer, "FX_DASH"},  // any case, the table's own spelling kept
        {"Dashed", LineType::Dashed, ""},
        {"NO_SUCH", LineType::ByLayer, ""},
    };
    std::vector<EntityId> made;
    // Each row draws at its own height: 1000, 1010 and 1020. The Python check picks out the new
    // lines by start y of at least 1000, so the rows and the script must change together.
    double y = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.celtype);
        ASSERT_EQ(j(e.sysvars().set_sysvar("CELTYPE", c.celtype))["status"], "ok");
        // The loaded file may hold lines of its own, so the new one is found by comparing the list
        // before and after the command.
        const auto before = j(e.drawing().entities_by_type("LINE"));
        ASSERT_EQ(j(e.commands().begin_command("LINE"))["status"], "ok");
        j(e.commands().click(0, y, false));
        j(e.commands().click(50, y, false));
        // Empty text ends LINE; without it the command would go on asking for points.
        const auto reply = j(e.commands().enter_text(""));
        const auto lines = j(e.drawing().entities_by_type("LINE"));
        ASSERT_EQ(lines.size(), before.size() + 1);
        std::string fresh;
        for (const auto& l : lines) {
            if (std::find(before.begin(), before.end(), l) == before.end()) fresh = l;
        }
        const EntityId id = *parse_entity_id(fresh);
        const auto& props = entity_props(*get_entity(e.document(), id));
        // Confirms that the id found by comparison is the line just drawn at this height.
        EXPECT_EQ(entity_get<Line>(*get_entity(e.document(), id)).start.y, y) << reply.dump();
        EXPECT_EQ(props.linetype, c.linetype);
        EXPECT_EQ(props.rare().linetype_name, c.name);
        made.push_back(id);
        y += 10;
    }

    // Only the check by another reader is skipped without ezdxf; everything above has already run
    // by now.
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ezdxf";
    const std::string path = vexlora_test::temp_path("current_linetype.dxf");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(path, std::ios::binary) << e.files().save_dxf_to_string();
    // A line without a linetype attribute counts as BYLAYER, which is what the unknown name must
    // give. A failed assertion makes Python exit with a non-zero code, and that fails the check at
    // the end.
    const std::string script =
        "import ezdxf,sys\n"
        "d=ezdxf.readfile(sys.argv[1])\n"
        "a=d.audit()\n"
        "assert not a.has_errors, a.errors\n"
        "got={round(l.dxf.start.y):l.dxf.get('linetype','BYLAYER').upper() "
        "for l in d.modelspace().query('LINE') if l.dxf.start.y>=1000}\n"
        "assert got=={1000:'FX_DASH',1010:'DASHED',1020:'BYLAYER'}, got\n"
        "assert 'FX_DASH' in d.linetypes\n";
    const std::string script_path = vexlora_test::temp_path("current_linetype_check.py");
    std::ofstream(script_path) << script;
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script_path + " " + path).c_str()), 0);
}
