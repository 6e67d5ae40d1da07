/*
 * Checks block definitions, the attaching of external references and the wording of document
 * errors. Most checks run through small case tables and compare whole message texts, so a changed
 * word in a message fails here. Rows and steps within a test often build on earlier ones: a name
 * is refused as taken because a previous row attached it, and a block can be replaced because it
 * was stored before. Reordering them can therefore change what is tested.
 */
#include <gtest/gtest.h>

#include "cad/core/block_definition.h"
#include "cad/core/document_errors.h"
#include "cad/core/xref.h"

using namespace cad::core;

TEST(BlockDefinitions, KindAndAnonymousFromName) {
    struct Case {
        const char* name;
        int kind;
        bool anonymous;
    };
    // The letter after the star must be a capital: "*U12" is kind 0 and "*D3" kind 1, both
    // anonymous, while "*u1" falls to kind 2 like an ordinary name. A lone star and the empty name
    // have no letter to look at and must end up there too.
    const Case cases[] = {{"*U12", 0, true}, {"*D3", 1, true},  {"*", 2, false},
                          {"A", 2, false},   {"*u1", 2, false}, {"", 2, false}};
    for (const auto& c : cases) {
        BlockDefinition def = make_block_definition(c.name, {}, {});
        EXPECT_EQ(def.kind, c.kind) << c.name;
        EXPECT_EQ(def.anonymous, c.anonymous) << c.name;
    }
}

TEST(BlockDefinitions, StoreReplacesInPlaceAndRemovalRules) {
    BlockTable table = new_block_table();
    EntityId a = EntityId::random();
    EntityId b = EntityId::random();
    store_block_definition(table, "Door", {a}, {1, 2, 0});
    // Taken between the two stores, so that the check below can tell a replaced entry from one
    // removed and added again.
    std::uint64_t id = table.entry("Door")->id;
    store_block_definition(table, "Door", {a, b}, {3, 4, 0});
    EXPECT_EQ(table.entry("Door")->id, id) << "replacing keeps the entry id";
    EXPECT_EQ(table.get("Door")->entity_ids.size(), 2u);
    EXPECT_EQ(table.get("Door")->base_point, (Point3D{3, 4, 0}));
    EXPECT_EQ(table.get("door"), nullptr) << "names are case-sensitive";

    // Storing replaces a definition of the same name, but inserting refuses it and returns the
    // error in the variant.
    auto dup = insert_block_definition(table, make_block_definition("Door", {}, {}));
    EXPECT_EQ(std::get<TableError>(dup).message(), "record already exists: Door");

    // Stored first, so that the refusal below is due to the name and not to a missing record.
    store_block_definition(table, "*U1", {}, {});
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"*Paper_Space", "cannot remove reserved name: *Paper_Space"},
        {"*U1", "cannot remove reserved name: *U1"},
        {"Window", "record not found: Window"},
    };
    for (const auto& c : cases) {
        // A refused removal returns a TableError; had it gone through, std::get would throw and
        // fail the test.
        EXPECT_EQ(std::get<TableError>(remove_block_definition(table, c.name)).message(), c.error);
    }
    // Comes last because it takes "Door" out of the table. The removed definition is handed back
    // to the caller.
    EXPECT_EQ(std::get<BlockDefinition>(remove_block_definition(table, "Door")).name, "Door");
}

