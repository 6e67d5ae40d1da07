#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

using cad::wasm::CadEngine;
using nlohmann::json;

TEST(EngineSysvars, SetTypesTheTextAndGetAnswersJson) {
    CadEngine e;
    struct Case {
        const char* name;
        const char* text;
        json value;
    };
    const Case cases[] = {
        {"lunits", "2", 2}, {"TextSize", "2.5", 2.5}, {"clayer", "Walls", "Walls"},
        {"Z", "-0", 0},     {"N", "nan", nullptr},    {"I", "inf", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::parse(e.sysvars().set_sysvar(c.name, c.text)), (json{{"status", "ok"}}));
        auto reply = json::parse(e.sysvars().get_sysvar(c.name));
        EXPECT_EQ(reply["status"], "ok") << c.name;
        EXPECT_EQ(reply["value"], c.value) << c.name;
    }
    // The drawing's own variables: the defaults of a new drawing and the new names, sorted.
    auto names = json::parse(e.sysvars().sysvar_names()).get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* n : {"CLAYER", "I", "LUNITS", "N", "TEXTSIZE", "Z", "OSMODE", "PICKADD"}) {
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), n)) << n;
    }
}

// CLAYER "2" was stored as the number 2, so new entities went to layer 0 with the reply "ok".
TEST(EngineSysvars, TextVariablesTakeDigitsAsTextNumericOnesRefuseWords) {
    CadEngine e;
    (void)e.layers().create_layer("2");
    struct Case {
        const char* name;
        const char* text;
        json value;  // null: refused, the variable keeps its value
    };
    const Case cases[] = {
        {"CLAYER", "2", "2"},          {"clayer", "3.5", "3.5"},     {"CECOLOR", "1", "1"},
        {"CELTYPE", "007", "007"},     {"TEXTSTYLE", "10", "10"},    {"LUNITS", "4", 4},
        {"LUNITS", "metric", nullptr}, {"TEXTSIZE", "big", nullptr}, {"LTSCALE", "0.5", 0.5},
    };
    for (const auto& c : cases) {
        const json before = json::parse(e.sysvars().get_sysvar(c.name));
        const json reply = json::parse(e.sysvars().set_sysvar(c.name, c.text));
        const json after = json::parse(e.sysvars().get_sysvar(c.name));
        if (c.value.is_null()) {
            EXPECT_EQ(reply["status"], "error") << c.name << " " << c.text;
            EXPECT_EQ(after, before) << c.name;
        } else {
            EXPECT_EQ(reply["status"], "ok") << c.name << " " << c.text;
            EXPECT_EQ(after["value"], c.value) << c.name << " " << c.text;
        }
    }
    // LISP's SETVAR goes the same road.
    EXPECT_EQ(json::parse(e.lisp().run_lisp("(setvar \"CLAYER\" \"0\")"))["status"], "ok");
    EXPECT_EQ(json::parse(e.sysvars().get_sysvar("CLAYER"))["value"], "0");
    // New entities go to the layer named by digits, in the colour named by one.
    e.sysvars().set_sysvar("CLAYER", "2");
    e.sysvars().set_sysvar("CECOLOR", "1");
    ASSERT_TRUE(e.commands().execute_command_string("LINE 0 0 10 0").ok);
    const auto& doc = e.document();
    ASSERT_EQ(doc.draw_order.size(), 1u);
    const auto& p = cad::core::entity_props(*cad::core::get_entity(doc, doc.draw_order.front()));
    EXPECT_EQ(p.layer, doc.layers.get("2")->id);
    EXPECT_EQ(p.color, cad::core::Color::aci(1));
}

TEST(EngineSysvars, UnknownNameIsAnErrorReply) {
    CadEngine e;
    EXPECT_EQ(json::parse(e.sysvars().get_sysvar("NOPE")), (json{{"status", "error"},
                                                                 {"message", "未知的系统变量"},
                                                                 {"messageId", "SysvarUnknown"},
                                                                 {"messageArgs", json::array()}}));
}

TEST(EngineSysvars, DisplaySettingsBumpTheDataVersion) {
    CadEngine e;
    auto v0 = e.history().data_version();
    // A setting the display does not show leaves the version; a change of the drawing's own
    // variables is a step, which the page learns of like any other.
    e.sysvars().set_sysvar("gridmode", "1");
    EXPECT_EQ(e.history().data_version(), v0);
    e.sysvars().set_sysvar("textsize", "3");
    EXPECT_EQ(e.history().data_version(), v0 + 1);
    e.sysvars().set_sysvar("ltscale", "2");
    e.sysvars().set_sysvar("OSMODE", "0");
    EXPECT_EQ(e.history().data_version(), v0 + 3);
}

