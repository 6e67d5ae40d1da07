// What a drafter types at a running command: Enter takes the default a prompt shows, an option
// typed at a step is the command's, and a typed or programmed coordinate is drawn where it says.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cad/core/entity_store.h"
#include "cad/snap/snap_state.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"
#include "engine_inputs.h"

using namespace engine_test;

namespace {

// A block "door" of one line and a "ROOM" attribute whose prompt is "Room number", default 101;
// its reference is erased so that the drawing holds only what each row adds.
void door_block(CadEngine& e) {
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    drive(e, "ATTDEF", {text("ROOM"), text("Room number"), text("101"), text(""), text("2,2")});
    drive(e, "BLOCK", {text("door"), text("0,0"), window(-1, -1, 30, 30), text(""), text("D")});
}

void a_line(CadEngine& e) { add(e, new_line({0, 0, 0}, {100, 0, 0})); }

// A table of three rows and two columns at (10, 50): (35, 38) is the cell of row 1, column 1.
void a_table(CadEngine& e) { drive(e, "TABLE", {text("10,50"), text("R3"), text("C2"), text("")}); }

struct Row {
    const char* name;
    std::function<void(CadEngine&)> setup;
    const char* command;
    std::vector<In> inputs;  // up to the prompt with the default
    const char* prompt_id;   // the prompt that shows "<default>"
};

std::vector<Row> rows_with_defaults() {
    const auto none = [](CadEngine&) {};
    return {
        {"INSERT scale", door_block, "INSERT", {text("door"), text("5,5")}, "InsertScalePrompt"},
        {"INSERT rotation",
         door_block,
         "INSERT",
         {text("door"), text("5,5"), text("")},
         "InsertRotationPrompt"},
        {"INSERT attribute",
         door_block,
         "INSERT",
         {text("door"), text("5,5"), text(""), text("")},
         "InsertAttributePrompt"},
        {"BLOCK objects after definition",
         a_line,
         "BLOCK",
         {text("pair"), text("0,0"), window(-1, -1, 101, 1), text("")},
         "BlockSourcePrompt"},
        {"BLOCK redefine", door_block, "BLOCK", {text("door")}, "BlockRedefinePrompt"},
        {"ATTDEF height", none, "ATTDEF", {text("T"), text("P"), text("D")}, "AttdefHeightPrompt"},
        {"ARRAY type", a_line, "ARRAY", {click(50, 0)}, "ArrayTypePrompt"},
        {"LENGTHEN delta", a_line, "LENGTHEN", {text("DE")}, "LengthenDeltaPrompt"},
        {"LENGTHEN percent", a_line, "LENGTHEN", {text("P")}, "LengthenPercentPrompt"},
        {"LENGTHEN total", a_line, "LENGTHEN", {text("T")}, "LengthenTotalPrompt"},
        {"PLAN", none, "PLAN", {}, "PlanPrompt"},
        {"VPOINT", none, "VPOINT", {}, "VpointPrompt"},
        {"VPOINT azimuth", none, "VPOINT", {text("R")}, "VpointAzimuthPrompt"},
        {"VPOINT elevation", none, "VPOINT", {text("R"), text("")}, "VpointElevationPrompt"},
        {"UCS", none, "UCS", {}, "UcsOptionPrompt"},
        {"TABLEDIT cell text", a_table, "TABLEDIT", {click(35, 38)}, "TableCellTextPrompt"},
        {"3DFACE fourth point",
         none,
         "3DFACE",
         {text("0,0"), text("10,0"), text("10,10")},
         "FaceFourthPointPrompt"},
        {"MLINE justification", none, "MLINE", {text("J")}, "MlineJustificationPrompt"},
        {"MLINE scale", none, "MLINE", {text("S")}, "MlineScalePrompt"},
        {"MLINE style", none, "MLINE", {text("ST")}, "MlineStylePrompt"},
        {"LTSCALE", none, "LTSCALE", {}, "LtscalePrompt"},
        {"HATCH pattern", none, "HATCH", {text("P")}, "HatchPatternPrompt"},
        {"HATCH scale", none, "HATCH", {text("SC")}, "HatchScaleDefaultPrompt"},
        {"HATCH angle", none, "HATCH", {text("A")}, "HatchAngleDefaultPrompt"},
        {"HATCH island style", none, "HATCH", {text("T")}, "HatchStylePrompt"},
        {"TEXT style", none, "TEXT", {text("S")}, "TextStylePrompt"},
        {"TEXT height", none, "TEXT", {text("0,0")}, "TextHeightPrompt"},
        {"TEXT rotation", none, "TEXT", {text("0,0"), text("")}, "TextRotationPrompt"},
        {"PURGE", none, "PURGE", {}, "PurgePrompt"},
        {"REVCLOUD arc length", none, "REVCLOUD", {text("A")}, "CloudArcLengthPrompt"},
        {"REVCLOUD style", none, "REVCLOUD", {text("S")}, "CloudStylePrompt"},
        {"DIVIDE align",
         door_block,
         "DIVIDE",
         {click(5, 0), text("B"), text("door")},
         "MeasureDivideAlignPrompt"},
        {"DIMLINEAR text",
         none,
         "DIMLINEAR",
         {text("0,0"), text("10,0"), text("T")},
         "DimTextPrompt"},
        {"CHAMFER first line", a_line, "CHAMFER", {}, "ChamferSelectFirstPrompt"},
    };
}

bool running(CadEngine& e) { return j(e.commands().command_state())["status"] != "idle"; }

// Enter at a prompt showing "<default>" takes it: the page's Enter (a right click on the canvas
// or an empty command line, which the page sends as a right click) and the keyboard's empty text
// alike. Neither may be answered "empty input", refused, or end the command.
TEST(EngineDrafterInput, EnterTakesTheDefaultEveryPromptShows) {
    for (const bool keyboard : {false, true}) {
        for (const Row& row : rows_with_defaults()) {
            SCOPED_TRACE(std::string(row.name) + (keyboard ? " (typed Enter)" : " (right click)"));
            CadEngine e;
            e.commands().set_language("en");
            e.sysvars().set_sysvar("OSMODE", "0");
            row.setup(e);
            const json at = drive(e, row.command, row.inputs);
            EXPECT_EQ(at.value("promptId", ""), row.prompt_id) << at.dump();
            EXPECT_NE(at.value("prompt", "").find('<'), std::string::npos) << at.dump();
            if (at.value("promptId", "") != row.prompt_id) continue;

            const json r =
                keyboard ? j(e.commands().enter_text("")) : j(e.commands().right_click(0, 0));
            EXPECT_NE(r.value("message", ""), "empty input") << r.dump();
            EXPECT_NE(r["status"], "ignored") << r.dump();
            // BLOCK's redefine question defaults to No: the answer is the refusal it says.
            if (r.value("messageId", "") != "BlockNotRedefined")
                EXPECT_NE(r["status"], "error") << r.dump();
            EXPECT_NE(r["status"], "cancelled") << r.dump();
            if (running(e)) {
                EXPECT_TRUE(r.value("promptId", "") != row.prompt_id ||
                            r.value("prompt", "") != at.value("prompt", ""))
                    << "the prompt did not move on: " << r.dump();
            }
        }
    }
}

// The page's Enter at INSERT's prompts takes the scale, the rotation and the attribute's default,
// so the next word typed starts a command instead of becoming the attribute's value.
TEST(EngineDrafterInput, EnterAtInsertPlacesTheReferenceWithTheDefaults) {
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");
    door_block(e);
    const json r = drive(e, "INSERT", {text("door"), text("5,5"), right(), right(), right()});
    EXPECT_EQ(r["action"], "completed") << r.dump();
    EXPECT_FALSE(running(e));
    const auto* ref = entity_if<BlockEntity>(
        get_entity(e.document(), *parse_entity_id(r["entityId"].get<std::string>())));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->scale_x, 1.0);
    EXPECT_EQ(ref->rotation, 0.0);
}

