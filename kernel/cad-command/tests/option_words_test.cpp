// The words the option steps of the hatch, text, fill, layer, group and divide commands answer
// to: each option by its letter, its whole English word and the Chinese word the interface
// shows, and a word no step takes left where it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

// Runs command options from two tables and compares the prompt each typed word leads to, by MsgId
// rather than by displayed text. For each row, started() builds a drawing with one line and
// replays the setup inputs; the word under test then goes through on_text on the same document.
// Rows of accepted words pass through check_word, which can also compare the reply. Rows of words
// that fit no option check the result kind and that the prompt is still that of the step reached.
// Each row makes its own document and command, so its setup inputs must lead from the command's
// start to the step.
struct WordCase {
    const char* command;
    std::vector<const char*> before;  // typed first; "@x,y" is a click
    const char* typed;
    MsgId prompt_after;          // kNone: the command asks nothing more
    // The default lets a row stop after its prompt.
    MsgId reply = MsgId::kNone;  // kNone: the reply is not checked
};

// The command started on a drawing holding one line from (0,0) to (10,0), after the inputs
// `before`, each of which it must take.
std::unique_ptr<Command> started(const char* command, const std::vector<const char*>& before,
                                 Document& doc) {
    // Gives picking steps something to hit: the "@5,0" of the GROUP and DIVIDE rows is the middle
    // of this line.
    add(doc, new_line({0, 0, 0}, {10, 0, 0}));
    auto cmd = make(command);
    for (const std::string input : before) {
        CommandResult r;
        if (input.starts_with('@')) {
            // For "@5,0" the comma is at index 2, so x is read from "5" and y from "0". The comma
            // is required: without it comma + 1 wraps to 0, and std::stod throws on text that
            // starts with '@'.
            const auto comma = input.find(',');
            r = click(*cmd, doc, std::stod(input.substr(1, comma - 1)),
                      std::stod(input.substr(comma + 1)));
        } else {
            r = cmd->on_text(input, doc);
        }
        // EXPECT, since a gtest ASSERT needs a function returning void. After a failed setup input
        // the remaining ones are still sent, so the first failure reported is the one to look at.
        EXPECT_TRUE(r.kind != Kind::Unhandled && r.kind != Kind::Error) << input << ": " << r.text;
    }
    return cmd;
}

// Reaches the step, types the word and checks the prompt that follows (and the reply).
void check_word(const WordCase& c) {
    SCOPED_TRACE(std::string(c.command) + " " + c.typed);
    Document doc = new_document();
    auto cmd = started(c.command, c.before, doc);
    const CommandResult r = cmd->on_text(c.typed, doc);
    // A failed ASSERT leaves check_word only, so the caller's loop still goes on to the next row.
    ASSERT_NE(r.kind, Kind::Unhandled);
    // Needed where the prompt is the same before and after: HATCH starts at kHatchPickPrompt and
    // returns there after "island", so only kHatchIslandDetection shows that the word took effect.
    if (c.reply != MsgId::kNone) EXPECT_EQ(r.msg.id, c.reply) << r.text;
    const auto p = cmd->prompt();
    if (c.prompt_after == MsgId::kNone) {
        EXPECT_FALSE(p) << english(p);
    } else {
        // Guards the dereference of p below.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->msg.id, c.prompt_after) << english(p);
    }
}

}  // namespace

