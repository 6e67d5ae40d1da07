// The command table and the catalogue over it: resolution of names and aliases, the rows and
// categories, and what the factory makes for a word.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"
#include "cad/cmd/command_text.h"
#include "support/make_command.h"

using namespace cad::cmd;

TEST(CommandCatalog, ResolvesNamesAndAliases) {
    struct Case {
        const char* word;
        const char* name;  // nullptr: does not resolve
    };
    const Case cases[] = {
        {"  line  ", "LINE"},   {"L", "LINE"},
        {"PE", "PEDIT"},        {"pl", "POLYLINE"},
        {"MLINE", "MULTILINE"}, {"ml", "MULTILINE"},
        {"DTEXT", "TEXT"},      {"t", "MTEXT"},
        {"U", "UNDO"},          {"XR", "XREF"},
        {"LEADER", "LEADER"},   {"3do", "3DORBIT"},
        {"VP", "VPOINT"},       {"LTS", "LTSCALE"},
        {"DLI", "DIMLINEAR"},   {"?", "HELP"},
        {"-la", "-LAYER"},      {"DRAWORDERBACK", "DRAWORDER"},
        {"S", "STRETCH"},       {"FOO", nullptr},
        {"", nullptr},          {"DIMOVERRIDE", nullptr},
    };
    for (const auto& c : cases) {
        auto got = catalog().resolve_command_name(c.word);
        if (c.name) {
            ASSERT_TRUE(got.has_value()) << c.word;
            EXPECT_EQ(*got, c.name) << c.word;
        } else {
            EXPECT_FALSE(got.has_value()) << c.word;
        }
    }
}

TEST(CommandCatalog, RowsCategoriesAndDescriptions) {
    // 137 rows, of which MLINE has its own row: categories are kept per name.
    std::size_t listed = 0;
    catalog().for_each_listed([&](const CommandRow&) { ++listed; });
    EXPECT_EQ(listed, 137u);
    EXPECT_EQ(catalog().category("LINE"), CommandCategory::Draw);
    EXPECT_EQ(catalog().category("PURGE"), CommandCategory::Database);
    EXPECT_EQ(catalog().category("DIMSTYLE"), CommandCategory::Dimension);
    EXPECT_EQ(catalog().category("MLINE"), CommandCategory::Draw);
    EXPECT_FALSE(catalog().category("DIMOVERRIDE").has_value());
    EXPECT_EQ(catalog().description("MLINE"), "绘制多线（同 MULTILINE）");
    EXPECT_EQ(catalog().description("LINE"), "绘制直线段");
    EXPECT_EQ(category_name(CommandCategory::Database), "Database");
}

TEST(CommandCatalog, AliasChainsAndCyclesEnd) {
    CommandCatalog c = register_commands();
    c.name_map()["QQ"] = "ZZ";  // value that is not a key
    EXPECT_FALSE(c.resolve_command_name("QQ").has_value());
    c.name_map()["A1"] = "A2";
    c.name_map()["A2"] = "A1";
    EXPECT_FALSE(c.resolve_command_name("A1").has_value());
    c.name_map()["K1"] = "LINE";
    c.name_map()["K2"] = "K1";
    EXPECT_EQ(c.resolve_command_name("k2"), "LINE");
}
TEST(CommandCatalog, FactoryMakesObjectsByWord) {
    struct Case {
        const char* word;
        const char* name;
    };
    const Case cases[] = {
        {" line ", "LINE"},   {"L", "LINE"},         {"xl", "XLINE"},    {"RAY", "RAY"},
        {"PO", "POINT"},      {"c", "CIRCLE"},       {"PL", "POLYLINE"}, {"rec", "RECTANGLE"},
        {"do", "DONUT"},      {"LEADER", "MLEADER"}, {"le", "MLEADER"},  {"MLD", "MLEADER"},
        {"tol", "TOLERANCE"},
    };
    for (const auto& c : cases) {
        auto object = catalog().create_command(c.word);
        ASSERT_NE(object, nullptr) << c.word;
        EXPECT_EQ(object->name(), c.name);
        EXPECT_EQ(object->status(), CommandStatus::Active);
    }
    // Words the page handles itself have no object.
    for (const char* word : {"ZOOM", "3DO", "LAYER", "SAVE", "FOO"}) {
        EXPECT_EQ(catalog().create_command(word), nullptr) << word;
    }
}

