// BLOCK, INSERT, ATTDEF, BEDIT, -LAYER and PURGE driven through the engine as the page drives
// them, with undo and redo of each, nested blocks, and the drawing written out for ezdxf.
#include <gtest/gtest.h>

#include <numbers>
#include <set>

#include <fmt/format.h>

#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/edit/explode.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Types each answer as the command line does; answers the last reply.
json type(CadEngine& e, std::initializer_list<std::string> lines) {
    json last;
    for (const auto& line : lines) last = j(e.commands().enter_text(line));
    return last;
}

std::size_t members_of(const CadEngine& e, const std::string& name) {
    const BlockDefinition* def = find_block_definition(e.document(), name);
    return def ? def->entity_ids.size() : 0;
}

std::vector<const BlockEntity*> references(const CadEngine& e, const std::string& name) {
    std::vector<const BlockEntity*> out;
    for (const Entity* ent : collect_entities_in_order(e.document())) {
        if (auto* b = entity_if<BlockEntity>(ent); b && b->name == name) out.push_back(b);
    }
    return out;
}

// The ids the display list shows at top level (block members are drawn through references).
std::size_t shown_items(const CadEngine& e) { return j(e.display().display_list()).size(); }

// A block "name" of the entities in the window, with the source mode.
json make_block(CadEngine& e, const std::string& name, double bx, double by, double x1, double y1,
                double x2, double y2, const std::string& mode) {
    j(e.commands().begin_command("BLOCK"));
    type(e, {name});
    if (find_block_definition(e.document(), name)) type(e, {"Y"});
    type(e, {fmt::format("{},{}", bx, by)});
    j(e.selection().select_window(x1, y1, x2, y2, false));
    type(e, {""});
    return type(e, {mode});
}

TEST(EngineBlocks, BlockConvertsPickedObjectsIntoANamedReferenceAsOneUndoStep) {
    CadEngine e;
    e.commands().set_language("en");  // the texts checked below are the English interface's
    const EntityId line = add(e, new_line({0, 0, 0}, {10, 0, 0}));
    const EntityId circle = add(e, new_circle({5, 5, 0}, 2));
    const auto before = e.history().data_version();

    const json reply = make_block(e, "door", 0, 0, -1, -1, 11, 8, "");
    EXPECT_EQ(reply["message"], "Block \"door\" defined: 2 objects, 0 attribute definitions.");
    EXPECT_EQ(members_of(e, "door"), 2u);
    ASSERT_EQ(references(e, "door").size(), 1u);
    EXPECT_EQ(references(e, "door")[0]->entity_ids, (std::vector<EntityId>{line, circle}));
    EXPECT_TRUE(references(e, "door")[0]->rare().definition_ref.has_value());
    EXPECT_FALSE(find_block_definition(e.document(), "UnnamedBlock"));
    EXPECT_GT(e.history().data_version(), before);

    // The whole definition is one step back.
    j(e.history().undo());
    EXPECT_FALSE(find_block_definition(e.document(), "door"));
    EXPECT_TRUE(references(e, "door").empty());
    EXPECT_EQ(shown_items(e), 2u);
    j(e.history().redo());
    EXPECT_EQ(members_of(e, "door"), 2u);
    EXPECT_EQ(references(e, "door").size(), 1u);
}

TEST(EngineBlocks, SourceModesRetainConvertAndDelete) {
    struct Case {
        const char* mode;
        std::size_t shown;  // top-level display items after the definition
        std::size_t refs;
        bool originals_are_members;
    };
    for (const Case c : {Case{"R", 1, 0, false}, Case{"C", 1, 1, true}, Case{"D", 0, 0, true}}) {
        SCOPED_TRACE(c.mode);
        CadEngine e;
        const EntityId line = add(e, new_line({0, 0, 0}, {10, 0, 0}));
        make_block(e, "b", 0, 0, -1, -1, 11, 1, c.mode);
        EXPECT_EQ(shown_items(e), c.shown);
        EXPECT_EQ(references(e, "b").size(), c.refs);
        const auto& members = find_block_definition(e.document(), "b")->entity_ids;
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0] == line, c.originals_are_members);
    }
}