TEST(OptionWords, EachOptionAnswersToItsLetterWordAndChineseWord) {
    // The setup decides which step gets the word: DIVIDE asks for a count after "@5,0", and "b"
    // there moves on to the block name. Empty text is an answer too, as after HATCH "T", where it
    // replies kHatchStyleSet.
    const WordCase cases[] = {
        {"HATCH", {}, "p", MsgId::kHatchPatternPrompt},
        {"HATCH", {}, "Pattern", MsgId::kHatchPatternPrompt},
        {"HATCH", {}, "图案", MsgId::kHatchPatternPrompt},
        {"HATCH", {}, "SC", MsgId::kHatchScaleDefaultPrompt},
        {"HATCH", {}, "scale", MsgId::kHatchScaleDefaultPrompt},
        {"HATCH", {}, "比例", MsgId::kHatchScaleDefaultPrompt},
        {"HATCH", {}, "a", MsgId::kHatchAngleDefaultPrompt},
        {"HATCH", {}, "角度", MsgId::kHatchAngleDefaultPrompt},
        {"HATCH", {}, "T", MsgId::kHatchStylePrompt},
        {"HATCH", {}, "孤岛样式", MsgId::kHatchStylePrompt},
        {"HATCH", {}, "select", MsgId::kHatchSelectPrompt},
        {"HATCH", {}, "选择对象", MsgId::kHatchSelectPrompt},
        {"HATCH", {}, "island", MsgId::kHatchPickPrompt, MsgId::kHatchIslandDetection},
        {"HATCH", {}, "岛", MsgId::kHatchPickPrompt, MsgId::kHatchIslandDetection},
        {"HATCH", {}, "D", MsgId::kHatchPickPrompt, MsgId::kHatchDoubleSet},
        {"HATCH", {"T"}, "o", MsgId::kHatchPickPrompt, MsgId::kHatchStyleSet},
        {"HATCH", {"T"}, "IGNORE", MsgId::kHatchPickPrompt, MsgId::kHatchStyleSet},
        {"HATCH", {"T"}, "外部", MsgId::kHatchPickPrompt, MsgId::kHatchStyleSet},
        {"HATCH", {"T"}, "", MsgId::kHatchPickPrompt, MsgId::kHatchStyleSet},
        {"HATCH", {"SC"}, "", MsgId::kHatchPickPrompt},
        {"TEXT", {}, "j", MsgId::kTextJustificationPrompt},
        {"TEXT", {}, "JUSTIFY", MsgId::kTextJustificationPrompt},
        {"TEXT", {}, "对正", MsgId::kTextJustificationPrompt},
        {"TEXT", {}, "style", MsgId::kTextStylePrompt},
        {"TEXT", {}, "样式", MsgId::kTextStylePrompt},
        {"TEXT", {"J"}, "mc", MsgId::kTextInsertionPrompt, MsgId::kTextJustificationSet},
        {"TEXT", {"J"}, "Center", MsgId::kTextInsertionPrompt, MsgId::kTextJustificationSet},
        {"TEXT", {"J"}, "底右", MsgId::kTextInsertionPrompt, MsgId::kTextJustificationSet},
        {"FIELD", {}, "d", MsgId::kFieldInsertionPrompt, MsgId::kFieldChosen},
        {"FIELD", {}, "FileNameFull", MsgId::kFieldInsertionPrompt, MsgId::kFieldChosen},
        {"FIELD", {}, "日期", MsgId::kFieldInsertionPrompt, MsgId::kFieldChosen},
        {"WIPEOUT", {}, "polygon", MsgId::kWipeoutPolygonVertexPrompt},
        {"WIPEOUT", {}, "多边形", MsgId::kWipeoutPolygonVertexPrompt},
        {"WIPEOUT", {}, "f", MsgId::kWipeoutFirstCornerPrompt, MsgId::kWipeoutFrameSet},
        {"WIPEOUT", {}, "边框", MsgId::kWipeoutFirstCornerPrompt, MsgId::kWipeoutFrameSet},
        {"SOLID", {"@0,0", "@5,0", "@5,5"}, "c", MsgId::kNone},
        {"SOLID", {"@0,0", "@5,0", "@5,5"}, "完成", MsgId::kNone},
        {"-LAYER", {}, "n", MsgId::kLayerNamePrompt},
        {"-LAYER", {}, "新建", MsgId::kLayerNamePrompt},
        {"-LAYER", {}, "Color", MsgId::kLayerNamePrompt},
        {"-LAYER", {}, "当前", MsgId::kLayerNamePrompt},
        {"-LAYER", {}, "linetype", MsgId::kLayerNamePrompt},
        {"-LAYER", {}, "?", MsgId::kLayerOptionPrompt, MsgId::kLayerList},
        {"-LAYER", {"C"}, "0", MsgId::kLayerColourPrompt},
        {"-LAYER", {}, "exit", MsgId::kNone},
        {"-LAYER", {}, "完成", MsgId::kNone},
        {"GROUP", {}, "create", MsgId::kGroupNamePrompt},
        {"GROUP", {}, "新建", MsgId::kGroupNamePrompt},
        {"GROUP", {}, "R", MsgId::kGroupNamePrompt},
        {"GROUP", {}, "?", MsgId::kNone, MsgId::kGroupNoneNamed},
        {"GROUP", {"N", "G", "@5,0"}, "done", MsgId::kNone},
        {"DIVIDE", {"@5,0"}, "b", MsgId::kMeasureDivideBlockNamePrompt},
        {"DIVIDE", {"@5,0"}, "块", MsgId::kMeasureDivideBlockNamePrompt},
        {"PURGE", {}, "la", MsgId::kNone},
        {"PURGE", {}, "LAYERSTYLE", MsgId::kNone},
        {"PURGE", {}, "", MsgId::kNone},
    };
    for (const WordCase& c : cases) check_word(c);
}

