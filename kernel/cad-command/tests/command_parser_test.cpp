// The command-line parser and completion over the catalogue rows.
#include <gtest/gtest.h>

#include "cad/cmd/command_catalog.h"
#include "cad/cmd/command_parser.h"
#include "support/make_command.h"

using namespace cad::cmd;

namespace {

// Ties every test in this file to the rows of catalog(), so the expected names, aliases and
// categories hold only while those rows stay as they are.
JsParseResult parse(std::string_view text) { return parse_command_line(catalog(), text); }

}  // namespace

// Checks only which kind each input is sorted into; the fields that come with a kind are covered
// by the later tests.
TEST(CommandParser, KindsOfInput) {
    struct Case {
        const char* input;
        const char* kind;
    };
    // A form must match completely or the text falls through to a command: "10,20,30" has one
    // coordinate too many, "1," one too few, and "@abc" has no numbers after the sign. A quote
    // makes a command transparent only when its row allows that, so "'line" comes back as a plain
    // command.
    const Case cases[] = {
        {"", "repeat_last"},
        {"    ", "repeat_last"},
        {"\x1b", "cancel"},
        {"*cancel*", "cancel"},
        {"'", "empty"},
        {"'   ", "empty"},
        {"10,20", "point"},
        {"10, 20", "point"},
        {"-1.5e2 , +3", "point"},
        {"42", "number"},
        {"-0.5", "number"},
        {"@5,0", "relative"},
        {"@5<45", "polar"},
        {"@ 5 < 45 ", "polar"},
        {"[Close]", "option_keyword"},
        {"10,20,30", "command"},
        {"@abc", "command"},
        {"line", "command"},
        {"'zoom e", "transparent"},
        {"'line", "command"},
        {"1,", "command"},
        // The table's transparent rows, by name or alias; a drawing command is not one.
        {"'z", "transparent"},
        {"'regen", "transparent"},
        {"'la", "transparent"},
        {"'move", "command"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.input).kind, c.kind) << "input: " << c.input;
}

TEST(CommandParser, FieldsOfResults) {
    auto point = parse(" 10, 20 ");
    ASSERT_TRUE(point.point);
    EXPECT_EQ(*point.point, (JsPoint{10, 20}));
    EXPECT_FALSE(point.command);
    EXPECT_FALSE(point.number);

    // The polar pair is kept as typed, distance first and angle in degrees second; it is not
    // turned into x and y here.
    auto polar = parse("@5<45");
    EXPECT_EQ(*polar.point, (JsPoint{5, 45}));

    auto number = parse("2.5");
    EXPECT_EQ(number.number, 2.5);
    EXPECT_FALSE(number.point);

    auto keyword = parse("[Close]");
    EXPECT_FALSE(keyword.command);
    EXPECT_FALSE(keyword.point);

    // Text that fails as a point becomes the command name as a whole. Its commas do not split it
    // into arguments, and with no matching row there is no category.
    auto odd = parse("10,20,30");
    EXPECT_EQ(odd.command->name, "10,20,30");
    EXPECT_TRUE(odd.command->args.empty());
    EXPECT_FALSE(odd.command->category);

    auto at = parse("@abc");
    EXPECT_EQ(at.command->name, "@ABC");
}

TEST(CommandParser, CommandLinesWithArguments) {
    // The alias is resolved to the full name before the category is looked up. Each argument is
    // then typed on its own: "1,2" becomes a point, "on" becomes true, and "abc" stays text in its
    // typed case.
    auto line = parse("l 1,2 on abc");
    ASSERT_EQ(line.kind, "command");
    EXPECT_EQ(line.command->name, "LINE");
    EXPECT_EQ(line.command->category, CommandCategory::Draw);
    std::vector<JsArg> expected{JsPoint{1, 2}, true, std::string("abc")};
    EXPECT_EQ(line.command->args, expected);

    // Yes and no words are read in either case, so "No" gives false and "Y" gives true, while
    // "FOO" is no such word and keeps its capitals.
    auto mixed = parse("circle 5 No Y FOO");
    std::vector<JsArg> args{5.0, false, true, std::string("FOO")};
    EXPECT_EQ(mixed.command->args, args);

    auto zoom = parse("'zoom e");
    ASSERT_EQ(zoom.kind, "transparent");
    EXPECT_EQ(zoom.command->name, "ZOOM");
    EXPECT_EQ(zoom.command->category, CommandCategory::View);
    EXPECT_EQ(zoom.command->args, std::vector<JsArg>{std::string("e")});

    // A quoted command that is not transparent loses its arguments and its category, although LINE
    // has a row and the unquoted form above keeps both.
    auto quoted_line = parse("'line 1,2");
    EXPECT_EQ(quoted_line.command->name, "LINE");
    EXPECT_TRUE(quoted_line.command->args.empty());
    EXPECT_FALSE(quoted_line.command->category);

    // An unknown word is still a command, upper-cased; the absent category is what sets it apart
    // from a catalogue row.
    auto unknown = parse("frobnicate 1");
    EXPECT_EQ(unknown.command->name, "FROBNICATE");
    EXPECT_FALSE(unknown.command->category);
}

