// CIRCLE, ARC, DONUT, ELLIPSE, HATCH, BOUNDARY, HATCHEDIT, TEXT, TABLE and FIELD in the English
// interface: prompts, option labels and answers come from the catalogue in the engine's
// language, with the catalogue row's id beside the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using namespace engine_test;

// Each row of the table gets a fresh engine whose language is set before the command begins, and
// only the last JSON reply is compared with it. A row names the reply field it is about, so one
// loop serves both prompts and result messages. Rows about a prompt go on to compare the option
// labels and then switch the language while the command is still waiting, so such a row must leave
// its command active at the step it names.
TEST(EngineDrawTextLanguage, PromptsAndAnswersSpeakEnglish) {
    struct Case {
        const char* command;
        // With an empty list, the reply judged is the one to begin_command itself.
        std::vector<std::string> typed;  // after the command starts
        // Picks two reply keys at once: "message" reads message and messageId, "prompt" reads
        // prompt and promptId. Only "prompt" turns on the option and Chinese checks.
        const char* field;               // "prompt" or "message"
        const char* id;
        const char* text;
        // Labels in the order the reply lists them. On a prompt row an empty list demands an empty
        // options array; on a message row the list is not compared.
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"CIRCLE",
         {},
         "prompt",
         "CenterPrompt",
         "Specify center point",
         {"3 points(3P)", "2 points(2P)", "Tangent, tangent, radius(T)"}},
        {"CIRCLE",
         {"2P"},
         "prompt",
         "CircleDiameterFirstEndPrompt",
         "Specify first end point of diameter",
         {}},
        // Typed in the words of the Chinese interface, the option still works.
        {"CIRCLE",
         {"三点"},
         "prompt",
         "CircleFirstPointPrompt",
         "Specify first point on circle",
         {}},
        {"ARC",
         {},
         "prompt",
         "ArcStartPrompt",
         "Specify start point or [C(centre)/E(end)]",
         {"Centre(C)", "End(E)"}},
        {"ARC",
         {"0,0", "10,0", "4"},
         "message",
         "ArcRadiusTooSmall",
         "Radius too small (the points are 10.000 apart; the radius must be ≥ 5.000)",
         {}},
        {"DONUT",
         {"-1"},
         "message",
         "DonutDiameterNegative",
         "The diameter cannot be negative",
         {}},
        {"DONUT", {"2", "4"}, "prompt", "DonutCenterPrompt", "Specify donut centre:", {"Done"}},
        {"ELLIPSE",
         {},
         "prompt",
         "EllipseCenterPrompt",
         "Specify centre of ellipse",
         {"Axis end(A)"}},
        // A state word inside a prompt follows the language too.
        {"HATCH",
         {},
         "prompt",
         "HatchPickPrompt",
         "Pick an internal point or [Select objects(S)/Pattern(P)/Scale(SC)/Angle(A)/Double(D)/"
         "Islands(I)/Island style(T)] (pattern=SOLID, islands=On):",
         {"Select objects", "Pattern", "Scale", "Angle", "Double", "Islands", "Island style"}},
        {"HATCH", {"I"}, "message", "HatchIslandDetection", "Island detection = Off", {}},
        {"HATCH",
         {"T"},
         "prompt",
         "HatchStylePrompt",
         "Enter island detection style [Normal(N)/Outer(O)/Ignore(G)] <Normal>:",
         {"Normal", "Outer", "Ignore"}},
        {"BOUNDARY", {""}, "message", "BoundaryDone", "BOUNDARY done", {}},
        {"HATCHEDIT", {}, "prompt", "HatchEditSelectPrompt", "Select hatch object:", {}},
        {"TEXT",
         {},
         "prompt",
         "TextInsertionPrompt",
         "Specify text insertion point or [Justify(J)/Style(S)] (style=Standard "
         "justification=Left):",
         {"Justification", "Style"}},
        {"TEXT", {"J", "顶右"}, "message", "TextJustificationSet", "Justification = Top right", {}},
        {"TEXT",
         {"J", "Q"},
         "message",
         "TextInvalidJustification",
         "Invalid justification code",
         {}},
        {"TABLE", {}, "prompt", "TableInsertionPrompt", "Specify table insertion point", {}},
        {"FIELD",
         {},
         "prompt",
         "FieldChoicePrompt",
         "Choose a field [Date(D)/Time(T)/File name(F)/Path(P)]:",
         {"Date", "Time", "File name", "Path"}},
        {"FIELD",
         {"X"},
         "message",
         "FieldUnknown",
         "Unknown field. Available: DATE / TIME / FILENAME / FILEPATH",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.id);
        CadEngine e;
        ASSERT_TRUE(e.commands().set_language("en"));
        json r = j(e.commands().begin_command(c.command));
        // Each reply replaces the one before. For ARC with 0,0 then 10,0 then 4, the reply kept is
        // the one to 4, which is refused because half the distance of 10 is 5.
        for (const std::string& text : c.typed) r = j(e.commands().enter_text(text));
        const std::string field = c.field;
        // r is not const, so a key absent from the reply reads as null and fails the comparison
        // instead of tripping the JSON library's assertion.
        EXPECT_EQ(r[field + "Id"], c.id) << r.dump();
        EXPECT_EQ(r[field], c.text);
        // A message row stops here, since its command may already have ended, as BOUNDARY does,
        // and then has no prompt to compare.
        if (field != "prompt") continue;
        EXPECT_EQ(r["options"], json(c.options));
        // The Chinese interface shows the same step in its own words.
        ASSERT_TRUE(e.commands().set_language("zh-CN"));
        // Reading the state sends no input, so the command stays at the same step and only the
        // language differs.
        const json zh = j(e.commands().command_state());
        EXPECT_EQ(zh["promptId"], c.id);
        // The id must stay and the text must change; the Chinese wording itself is not fixed here.
        EXPECT_NE(zh["prompt"], c.text);
    }
}