// ARRAY's type words are the command's: the reply says so, so the page never runs P as PAN.
TEST(EngineDrafterInput, ArrayTypeWordsAreTakenByTheCommand) {
    for (const char* word : {"P", "R", "POLAR", "RECTANGULAR", ""}) {
        SCOPED_TRACE(word);
        CadEngine e;
        e.sysvars().set_sysvar("OSMODE", "0");
        a_line(e);
        const json r = drive(e, "ARRAY", {click(50, 0), text(word)});
        EXPECT_EQ(r["status"], "ok") << r.dump();
        EXPECT_EQ(r["action"], "redraw") << r.dump();
        EXPECT_NE(r["promptId"], "ArrayTypePrompt") << r.dump();
    }
    CadEngine e;
    a_line(e);
    EXPECT_EQ(drive(e, "ARRAY", {click(50, 0), text("HELLO")})["status"], "ignored");
}

// ORTHOMODE, snap and the grid act on the pointer: a coordinate typed at the command line or
// given by LISP's command is exact, while a click is still squared.
TEST(EngineDrafterInput, TypedAndProgrammedPointsAreExactUnderOrthoAndSnap) {
    const auto end_of = [](CadEngine& e, const json& r) {
        const auto* l = entity_if<Line>(
            get_entity(e.document(), *parse_entity_id(r["entityId"].get<std::string>())));
        return l ? Point2D{l->end.x, l->end.y} : Point2D{-1, -1};
    };
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "1");
    e.sysvars().set_sysvar("ORTHOMODE", "1");
    e.sysvars().set_sysvar("SNAPMODE", "1");
    a_line(e);  // its end (100,0) is within the aperture of nothing typed below

    json r = drive(e, "LINE", {text("120,50"), text("140,60")});
    EXPECT_EQ(end_of(e, r), (Point2D{140, 60}));
    j(e.commands().cancel_command());

    EXPECT_TRUE(e.commands().execute_command_string("LINE 120.3,20.7 140.1,40.9").ok);
    const auto lines = collect_entities_in_order(e.document());
    const auto* typed = entity_if<Line>(lines.back());
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->start, (Point3D{120.3, 20.7, 0}));
    EXPECT_EQ(typed->end, (Point3D{140.1, 40.9, 0}));

    j(e.lisp().run_lisp("(command \"LINE\" '(120 20) '(140 40) \"\")"));
    const auto* programmed = entity_if<Line>(collect_entities_in_order(e.document()).back());
    ASSERT_TRUE(programmed);
    EXPECT_EQ(programmed->start, (Point3D{120, 20, 0}));
    EXPECT_EQ(programmed->end, (Point3D{140, 40, 0}));

    // A click is squared from the last point.
    e.sysvars().set_sysvar("SNAPMODE", "0");
    e.sysvars().set_sysvar("OSMODE", "0");
    r = drive(e, "LINE", {click(200, 200), click(230, 210)});
    EXPECT_EQ(end_of(e, r), (Point2D{230, 200}));
}

}  // namespace