TEST(CommandTable, OneRowPerWord) {
    std::set<std::string> names;
    for (const auto& row : command_table()) {
        EXPECT_TRUE(names.insert(std::string(row.name)).second) << "listed twice: " << row.name;
        EXPECT_EQ(row.category.has_value(), !row.description.empty()) << row.name;
        if (!row.stands_for.empty()) {
            EXPECT_EQ(row.make, nullptr) << row.name;
        }
    }
}

TEST(CommandTable, KindsAndFactsAgree) {
    for (const auto& row : command_table()) {
        switch (row.kind) {
            case CommandKind::Kernel:
                EXPECT_NE(row.make, nullptr) << "kernel row without a maker: " << row.name;
                EXPECT_TRUE(row.stands_for.empty()) << row.name;
                break;
            case CommandKind::Page:
                EXPECT_EQ(row.make, nullptr) << row.name;
                // The page's handler is the only thing that runs the word.
                EXPECT_FALSE(row.has(command_flag::Page) || row.has(command_flag::NameOnly) ||
                             row.has(command_flag::Pre))
                    << row.name;
                break;
            case CommandKind::Synonym:
                EXPECT_EQ(row.make, nullptr) << row.name;
                EXPECT_FALSE(row.stands_for.empty()) << row.name;
                break;
        }
        // A page handler and a plain start by name would be two ways to begin the same word.
        EXPECT_FALSE(row.has(command_flag::Page) && row.has(command_flag::NameOnly)) << row.name;
        if (row.has(command_flag::PromptOnly)) {
            EXPECT_TRUE(row.has(command_flag::NameOnly)) << row.name;
        }
    }
}

// Every name and alias, listed or not (the page finds the unlisted ones through the table), stands
// for one row; a second row may take an alias over only when it says so, and a row that says so
// takes one.
TEST(CommandTable, AliasesBelongToOneRowUnlessClaimed) {
    std::map<std::string, std::string_view> owner;
    for (const auto& row : command_table()) {
        const std::string name = upper(row.name);
        auto [it, fresh] = owner.emplace(name, row.name);
        EXPECT_TRUE(fresh) << name << " is a name of " << row.name << " and a word of "
                           << it->second;
    }
    for (const auto& row : command_table()) {
        bool claimed = false;
        for (auto alias : split_words(row.aliases)) {
            const std::string word = upper(alias);
            auto [it, fresh] = owner.emplace(word, row.name);
            if (fresh) continue;
            if (it->second == row.name) {
                ADD_FAILURE() << word << " is given twice to " << row.name;
                continue;
            }
            const bool earlier_alias = upper(it->second) != word;
            EXPECT_TRUE(row.has(command_flag::Claims) && earlier_alias)
                << word << " of " << row.name << " is already a word of " << it->second;
            it->second = row.name;
            claimed = true;
        }
        if (row.has(command_flag::Claims)) {
            EXPECT_TRUE(claimed) << row.name << " claims no alias";
        }
    }
    EXPECT_EQ(owner.at("PE"), "PEDIT");
}

TEST(CommandTable, EveryMakerMakesItsOwnCommand) {
    // LEADER and XREF are the words whose objects carry another name.
    for (const auto& row : command_table()) {
        if (!row.make) continue;
        auto object = row.make();
        ASSERT_NE(object, nullptr) << row.name;
        const std::string_view own = row.name == "LEADER" ? "MLEADER"
                                     : row.name == "XREF" ? "XREFLIST"
                                                          : row.name;
        EXPECT_EQ(object->name(), own);
        auto made = catalog().create_command(row.name);
        ASSERT_NE(made, nullptr) << row.name;
        EXPECT_EQ(made->name(), object->name());
    }
}

TEST(CommandCatalog, LaterRowsWinAndUnlistedWordsStartByName) {
    CommandCatalog c = register_commands();
    c.add({"QLINE", "L", std::nullopt, "", command_table().front().make, {}});
    // An unlisted row claims no alias and does not resolve, but starts by its own name.
    EXPECT_EQ(c.resolve_command_name("L"), "LINE");
    EXPECT_FALSE(c.resolve_command_name("QLINE").has_value());
    ASSERT_NE(c.create_command("qline"), nullptr);
    EXPECT_FALSE(c.description("QLINE").has_value());
    // A listed row re-filed under an existing name replaces its maker and keeps earlier aliases.
    c.add({"ZOOM", "", CommandCategory::View, "缩放视图", command_table().front().make, {}});
    ASSERT_NE(c.create_command("Z"), nullptr);
    EXPECT_EQ(c.create_command("Z")->name(), "LINE");
}