TEST(EngineBlocks, NameInUseAsksToRedefineAndNoKeepsTheDefinition) {
    CadEngine e;
    e.commands().set_language("en");  // the texts checked below are the English interface's
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    make_block(e, "door", 0, 0, -1, -1, 11, 1, "C");
    const EntityId old_member = find_block_definition(e.document(), "door")->entity_ids[0];

    j(e.commands().begin_command("BLOCK"));
    json r = type(e, {"door"});
    EXPECT_EQ(r["prompt"], "Block \"door\" already exists. Redefine it? [Yes/No] <No>:");
    r = type(e, {"N"});
    EXPECT_EQ(r["message"], "Block \"door\" was not redefined.");
    EXPECT_EQ(j(e.commands().command_state())["prompt"], "Enter block name:");
    j(e.commands().cancel_command());

    // Redefined: the old member is erased and the existing reference shows the new one.
    const EntityId circle = add(e, new_circle({50, 0, 0}, 3));
    make_block(e, "door", 50, 0, 46, -4, 54, 4, "D");
    EXPECT_FALSE(get_entity(e.document(), old_member));
    ASSERT_EQ(references(e, "door").size(), 1u);
    EXPECT_EQ(references(e, "door")[0]->entity_ids, std::vector<EntityId>{circle});

    // Names the user cannot take are refused at the name prompt.
    j(e.commands().begin_command("BLOCK"));
    for (const char* bad : {"", "a*b", "*Model_Space"}) {
        EXPECT_EQ(type(e, {bad})["status"], "error") << bad;
        EXPECT_EQ(j(e.commands().command_state())["prompt"], "Enter block name:") << bad;
    }
}

TEST(EngineBlocks, ABlockCannotContainItself) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    make_block(e, "a", 0, 0, -1, -1, 11, 1, "C");
    // The reference of "a" picked into a redefinition of "a".
    const json r = make_block(e, "a", 0, 0, -1, -1, 11, 1, "C");
    EXPECT_EQ(r["message"], "块不能包含对自身的参照: a");
    EXPECT_EQ(members_of(e, "a"), 1u);
}

TEST(EngineBlocks, InsertAsksScaleRotationAndAttributesInDefinitionOrder) {
    CadEngine e;
    e.commands().set_language("en");  // the texts checked below are the English interface's
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    // Two attribute definitions placed with ATTDEF, gathered by BLOCK.
    for (auto [tag, prompt, def, x] :
         {std::tuple{"num", "Number?", "1", 2.0}, std::tuple{"room", "", "A", 4.0}}) {
        j(e.commands().begin_command("ATTDEF"));
        type(e, {tag, prompt, def, "", fmt::format("{},1", x)});
    }
    // The window holds the tag ROOM at (4, 1), 2.5 high: it ends past x = 15.
    make_block(e, "tag", 0, 0, -1, -1, 18, 5, "D");
    EXPECT_EQ(e.document().block_attribute_definitions.at("tag").size(), 2u);

    j(e.commands().begin_command("INSERT"));
    EXPECT_EQ(type(e, {"nosuch"})["message"], "Block \"nosuch\" not found");
    type(e, {"tag"});
    type(e, {"100,100", "2", "90"});
    json r = j(e.commands().command_state());
    EXPECT_EQ(r["prompt"], "Enter attribute value Number? <1>:");
    r = type(e, {"42"});
    EXPECT_EQ(r["prompt"], "Enter attribute value ROOM <A>:");
    type(e, {""});
    const auto refs = references(e, "tag");
    ASSERT_EQ(refs.size(), 1u);
    const BlockEntity& ref = *refs[0];
    EXPECT_EQ(ref.scale_x, 2.0);
    EXPECT_NEAR(ref.rotation, std::numbers::pi / 2, 1e-12);
    ASSERT_EQ(ref.attributes.size(), 2u);
    EXPECT_EQ(ref.attributes[0].tag, "NUM");
    EXPECT_EQ(ref.attributes[0].value, "42");
    EXPECT_EQ(ref.attributes[1].value, "A");
    // (2, 1) in the block, scaled by 2 and turned a quarter about the insertion point.
    EXPECT_NEAR(ref.attributes[0].position.x, 98, 1e-9);
    EXPECT_NEAR(ref.attributes[0].position.y, 104, 1e-9);

    // Undo of the BLOCK step brings the attribute-definition entities back and forgets the list.
    j(e.history().undo());
    j(e.history().undo());
    EXPECT_FALSE(e.document().block_attribute_definitions.count("tag"));
    EXPECT_EQ(j(e.drawing().entities_by_type("AttDef")).size(), 2u);
}

