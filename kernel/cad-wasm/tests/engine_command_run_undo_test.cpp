// A command run is one undo step however many inputs changed the drawing: scripted runs of the
// kernel's commands undo to the drawing before the run and redo to the one after, while the
// display still learns of each input's changes as they happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/core/change_journal.h"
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
    e.sysvars().set_sysvar("OSMODE", "0");
    e.layers().create_layer("Walls");
    add(e, line(0, 0, 10, 0));
    add(e, line(10, 0, 10, 10));
    const EntityId circle = add(e, new_circle({50, 50, 0}, 5), "Walls");
    e.drawing().set_entity_property(circle.to_string(), "color", "3");
    add(e, line(0, 30, 100, 30));
    add(e, line(80, 20, 80, 40));
}

// Every word of the table that runs a kernel command object: the kernel commands and the
// synonyms (which reach them under a word of their own).
std::set<std::string> run_undo_command_words() {
    std::set<std::string> words = run_undo_kernel_words();
#define KERNEL_COMMAND(name, aliases, category, description, maker, flags)
#define PAGE_COMMAND(name, aliases, category, description, flags)
#define SYNONYM_COMMAND(name, command, category, description) words.insert(name);
#include "../../cad-command/src/command_table.inc"
#undef KERNEL_COMMAND
#undef PAGE_COMMAND
#undef SYNONYM_COMMAND
    return words;
}

// A closed 10 x 10 square with its lower left corner at (x, y).
EntityId run_undo_square(CadEngine& e, double x, double y) {
    return add(
        e, new_polyline({{x, y, 0}, {x + 10, y, 0}, {x + 10, y + 10, 0}, {x, y + 10, 0}}, true));
}

// A block "door" of one line, converted into a reference at (200, -50).
void run_undo_door(CadEngine& e) {
    add(e, line(200, -50, 210, -50));
    drive(e, "BLOCK", {text("door"), text("200,-50")});
    j(e.selection().select_window(199, -51, 211, -49, false));
    j(e.commands().enter_text(""));
    j(e.commands().enter_text("C"));
    ASSERT_EQ(j(e.commands().command_state())["status"], "idle");
}

// A linear dimension of (300,100)-(310,100) with its line at y = 105.
void run_undo_dimension(CadEngine& e) {
    ASSERT_EQ(j(e.dimensions().dim_linear(300, 100, 310, 100, 305, 105))["status"], "ok");
}

// A reference "site" attached with the drawing of one line, so that it is loaded.
void run_undo_site(CadEngine& e) {
    CadEngine site;
    add(site, line(0, 0, 5, 5));
    const json args = {
        {"name", "site"}, {"path", "site.dxf"}, {"content", site.files().save_dxf_to_string()}};
    ASSERT_EQ(j(e.xrefs().xref_command("attach", args.dump()))["status"], "ok");
}

// What a scripted run must leave behind.
enum class RunEffect {
    OneStep,   // changes the drawing as one undo step
    NoChange,  // an inquiry or view command: neither the drawing nor the history changes
    History,   // UNDO and REDO: the run walks the history instead of adding to it
};

}  // namespace

