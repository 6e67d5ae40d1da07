// The exported parser class: prompt and history keeping around the catalogue parser.
#include <gtest/gtest.h>

#include "cad/wasm/wasm_command_parser.h"

using cad::cmd::PromptInputKind;
using cad::wasm::WasmCommandParser;

TEST(WasmCommandParser, HistoryKeepsNewestFirstWithoutRepeats) {
    WasmCommandParser parser;
    parser.add_history("LINE");
    parser.add_history("LINE");
    parser.add_history("CIRCLE");
    parser.add_history("LINE");
    // Only a repeat of the newest entry is dropped; LINE is stored again once CIRCLE has come
    // between.
    EXPECT_EQ(parser.get_history(), (std::vector<std::string>{"LINE", "CIRCLE", "LINE"}));
    EXPECT_EQ(parser.get_history_entry(1), "CIRCLE");
    // Three entries occupy indexes 0 to 2, so index 3 yields no value.
    EXPECT_FALSE(parser.get_history_entry(3));
    for (int i = 0; i < 250; ++i) parser.add_history("W" + std::to_string(i));
    // Once the limit is reached, adding pushes out the oldest entries, and the last one added,
    // W249, sits at index 0.
    EXPECT_EQ(parser.get_history().size(), WasmCommandParser::kHistoryLimit);
    EXPECT_EQ(parser.get_history_entry(0), "W249");
}

TEST(WasmCommandParser, Prompts) {
    WasmCommandParser parser;
    EXPECT_FALSE(parser.has_active_prompt());
    parser.set_prompt("指定起点", "Point");
    ASSERT_TRUE(parser.has_active_prompt());
    EXPECT_EQ(parser.get_current_prompt()->expected, PromptInputKind::Point);
    // An unknown kind name falls back to accepting any text, and the new prompt replaces the
    // active one without a clear.
    parser.set_prompt("?", "Whatever");
    EXPECT_EQ(parser.get_current_prompt()->expected, PromptInputKind::AnyText);
    parser.set_prompt_with_options("选项", {"A", "B"});
    EXPECT_EQ(parser.get_current_prompt()->expected, PromptInputKind::FromList);
    EXPECT_EQ(parser.get_current_prompt()->options.size(), 2u);
    parser.clear_prompt();
    EXPECT_FALSE(parser.has_active_prompt());
}

TEST(WasmCommandParser, ParsesAgainstItsCatalogue) {
    WasmCommandParser parser;
    // A lower-case short form resolves to the full command name.
    auto result = parser.parse("pe");
    EXPECT_EQ(result.kind, "command");
    EXPECT_EQ(result.command->name, "PEDIT");
    // The prefix runs as far as all completions agree, here a whole command name.
    EXPECT_EQ(parser.get_common_completion_prefix("LAYF"), "LAYFREEZE");
}