// The attribute editor writes every changed value of one reference as one undo step; a constant
// attribute or a tag the reference lacks is refused and nothing changes.
TEST(EngineBlocks, AttributeValuesOfAReferenceChangeTogether) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    for (auto [tag, x] : {std::pair{"num", 2.0}, std::pair{"room", 4.0}}) {
        j(e.commands().begin_command("ATTDEF"));
        type(e, {tag, "", "0", "", fmt::format("{},1", x)});
    }
    // The window holds the tag ROOM at (4, 1), 2.5 high: it ends past x = 15.
    make_block(e, "tag", 0, 0, -1, -1, 18, 5, "D");
    j(e.commands().begin_command("INSERT"));
    type(e, {"tag", "100,100", "1", "0", "7", "B"});
    const std::string id = references(e, "tag")[0]->props.id.to_string();

    EXPECT_EQ(
        j(e.drawing().set_entity_property(id, "attributes", R"({"NUM":"8","ROOM":"C"})"))["status"],
        "ok");
    EXPECT_EQ(references(e, "tag")[0]->attributes[0].value, "8");
    EXPECT_EQ(references(e, "tag")[0]->attributes[1].value, "C");
    const json record = j(e.drawing().entity_json(id));
    EXPECT_EQ(record["attributes"][1]["value"], "C");
    j(e.history().undo());
    EXPECT_EQ(references(e, "tag")[0]->attributes[0].value, "7");
    EXPECT_EQ(references(e, "tag")[0]->attributes[1].value, "B");

    EXPECT_EQ(j(e.drawing().set_entity_property(id, "attributes",
                                                R"({"NUM":"9","NOPE":"x"})"))["message"],
              "未找到属性: NOPE");
    EXPECT_EQ(references(e, "tag")[0]->attributes[0].value, "7");
    EXPECT_EQ(j(e.drawing().set_entity_property(id, "attributes", "[]"))["message"],
              "无效的属性值");
}

TEST(EngineBlocks, NestedBlocksThreeDeepInsertExplodeAndRedefine) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {1, 0, 0}));
    make_block(e, "a", 0, 0, -1, -1, 2, 1, "C");
    make_block(e, "b", 0, 0, -1, -1, 2, 1, "C");
    make_block(e, "c", 0, 0, -1, -1, 2, 1, "C");
    ASSERT_EQ(references(e, "c").size(), 1u);
    j(e.commands().begin_command("INSERT"));
    type(e, {"c"});
    type(e, {"10,0", "", ""});
    const auto refs = references(e, "c");
    ASSERT_EQ(refs.size(), 2u);
    // Both references draw the one line through three levels.
    EXPECT_EQ(shown_items(e), 2u);

    auto pieces = cad::edit::explode_pieces(e.document(), Entity{*refs[1]});
    ASSERT_TRUE(std::holds_alternative<std::vector<Entity>>(pieces));
    const auto& got = std::get<std::vector<Entity>>(pieces);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(entity_get<Line>(got[0]).end.x, 11.0);

    // Redefining the innermost block changes what the outer references show.
    add(e, new_circle({50, 0, 0}, 1));
    add(e, new_circle({54, 0, 0}, 1));
    make_block(e, "a", 50, 0, 48, -2, 56, 2, "D");
    auto after = cad::edit::explode_pieces(e.document(), Entity{*references(e, "c")[1]});
    EXPECT_EQ(std::get<std::vector<Entity>>(after).size(), 2u);
}

TEST(EngineBlocks, PurgeKeepsWhatIsReferencedEvenWhenNested) {
    CadEngine e;
    j(e.layers().create_layer("used"));
    j(e.layers().create_layer("unused"));
    j(e.layers().create_layer("inner"));
    add(e, new_line({0, 0, 0}, {1, 0, 0}), "inner");
    make_block(e, "inner", 0, 0, -1, -1, 2, 1, "C");
    make_block(e, "outer", 0, 0, -1, -1, 2, 1, "C");
    add(e, new_circle({20, 0, 0}, 1), "used");
    make_block(e, "lonely", 20, 0, 18, -2, 22, 2, "D");
    const EntityId lonely_member = find_block_definition(e.document(), "lonely")->entity_ids[0];

    json r = j(e.blocks().purge("ALL"));
    EXPECT_EQ(r["status"], "ok");
    std::set<std::string> purged;
    for (const auto& p : r["purged"])
        purged.insert(p["kind"].get<std::string>() + ":" + p["name"].get<std::string>());
    EXPECT_EQ(purged, (std::set<std::string>{"Layer:unused", "BlockDefinition:lonely"}));
    EXPECT_TRUE(find_block_definition(e.document(), "inner"));  // used only inside "outer"
    EXPECT_TRUE(e.document().layers.contains("inner"));         // used only by a block member
    EXPECT_TRUE(e.document().layers.contains("used"));          // used by the purged block's member
    EXPECT_FALSE(get_entity(e.document(), lonely_member));      // no orphan left to show up

    j(e.history().undo());
    EXPECT_TRUE(find_block_definition(e.document(), "lonely"));
    EXPECT_TRUE(get_entity(e.document(), lonely_member));
    EXPECT_TRUE(e.document().layers.contains("unused"));

    // The command's report.
    j(e.commands().begin_command("PURGE"));
    EXPECT_EQ(type(e, {"X"})["message"], "未知选项: X");
    r = type(e, {"B"});
    EXPECT_EQ(r["message"], "Purged 1 items:\n  - BlockDef lonely\nSkipped 2 referenced items.\n");
    EXPECT_EQ(j(e.blocks().purge("[\"nothing\"]"))["status"], "error");
}