TEST(EngineCommandRun, EveryScriptedRunIsOneUndoStep) {
    struct Run {
        const char* command;  // the table's name for it
        std::vector<In> inputs;
        RunEffect effect = RunEffect::OneStep;
        // What the drawing needs beyond the shared scene, made before the run.
        std::function<void(CadEngine&)> prepare = {};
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
        // Drawing.
        {"POLYGON", {click(0, -160), text("S5"), click(0, -158)}},
        {"XLINE", {click(0, -180), click(10, -180)}},
        {"RAY", {click(0, -190), text("@0,2")}},
        {"WIPEOUT", {text("P"), click(0, -200), click(4, -200), click(2, -197), right()}},
        {"REVISIONCLOUD", {click(0, -210), click(3, -210), click(0, -207), text("")}},
        {"SOLID", {click(0, -220), click(1, -220), click(0, -219), click(1, -219)}},
        {"DIVIDE", {click(50, 30), text("5")}},
        {"MEASURE", {click(50, 30), text("7")}},
        {"FIELD", {text("F"), click(0, -230)}},
        {"HATCH", {click(205, 5), text("")}, RunEffect::OneStep,
         [](CadEngine& e) { run_undo_square(e, 200, 0); }},
        {"HATCHEDIT", {click(201, 1), text("S"), text("4"), text("")}, RunEffect::OneStep,
         [](CadEngine& e) {
             run_undo_square(e, 200, 0);
             drive(e, "HATCH", {text("P"), text("ANSI31"), click(205, 5), text("")});
         }},
        {"OVERKILL", {text("")}, RunEffect::OneStep,
         [](CadEngine& e) { add(e, line(0, 0, 10, 0)); }},
        {"BOUNDARY", {click(205, 5), text("")}, RunEffect::OneStep,
         [](CadEngine& e) { run_undo_square(e, 200, 0); }},
        {"REGION", {click(200, 5), right()}, RunEffect::OneStep,
         [](CadEngine& e) { run_undo_square(e, 200, 0); }},
        {"TABLE", {click(0, -240), text("")}},
        {"MULTILINE", {click(0, -250), click(10, -250), click(10, -240), right()}},
        {"MLINE", {click(0, -250), click(10, -250), right()}},
        {"TEXT", {click(0, -310), right(), text(""), text("plain")}},
        {"MTEXT", {click(0, -320), text("two words")}},
        {"ATTDEF", {text("TAG"), text("Tag?"), text("x"), text(""), text("0,-330")}},
        {"3DFACE", {click(0, -340), click(1, -340), click(1, -339), click(0, -339), right()}},
        {"3DMESH", {text("2"), text("2"), text("0,-350"), text("1,-350"), text("0,-349"),
                    text("1,-349")}},
        {"TABLEDIT", {click(25, -252), text("cell")}, RunEffect::OneStep,
         [](CadEngine& e) { drive(e, "TABLE", {click(0, -240), text("")}); }},
        // Modify.
        {"EXTEND", {right(), click(10, 9), right()}},
        {"CHAMFER", {text("D"), text("1"), text("1"), click(5, 0), click(10, 5)}},
        {"ARRAY", {click(55, 50), text("P"), text("4, 6.283185307179586, 50, 40, Y")}},
        {"EXPLODE", {click(205, 0), right()}, RunEffect::OneStep,
         [](CadEngine& e) { run_undo_square(e, 200, 0); }},
        {"PEDIT", {click(205, 0), text("O"), text("")}, RunEffect::OneStep,
         [](CadEngine& e) { run_undo_square(e, 200, 0); }},
        {"SPLINEDIT", {click(0, -140), text("C"), text("")}, RunEffect::OneStep,
         [](CadEngine& e) {
             drive(e, "SPLINE", {click(0, -140), click(1, -139), click(2, -140), right(),
                                 click(3, -139), click(3, -139)});
         }},
        {"ALIGN", {click(5, 0.5), right(), text("0,0"), text("10,0"), text("5,5"), text("5,25")}},
        {"DRAWORDER", {click(5, 0.5), right(), text("F")}},
        {"PURGE", {text("L")}, RunEffect::OneStep, [](CadEngine& e) { e.layers().create_layer("Spare"); }},
        {"LTSCALE", {text("2")}},
        {"UCS", {text("O"), click(4, 2)}},
        // Dimensions.
        {"DIMLINEAR", {click(0, -260), click(30, -260), click(10, -250)}},
        {"DIMALIGNED", {click(0, -270), click(30, -240), click(-4, -267)}},
        {"DIMANGULAR", {click(300, 0), click(310, 0), click(300, 10), click(308, 8)}},
        {"DIMRADIUS", {click(350, 0), click(356, 0), click(360, 6)}},
        {"DIMDIAMETER", {click(350, 0), click(356, 0), click(340, -6)}},
        {"DIMORDINATE", {click(330, 40), text("Y"), click(345, 40)}},
        {"DIMARC", {click(400, 0), click(420, 0), click(420, 0), click(400, 20), click(416, 16)}},
        {"DIMJOGGED", {click(480, 0), click(520, 0), click(490, 10), click(485, 0), click(500, 10)}},
        {"DIMCONTINUE", {click(330, 100), click(325, 105)}, RunEffect::OneStep,
         run_undo_dimension},
        {"DIMBASELINE", {click(330, 100), click(325, 105)}, RunEffect::OneStep,
         run_undo_dimension},
        {"QDIM", {click(5, 1), click(10, 3), right(), click(3, -4)}},
        {"LEADER", {click(0, -280), click(5, -275), right(), text("Note")}},
        {"MLEADER", {click(0, -290), click(10, -280), right(), text("note")}},
        {"TOLERANCE", {text("⊥;0.05;A"), click(0, -300)}},
        {"DIMEDIT", {text("M"), click(305, 105), click(320, 120)}, RunEffect::OneStep,
         run_undo_dimension},
        {"DIMOVERRIDE", {click(305, 105), text("DIMASZ=4"), text("")}, RunEffect::OneStep,
         run_undo_dimension},
        // Blocks and references.
        {"BLOCK", {text("pair"), text("0,0"), window(-1, -1, 11, 11), text(""), text("C")}},
        {"INSERT", {text("door"), text("200,100"), text("1"), text("0")}, RunEffect::OneStep,
         run_undo_door},
        {"ATTSYNC", {text("door")}, RunEffect::OneStep,
         [](CadEngine& e) {
             run_undo_door(e);
             e.history().edit([](Document& doc) {
                 BlockAttributeDefinition number;
                 number.tag = "NO";
                 number.default_value = "1";
                 edit_member<&Document::block_attribute_definitions>(doc)["door"].push_back(number);
                 return 0;
             });
         }},
        {"BEDIT", {text("door"), text("LINE"), text("200,-45"), text("210,-45"), text("S")},
         RunEffect::OneStep, run_undo_door},
        {"DYNBLOCK", {click(205, -50), text("Closed")}, RunEffect::OneStep,
         [](CadEngine& e) {
             run_undo_door(e);
             DynamicBlockParameter visibility;
             visibility.states = {{"Open", {0}}, {"Closed", {}}};
             edit_member<&Document::dynamic_blocks>(e.document())["door"]
                 .parameters["visibility"] = visibility;
         }},
        {"XCLIP", {click(205, -50), text("NR"), text("202,-51"), text("206,-49")},
         RunEffect::OneStep, run_undo_door},
        {"XREFATTACH", {text("site=site.dxf")}},
        {"XREFDETACH", {text("site")}, RunEffect::OneStep, run_undo_site},
        {"XREFUNLOAD", {text("site")}, RunEffect::OneStep, run_undo_site},
        {"XREFRELOAD", {text("site")}, RunEffect::OneStep,
         [](CadEngine& e) {
             run_undo_site(e);
             drive(e, "XREFUNLOAD", {text("site")});
         }},
        {"VPORT", {click(50, 50), text("S"), text("1=2XP")}, RunEffect::OneStep,
         [](CadEngine& e) {
             const json made = j(e.layouts().layout_create("Sheet"));
             e.layouts().enter_paper_space(made["id"].get<std::uint64_t>());
             j(e.plot().viewport_create(0, 0, 100, 100));
         }},
        // Inquiries and views: nothing to undo.
        {"MEASUREGEOM", {text("D"), click(0, 0), click(10, 0)}, RunEffect::NoChange},
        {"XREFLIST", {}, RunEffect::NoChange},
        {"XREF", {}, RunEffect::NoChange},
        {"LIST", {click(55, 50), right()}, RunEffect::NoChange},
        {"AREA", {click(0, 0), click(10, 0), click(10, 10), right()}, RunEffect::NoChange},
        {"VPOINT", {text("1,1,1")}, RunEffect::NoChange},
        {"PLAN", {text("W")}, RunEffect::NoChange},
        // The history itself: UNDO takes back the circle added last, REDO brings it again.
        {"UNDO", {}, RunEffect::History},
        {"REDO", {}, RunEffect::History},
    };
    std::set<std::string> scripted;
    for (const Run& run : runs) scripted.insert(run.command);
    for (const std::string& word : run_undo_command_words())
        EXPECT_TRUE(scripted.count(word)) << word << " has no scripted run";

    for (const Run& run : runs) {
        SCOPED_TRACE(run.command);
        EXPECT_TRUE(run_undo_command_words().count(run.command)) << "not a kernel command";
        CadEngine e;
        run_undo_scene(e);
        if (run.prepare) run.prepare(e);
        // The history runs walk: a circle added, and for REDO taken back again.
        const Document without_circle = e.document();
        if (run.effect == RunEffect::History) add(e, new_circle({0, -400, 0}, 1));
        const Document with_circle = e.document();
        if (std::string(run.command) == "REDO") j(e.history().undo());
        const Document before = e.document();
        // An inquiry starts from an empty history, so that any step it leaves shows.
        if (run.effect == RunEffect::NoChange) e.drawing().replace_document(Document(before));
        // Each reply is kept to tell what the script met when a run goes wrong.
        std::string replies;
        j(e.commands().begin_command(run.command));
        for (const In& in : run.inputs) replies += send(e, in).dump() + "\n";
        // Commands that repeat until Escape (DONUT, POINT) end as the page ends them.
        if (j(e.commands().command_state())["status"] != "idle") e.commands().cancel_command();
        const Document after = e.document();
        const auto changed = undo_differences(after, before);
        switch (run.effect) {
            case RunEffect::NoChange:
                EXPECT_EQ(changed, std::vector<std::string>{}) << replies;
                EXPECT_FALSE(e.history().can_undo()) << replies;
                continue;
            case RunEffect::History:
                EXPECT_EQ(
                    undo_differences(
                        after, std::string(run.command) == "UNDO" ? without_circle : with_circle),
                    std::vector<std::string>{})
                    << replies;
                continue;
            case RunEffect::OneStep:
                break;
        }
        if (changed.empty()) {
            ADD_FAILURE() << "the run changed nothing\n" << replies;
            continue;
        }
        EXPECT_EQ(j(e.history().undo())["status"], "ok");
        EXPECT_EQ(undo_differences(e.document(), before), std::vector<std::string>{}) << replies;
        EXPECT_EQ(j(e.history().redo())["status"], "ok");
        EXPECT_EQ(undo_differences(e.document(), after), std::vector<std::string>{}) << replies;
    }
}

