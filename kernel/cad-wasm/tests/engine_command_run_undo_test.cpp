// A command run is one undo step however many inputs changed the drawing: scripted runs of the
// kernel's commands undo to the drawing before the run and redo to the one after, while the
// display still learns of each input's changes as they happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"
#include "engine_inputs.h"

using namespace engine_test;

namespace {

// Every command the kernel table makes an object for.
const std::set<std::string>& run_undo_kernel_words() {
    static const std::set<std::string> words = {
#define KERNEL_COMMAND(name, aliases, category, description, maker, flags) name,
#define PAGE_COMMAND(name, aliases, category, description, flags)
#define SYNONYM_COMMAND(name, command, category, description)
#include "../../cad-command/src/command_table.inc"
#undef KERNEL_COMMAND
#undef PAGE_COMMAND
#undef SYNONYM_COMMAND
    };
    return words;
}

// Two lines meeting at (10,0), a green circle on layer Walls round (50,50), a long line at
// y = 30 and a short upright one crossing it at x = 80: enough for the drawing and modify
// commands to find what they pick.
void run_undo_scene(CadEngine& e) {
    // Clicks land where they are sent, not on a snap point nearby.
    e.set_sysvar("OSMODE", "0");
    e.create_layer("Walls");
    add(e, line(0, 0, 10, 0));
    add(e, line(10, 0, 10, 10));
    const EntityId circle = add(e, new_circle({50, 50, 0}, 5), "Walls");
    e.set_entity_property(circle.to_string(), "color", "3");
    add(e, line(0, 30, 100, 30));
    add(e, line(80, 20, 80, 40));
}

}  // namespace

TEST(EngineCommandRun, EveryScriptedRunIsOneUndoStep) {
    struct Run {
        const char* command;  // the table's name for it
        std::vector<In> inputs;
    };
    const Run runs[] = {
        {"-LAYER", {text("M"), text("doors"), text("C"), text("doors"), text("3"), text("")}},
        {"LINE", {click(0, 60), click(20, 60), click(20, 80), click(0, 80), right()}},
        {"POLYLINE", {click(0, 90), click(20, 90), click(20, 100), right()}},
        {"GROUP", {text("N"), text("pair"), click(5, 0), click(10, 5), text("C")}},
        {"MATCHPROP", {click(55, 50), click(5, 0), click(10, 5), right()}},
        {"BREAK", {click(60, 30.5), text("F"), click(30, 30.2), click(70, 29.7)}},
        {"JOIN", {click(5, 0.5), click(10.5, 5), text("")}},
        {"FILLET", {text("R"), text("2"), click(5, 0), click(10, 5)}},
        {"DONUT", {text("1"), text("2"), click(0, -20), click(5, -20), click(10, -20)}},
        {"POINT", {click(0, -40), click(5, -40)}},
        {"ERASE", {click(5, 0.5), click(10.5, 5), right()}},
        {"MOVE", {click(5, 0.5), text(""), click(100, 100), click(103, 104)}},
        {"COPY", {click(55, 50), text(""), text("0,0"), text("0,-50")}},
        {"OFFSET", {click(50, 31), right(), text("-7.5"), click(40, 60)}},
        {"RECTANGLE", {click(0, -60), click(10, -50)}},
        {"CIRCLE", {click(0, -80), text("3")}},
        {"ARC", {click(0, -100), click(2, -100), click(1, -99)}},
        {"ELLIPSE", {click(0, -120), click(4, -120), text("2")}},
        {"SPLINE",
         {click(0, -140), click(1, -139), click(2, -140), right(), click(3, -139), click(3, -139)}},
        {"TRIM", {right(), click(90, 30.5), click(80, 38), right()}},
        {"LENGTHEN", {text("T"), text("150"), click(90, 30.5), click(9, 0.5)}},
        {"STRETCH", {window(8, -1, 12, 1, true), right(), text("10,0"), text("@3,4")}},
        {"SCALE", {click(55, 50), text(""), text("50,50"), text("2")}},
        {"ROTATE", {click(55, 50), text(""), text("0,0"), text("90")}},
        {"MIRROR", {click(55, 50), text(""), text("60,0"), text("60,10")}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.command);
        EXPECT_TRUE(run_undo_kernel_words().count(run.command)) << "not a kernel command";
        CadEngine e;
        run_undo_scene(e);
        const Document before = e.document();
        drive(e, run.command, run.inputs);
        // Commands that repeat until Escape (DONUT, POINT) end as the page ends them.
        if (j(e.command_state())["status"] != "idle") e.cancel_command();
        const Document after = e.document();
        ASSERT_FALSE(undo_differences(after, before).empty()) << "the run changed nothing";
        EXPECT_EQ(j(e.undo())["status"], "ok");
        EXPECT_EQ(undo_differences(e.document(), before), std::vector<std::string>{});
        EXPECT_EQ(j(e.redo())["status"], "ok");
        EXPECT_EQ(undo_differences(e.document(), after), std::vector<std::string>{});
    }
}

