// Document transactions: nested change journals that commit or roll back, innermost first.
#include <gtest/gtest.h>

#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/table_edit.h"
#include "cad/core/transaction.h"

using namespace cad::core;

namespace {

// The flags are cleared and the extents set by hand, so a rollback has to bring these back too.
// The box follows from the shapes: the line runs from x 0 to 10 and the circle reaches up to y = 5
// + 2 = 7.
Document sample() {
    Document doc;
    add_entity(doc, new_line({0, 0, 0}, {10, 0, 0}));
    add_entity(doc, new_circle({5, 5, 0}, 2));
    edit_member<&Document::sys_vars>(doc).set_sysvar_int("OSMODE", 3);
    doc.modified = false;
    doc.extents_dirty = false;
    doc.extents_cache = Bounds{0, 0, 0, 10, 7, 0};
    return doc;
}

}  // namespace

TEST(Transaction, CommitWithoutOneFailsAndRollbackIsQuiet) {
    Document doc = sample();
    const Document before = doc;
    auto err = commit_transaction(doc);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "no active transaction");
    rollback_transaction(doc);
    EXPECT_EQ(doc, before);
}

TEST(Transaction, RollbackRestoresTheDocumentExactly) {
    Document doc = sample();
    const Document before = doc;
    begin_transaction(doc);
    EXPECT_EQ(doc.transactions.size(), 1u);
    // The id is copied, since the edits below change the draw order it is read from.
    EntityId first = doc.draw_order[0];
    EntityId pid = add_entity(doc, new_point({100, 100, 0}));
    printf("first %s point %s d0 %s d1 %s d2 %s\n", first.to_string().c_str(),
           pid.to_string().c_str(), doc.draw_order[0].to_string().c_str(),
           doc.draw_order[1].to_string().c_str(), doc.draw_order[2].to_string().c_str());
    replace_entity(doc, first, new_line({0, 0, 0}, {50, 50, 0}));
    remove_entity(doc, doc.draw_order[1]);
    // Text overwrites the integer 3, so the rollback must restore the value's type along with the
    // value.
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("OSMODE", "x");
    insert_table_record(doc, new_layer("WALLS"));
    edit_member<&Document::groups>(doc)["G"] = Group{"G", {first}};
    edit_member<&Document::layouts>(doc).current_id = 7;
    rollback_transaction(doc);
    // Comparing by member names makes a failure say which part of the document was not restored.
    EXPECT_EQ(differing_members(doc, before), std::vector<std::string>{});
    EXPECT_FALSE(doc.modified);
    // The two sample entities leave the next handle at 3; the handle used by the rolled-back point
    // is given back.
    EXPECT_EQ(doc.next_handle, 3u);
    EXPECT_EQ(doc.sys_vars->get_sysvar_int("OSMODE"), 3);
    EXPECT_FALSE(doc.layers.contains("WALLS"));
    // The restored index answers queries as before.
    EXPECT_TRUE(ids_in_rect(doc, 99, 99, 101, 101).empty());
    // The rectangle surrounds (10, 0), the line's old end. The circle comes down only to y = 3 and
    // stays outside it.
    EXPECT_EQ(ids_in_rect(doc, 9, -1, 11, 1), std::vector<EntityId>{first});
}

TEST(Transaction, CommitKeepsChanges) {
    Document doc = sample();
    begin_transaction(doc);
    EntityId p = add_entity(doc, new_point({}));
    EXPECT_FALSE(commit_transaction(doc));
    EXPECT_TRUE(doc.transactions.empty());
    EXPECT_TRUE(get_entity(doc, p));
    EXPECT_TRUE(doc.modified);
}

// Committing an inner transaction passes its changes to the one around it, which can still discard
// them. Rolling back an inner one drops just what was done since it began.
TEST(Transaction, Nesting) {
    {
        Document doc = sample();
        const Document before = doc;
        begin_transaction(doc);
        begin_transaction(doc);
        add_entity(doc, new_point({}));
        EXPECT_FALSE(commit_transaction(doc));
        EXPECT_EQ(doc.transactions.size(), 1u);
        rollback_transaction(doc);
        EXPECT_EQ(doc, before) << "rolling back the outer discards the committed inner";
    }
    {
        Document doc = sample();
        begin_transaction(doc);
        EntityId kept = add_entity(doc, new_point({}));
        const std::size_t count = doc.entities.size();
        begin_transaction(doc);
        EntityId dropped = add_entity(doc, new_point({}));
        rollback_transaction(doc);
        EXPECT_EQ(doc.transactions.size(), 1u);
        EXPECT_FALSE(get_entity(doc, dropped));
        EXPECT_TRUE(get_entity(doc, kept));
        EXPECT_EQ(doc.entities.size(), count);
    }
}

TEST(Transaction, OpenTransactionsBelongToTheLiveDocument) {
    Document doc = sample();
    begin_transaction(doc);
    begin_transaction(doc);
    const EntityId first = doc.draw_order[0];
    // The entity is edited in place through the reference from get_entity, without replace_entity,
    // and the innermost transaction must still be able to undo it.
    entity_get<Line>(*get_entity(doc, first)).end.x = 99;
    // A copy starts with no open transaction and shares nothing with the live document.
    Document copy = doc;
    EXPECT_TRUE(copy.transactions.empty());
    EXPECT_EQ(copy, doc);
    // The copy has no transaction to roll back, so its line keeps the end at 99.
    rollback_transaction(copy);
    EXPECT_EQ(entity_get<Line>(*get_entity(copy, first)).end.x, 99);
    rollback_transaction(doc);
    // One rollback closes only the inner transaction, where the edit was made; the outer stays
    // open until the commit below.
    EXPECT_EQ(doc.transactions.size(), 1u);
    EXPECT_EQ(entity_get<Line>(*get_entity(doc, first)).end.x, 10);
    // The spatial index must forget the undone end at x = 99 as well.
    EXPECT_EQ(ids_in_rect(doc, 98, -1, 100, 1), std::vector<EntityId>{});
    EXPECT_FALSE(commit_transaction(doc));
}