TEST(Xrefs, AttachChecksAndResolvedPaths) {
    struct Case {
        const char* name;
        const char* path;
        const char* base;
        const char* resolved;  // null: refused with `error`
        int path_kind;
        const char* error;
    };
    // The first row lacks both name and path and must be told about the name, which fixes the
    // order of the checks. In H5 the base ends without a forward slash, so one is added even
    // between backslashes. The last row needs the first H1 row to have run.
    const Case cases[] = {
        {"", "", "", nullptr, 0, "XREF load failed: XREF name must not be empty"},
        {"A", "", "", nullptr, 0, "XREF load failed: XREF path must not be empty"},
        {"H1", "house.dxf", "C:/plans", "C:/plans/house.dxf", 2, nullptr},
        {"H2", "house.dxf", "C:/plans/", "C:/plans/house.dxf", 2, nullptr},
        {"H3", "house.dxf", "", "house.dxf", 2, nullptr},
        {"H4", "/data/house.dxf", "C:/plans", "/data/house.dxf", 1, nullptr},
        {"H5", "sub\\house.dxf", "C:\\plans", "C:\\plans/sub\\house.dxf", 1, nullptr},
        {"H1", "other.dxf", "", nullptr, 0, "XREF load failed: XREF 'H1' is already attached"},
    };
    // One table serves all rows; a new one for each would let the second H1 through.
    XrefTable table;
    for (const auto& c : cases) {
        auto got = attach_xref(table, c.name, c.path, c.base);
        if (c.error) {
            EXPECT_EQ(std::get<XrefError>(got).message(), c.error) << c.name;
            // A refused row holds no Xref, so the checks below would throw on it.
            continue;
        }
        const Xref& x = std::get<Xref>(got);
        EXPECT_EQ(x.resolved_path, c.resolved) << c.name;
        EXPECT_EQ(x.path_kind, c.path_kind) << c.name;
        EXPECT_EQ(x.state, XrefState::Loaded);
        EXPECT_FALSE(x.is_overlay);
        EXPECT_EQ(table.records.at(c.name), x);
    }
    EXPECT_EQ(table.records.at("H1").path, "house.dxf") << "the first attachment stays";
    auto overlay = attach_or_overlay_xref(table, "O", "o.dxf", "", true);
    EXPECT_TRUE(std::get<Xref>(overlay).is_overlay);
}

TEST(DocumentErrors, Texts) {
    // The id is parsed from 32 hex digits without hyphens, while the message prints it in groups
    // of 8, 4, 4, 4 and 12.
    EntityId id = std::get<EntityId>(parse_uuid<EntityId>("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(EntityError{}.message(), "entity not found");
    EXPECT_EQ((EntityError{EntityError::Kind::HardReferenced, id}.message()),
              "entity is hard-referenced by EntityId(01234567-89ab-cdef-0123-456789abcdef)");

    // The wrapper passes on the message of the error it holds; just the invalid input gets a
    // prefix.
    EXPECT_EQ(DocumentError{TransactionError{}}.message(), "no active transaction");
    EXPECT_EQ(DocumentError{EntityError{}}.message(), "entity not found");
    EXPECT_EQ(DocumentError{InvalidInput{"x"}}.message(), "Invalid input: x");

    using XK = XrefError::Kind;
    EXPECT_EQ((XrefError{XK::NotFound, "A"}.message()), "XREF 'A' not found");
    EXPECT_EQ((XrefError{XK::HardReferenced, "A"}.message()), "XREF 'A' has hard references");
    EXPECT_EQ((XrefError{XK::Circular, "A -> B -> A"}.message()),
              "Circular XREF detected: A -> B -> A");
    // A depth of 17 is the first past the limit of 16. The text stays empty, as this kind does not
    // print it.
    EXPECT_EQ((XrefError{XK::TooDeep, "", 17}.message()),
              "XREF nesting too deep (now 17, limit 16) — see XREFNEST / XREFMATRIX");

    using BK = BreakError::Kind;
    EXPECT_EQ((BreakError{BK::EntityNotFound, {}}.message()), "EntityNotFound");
    EXPECT_EQ((BreakError{BK::UnsupportedEntityType, "Text"}.message()),
              "UnsupportedEntityType(\"Text\")");
    // The type name is printed in quotes, so a quote, a backslash and a line break inside it must
    // each come out escaped, the line break as a backslash and an n.
    EXPECT_EQ((BreakError{BK::UnsupportedEntityType, "a\"b\\c\n"}.message()),
              "UnsupportedEntityType(\"a\\\"b\\\\c\\n\")");
    EXPECT_EQ((BreakError{BK::PointNotOnEntity, {}}.message()), "PointNotOnEntity");
    EXPECT_EQ((BreakError{BK::InvalidBreakPoints, {}}.message()), "InvalidBreakPoints");
    EXPECT_EQ((BreakError{BK::TransactionFailed, {}}.message()), "TransactionFailed");
}