TEST(EngineBlocks, DashLayerOptions) {
    CadEngine e;
    struct Step {
        std::string typed;
        std::string message;  // the reply's message ("" for none)
    };
    const std::vector<Step> steps = {
        {"N", ""},
        {"walls", "已新建图层: walls"},
        {"N", ""},
        {"walls", "已新建图层: walls"},
        {"OFF", ""},
        {"0", "不能关闭图层 0 或当前层"},
        {"walls", "已关闭: walls"},
        {"ON", ""},
        {"walls", "已打开: walls"},
        {"F", ""},
        {"walls", "已冻结: walls"},
        {"S", ""},
        {"walls", "不能将冻结图层置为当前: walls"},
        {"nosuch", "图层不存在: nosuch"},
        {"0", "当前层 = 0"},
        {"T", ""},
        {"walls", "已解冻: walls"},
        {"LO", ""},
        {"walls", "已锁定: walls"},
        {"U", ""},
        {"walls", "已解锁: walls"},
        {"C", ""},
        {"walls", ""},
        {"256", "无效颜色"},
        {"0", "ACI 须为 1–255"},
        {"3", "图层 walls 颜色 = Aci(3)"},
        {"LT", ""},
        {"walls", ""},
        {"", "图层 walls 线型 = Continuous"},
        {"M", ""},
        {"doors", "已创建并置为当前层: doors"},
        {"Q", "未知选项"},
    };
    j(e.commands().begin_command("-LAYER"));
    for (const auto& s : steps) {
        const json r = j(e.commands().enter_text(s.typed));
        EXPECT_EQ(r.value("message", ""), s.message) << "typed " << s.typed;
    }
    const json list = j(e.commands().enter_text("?"));
    EXPECT_NE(list["message"].get<std::string>().find("  doors *  visible=true"),
              std::string::npos);
    EXPECT_EQ(j(e.commands().enter_text(""))["action"], "completed");
    EXPECT_EQ(e.document().layers.get("walls")->color, Color::aci(3));
    EXPECT_EQ(e.sysvars().get_sysvar("CLAYER").find("doors") != std::string::npos, true);
    // The whole run is one step: one undo gives back a drawing without the layers.
    j(e.history().undo());
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_FALSE(e.document().layers.contains("walls"));
    EXPECT_FALSE(e.document().layers.contains("doors"));
}

TEST(EngineBlocks, BlockEditorSavesOrDiscardsEveryChange) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    make_block(e, "b", 0, 0, -1, -1, 11, 1, "C");
    const Document saved = e.document();

    // A line added, the old member moved and an attribute defined; then closed without saving.
    j(e.commands().begin_command("BEDIT"));
    EXPECT_EQ(
        j(e.commands().click(1, 1, false))["message"].get<std::string>().rfind("BEDIT: editing", 0),
        0u);
    type(e, {"LINE", "0,5", "10,5", "M", "5,0", "5,2", "A", "tag", "Tag?", "x", "0,8"});
    EXPECT_EQ(members_of(e, "b"), 2u);
    j(e.commands().cancel_command());
    EXPECT_EQ(e.document().entities, saved.entities);
    EXPECT_EQ(e.document().block_definitions, saved.block_definitions);
    EXPECT_EQ(e.document().block_attribute_definitions, saved.block_attribute_definitions);

    // Saved: the reference now names both members.
    j(e.commands().begin_command("BEDIT"));
    type(e, {"b", "C", "20,0", "22,0"});
    EXPECT_EQ(j(e.commands().right_click(0, 0))["message"],
              "BEDIT: saved changes to block definition 'b'. All existing INSERT references "
              "updated.");
    EXPECT_EQ(members_of(e, "b"), 2u);
    EXPECT_EQ(references(e, "b")[0]->entity_ids.size(), 2u);
}