// Sequences of commands, variable changes, undo and redo, with the variables as they must be
// after each: undo and redo put back only what their step changed, drawing variables set by the
// method are a step each, and settings (the snap modes, ortho, grid) are never part of one.
TEST(EngineSysvars, UndoPutsBackOnlyTheVariablesItsStepChanged) {
    struct Act {
        enum Kind { Command, Set, Osmode, Undo, Redo } kind;
        std::string a, b;  // the command and its typed inputs ("|"-separated), or name and value
        std::vector<std::pair<std::string, json>> want;  // null: not stored
        int lines = -1;                                  // the number of entities, when checked
    };
    using V = std::vector<std::pair<std::string, json>>;
    struct Case {
        const char* name;
        std::vector<Act> acts;
    };
    const Case cases[] = {
        {"a command's LTSCALE, then OSMODE by the method",
         {{Act::Command, "LTSCALE", "2", V{{"LTSCALE", 2.0}}},
          {Act::Osmode, "", "7", V{{"OSMODE", 7}}},
          {Act::Undo, "", "", V{{"LTSCALE", 1.0}, {"OSMODE", 7}}},
          // A setting changed between undo and redo keeps the redo.
          {Act::Osmode, "", "9", V{{"OSMODE", 9}}},
          {Act::Redo, "", "", V{{"LTSCALE", 2.0}, {"OSMODE", 9}}}}},
        {"OSMODE by the method before the command",
         {{Act::Set, "osmode", "5", V{{"OSMODE", 5}}},
          {Act::Command, "LTSCALE", "3", V{{"LTSCALE", 3.0}}},
          {Act::Osmode, "", "1", V{{"OSMODE", 1}}},
          {Act::Undo, "", "", V{{"LTSCALE", 1.0}, {"OSMODE", 1}}}}},
        {"each drawing variable set is a step",
         {{Act::Set, "textsize", "5", V{{"TEXTSIZE", 5}}},
          {Act::Set, "DIMSCALE", "2.5", V{{"DIMSCALE", 2.5}}},
          {Act::Set, "clayer", "Walls", V{{"CLAYER", "Walls"}}},
          {Act::Undo, "", "", V{{"CLAYER", "0"}, {"DIMSCALE", 2.5}, {"TEXTSIZE", 5}}},
          {Act::Undo, "", "", V{{"DIMSCALE", 1.0}, {"TEXTSIZE", 5}}},
          {Act::Undo, "", "", V{{"TEXTSIZE", 2.5}}},
          {Act::Redo, "", "", V{{"TEXTSIZE", 5}, {"DIMSCALE", 1.0}}},
          {Act::Redo, "", "", V{{"DIMSCALE", 2.5}, {"CLAYER", "0"}}},
          {Act::Redo, "", "", V{{"CLAYER", "Walls"}}}}},
        {"a new name comes and goes; a type change goes back",
         {{Act::Set, "MYVAR", "abc", V{{"MYVAR", "abc"}}},
          {Act::Set, "LTSCALE", "2", V{{"LTSCALE", 2}}},
          {Act::Undo, "", "", V{{"LTSCALE", 1.0}, {"MYVAR", "abc"}}},
          {Act::Undo, "", "", V{{"MYVAR", nullptr}}},
          {Act::Redo, "", "", V{{"MYVAR", "abc"}}}}},
        {"settings are no step and clear no redo",
         {{Act::Command, "LINE", "0,0|10,0|", V{}, 1},
          {Act::Set, "ORTHOMODE", "1", V{{"ORTHOMODE", 1}}},
          {Act::Set, "GRIDMODE", "1", V{{"GRIDMODE", 1}}},
          {Act::Undo, "", "", V{{"ORTHOMODE", 1}, {"GRIDMODE", 1}}, 0},
          {Act::Set, "SNAPMODE", "1", V{{"SNAPMODE", 1}}},
          {Act::Redo, "", "", V{{"SNAPMODE", 1}}, 1}}},
        {"a drawing variable set while a command runs is a step of its own",
         {{Act::Command, "LINE", "0,0|10,0", V{}, 1},
          {Act::Set, "TEXTSIZE", "4", V{{"TEXTSIZE", 4}}},
          {Act::Command, "", "10,10|", V{}, 2},
          {Act::Undo, "", "", V{{"TEXTSIZE", 4}}, 1},
          {Act::Undo, "", "", V{{"TEXTSIZE", 2.5}}, 1},
          {Act::Undo, "", "", V{}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadEngine e;
        e.sysvars().set_sysvar("OSMODE", "0");  // clicks land where they are sent
        e.layers().create_layer("Walls");
        ASSERT_TRUE(e.history().can_undo());
        std::size_t i = 0;
        for (const Act& act : c.acts) {
            SCOPED_TRACE("act " + std::to_string(i++));
            switch (act.kind) {
                case Act::Command: {
                    if (!act.a.empty()) {
                        ASSERT_EQ(json::parse(e.commands().begin_command(act.a))["status"], "ok");
                    }
                    std::string inputs = act.b;
                    for (std::size_t at = 0;;) {
                        const std::size_t bar = inputs.find('|', at);
                        e.commands().enter_text(inputs.substr(at, bar - at));
                        if (bar == std::string::npos) break;
                        at = bar + 1;
                    }
                    break;
                }
                case Act::Set:
                    EXPECT_EQ(json::parse(e.sysvars().set_sysvar(act.a, act.b))["status"], "ok");
                    break;
                case Act::Osmode:
                    e.sysvars().set_osmode(std::stoull(act.b));
                    break;
                case Act::Undo:
                    EXPECT_EQ(json::parse(e.history().undo())["status"], "ok");
                    break;
                case Act::Redo:
                    EXPECT_EQ(json::parse(e.history().redo())["status"], "ok");
                    break;
            }
            for (const auto& [name, value] : act.want) {
                const json got = json::parse(e.sysvars().get_sysvar(name));
                if (value.is_null()) {
                    EXPECT_EQ(got["status"], "error") << name;
                } else {
                    EXPECT_EQ(got["value"], value) << name;
                    // 2 and 2.0 compare equal as JSON numbers: the type must come back too.
                    EXPECT_EQ(got["value"].is_number_integer(), value.is_number_integer()) << name;
                }
            }
            if (act.lines >= 0)
                EXPECT_EQ(e.drawing().entity_count(), static_cast<unsigned>(act.lines));
        }
    }
}
