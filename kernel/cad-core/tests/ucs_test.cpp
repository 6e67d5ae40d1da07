/*
 * Checks the table of user coordinate systems: adding, choosing and removing records, and applying
 * one so that its origin and axes are copied into the system variables. A table starts with World
 * as its current record, and World can be neither removed nor altered. Functions that may refuse
 * answer with an error text, which is empty on success.
 */
#include <gtest/gtest.h>

#include "cad/core/ucs.h"

using namespace cad::core;

namespace {

Ucs named(const char* name, double ox) {
    Ucs u = new_world_ucs();
    u.name = name;
    u.origin = {ox, 0, 0};
    return u;
}

}  // namespace

TEST(Ucs, TableOperationsAndTheirRefusals) {
    UcsTable table = new_ucs_table();
    EXPECT_EQ(table.current, "World");
    EXPECT_EQ(table.records.at("World"), new_world_ucs());

    EXPECT_FALSE(add_ucs(table, named("A", 1)).has_value());
    EXPECT_EQ(add_ucs(table, named("A", 2)), "UCS 'A' already exists");
    EXPECT_EQ(set_current_ucs(table, "a"), "UCS 'a' not found") << "names are case-sensitive";
    EXPECT_FALSE(set_current_ucs(table, "A").has_value());

    struct Case {
        const char* name;
        const char* error;
    };
    // A is current during these calls, so the World case shows that its own refusal does not
    // depend on being current.
    const Case cases[] = {
        {"World", "Cannot remove World UCS"},  // even while another UCS is current
        {"A", "Cannot remove current UCS"},
        {"B", "UCS 'B' not found"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::get<std::string>(remove_ucs(table, c.name)), c.error);
    }
    // A can be removed only once another record is current; the removed record is handed back.
    set_current_ucs(table, "World");
    EXPECT_EQ(std::get<Ucs>(remove_ucs(table, "A")).origin.x, 1.0);
}

TEST(Ucs, MakeCurrentMirrorsIntoSysVars) {
    UcsTable table = new_ucs_table();
    SysVars vars = default_sys_vars();

    // Applying a changed World moves the system variables, while the stored record keeps its
    // original values.
    Ucs moved_world = named("World", 5);
    moved_world.y_direction = {0, 0, 1};
    make_ucs_current(table, vars, moved_world);
    EXPECT_EQ(vars.get_sysvar_real("UCSORGX"), 5.0);
    EXPECT_EQ(vars.get_sysvar_real("UCSYDIRZ"), 1.0);
    EXPECT_EQ(table.records.at("World"), new_world_ucs()) << "the World record never changes";
    EXPECT_EQ(table.current, "World");

    make_ucs_current(table, vars, named("Origin", 4));
    EXPECT_EQ(table.current, "Origin");
    make_ucs_current(table, vars, named("Origin", 7));
    EXPECT_EQ(table.current, "Origin") << "re-applying the current name replaces it";
    EXPECT_EQ(table.records.at("Origin").origin.x, 7.0);
    // World and a single Origin: the second call overwrote the first record.
    EXPECT_EQ(table.records.size(), 2u);
    EXPECT_EQ(vars.get_sysvar_real("UCSORGX"), 7.0);
}