TEST(EngineCommandRun, EachInputStillReachesTheDisplay) {
    CadEngine e;
    e.display_list_delta(e.data_version());
    j(e.begin_command("LINE"));
    j(e.click(0, 0, false));
    std::vector<std::string> drawn;
    for (const auto& [x, y] : {std::pair{10.0, 0.0}, std::pair{10.0, 10.0}}) {
        const auto since = e.data_version();
        j(e.click(x, y, false));
        ASSERT_GT(e.data_version(), since);
        const json delta = j(e.display_list_delta(since));
        EXPECT_EQ(delta["fullResync"], false);
        ASSERT_EQ(delta["upserted"].size(), 1u) << "only the new segment is sent again";
        const std::string id = delta["upserted"][0]["id"];
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), id), 0);
        drawn.push_back(id);
    }
    // The segment U takes back leaves the display as it goes.
    const auto since = e.data_version();
    j(e.enter_text("U"));
    EXPECT_EQ(j(e.display_list_delta(since))["removed"], json::array({drawn.back()}));
    j(e.right_click(0, 0));
    EXPECT_EQ(entity_count(e.document()), 1u);
    EXPECT_EQ(j(e.undo())["status"], "ok");
    EXPECT_EQ(entity_count(e.document()), 0u);
    EXPECT_FALSE(e.can_undo()) << "the run was a single step";
}

TEST(EngineCommandRun, ARunThatTakesBackAllItMadeLeavesNoStep) {
    CadEngine e;
    drive(e, "LINE", {click(0, 0), click(10, 0), click(10, 10), text("U"), text("U")});
    e.cancel_command();
    EXPECT_EQ(entity_count(e.document()), 0u);
    EXPECT_FALSE(e.can_undo());
}

TEST(EngineCommandRun, EditsAndUndoBetweenInputsKeepTheHistoryInOrder) {
    // A layer made from the panel while LINE runs lies above the first segment's step: the
    // second segment is a step of its own, so each undo takes back the newest change.
    CadEngine e;
    drive(e, "LINE", {click(0, 0), click(10, 0)});
    const Document one_segment = e.document();
    e.create_layer("Panel");
    const Document with_layer = e.document();
    j(e.click(10, 10, false));
    j(e.right_click(0, 0));
    EXPECT_EQ(entity_count(e.document()), 2u);
    j(e.undo());
    EXPECT_EQ(undo_differences(e.document(), with_layer), std::vector<std::string>{});
    j(e.undo());
    EXPECT_EQ(undo_differences(e.document(), one_segment), std::vector<std::string>{});

    // Undo while the command runs takes back its newest input and redo brings it back; the run
    // stays one step.
    CadEngine f;
    f.set_sysvar("OSMODE", "0");
    drive(f, "LINE", {click(0, 0), click(10, 0), click(10, 10)});
    j(f.undo());
    EXPECT_EQ(entity_count(f.document()), 1u);
    j(f.redo());
    EXPECT_EQ(entity_count(f.document()), 2u);
    j(f.undo());
    j(f.click(20, 10, false));
    j(f.right_click(0, 0));
    EXPECT_EQ(entity_count(f.document()), 2u);
    EXPECT_FALSE(f.can_redo()) << "a new input drops what undo took back";
    j(f.undo());
    EXPECT_EQ(entity_count(f.document()), 0u);
    EXPECT_FALSE(f.can_undo());
}