TEST(OptionWords, WordsNoOptionTakesKeepTheStep) {
    struct Case {
        const char* command;
        std::vector<const char*> before;
        const char* typed;
        Kind kind;  // Unhandled: left to the engine to refuse
        // The prompt of the step that `before` reached, expected unchanged after the refusal.
        MsgId prompt;
    };
    // Several rows are near misses, showing that a prefix or a longer word does not count: "SCA"
    // lies between "SC" and "scale", and "bl" extends "b". Others show that an option belongs to
    // its step: SOLID takes "c" after three clicks but refuses it after one.
    const Case cases[] = {
        {"HATCH", {}, "SCA", Kind::Unhandled, MsgId::kHatchPickPrompt},
        {"HATCH", {}, "", Kind::Unhandled, MsgId::kHatchPickPrompt},
        {"HATCH", {"T"}, "outside", Kind::Error, MsgId::kHatchStylePrompt},
        {"HATCH", {"SC"}, "big", Kind::Error, MsgId::kHatchScaleDefaultPrompt},
        {"TEXT", {}, "", Kind::Error, MsgId::kTextInsertionPrompt},
        {"TEXT", {"J"}, "LEFTISH", Kind::Error, MsgId::kTextJustificationPrompt},
        {"FIELD", {}, "day", Kind::Error, MsgId::kFieldChoicePrompt},
        {"WIPEOUT", {}, "rect", Kind::Error, MsgId::kWipeoutFirstCornerPrompt},
        {"SOLID", {"@0,0"}, "c", Kind::Error, MsgId::kFaceSecondPointPrompt},
        {"-LAYER", {}, "LAY", Kind::Error, MsgId::kLayerOptionPrompt},
        {"GROUP", {}, "", Kind::Error, MsgId::kGroupOptionPrompt},
        {"DIVIDE", {"@5,0"}, "bl", Kind::Error, MsgId::kDivideCountPrompt},
        {"PURGE", {}, "styles", Kind::Error, MsgId::kPurgePrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.typed);
        Document doc = new_document();
        auto cmd = started(c.command, c.before, doc);
        // EXPECT lets the prompt be checked even when the kind differs. The prompt must be read
        // after this call, as it is the state left by the refusal that counts.
        EXPECT_EQ(cmd->on_text(c.typed, doc).kind, c.kind);
        const auto p = cmd->prompt();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->msg.id, c.prompt) << english(p);
    }
}