TEST(EngineBlocks, RegisterBlockDefinitionKeepsTheEntities) {
    CadEngine e;
    const EntityId a = add(e, new_line({2, 3, 0}, {10, 3, 0}));
    json r = j(e.blocks().register_block_definition("part", "[\"" + a.to_string() + "\"]"));
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(block_base_point(e.document(), "part")->x, 2.0);
    EXPECT_EQ(shown_items(e), 1u);  // the line itself is still drawn
    EXPECT_EQ(
        j(e.blocks().register_block_definition("part", "[\"" + a.to_string() + "\"]"))["message"],
        "块 \"part\" 已存在");
    EXPECT_EQ(j(e.blocks().register_block_definition("part2", "[]"))["message"], "未选择对象");
}

TEST(EngineBlocks, XclipSetsARectangularBoundaryAsOneStep) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    make_block(e, "b", 0, 0, -1, -1, 11, 1, "C");
    j(e.commands().begin_command("XCLIP"));
    EXPECT_EQ(j(e.commands().click(30, 30, false))["message"], "XCLIP: 请点击块参照 / INSERT");
    j(e.commands().click(1, 1, false));
    // ON needs a boundary to turn on; the option can be chosen again.
    EXPECT_EQ(type(e, {"ON"})["message"], "块参照 b 没有剪裁边界");
    type(e, {"NR", "2,-1", "6,1"});
    const auto& clip = references(e, "b")[0]->rare().clip_boundary;
    ASSERT_EQ(clip.size(), 4u);
    EXPECT_EQ(clip[0], (Point3D{2, -1, 0}));
    EXPECT_EQ(clip[2], (Point3D{6, 1, 0}));
    j(e.history().undo());
    EXPECT_TRUE(references(e, "b")[0]->rare().clip_boundary.empty());
}

// A clip made, inverted and turned off by XCLIP is the same clip in the drawing saved and
// loaded again.
TEST(EngineBlocks, XclipClipSurvivesSavingAndLoading) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    make_block(e, "b", 0, 0, -1, -1, 11, 1, "C");
    j(e.commands().begin_command("XCLIP"));
    j(e.commands().click(1, 1, false));
    type(e, {"NP", "0,-1", "8,-1", "9,1", "4,2.5", "0,1", "C"});
    for (const char* option : {"I", "OFF"}) {
        j(e.commands().begin_command("XCLIP"));
        j(e.commands().click(1, 0, false));
        type(e, {option});
    }
    const RareBlockFields made = references(e, "b")[0]->rare();
    ASSERT_EQ(made.clip_boundary.size(), 5u);
    ASSERT_TRUE(made.clip_inverted);
    ASSERT_FALSE(made.clip_enabled);

    CadEngine loaded;
    j(loaded.files().load_dxf(e.files().save_dxf_to_string()));
    ASSERT_EQ(references(loaded, "b").size(), 1u);
    const RareBlockFields& back = references(loaded, "b")[0]->rare();
    EXPECT_EQ(back.clip_boundary, made.clip_boundary);
    EXPECT_EQ(back.clip_inverted, made.clip_inverted);
    EXPECT_EQ(back.clip_enabled, made.clip_enabled);
}

TEST(EngineBlocks, DynblockSwitchesTheVisibilityStateByIndexOrName) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    make_block(e, "door", 0, 0, -1, -1, 11, 1, "C");
    DynamicBlockParameter visibility;
    visibility.states = {{"Open", {0}}, {"Closed", {}}};
    cad::core::edit_member<&cad::core::Document::dynamic_blocks>(e.document())["door"]
        .parameters["visibility"] = visibility;

    j(e.commands().begin_command("DYNBLOCK"));
    EXPECT_EQ(j(e.commands().click(0, 0, false))["message"],
              "DYNBLOCK: selected block 'door'. Available states: Open, Closed");
    EXPECT_EQ(type(e, {"+1"})["message"], "DYNBLOCK: switched to visibility state index 1");
    EXPECT_EQ(e.document().dynamic_blocks.at("door").parameters.at("visibility").current, 1u);
    EXPECT_EQ(shown_items(e), 0u);  // the Closed state shows nothing
    j(e.history().undo());
    EXPECT_EQ(e.document().dynamic_blocks.at("door").parameters.at("visibility").current, 0u);

    j(e.commands().begin_command("DYNBLOCK"));
    j(e.commands().click(0, 0, false));
    EXPECT_EQ(type(e, {"2"})["message"],
              "Failed to set visibility state by index: Visibility state index 2 out of range");
    j(e.commands().begin_command("DYNBLOCK"));
    j(e.commands().click(0, 0, false));
    EXPECT_EQ(type(e, {"-1"})["message"],
              "Failed to set visibility state '-1': Failed to set visibility state: Visibility "
              "state '-1' not found");
}

}  // namespace