TEST(EngineCommandRun, EachInputStillReachesTheDisplay) {
    CadEngine e;
    e.display().display_list_delta(e.history().data_version());
    j(e.commands().begin_command("LINE"));
    j(e.commands().click(0, 0, false));
    std::vector<std::string> drawn;
    for (const auto& [x, y] : {std::pair{10.0, 0.0}, std::pair{10.0, 10.0}}) {
        const auto since = e.history().data_version();
        j(e.commands().click(x, y, false));
        ASSERT_GT(e.history().data_version(), since);
        const json delta = j(e.display().display_list_delta(since));
        EXPECT_EQ(delta["fullResync"], false);
        ASSERT_EQ(delta["upserted"].size(), 1u) << "only the new segment is sent again";
        const std::string id = delta["upserted"][0]["id"];
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), id), 0);
        drawn.push_back(id);
    }
    // The segment U takes back leaves the display as it goes.
    const auto since = e.history().data_version();
    j(e.commands().enter_text("U"));
    EXPECT_EQ(j(e.display().display_list_delta(since))["removed"], json::array({drawn.back()}));
    j(e.commands().right_click(0, 0));
    EXPECT_EQ(entity_count(e.document()), 1u);
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(entity_count(e.document()), 0u);
    EXPECT_FALSE(e.history().can_undo()) << "the run was a single step";
}

