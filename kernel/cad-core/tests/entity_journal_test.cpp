// The store's change journal: every way a record can change is seen, and only real changes are
// reported.
#include <gtest/gtest.h>

#include "cad/core/document.h"
#include "cad/core/entity_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/transaction.h"

using namespace cad::core;

// Edits a document while a journal is attached, then compares the journal's list with the edits
// made. Records added before attaching supply the earlier states, and ScopedJournal limits
// recording to its block. The list holds net changes in order, so a record only looked at, or
// added and removed again, has no entry.
TEST(EntityJournal, SeesEveryKindOfChange) {
    Document doc;
    const EntityId kept = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    const EntityId moved = add_entity(doc, new_line({0, 0, 0}, {2, 0, 0}));
    const EntityId replaced = add_entity(doc, new_circle({0, 0, 0}, 1));
    const EntityId removed = add_entity(doc, new_point({5, 5, 0}));

    EntityJournal journal;
    EntityId added;
    {
        ScopedJournal attach(doc, journal);
        get_entity(doc, kept);  // looked at through a mutable pointer, not changed
        // The edit goes straight through the pointer, so the old value 2 must be saved before
        // get_entity returns. Reading it at reindex_entity would already give 3.
        std::get<Line>(*get_entity(doc, moved)).end.x = 3;
        reindex_entity(doc, moved);
        replace_entity(doc, replaced, new_circle({0, 0, 0}, 2));
        remove_entity(doc, removed);
        added = add_entity(doc, new_point({1, 1, 0}));
        const EntityId temporary = add_entity(doc, new_point({9, 9, 0}));
        remove_entity(doc, temporary);
    }
    EXPECT_EQ(doc.journal.journal, nullptr);

    auto changes = journal.changes(doc);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].id, moved);
    EXPECT_EQ(std::get<Line>(*changes[0].before).end.x, 2);
    EXPECT_EQ(std::get<Line>(*changes[0].after).end.x, 3);
    EXPECT_EQ(changes[1].id, replaced);
    EXPECT_EQ(changes[2].id, removed);
    EXPECT_TRUE(changes[2].before && !changes[2].after);
    EXPECT_EQ(changes[3].id, added);
    EXPECT_TRUE(!changes[3].before && changes[3].after);
}

TEST(EntityJournal, RollbackAndCopies) {
    Document doc;
    const EntityId line = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    EntityJournal journal;
    ScopedJournal attach(doc, journal);

    begin_transaction(doc);
    replace_entity(doc, line, new_line({0, 0, 0}, {7, 0, 0}));
    add_entity(doc, new_point({1, 1, 0}));
    rollback_transaction(doc);
    EXPECT_EQ(doc.journal.journal, &journal);  // the rollback keeps the live document's journal
    // The replacement and the added point are both undone, so comparing with the present document
    // leaves nothing to report.
    EXPECT_TRUE(journal.changes(doc).empty());

    Document copy = doc;
    EXPECT_EQ(copy.journal.journal, nullptr);
    // The copy has no journal while the original still has one, so equality must leave the
    // attachment out.
    EXPECT_EQ(copy, doc);
}