namespace {

// CIRCLE's radius has no default: Enter or a right click there keeps CIRCLE waiting and says what
// it wants, instead of ending it without a word.
TEST(EngineDrafterInput, EnterAtCirclesRadiusKeepsTheCircleWaiting) {
    for (const bool keyboard : {false, true}) {
        CadEngine e;
        e.commands().set_language("en");
        const json at = drive(e, "CIRCLE", {text("10,10")});
        ASSERT_EQ(at["promptId"], "CircleRadiusOrDiameterPrompt");
        const json r =
            keyboard ? j(e.commands().enter_text("")) : j(e.commands().right_click(20, 10));
        EXPECT_EQ(r["status"], "error") << r.dump();
        EXPECT_EQ(r["message"], "Type the radius");
        EXPECT_TRUE(running(e));
        EXPECT_EQ(j(e.commands().enter_text("5"))["action"], "completed");
    }
}

}  // namespace

namespace {

std::vector<std::pair<std::string, std::string>> attributes_of(const CadEngine& e,
                                                               const std::string& id) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto* ref = entity_if<BlockEntity>(get_entity(e.document(), *parse_entity_id(id)));
    if (!ref) return out;
    for (const auto& a : ref->attributes) out.emplace_back(a.tag, a.value);
    return out;
}