TEST(EngineCommandRun, ARunThatTakesBackAllItMadeLeavesNoStep) {
    CadEngine e;
    drive(e, "LINE", {click(0, 0), click(10, 0), click(10, 10), text("U"), text("U")});
    e.commands().cancel_command();
    EXPECT_EQ(entity_count(e.document()), 0u);
    EXPECT_FALSE(e.history().can_undo());
}

TEST(EngineCommandRun, EditsAndUndoBetweenInputsKeepTheHistoryInOrder) {
    // A layer made from the panel while LINE runs lies above the first segment's step: the
    // second segment is a step of its own, so each undo takes back the newest change.
    CadEngine e;
    drive(e, "LINE", {click(0, 0), click(10, 0)});
    const Document one_segment = e.document();
    e.layers().create_layer("Panel");
    const Document with_layer = e.document();
    j(e.commands().click(10, 10, false));
    j(e.commands().right_click(0, 0));
    EXPECT_EQ(entity_count(e.document()), 2u);
    j(e.history().undo());
    EXPECT_EQ(undo_differences(e.document(), with_layer), std::vector<std::string>{});
    j(e.history().undo());
    EXPECT_EQ(undo_differences(e.document(), one_segment), std::vector<std::string>{});

    // Undo while the command runs takes back its newest input and redo brings it back; the run
    // stays one step.
    CadEngine f;
    f.sysvars().set_sysvar("OSMODE", "0");
    drive(f, "LINE", {click(0, 0), click(10, 0), click(10, 10)});
    j(f.history().undo());
    EXPECT_EQ(entity_count(f.document()), 1u);
    j(f.history().redo());
    EXPECT_EQ(entity_count(f.document()), 2u);
    j(f.history().undo());
    j(f.commands().click(20, 10, false));
    j(f.commands().right_click(0, 0));
    EXPECT_EQ(entity_count(f.document()), 2u);
    EXPECT_FALSE(f.history().can_redo()) << "a new input drops what undo took back";
    j(f.history().undo());
    EXPECT_EQ(entity_count(f.document()), 0u);
    EXPECT_FALSE(f.history().can_undo());
}

TEST(EngineCommandRun, UndoWhileRunningTakesBackTheRunsOnlyInput) {
    // The run's first change is at once its step and its input's: undo, redo and a new input
    // each see it whole.
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");
    const Document empty = e.document();
    drive(e, "LINE", {click(0, 0), click(10, 0)});
    const Document one_segment = e.document();
    j(e.history().undo());
    EXPECT_EQ(undo_differences(e.document(), empty), std::vector<std::string>{});
    EXPECT_FALSE(e.history().can_undo());
    j(e.history().redo());
    EXPECT_EQ(undo_differences(e.document(), one_segment), std::vector<std::string>{});
    j(e.commands().click(10, 10, false));
    j(e.history().undo());
    EXPECT_EQ(undo_differences(e.document(), one_segment), std::vector<std::string>{});
    j(e.history().undo());
    EXPECT_EQ(undo_differences(e.document(), empty), std::vector<std::string>{});
    j(e.commands().right_click(0, 0));
    EXPECT_FALSE(e.history().can_undo());
}