TEST(CommandParser, Completions) {
    EXPECT_TRUE(get_completions(catalog(), "").empty());

    auto l = get_completions(catalog(), "L");
    EXPECT_LE(l.size(), 15u);
    for (const auto& c : l) {
        if (c.name == "LINE") {
            // A name match scores typed length over name length: 1/4 for "L" against LINE.
            EXPECT_DOUBLE_EQ(c.score, 0.25);
        }
    }

    // Matching ignores case. The full name scores 4/4 and LINETYPE 4/8, which fixes their order;
    // the size check guards the two indexed reads below.
    auto line = get_completions(catalog(), "line");
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line[0].name, "LINE");
    EXPECT_EQ(line[0].score, 1.0);
    EXPECT_EQ(line[0].aliases, std::vector<std::string>{"L"});
    EXPECT_EQ(line[0].description, "绘制直线段");
    EXPECT_EQ(line[1].name, "LINETYPE");
    EXPECT_DOUBLE_EQ(line[1].score, 0.5);

    // An alias counts only when the name does not match: ERASE scores 1/5 by its name, not 0.5
    // by its alias E; EXPLODE scores 0.5 through its alias X.
    auto e = get_completions(catalog(), "e");
    for (const auto& c : e) {
        if (c.name == "ERASE") {
            EXPECT_DOUBLE_EQ(c.score, 0.2);
        }
    }
    auto x = get_completions(catalog(), "X");
    bool explode = false;
    for (const auto& c : x) explode |= c.name == "EXPLODE" && c.score == 0.5;
    EXPECT_TRUE(explode);

    // Scores never rise down the list.
    for (std::size_t i = 1; i < l.size(); ++i) EXPECT_GE(l[i - 1].score, l[i].score);
}

TEST(CommandParser, CommonCompletionPrefix) {
    EXPECT_EQ(get_common_completion_prefix(catalog(), "LAYF"), "LAYFREEZE");
    // The prefix grows only as far as all matches agree, here by one letter. For "L" the matches
    // already differ at the second letter, so nothing can be added and the result is empty, as it
    // is when nothing matches.
    EXPECT_EQ(get_common_completion_prefix(catalog(), "LA"), "LAY");
    EXPECT_FALSE(get_common_completion_prefix(catalog(), "L"));
    EXPECT_FALSE(get_common_completion_prefix(catalog(), "QQQ"));
}

// The documented edge cases, each with every field of its result.
TEST(CommandParser, EdgeCases) {
    struct Case {
        const char* input;
        const char* kind;
        // An empty optional is an expectation too: whole optionals are compared below, so a result
        // that fills a field it should not fails the row.
        std::optional<JsCommand> command;
        std::optional<JsPoint> point;
    };
    const Case cases[] = {
        {"   ", "repeat_last", {}, {}},
        {"'", "empty", {}, {}},
        {"'zoom e",
         "transparent",
         JsCommand{"ZOOM", {std::string("e")}, CommandCategory::View},
         {}},
        {"'line", "command", JsCommand{"LINE", {}, std::nullopt}, {}},
        {"10,20", "point", {}, JsPoint{10, 20}},
        {"10, 20", "point", {}, JsPoint{10, 20}},
        {"10,20,30", "command", JsCommand{"10,20,30", {}, std::nullopt}, {}},
        {"@5<45", "polar", {}, JsPoint{5, 45}},
        {"@5,0", "relative", {}, JsPoint{5, 0}},
        {"@abc", "command", JsCommand{"@ABC", {}, std::nullopt}, {}},
        {"[Close]", "option_keyword", {}, {}},
        {"l 1,2 on abc",
         "command",
         JsCommand{"LINE", {JsPoint{1, 2}, true, std::string("abc")}, CommandCategory::Draw},
         {}},
    };
    for (const auto& c : cases) {
        const JsParseResult r = parse(c.input);
        EXPECT_EQ(r.kind, c.kind) << c.input;
        EXPECT_EQ(r.command, c.command) << c.input;
        EXPECT_EQ(r.point, c.point) << c.input;
        // No row is a bare number, so this field must be empty throughout.
        EXPECT_FALSE(r.number) << c.input;
    }
}