// ATTSYNC works on the drawing's own references and definitions: names without case, erased
// references not counted, the references changed as one undo step; on an empty drawing it finds
// nothing to sync.
TEST(EngineAttsync, SyncsTheDrawingsReferencesWithTheirDefinitions) {
    {
        CadEngine e;
        e.commands().set_language("en");
        const json r = drive(e, "ATTSYNC", {text("")});
        EXPECT_EQ(r["message"],
                  "ATTSYNC: synced 0 block references, added 0 attributes, "
                  "removed 0 attributes");
        EXPECT_FALSE(e.history().can_undo());
    }
    CadEngine e;
    e.commands().set_language("en");
    e.sysvars().set_sysvar("OSMODE", "0");
    door_block(e);
    const std::string kept = drive(
        e, "INSERT", {text("door"), text("5,5"), text(""), text(""), text("205")})["entityId"];
    const std::string erased =
        drive(e, "INSERT", {text("door"), text("50,5"), text(""), text(""), text("")})["entityId"];
    j(e.selection().select_by_ids(json::array({erased}).dump()));
    drive(e, "ERASE", {});
    e.history().edit([](Document& doc) {
        BlockAttributeDefinition floor;
        floor.tag = "FLOOR";
        floor.default_value = "1";
        edit_member<&Document::block_attribute_definitions>(doc)["door"].push_back(floor);
        return 0;
    });
    ASSERT_EQ(attributes_of(e, kept),
              (std::vector<std::pair<std::string, std::string>>{{"ROOM", "205"}}));

    EXPECT_EQ(drive(e, "ATTSYNC", {text("NOSUCH")})["status"], "error");
    e.commands().cancel_command();
    const json r = j(e.commands().begin_command("ATTSYNC DOOR"));
    EXPECT_EQ(r["message"],
              "ATTSYNC: synced 1 block references, added 1 attributes, "
              "removed 0 attributes")
        << r.dump();
    EXPECT_EQ(attributes_of(e, kept),
              (std::vector<std::pair<std::string, std::string>>{{"ROOM", "205"}, {"FLOOR", "1"}}));
    j(e.history().undo());
    EXPECT_EQ(attributes_of(e, kept),
              (std::vector<std::pair<std::string, std::string>>{{"ROOM", "205"}}));
}

}  // namespace

namespace {

// Polar tracking pulls the cursor onto its angles from the command's own last point, which no
// snap acquired; ortho, when on, squares instead.
TEST(EngineDrafterInput, PolarTrackingRunsFromTheCommandsLastPoint) {
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");
    e.sysvars().set_sysvar("POLARMODE", "1");
    e.sysvars().set_sysvar("POLARANG", "30");
    drive(e, "LINE", {click(0, 0)});
    const json near30 = j(e.commands().pointer_move(10, 5.8));
    EXPECT_EQ(near30.value("polarApplied", false), true) << near30.dump();
    const double x = near30["effective"]["x"], y = near30["effective"]["y"];
    EXPECT_NEAR(std::atan2(y, x), kPi / 6, 1e-9);
    const json r = j(e.commands().click(10, 5.8, false));
    const auto* l = entity_if<Line>(
        get_entity(e.document(), *parse_entity_id(r["entityId"].get<std::string>())));
    ASSERT_TRUE(l);
    EXPECT_NEAR(std::atan2(l->end.y, l->end.x), kPi / 6, 1e-9);
}

// Undo takes the tracking points of what it took back with it.
TEST(EngineDrafterInput, UndoDropsTheTrackingPointsOfWhatItTookBack) {
    CadEngine e;
    e.commands().set_language("en");
    drive(e, "LINE", {text("0,0"), text("10,0"), text("")});
    e.snap().snap_state().acquired = {{10, 0, cad::snap::SnapKind::Endpoint}};
    j(e.history().undo());
    EXPECT_TRUE(e.snap().snap_state().acquired.empty());
}

}  // namespace

