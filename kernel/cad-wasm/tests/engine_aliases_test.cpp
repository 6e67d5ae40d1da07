// Command words through the engine: resolving typed words by the command table, and the user's
// aliases added, refused, removed, exported and imported in the .pgp form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using cad::wasm::CadEngine;
using engine_test::j;
using nlohmann::json;

// Checks how the engine resolves command words and how its alias table is changed, exported and
// imported. Each test builds its own engines, so alias changes do not leak between tests. Within a
// test the steps share state and their order matters.
TEST(EngineAliases, TypedWordsResolveThroughTheTable) {
    const CadEngine e;
    // Blanks around a word and its letter case are ignored; an unknown or empty word resolves to
    // an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {" l ", "LINE"}, {"PE", "PEDIT"}, {"mline", "MULTILINE"}, {"DRAWORDERBACK", "DRAWORDER"},
        {"Z", "ZOOM"},   {"FOO", ""},     {"DIMOVERRIDE", ""},    {"", ""},
    };
    for (const auto& [word, name] : cases)
        EXPECT_EQ(e.aliases().resolve_command_name(word), name) << word;
}

TEST(EngineAliases, AddRefuseAndRemove) {
    CadEngine e;
    struct Case {
        const char* alias;
        const char* command;
        const char* message;  // nullptr: accepted
    };
    // The cases run in order on one engine: "q2" is accepted only because "ci" was added before
    // it. Messages show the words in upper case, as they are after normalising.
    const Case cases[] = {
        {"ci", "circle", nullptr},
        {"q2", "ci", nullptr},  // an alias of an alias resolves along the chain
        {"qq", "nothing", "Unknown command: NOTHING"},
        {"line", "circle", "LINE is a command name"},
        {"a b", "LINE", "invalid alias: A B"},
        {"", "LINE", "invalid alias: "},
    };
    for (const auto& c : cases) {
        const json r = j(e.aliases().alias_add(c.alias, c.command));
        if (c.message) {
            EXPECT_EQ(r, (json{{"status", "error"}, {"message", c.message}})) << c.alias;
        } else {
            EXPECT_EQ(r["status"], "ok") << c.alias;
        }
    }
    EXPECT_EQ(e.aliases().resolve_command_name("q2"), "CIRCLE");
    // An added alias also starts its command; cancelling leaves nothing running for the later
    // steps.
    EXPECT_EQ(j(e.commands().begin_command("ci"))["prompt"], "指定圆心");
    e.commands().cancel_command();
    EXPECT_NE(e.aliases().alias_export_pgp().find("CI,\t*CIRCLE\n"), std::string::npos);

    // An alias equal to its command removes the alias; a command name keeps its own entry.
    EXPECT_EQ(j(e.aliases().alias_add("ci", "ci"))["status"], "ok");
    EXPECT_EQ(e.aliases().resolve_command_name("ci"), "");
    EXPECT_EQ(j(e.aliases().alias_add("LINE", "LINE"))["status"], "ok");
    EXPECT_EQ(e.aliases().resolve_command_name("LINE"), "LINE");
    // A command name cannot be removed, but a supplied alias such as L can, and then it no longer
    // starts LINE.
    EXPECT_EQ(j(e.aliases().alias_remove("LINE"))["status"], "error");
    EXPECT_EQ(j(e.aliases().alias_remove("l"))["status"], "ok");
    EXPECT_EQ(j(e.commands().begin_command("L"))["status"], "error");
}

TEST(EngineAliases, PgpRoundTripAndSkippedLines) {
    CadEngine source;
    source.aliases().alias_add("CC", "CIRCLE");
    CadEngine target;
    // With C gone from the target, the import must restore it as well as add CC for the two lists
    // to match.
    target.aliases().alias_remove("C");
    const json all = j(target.aliases().alias_import_pgp(source.aliases().alias_export_pgp()));
    EXPECT_EQ(all["skipped"], 0);
    EXPECT_EQ(j(target.aliases().alias_list()), j(source.aliases().alias_list()));

    // Comments and blank lines are not counted. LL is imported despite its CRLF ending; the line
    // without a comma, the one without a star and the unknown command make three skipped.
    const json some = j(target.aliases().alias_import_pgp(
        "; comment\n\nLL, *LINE\r\nno comma\nX1, LINE\nQ, *NOPE\n"));
    EXPECT_EQ(some, (json{{"status", "ok"},
                          {"imported", 1},
                          {"skipped", 3},
                          {"message", "imported 1, skipped 3"}}));
    EXPECT_EQ(target.aliases().resolve_command_name("ll"), "LINE");
}
