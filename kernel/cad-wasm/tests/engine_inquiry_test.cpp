// DIVIDE and the inquiry commands through the engine: placement is one undo step, inquiries
// answer their text and change nothing.
#include <gtest/gtest.h>

#include "engine_fixture.h"

using namespace engine_test;

// Five segments need four points, so the count goes from 1 (the line) to 5. One undo brings it
// back to 1, not 4, which shows that the four points share a single step and that the line's own
// addition lies outside it.
TEST(EngineInquiry, DividePlacesAllItsPointsAsOneUndoStep) {
    CadEngine e;
    const EntityId line = add(e, new_line({0, 0, 0}, {10, 0, 0}));
    EXPECT_EQ(j(e.commands().begin_command("DIVIDE " + line.to_string()))["status"], "ok");
    // The typed number is the count of segments, not of points: on this line of length 10, 5
    // segments put points at x = 2, 4, 6 and 8.
    const json r = j(e.commands().enter_text("5"));
    // Any status but "error" passes here, so the entity counts that follow are what prove the
    // points were placed.
    EXPECT_NE(r["status"], "error") << r.dump();
    EXPECT_EQ(e.drawing().entity_count(), 5u);
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_EQ(j(e.history().redo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 5u);
}

// The version is read after the circle is added, so the final comparison covers only what the two
// commands do. No language is set, so the answers are expected in Chinese, the engine's default.
TEST(EngineInquiry, ListAndMeasureGeomAnswerText) {
    CadEngine e;
    const EntityId c = add(e, new_circle({0, 0, 0}, 1));
    const auto version = e.history().data_version();
    j(e.commands().begin_command("LIST " + c.to_string()));
    // Empty text is how a test presses Enter; it closes the selection and makes LIST answer.
    const json listed = j(e.commands().enter_text(""));
    // The whole reply is searched, so the test does not depend on which field holds the text.
    // dump() leaves UTF-8 characters unescaped by default, which lets the Chinese label match.
    EXPECT_NE(listed.dump().find("半径: 1.0000"), std::string::npos) << listed.dump();
    j(e.commands().begin_command("MEASUREGEOM"));
    j(e.commands().enter_text("D"));
    j(e.commands().click(0, 0, false));
    // The two points form a 3-4-5 triangle, so the distance is exactly 5.
    const json measured = j(e.commands().click(3, 4, false));
    EXPECT_NE(measured.dump().find("距离 = 5.0000"), std::string::npos) << measured.dump();
    EXPECT_EQ(e.history().data_version(), version);
    EXPECT_EQ(e.drawing().entity_count(), 1u);
}

// The English interface: the modify, inquiry and block-editing commands ask and answer in
// English, with the catalogue ids the page reads; an option label the page shows in English
// works when typed back.
TEST(EngineInquiry, CommandsSpeakTheEnglishInterface) {
    // `line` is an owned string because some rows append the id of the circle made at run time.
    struct Case {
        std::string line;
        std::vector<std::string> typed;
        const char* prompt;
        const char* prompt_id;
    };
    CadEngine e;
    ASSERT_TRUE(e.commands().set_language("en"));
    const EntityId circle = add(e, new_circle({0, 0, 0}, 1));
    const Case cases[] = {
        {"ERASE",
         {},
         "ERASE: Select objects (click to add, right click/Enter to erase): ",
         "EraseSelectPrompt"},
        {"ALIGN",
         {},
         "ALIGN: Select objects (click to add, right click/Enter to confirm): ",
         "TransformSelectPrompt"},
        {"MEASUREGEOM",
         {},
         "Enter an option [Distance(D)/Area(A)/Radius(R)/Angle(N)]:",
         "MeasureGeomOptionPrompt"},
        {"MEASUREGEOM", {"Distance"}, "Specify first point:", "MeasureGeomFirstPointPrompt"},
        {"DIVIDE", {}, "Select the object to DIVIDE:", "DivideSelectPrompt"},
        {"MEASURE " + circle.to_string(),
         {"Block"},
         "Enter the name of the block to insert:",
         "MeasureDivideBlockNamePrompt"},
        {"AREA",
         {"A"},
         "AREA [Add]: Select objects or [Add(A)/Subtract(S)/Object(O)/Done] total=0.0000:",
         "AreaObjectsPrompt"},
        {"LIST " + circle.to_string(),
         {},
         "LIST: 1 selected (Enter lists them):",
         "ListSelectedPrompt"},
        {"XCLIP", {}, "Select the external reference to clip", "XclipSelectPrompt"},
        {"BEDIT", {}, "Select a block reference to edit:", "BeditPickPrompt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        json r = j(e.commands().begin_command(c.line));
        for (const auto& t : c.typed) r = j(e.commands().enter_text(t));
        // The prompt is read from the command's state and not from the last reply, so rows that
        // type nothing and rows that type an option are checked the same way.
        const json state = j(e.commands().command_state());
        EXPECT_EQ(state["prompt"], c.prompt);
        EXPECT_EQ(state["promptId"], c.prompt_id);
        // Each command is still waiting for input at this point; cancelling it keeps it from
        // affecting the next row.
        j(e.commands().cancel_command());
    }

    // The first prompt's option labels are English too.
    const json options = j(e.commands().begin_command("MEASUREGEOM"))["options"];
    // The comparison covers order and length, so adding or moving an option breaks it. "Quick" is
    // offered here although the prompt text above does not name it.
    EXPECT_EQ(options, json::parse(R"(["Distance","Area","Radius","Angle","Quick"])"));
    j(e.commands().cancel_command());

    // Results: a LIST of a circle and a measured distance.
    j(e.commands().begin_command("LIST " + circle.to_string()));
    json r = j(e.commands().enter_text(""));
    EXPECT_NE(r["message"].get<std::string>().find("Center: (0.0000,0.0000)  Radius: 1.0000"),
              std::string::npos)
        << r.dump();
    j(e.commands().begin_command("MEASUREGEOM"));
    j(e.commands().enter_text("D"));
    j(e.commands().click(0, 0, false));
    r = j(e.commands().click(3, 4, false));
    // The angle is that of the direction from (0, 0) to (3, 4): atan(4/3) = 53.13 degrees.
    EXPECT_EQ(r["message"], "Distance = 5.0000  ΔX=3.0000  ΔY=4.0000  Angle=53.13°");
    EXPECT_EQ(r["messageId"], "MeasureGeomDistance");

    // A direct edit's refusal follows the language as well.
    r = j(e.modify().modify_lengthen("[]", "delta", 1, true));
    // An empty id list is refused before any length is changed, and the language set through the
    // commands object also governs this modify call.
    EXPECT_EQ(r["message"], "The target entity is missing");
    EXPECT_EQ(r["messageId"], "EngineTargetMissing");
}