namespace {

// A selecting step says what it holds, so that the page highlights it until the step ends.
TEST(EngineDrafterInput, SelectingStepsSayWhatTheyHold) {
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");
    const EntityId line = add(e, new_line({0, 0, 0}, {100, 0, 0}));
    add(e, new_line({0, 50, 0}, {100, 50, 0}));
    json r = drive(e, "MOVE", {click(50, 0)});
    EXPECT_EQ(r["picked"], json::array({line.to_string()})) << r.dump();
    r = j(e.commands().right_click(0, 0));  // Enter ends the selection: the base point is next
    EXPECT_FALSE(r.contains("picked")) << r.dump();
}

}  // namespace

namespace {

// Every command with a step that picks objects says what it holds while it works on it, whether
// or not it gathers on the shared selecting base: the page highlights exactly that.
TEST(EngineDrafterInput, PickingStepsOfEveryCommandSayWhatTheyHold) {
    struct Case {
        const char* command;
        std::vector<In> before;  // inputs before the click on the first line
        std::vector<In> after;   // inputs after it, the object still held
    };
    // TRIM's cutting edges stay shown while objects are cut against them; OFFSET's objects while
    // its distance is asked.
    const std::vector<Case> cases = {
        {"TRIM", {}, {}},    {"TRIM", {}, {text("")}},
        {"EXTEND", {}, {}},  {"FILLET", {}, {}},
        {"CHAMFER", {}, {}}, {"OFFSET", {}, {text("")}},
        {"BREAK", {}, {}},   {"LENGTHEN", {text("DY")}, {}},
        {"JOIN", {}, {}},    {"MATCHPROP", {}, {}},
        {"ARRAY", {}, {}},   {"HATCH", {text("S")}, {}},
        {"DIVIDE", {}, {}},  {"OVERKILL", {}, {}},
    };
    for (const Case& c : cases) {
        CadEngine e;
        e.sysvars().set_sysvar("OSMODE", "0");
        const EntityId first = add(e, new_line({0, 0, 0}, {100, 0, 0}));
        add(e, new_line({0, 50, 0}, {100, 50, 0}));
        std::vector<In> inputs = c.before;
        inputs.push_back(click(50, 0));  // on the line and at its box's centre
        inputs.insert(inputs.end(), c.after.begin(), c.after.end());
        const json r = drive(e, c.command, inputs);
        EXPECT_EQ(r["status"], "ok") << c.command << " " << r.dump();
        EXPECT_EQ(r["picked"], json::array({first.to_string()})) << c.command << " " << r.dump();
    }
}

// A click beside an object picks it only when the object lies under the pick box at the pointer
// itself: neither a drawing-unit reach that grows with the zoom nor a snapped point pulls it in.
TEST(EngineDrafterInput, SelectingClicksPickUnderThePickBoxAtThePointer) {
    struct Case {
        const char* command;
        double scale;   // pixels per drawing unit
        double beside;  // drawing units from the line
        bool picks;
    };
    const std::vector<Case> cases = {
        {"MOVE", 10, 4.4, false},       // 44 pixels away when zoomed in
        {"MOVE", 10, 0.3, true},        // 3 pixels away
        {"OFFSET", 10, 4.4, false},     //
        {"MATCHPROP", 10, 4.4, false},  //
        {"MOVE", 0.5, 12, true},        // 6 pixels away when zoomed out
        {"OFFSET", 0.5, 12, true},      //
        {"MOVE", 0.5, 20, false},       // 10 pixels away
    };
    for (const Case& c : cases) {
        CadEngine e;
        e.view().set_view(c.scale, 0, 0);
        // Endpoint snap is on, with its aperture reaching the line's end from every click here.
        e.sysvars().set_sysvar("OSMODE", "1");
        const EntityId line = add(e, new_line({0, 0, 0}, {10, 0, 0}));
        const json r = drive(e, c.command, {move(10, c.beside), click(10, c.beside)});
        const json want = c.picks ? json::array({line.to_string()}) : json::array();
        EXPECT_EQ(r["picked"], want) << c.command << " at " << c.scale << " " << r.dump();
    }
}

}  // namespace
