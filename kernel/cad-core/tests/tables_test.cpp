/*
 * Checks the drawing's name-keyed stores: the generic symbol table with its ids and reserved
 * names, the materials, and the dictionaries with their typed entries. Refusals come back as
 * values, inside a variant or as an optional error, so the tests pick out the error and compare
 * its text. Steps inside a test build on one another: ids are handed out in sequence, so an added
 * insert shifts the ids expected after it.
 */
#include <gtest/gtest.h>

#include "cad/core/dictionary.h"
#include "cad/core/style_records.h"
#include "cad/core/symbol_table.h"

using namespace cad::core;

TEST(SymbolTable, InsertReplaceRemoveAndIds) {
    SymbolTable<TextStyle> table({"Standard"});
    TextStyle standard;
    standard.name = "Standard";
    EXPECT_EQ(table.insert_or_replace(standard), 1u);
    TextStyle lower;
    lower.name = "standard";
    EXPECT_EQ(std::get<std::uint64_t>(table.insert(lower)), 2u) << "names are case-sensitive";

    standard.height = 5.0;
    EXPECT_EQ(table.insert_or_replace(standard), 3u) << "a replacing insert takes a new id";
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.get("Standard")->height, 5.0);

    // The refused insert uses up nothing: the stored record still has id 3 afterwards.
    auto dup = table.insert(standard);
    ASSERT_TRUE(std::holds_alternative<TableError>(dup));
    EXPECT_EQ(std::get<TableError>(dup).message(), "record already exists: Standard");
    EXPECT_EQ(table.entry("Standard")->id, 3u);

    // An empty optional means success here, so has_value() being false says the replacement went
    // through.
    standard.height = 7.0;
    EXPECT_FALSE(table.replace(standard).has_value());
    EXPECT_EQ(table.entry("Standard")->id, 3u) << "replace keeps the id";

    auto reserved = table.remove("Standard");
    EXPECT_EQ(std::get<TableError>(reserved).message(), "cannot remove reserved name: Standard");
    auto missing = table.remove("Nope");
    EXPECT_EQ(std::get<TableError>(missing).message(), "record not found: Nope");
    EXPECT_EQ(std::get<TextStyle>(table.remove("standard")).name, "standard");

    SymbolTable<TextStyle> reserved_missing({"Gone"});
    EXPECT_EQ(std::get<TableError>(reserved_missing.remove("Gone")).kind,
              TableError::Kind::ReservedName)
        << "a reserved name is refused before it is looked for";
}

TEST(SymbolTable, IdsNeverZeroAndRenameKeepsId) {
    SymbolTable<TextStyle> table;
    // With the counter at its top value, the insert takes UINT64_MAX and the counter steps over 0
    // to 1, which B then gets.
    table.next_id = UINT64_MAX;
    TextStyle a;
    a.name = "A";
    EXPECT_EQ(table.insert_or_replace(a), UINT64_MAX);
    EXPECT_EQ(table.next_id, 1u);
    TextStyle b;
    b.name = "B";
    table.insert_or_replace(b);
    EXPECT_EQ(table.rename("A", "B")->message(), "record already exists: B");
    EXPECT_EQ(table.rename("X", "C")->message(), "record not found: X");
    EXPECT_FALSE(table.rename("A", "C").has_value());
    EXPECT_EQ(table.entry("C")->id, UINT64_MAX);
    // A rename has to change the name inside the record as well as the key it is stored under.
    EXPECT_EQ(table.get("C")->name, "C");
    EXPECT_FALSE(table.contains("A"));
}

TEST(Materials, TakenNameIsRefused) {
    MaterialTable table;
    Material m;
    m.name = "Global";
    EXPECT_FALSE(add_material(table, m).has_value());
    m.description = "other";
    EXPECT_EQ(add_material(table, m), "Material 'Global' already exists");
    EXPECT_EQ(table.at("Global").description, "");
}

TEST(Dictionaries, StandardNamesIdsAndEntries) {
    DictionaryStore store;
    create_standard_dictionaries(store);
    ASSERT_EQ(store.named.size(), 25u);
    EXPECT_EQ(store.named.at("ACAD_GROUP"), 10000u);
    EXPECT_EQ(store.named.at("ACAD_DETAILVIEWSTYLE"), 10024u);
    // The second call must use up no ids either: the 25 names hold 10000 to 10024, so the next
    // dictionary gets 10025.
    create_standard_dictionaries(store);
    EXPECT_EQ(store.named.size(), 25u) << "present names are skipped";
    std::uint64_t id = store.create_dictionary();
    EXPECT_EQ(id, 10025u);

    XRecordData data{{1, "a"}, {70, "3"}};
    EXPECT_FALSE(store.set_entry(id, std::string(kXRecordDataKey), data).has_value());
    // Setting a key again overwrites it, even with a value of another type: the text takes the
    // place of the pair list.
    EXPECT_FALSE(store.set_entry(id, std::string(kXRecordDataKey), std::string("t")).has_value());
    auto got = store.get_entry(id, std::string(kXRecordDataKey));
    EXPECT_EQ(std::get<std::string>(*std::get<const DictionaryValue*>(got)), "t");
    EXPECT_EQ(std::get<DictionaryError>(store.get_entry(id, "k")).message(), "key not found: k");
    EXPECT_EQ(store.set_entry(1, "k", {})->message(), "dictionary not found");
}
