// The change journal: every way the drawing can change is seen, only real changes are recorded,
// and undo and redo of what it recorded give back exactly the state before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/core/table_edit.h"
#include "cad/core/transaction.h"

using namespace cad::core;

namespace {

// The document as undo must give it back: everything but the counters that never go back
// (the next handle and table entry numbers are never given twice) and the change flags.
Document comparable(Document doc) {
    doc.next_handle = 0;
    doc.modified = false;
    doc.extents_dirty = false;
    doc.extents_cache.reset();
    doc.layers.next_id = doc.block_definitions.next_id = doc.linetypes.next_id = 0;
    doc.text_styles.next_id = doc.dim_styles.next_id = doc.views.next_id = doc.vports.next_id = 0;
    return doc;
}

struct Drawing {
    Document doc = new_document();
    EntityId a, b, c, d;
    Drawing() {
        (void)insert_table_record(doc, new_layer("Walls"));
        (void)insert_table_record(doc, new_layer("Empty"));
        a = add_entity(doc, new_line({0, 0, 0}, {10, 0, 0}));
        b = add_entity(doc, new_circle({5, 5, 0}, 2));
        c = add_entity(doc, new_line({0, 10, 0}, {10, 10, 0}));
        d = add_entity(doc, new_point({3, 3, 0}));
        put_block_definition(doc, "DOOR", {}, {0, 0, 0});
    }
};

}  // namespace

TEST(ChangeJournal, SeesEveryKindOfChange) {
    Document doc;
    const EntityId kept = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    const EntityId moved = add_entity(doc, new_line({0, 0, 0}, {2, 0, 0}));
    const EntityId replaced = add_entity(doc, new_circle({0, 0, 0}, 1));
    const EntityId removed = add_entity(doc, new_point({5, 5, 0}));

    ChangeJournal journal(doc);
    EntityId added;
    {
        ScopedJournal attach(doc, journal);
        get_entity(doc, kept);  // looked at through a mutable pointer, not changed
        entity_get<Line>(*get_entity(doc, moved)).end.x = 3;  // changed in place, never reindexed
        replace_entity(doc, replaced, new_circle({0, 0, 0}, 2));
        remove_entity(doc, removed);
        added = add_entity(doc, new_point({1, 1, 0}));
        const EntityId temporary = add_entity(doc, new_point({9, 9, 0}));
        remove_entity(doc, temporary);
    }
    EXPECT_EQ(doc.journal.journal, nullptr);

    const UndoStep step = journal.finish(doc);
    ASSERT_EQ(step.size(), 4u);
    const auto& m = std::get<Modified>(step[0]);
    EXPECT_EQ(m.id, moved);
    EXPECT_EQ(entity_get<Line>(m.before).end.x, 2);
    EXPECT_EQ(entity_get<Line>(m.after).end.x, 3);
    EXPECT_EQ(std::get<Modified>(step[1]).id, replaced);
    EXPECT_EQ(std::get<Removed>(step[2]).id(), removed);
    EXPECT_EQ(std::get<Removed>(step[2]).handle, 4u);
    EXPECT_EQ(std::get<Removed>(step[2]).order, 3u);
    EXPECT_EQ(std::get<Added>(step[3]).id(), added);
    EXPECT_EQ(std::get<Added>(step[3]).order, 3u);
    // The line changed in place is found where it now ends: finishing filed it again.
    EXPECT_EQ(ids_in_rect(doc, 2.9, -0.1, 3.1, 0.1), std::vector<EntityId>{moved});
}

TEST(ChangeJournal, RollbackAndCopies) {
    Document doc;
    const EntityId line = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    ChangeJournal journal(doc);
    {
        ScopedJournal attach(doc, journal);
        begin_transaction(doc);
        replace_entity(doc, line, new_line({0, 0, 0}, {7, 0, 0}));
        add_entity(doc, new_point({1, 1, 0}));
        (void)insert_table_record(doc, new_layer("L"));
        rollback_transaction(doc);
        EXPECT_EQ(doc.journal.journal, &journal);  // the rollback keeps the live document's journal

        Document copy = doc;
        EXPECT_EQ(copy.journal.journal, nullptr);
        EXPECT_EQ(copy, doc);
    }
    EXPECT_TRUE(journal.finish(doc).empty());
}

// Every kind of change, alone and together: undo gives back exactly the drawing before (records,
// handles, drawing order, tables, current layer), redo exactly the drawing after, twice over.
TEST(ChangeJournal, UndoAndRedoOfEveryKindOfChangeAreExact) {
    using Change = std::function<void(Drawing&)>;
    struct Case {
        const char* name;
        Change change;
        std::size_t records;
    };
    const Case cases[] = {
        {"add",
         [](Drawing& d) {
             add_entity(d.doc, new_point({1, 1, 0}));
         },
         1},
        {"modify",
         [](Drawing& d) {
             replace_entity(d.doc, d.a, new_line({0, 0, 0}, {4, 4, 0}));
         },
         1},
        {"modify in place",
         [](Drawing& d) { entity_get<Circle>(*get_entity(d.doc, d.b)).radius = 7; }, 1},
        {"erase the first", [](Drawing& d) { remove_entity(d.doc, d.a); }, 1},
        {"erase two in the middle",
         [](Drawing& d) {
             remove_entity(d.doc, d.c);
             remove_entity(d.doc, d.b);
         },
         2},
        {"erase then add",
         [](Drawing& d) {
             remove_entity(d.doc, d.b);
             add_entity(d.doc, new_point({8, 8, 0}));
         },
         2},
        {"erase and file again under a new handle",
         [](Drawing& d) {
             Entity e = *remove_entity(d.doc, d.b);
             add_entity(d.doc, std::move(e));
         },
         2},
        {"bring to front", [](Drawing& d) { set_draw_order_place(d.doc, d.d, 0); }, 1},
        {"send to back", [](Drawing& d) { set_draw_order_place(d.doc, d.a, 99); }, 1},
        {"erase three, the later first",
         [](Drawing& d) {
             remove_entity(d.doc, d.c);
             remove_entity(d.doc, d.a);
             remove_entity(d.doc, d.d);
         },
         3},
        {"erase then move another",
         [](Drawing& d) {
             remove_entity(d.doc, d.b);
             set_draw_order_place(d.doc, d.d, 0);
         },
         2},
        {"erase, file again under a new handle, then move another",
         [](Drawing& d) {
             Entity e = *remove_entity(d.doc, d.b);
             add_entity(d.doc, std::move(e));
             set_draw_order_place(d.doc, d.d, 0);
         },
         3},
        {"add, take what was added away and file it again",
         [](Drawing& d) {
             const EntityId p = add_entity(d.doc, new_point({1, 1, 0}));
             Entity e = *remove_entity(d.doc, p);
             add_entity(d.doc, std::move(e));
         },
         1},
        {"add, erase what was added and erase another",
         [](Drawing& d) {
             const EntityId p = add_entity(d.doc, new_point({1, 1, 0}));
             remove_entity(d.doc, p);
             remove_entity(d.doc, d.a);
         },
         1},
        // The rollback puts the two back at their places, which the step sees as moves: the
        // one standing after the entity erased next ends one place earlier, a move recorded,
        // and with it the other one, back at its own place.
        {"erase inside a transaction rolled back, then erase another",
         [](Drawing& d) {
             begin_transaction(d.doc);
             remove_entity(d.doc, d.a);
             remove_entity(d.doc, d.c);
             rollback_transaction(d.doc);
             remove_entity(d.doc, d.b);
         },
         3},
        {"move and erase",
         [](Drawing& d) {
             set_draw_order_place(d.doc, d.d, 1);
             remove_entity(d.doc, d.a);
         },
         2},
        {"drop two, the later first",
         [](Drawing& d) {
             drop_entity(d.doc, d.c);
             drop_entity(d.doc, d.a);
         },
         2},
        {"drop three in drawing order",
         [](Drawing& d) {
             drop_entity(d.doc, d.a);
             drop_entity(d.doc, d.b);
             drop_entity(d.doc, d.d);
         },
         3},
        {"drop two in drawing order, then one before them",
         [](Drawing& d) {
             drop_entity(d.doc, d.b);
             drop_entity(d.doc, d.c);
             drop_entity(d.doc, d.a);
         },
         3},
        {"add, drop what was added, then drop another",
         [](Drawing& d) {
             const EntityId p = add_entity(d.doc, new_point({1, 1, 0}));
             drop_entity(d.doc, p);
             drop_entity(d.doc, d.a);
         },
         1},
        {"drop, then file a copy under the same id",
         [](Drawing& d) {
             const Entity copy = *get_entity(std::as_const(d.doc), d.b);
             drop_entity(d.doc, d.a);
             drop_entity(d.doc, d.b);
             add_entity(d.doc, copy);
         },
         3},
        {"put a new record",
         [](Drawing& d) {
             put_entity(d.doc, d.b, new_circle({1, 1, 0}, 3));
         },
         1},
        {"put, then put again and drop",
         [](Drawing& d) {
             put_entity(d.doc, d.a, new_line({0, 0, 0}, {4, 4, 0}));
             put_entity(d.doc, d.a, new_line({0, 0, 0}, {5, 5, 0}));
             put_entity(d.doc, d.c, new_line({0, 0, 0}, {6, 6, 0}));
             drop_entity(d.doc, d.c);
         },
         2},
        {"move in the order, then change it",
         [](Drawing& d) {
             set_draw_order_place(d.doc, d.d, 0);
             entity_get<PointEntity>(*get_entity(d.doc, d.d)).location.x = 9;
         },
         2},
        {"move in the order, then put it",
         [](Drawing& d) {
             set_draw_order_place(d.doc, d.b, 3);
             put_entity(d.doc, d.b, new_circle({5, 5, 0}, 4));
         },
         2},
        {"move in the order, then add another",
         [](Drawing& d) {
             set_draw_order_place(d.doc, d.b, 3);
             add_entity(d.doc, new_point({7, 7, 0}));
         },
         2},
        {"add, then move another in the order",
         [](Drawing& d) {
             add_entity(d.doc, new_point({7, 7, 0}));
             set_draw_order_place(d.doc, d.d, 0);
         },
         2},
        {"move in the order, then drop it",
         [](Drawing& d) {
             set_draw_order_place(d.doc, d.a, 2);
             drop_entity(d.doc, d.a);
         },
         1},
        // The second lands where it stood: left out, undo would slide it after the first one's
        // old place.
        {"move two, one landing at its own place",
         [](Drawing& d) {
             place_in_draw_order(d.doc, {{d.d, 0}, {d.b, 1}});
         },
         2},
        {"reverse the whole order",
         [](Drawing& d) {
             place_in_draw_order(d.doc, {{d.d, 0}, {d.c, 1}, {d.b, 2}, {d.a, 3}});
         },
         4},
        // As above, the entity put back stands one place earlier once the first one moves last.
        {"drop inside a transaction rolled back, then move another",
         [](Drawing& d) {
             begin_transaction(d.doc);
             set_draw_order_place(d.doc, d.b, 0);
             drop_entity(d.doc, d.b);
             rollback_transaction(d.doc);
             set_draw_order_place(d.doc, d.a, 3);
         },
         2},
        {"create layer", [](Drawing& d) { (void)insert_table_record(d.doc, new_layer("New")); }, 1},
        {"delete layer", [](Drawing& d) { (void)remove_table_record<Layer>(d.doc, "Empty"); }, 1},
        {"rename layer",
         [](Drawing& d) { (void)rename_table_record<Layer>(d.doc, "Walls", "Outer"); }, 2},
        {"layer colour",
         [](Drawing& d) { edit_table_record<Layer>(d.doc, "Walls")->color = Color::aci(5); }, 1},
        {"current layer", [](Drawing& d) { set_current_layer_name(d.doc, "Walls"); }, 1},
        {"block definition",
         [](Drawing& d) {
             put_block_definition(d.doc, "WINDOW", {d.c}, {1, 1, 0});
             add_entity(d.doc, new_block_entity("WINDOW", {5, 0, 0}, {}));
         },
         2},
        {"block members",
         [](Drawing& d) {
             put_block_definition(d.doc, "DOOR", {d.a}, {0, 0, 0});
         },
         1},
        {"block removed",
         [](Drawing& d) { (void)remove_table_record<BlockDefinition>(d.doc, "DOOR"); }, 1},
        {"text style", [](Drawing& d) { put_table_record(d.doc, TextStyle{.name = "Notes"}); }, 1},
        {"everything at once",
         [](Drawing& d) {
             (void)insert_table_record(d.doc, new_layer("New"));
             set_current_layer_name(d.doc, "New");
             add_entity(d.doc, new_point({1, 1, 0}));
             replace_entity(d.doc, d.c, new_line({0, 0, 0}, {1, 0, 0}));
             remove_entity(d.doc, d.b);
             set_draw_order_place(d.doc, d.d, 0);
             (void)rename_table_record<Layer>(d.doc, "Walls", "Outer");
         },
         8},
    };
    for (const Case& c : cases) {
        Drawing d;
        const Document before = comparable(d.doc);
        const UndoStep step = record_changes(d.doc, [&](Document&) { c.change(d); });
        const Document after = comparable(d.doc);
        EXPECT_EQ(step.size(), c.records) << c.name;
        EXPECT_FALSE(after == before) << c.name;
        for (int round = 0; round < 2; ++round) {
            undo_step(d.doc, step);
            EXPECT_TRUE(comparable(d.doc) == before) << c.name << ", undo " << round;
            redo_step(d.doc, step);
            EXPECT_TRUE(comparable(d.doc) == after) << c.name << ", redo " << round;
        }
    }
}

// A command run's journal holds each input's journal: a record changed by an input is copied
// once for both, while one the run saw earlier keeps the run's older image.
TEST(ChangeJournal, NestedJournalsShareOneImageOfEachRecord) {
    Document doc;
    const EntityId first = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    const EntityId second = add_entity(doc, new_line({0, 0, 0}, {2, 0, 0}));
    ChangeJournal run(doc);
    UndoStep shown;
    {
        ScopedJournal in_run(doc, run);
        ChangeJournal earlier(doc);
        {
            ScopedJournal attach(doc, earlier);
            entity_get<Line>(*get_entity(doc, first)).end.x = 5;
        }
        (void)earlier.finish(doc);
        ChangeJournal input(doc);
        {
            ScopedJournal attach(doc, input);
            entity_get<Line>(*get_entity(doc, first)).end.x = 6;
            entity_get<Line>(*get_entity(doc, second)).end.x = 7;
        }
        shown = input.finish(doc);
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(entity_get<Line>(std::get<Modified>(shown[0]).before).end.x, 5);
    const UndoStep step = run.finish(doc);
    ASSERT_EQ(step.size(), 2u);
    EXPECT_EQ(entity_get<Line>(std::get<Modified>(step[0]).before).end.x, 1);
    EXPECT_EQ(entity_get<Line>(std::get<Modified>(step[1]).before).end.x, 2);
    EXPECT_EQ(&*std::get<Modified>(step[1]).before, &*std::get<Modified>(shown[1]).before);
}

// Entities a step added stay in the store alone until undo takes them out: the step holds no
// copy of them, and what undo takes, any copy of the step (an input's step and its run's step
// are copies) files again, under the same handles and at the same places, as often as asked.
TEST(ChangeJournal, AddedRecordsMoveBetweenTheStoreAndTheStep) {
    Document doc = new_document();
    const EntityId kept = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    const Document before = doc;
    std::vector<EntityId> added;
    const UndoStep step = record_changes(doc, [&](Document& d) {
        for (int i = 0; i < 3; ++i) added.push_back(add_entity(d, new_point({1.0 * i, 2, 0})));
        entity_get<PointEntity>(*get_entity(d, added[1])).location.y = 5;
        remove_entity(d, added[2]);
    });
    const Document after = doc;
    ASSERT_EQ(step.size(), 2u);
    // The entity changed in place after it was filed is found where it is now.
    EXPECT_EQ(ids_in_rect(doc, 0.9, 4.9, 1.1, 5.1), std::vector<EntityId>{added[1]});
    for (const ChangeRecord& r : step) {
        EXPECT_EQ(std::get<Added>(r).record(), nullptr) << "a copy taken of a filed record";
    }
    auto expect_as = [&](const Document& want, int round) {
        EXPECT_EQ(doc.entities, want.entities) << "round " << round;
        EXPECT_EQ(doc.draw_order, want.draw_order) << "round " << round;
        EXPECT_EQ(doc.entities.handle_count(), want.entities.handle_count()) << "round " << round;
        for (auto it = want.entities.begin(); it != want.entities.end(); ++it) {
            EXPECT_EQ(entity_handle(doc, it->first), want.entities.handle_at(it))
                << "round " << round;
        }
    };
    const UndoStep copy = step;
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, round == 0 ? step : copy);
        expect_as(before, round);
        ASSERT_NE(std::get<Added>(copy[1]).record(), nullptr);
        EXPECT_EQ(entity_get<PointEntity>(*std::get<Added>(copy[1]).record()).location.y, 5);
        redo_step(doc, round == 0 ? copy : step);
        expect_as(after, round);
        EXPECT_EQ(std::get<Added>(step[1]).record(), nullptr) << "the record is kept twice";
    }
    EXPECT_EQ(doc.draw_order, (std::vector<EntityId>{kept, added[0], added[1]}));
}

// Undo parks the added records in their slots: nothing is copied or moved, a step let go frees
// the slots for new records, and a redo finds each record wherever the drawing's table went
// meanwhile (moved with the document, or replaced, leaving the records to the step).
TEST(ChangeJournal, UndoneAddedRecordsStayInTheirSlots) {
    for (int how = 0; how < 3; ++how) {
        Document doc = new_document();
        add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
        std::vector<const Entity*> slots;
        auto step = std::make_unique<UndoStep>(record_changes(doc, [&](Document& d) {
            for (int i = 0; i < 3; ++i) {
                const EntityId id = add_entity(d, new_point({1.0 * i, 2, 0}));
                slots.push_back(get_entity(std::as_const(d), id));
            }
        }));
        const Document after = doc;
        const EntityTable::Slot end = doc.entities.slot_end();
        undo_step(doc, *step);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(std::get<Added>((*step)[i]).record(), slots[i]) << "moved out of its slot";
        }
        Document moved;
        if (how == 1) moved = std::move(doc);
        if (how == 2) {
            moved = doc;
            doc = Document();
        }
        Document& now = how == 0 ? doc : moved;
        if (how == 0) {
            // A step let go frees the slots its records were parked in.
            step.reset();
            for (int i = 0; i < 3; ++i) add_entity(now, new_point({0, 0, 0}));
            EXPECT_EQ(now.entities.slot_end(), end);
            continue;
        }
        redo_step(now, *step);
        EXPECT_EQ(now.entities, after.entities);
        EXPECT_EQ(now.draw_order, after.draw_order);
        for (auto it = after.entities.begin(); it != after.entities.end(); ++it)
            EXPECT_EQ(entity_handle(now, it->first), after.entities.handle_at(it));
        if (how == 1) {
            EXPECT_EQ(get_entity(std::as_const(now), std::get<Added>((*step)[2]).id()), slots[2]);
        }
    }
}

// The notes of entities a step filed are indexed only when something notes one of them again:
// whatever the step then does to one of the copies (changes it, takes it out, files it again,
// moves it in the drawing order), alone or under an enclosing journal, undo and redo give back
// the drawing as it was before and after.
TEST(ChangeJournal, EntitiesFiledThenChangedInTheSameStepUndoAndRedo) {
    const std::vector<std::function<void(Document&, const EntityId&)>> afterwards = {
        [](Document&, const EntityId&) {},
        [](Document& d, const EntityId& id) {
            entity_get<PointEntity>(*get_entity(d, id)).location.y = 9;
        },
        [](Document& d, const EntityId& id) { remove_entity(d, id); },
        [](Document& d, const EntityId& id) { drop_entity(d, id); },
        [](Document& d, const EntityId& id) {
            const EntityHandle handle = *entity_handle(d, id);
            restore_entity(d, *remove_entity(d, id), handle);
        },
        [](Document& d, const EntityId& id) { set_draw_order_place(d, id, 0); },
    };
    for (std::size_t what = 0; what < afterwards.size(); ++what) {
        for (const bool nested : {false, true}) {
            Document doc = new_document();
            add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
            add_entity(doc, new_line({0, 0, 0}, {2, 0, 0}));
            const Document before = comparable(doc);
            ChangeJournal outer(doc);
            UndoStep step;
            {
                std::optional<ScopedJournal> around;
                if (nested) around.emplace(doc, outer);
                step = record_changes(doc, [&](Document& d) {
                    std::vector<EntityId> added;
                    expect_entity_changes(d, 3);
                    for (int i = 0; i < 3; ++i)
                        added.push_back(add_entity(d, new_point({1.0 * i, 2, 0})));
                    afterwards[what](d, added[1]);
                    add_entity(d, new_point({7, 7, 0}));
                });
            }
            if (nested) step = outer.finish(doc);
            const Document after = comparable(doc);
            for (int round = 0; round < 2; ++round) {
                undo_step(doc, step);
                EXPECT_TRUE(comparable(doc) == before) << what << nested << round;
                redo_step(doc, step);
                EXPECT_TRUE(comparable(doc) == after) << what << nested << round;
            }
        }
    }
}

// A record only moved in the drawing order is not copied; changed or erased later in the run,
// by another input, the run's step still holds it as it was before the run.
TEST(ChangeJournal, NestedJournalsKeepTheRecordOfAnEntityOnlyMoved) {
    for (const bool erase : {false, true}) {
        Document doc;
        const EntityId first = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
        const EntityId second = add_entity(doc, new_line({0, 0, 0}, {2, 0, 0}));
        const Document before = comparable(doc);
        ChangeJournal run(doc);
        UndoStep moved, changed;
        {
            ScopedJournal in_run(doc, run);
            ChangeJournal input(doc);
            {
                ScopedJournal attach(doc, input);
                set_draw_order_place(doc, second, 0);
            }
            moved = input.finish(doc);
            ChangeJournal next(doc);
            {
                ScopedJournal attach(doc, next);
                if (erase) {
                    drop_entity(doc, second);
                } else {
                    put_entity(doc, second, new_line({0, 0, 0}, {7, 0, 0}));
                }
            }
            changed = next.finish(doc);
        }
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<Reordered>(moved[0]));
        ASSERT_EQ(changed.size(), 1u);
        const UndoStep step = run.finish(doc);
        if (erase) {
            ASSERT_EQ(step.size(), 1u);
            const auto& removed = std::get<Removed>(step[0]);
            EXPECT_EQ(entity_get<Line>(removed.record()).end.x, 2);
            EXPECT_EQ(removed.order, 1u);
            // The record handed to the input's journal is the one image both steps hold.
            EXPECT_EQ(&removed.record(), &std::get<Removed>(changed[0]).record());
        } else {
            ASSERT_EQ(step.size(), 2u);
            EXPECT_EQ(entity_get<Line>(std::get<Modified>(step[0]).before).end.x, 2);
            EXPECT_TRUE(std::holds_alternative<Reordered>(step[1]));
        }
        const Document after = comparable(doc);
        undo_step(doc, step);
        EXPECT_TRUE(comparable(doc) == before) << erase;
        redo_step(doc, step);
        EXPECT_TRUE(comparable(doc) == after) << erase;
        (void)first;
    }
}

// A journal rolled back after records were dropped, put and moved puts every one back as it was.
TEST(ChangeJournal, RollBackAfterDropPutAndMove) {
    Drawing d;
    const Document before = comparable(d.doc);
    ChangeJournal journal(d.doc);
    {
        ScopedJournal attach(d.doc, journal);
        set_draw_order_place(d.doc, d.c, 0);
        put_entity(d.doc, d.b, new_circle({0, 0, 0}, 9));
        drop_entity(d.doc, d.a);
        drop_entity(d.doc, d.c);
    }
    journal.roll_back(d.doc);
    EXPECT_TRUE(comparable(d.doc) == before);
}

TEST(ChangeJournal, NothingChangedRecordsNothing) {
    Drawing d;
    const UndoStep step = record_changes(d.doc, [&](Document& doc) {
        get_entity(doc, d.a);
        replace_entity(doc, d.b, *get_entity(doc, d.b));
        set_draw_order_place(doc, d.c, 2);  // where it already is
        (void)edit_table_record<Layer>(doc, "Walls");
        (void)insert_table_record(doc, new_layer("Walls"));  // refused: the name is taken
        set_current_layer_name(doc, "0");
        const EntityId t = add_entity(doc, new_point({}));
        remove_entity(doc, t);
    });
    EXPECT_TRUE(step.empty());
}

TEST(ChangeJournal, NaNEqualsNaNAtTheSamePlaceOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Entity a = new_line({nan, 0, 0}, {1, 1, 0});
    EXPECT_FALSE(a == a);  // why operator== alone cannot tell "unchanged"
    EXPECT_TRUE(same_entity(a, a));
    Entity moved = a;
    entity_get<Line>(moved).end.x = 2;
    EXPECT_FALSE(same_entity(a, moved));
    Entity elsewhere = new_line({0, nan, 0}, {1, 1, 0});
    EXPECT_FALSE(same_entity(a, elsewhere));
    EXPECT_FALSE(same_entity(a, new_circle({}, 1)));

    Document doc;
    const EntityId id = add_entity(doc, a);
    EXPECT_TRUE(record_changes(doc, [&](Document& d) { get_entity(d, id); }).empty());
}

// The equality decides with the first real that differs, and must still look past a width the
// record does not hold, past NaNs shared at one place and at fields that are not reals.
TEST(ChangeJournal, SameEntityAcrossRealsWidthsAndTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto width = [](Entity e, LineWeight w) {
        entity_props(e).lineweight = w;
        return e;
    };
    Polyline ring;
    ring.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ring.bulges = {0, nan, 0};
    ring.closed = true;
    const Entity line = new_line({nan, 0, 0}, {1, 1, 0});
    const Entity text = new_text({0, 0, 0}, "A", nan);
    const struct {
        const char* what;
        Entity a;
        std::function<void(Entity&)> change;
        bool same;
    } cases[] = {
        {"a NaN shared, the rest equal", line, [](Entity&) {}, true},
        {"a NaN shared, a later real differs", line,
         [](Entity& e) { entity_get<Line>(e).end.y = 2; }, false},
        {"widths not held differ", width(line, {0.3, LineWeight::Kind::ByLayer}),
         [](Entity& e) { entity_props(e).lineweight.mm = 0.5; }, true},
        {"widths held differ", width(line, LineWeight::value(0.3)),
         [](Entity& e) { entity_props(e).lineweight.mm = 0.5; }, false},
        {"a NaN bulge shared, a vertex differs", ring,
         [](Entity& e) { entity_get<Polyline>(e).vertices[2].x = 2; }, false},
        {"a NaN bulge shared, vertices equal", ring, [](Entity&) {}, true},
        {"texts differ, reals equal", text, [](Entity& e) { entity_get<TextEntity>(e).text = "B"; },
         false},
        {"texts equal, a NaN height shared", text, [](Entity&) {}, true},
    };
    for (const auto& c : cases) {
        Entity b = c.a;
        c.change(b);
        EXPECT_EQ(same_entity(c.a, b), c.same) << c.what;
        EXPECT_EQ(same_entity(b, c.a), c.same) << c.what;
    }
}

TEST(ChangeJournal, UndoingAnInsertOfAnExistingBlockKeepsTheDefinition) {
    Document doc;
    put_block_definition(doc, "DOOR", {}, {0, 0, 0});
    add_entity(doc, new_block_entity("DOOR", {0, 0, 0}, {}));  // an earlier reference
    Entity second = new_block_entity("DOOR", {5, 0, 0}, {});
    const UndoStep step = record_changes(doc, [&](Document& d) { add_entity(d, second); });
    undo_step(doc, step);
    EXPECT_FALSE(get_entity(doc, entity_id(second)));
    EXPECT_TRUE(doc.block_definitions.contains("DOOR"));
}

// Entities removed at scattered places, in any order and more than a few at once, go back to
// exactly their old places on undo, and leave them again on redo.
TEST(ChangeJournal, ErasedEntitiesReturnToTheirPlacesInTheDrawingOrder) {
    // Runs in drawing order past block ends, every second one, all of them backwards: erasing
    // follows a run through the order, and undo puts a whole drawing back in one pass.
    auto run = [](std::size_t from, std::size_t to, std::size_t step) {
        std::vector<std::size_t> places;
        if (from <= to) {
            for (std::size_t at = from; at < to; at += step) places.push_back(at);
        } else {
            for (std::size_t at = from; at-- > to;) places.push_back(at);
        }
        return places;
    };
    struct Case {
        std::size_t count;
        std::vector<std::size_t> places;
    };
    const std::vector<Case> cases = {
        {20, {3, 1, 2}},
        {20, {0, 19}},
        {20, {19, 0, 10}},
        {20, {5, 4, 3, 2, 1, 0, 6, 7, 8, 9, 10, 11}},
        {20, {18, 2, 16, 4, 14, 6, 12, 8, 10}},
        {20, run(0, 20, 1)},
        {700, run(0, 700, 1)},
        {700, run(100, 650, 2)},
        {700, run(700, 0, 1)},
        {700, run(300, 700, 1)},
        // Steps large enough that undo and redo file and unfile the ids all at once.
        {5000, run(0, 5000, 1)},
        {5000, run(5000, 0, 1)},
        {9000, run(100, 9000, 2)},
    };
    for (const Case& c : cases) {
        // The store's erase (what ERASE runs) and its plain removal alike.
        for (const bool drop : {true, false}) {
            Document doc = new_document();
            std::vector<EntityId> ids;
            for (std::size_t i = 0; i < c.count; ++i)
                ids.push_back(add_entity(doc, new_point({1.0 * i, 0, 0})));
            const std::vector<EntityId> order_before(doc.draw_order);
            const UndoStep step = record_changes(doc, [&](Document& d) {
                for (std::size_t at : c.places) {
                    if (drop) {
                        drop_entity(d, ids[at]);
                    } else {
                        remove_entity(d, ids[at]);
                    }
                }
            });
            const std::vector<EntityId> order_after(doc.draw_order);
            const std::string what =
                std::to_string(c.places.size()) + " of " + std::to_string(c.count) + " removed";
            ASSERT_EQ(order_after.size(), c.count - c.places.size()) << what;
            for (std::size_t at : c.places) EXPECT_FALSE(get_entity(std::as_const(doc), ids[at]));
            undo_step(doc, step);
            EXPECT_EQ(doc.draw_order, order_before) << what;
            EXPECT_EQ(doc.entities.size(), c.count) << what;
            for (std::size_t at : c.places) {
                const Entity* back = get_entity(std::as_const(doc), ids[at]);
                ASSERT_TRUE(back && entity_id(*back) == ids[at]) << what << ", at " << at;
            }
            redo_step(doc, step);
            EXPECT_EQ(doc.draw_order, order_after) << what;
            for (std::size_t at : c.places) {
                ASSERT_FALSE(get_entity(std::as_const(doc), ids[at])) << what << ", at " << at;
            }
            undo_step(doc, step);
            EXPECT_EQ(doc.draw_order, order_before) << what << ", undone again";
        }
    }
}

// A large step that both takes entities away and adds others (as an explode does), one of them
// taken away and filed again under its own id, is undone and redone whole: every id finds its
// record, and the drawing order is as it was each time.
TEST(ChangeJournal, LargeStepsOfAddedAndRemovedEntitiesUndoAndRedoWhole) {
    Document doc = new_document();
    std::vector<EntityId> ids;
    for (int i = 0; i < 6000; ++i) ids.push_back(add_entity(doc, new_point({1.0 * i, 0, 0})));
    const EntityId again = ids[4000];
    std::vector<EntityId> added;
    const std::vector<EntityId> order_before(doc.draw_order);
    const UndoStep step = record_changes(doc, [&](Document& d) {
        for (int i = 0; i < 6000; i += 2) {
            drop_entity(d, ids[i]);
            added.push_back(add_entity(d, new_point({1.0 * i, 1, 0})));
        }
        // Filed again under its own id (and a new handle) after it was taken away.
        Entity back = new_point({-1, -1, 0});
        entity_props(back).id = again;
        add_entity(d, std::move(back));
    });
    const std::vector<EntityId> order_after(doc.draw_order);
    ASSERT_GE(step.size(), 6000u);
    const auto expect_found = [&](bool edited, const std::string& what) {
        for (int i = 0; i < 6000; ++i) {
            const bool there = !edited || i % 2 == 1 || ids[i] == again;
            const Entity* e = get_entity(std::as_const(doc), ids[i]);
            ASSERT_EQ(e != nullptr, there) << what << ", at " << i;
            if (e) EXPECT_EQ(entity_id(*e), ids[i]) << what << ", at " << i;
        }
        for (const EntityId& id : added)
            ASSERT_EQ(get_entity(std::as_const(doc), id) != nullptr, edited) << what;
        EXPECT_EQ(entity_get<PointEntity>(*get_entity(std::as_const(doc), again)).location.y,
                  edited ? -1 : 0)
            << what;
        EXPECT_EQ(doc.entities.size(), edited ? 6000u + 1 : 6000u) << what;
    };
    expect_found(true, "edited");
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        EXPECT_EQ(doc.draw_order, order_before);
        expect_found(false, "undone");
        redo_step(doc, step);
        EXPECT_EQ(doc.draw_order, order_after);
        expect_found(true, "redone");
    }
}

// An edit that replaces each record in a transaction of its own (an explode) parks what it
// replaces: past 65,535 transactions the step still holds them all, a transaction rolled back
// keeps its record stored, and undo and redo give back each drawing exactly.
TEST(ChangeJournal, RecordsReplacedOneTransactionEachUndoAndRedoWhole) {
    constexpr int kCount = 66000;
    Document doc = new_document();
    std::vector<EntityId> ids;
    for (int i = 0; i < kCount; ++i) ids.push_back(add_entity(doc, new_point({1.0 * i, 0, 0})));
    const Document before = comparable(doc);
    constexpr int kKept = 1234;  // its transaction is rolled back
    const UndoStep step = record_changes(doc, [&](Document& d) {
        for (int i = 0; i < kCount; ++i) {
            begin_transaction(d);
            ASSERT_FALSE(discard_entity(d, ids[i]).has_value());
            add_entity(d, new_point({1.0 * i, 1, 0}));
            if (i == kKept) {
                rollback_transaction(d);
            } else {
                ASSERT_FALSE(commit_transaction(d).has_value());
            }
        }
    });
    const Document after = comparable(doc);
    ASSERT_EQ(doc.entities.size(), static_cast<std::size_t>(kCount));
    ASSERT_NE(get_entity(std::as_const(doc), ids[kKept]), nullptr);
    EXPECT_EQ(get_entity(std::as_const(doc), ids[kKept + 1]), nullptr);
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        ASSERT_TRUE(comparable(doc) == before) << "round " << round;
        redo_step(doc, step);
        ASSERT_TRUE(comparable(doc) == after) << "round " << round;
    }
}

// Records filed under ids made for them are noted without a look-up, also among records parked
// and not yet indexed, and in transactions of their own: one changed, one taken out and one that
// replaces a record parked in the same step are still undone and redone exactly.
TEST(ChangeJournal, RecordsFiledUnderNewIdsUndoAndRedoWholeAmongParkedOnes) {
    Document doc = new_document();
    std::vector<EntityId> ids;
    for (int i = 0; i < 400; ++i) ids.push_back(add_entity(doc, new_point({1.0 * i, 0, 0})));
    const Document before = comparable(doc);
    std::vector<EntityId> pieces;
    const UndoStep step = record_changes(doc, [&](Document& d) {
        for (int i = 0; i < 100; ++i) ASSERT_FALSE(discard_entity(d, ids[i]).has_value());
        pieces.push_back(add_entity_with_new_id(d, new_point({0, 5, 0})));
        for (int i = 100; i < 400; ++i) {
            begin_transaction(d);
            ASSERT_FALSE(discard_entity(d, ids[i]).has_value());
            pieces.push_back(add_entity_with_new_id(d, new_point({1.0 * i, 1, 0})));
            pieces.push_back(add_entity_with_new_id(d, new_point({1.0 * i, 2, 0})));
            ASSERT_FALSE(commit_transaction(d).has_value());
        }
        replace_entity(d, pieces[7], new_point({-1, -1, 0}));
        remove_entity(d, pieces[8]);
        begin_transaction(d);
        ASSERT_FALSE(discard_entity(d, pieces[9]).has_value());
        pieces.push_back(add_entity_with_new_id(d, new_point({-2, -2, 0})));
        ASSERT_FALSE(commit_transaction(d).has_value());
    });
    const Document after = comparable(doc);
    ASSERT_EQ(doc.entities.size(), 1u + 600u - 2u + 1u);
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        ASSERT_TRUE(comparable(doc) == before) << "round " << round;
        redo_step(doc, step);
        ASSERT_TRUE(comparable(doc) == after) << "round " << round;
    }
}

// Many entities filed one after another (a copy) make one record of the step, which undo and
// redo treat as the records of each: places, handles and records come back exactly, also for an
// entity that left the slot it was filed in.
TEST(ChangeJournal, LargeRunsOfAddedEntitiesUndoAndRedoAsOneRecord) {
    Document doc = new_document();
    for (int i = 0; i < 10; ++i) add_entity(doc, new_line({0, 1.0 * i, 0}, {1, 1.0 * i, 0}));
    const std::vector<EntityId> order_before(doc.draw_order);
    std::vector<EntityId> added;
    const UndoStep step = record_changes(doc, [&](Document& d) {
        for (int i = 0; i < 3000; ++i) added.push_back(add_entity(d, new_point({1.0 * i, 2, 0})));
    });
    ASSERT_EQ(step.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<AddedRun>(step[0]));
    EXPECT_EQ(std::get<AddedRun>(step[0]).size(), 3000u);
    EXPECT_EQ(changed_entity_count(step[0]), 3000u);
    const std::vector<EntityId> order_after(doc.draw_order);
    std::vector<EntityHandle> handles;
    for (const EntityId& id : added) handles.push_back(*entity_handle(doc, id));
    const auto expect_added = [&](bool there, const std::string& what) {
        EXPECT_EQ(doc.draw_order, there ? order_after : order_before) << what;
        EXPECT_EQ(doc.entities.size(), there ? 3010u : 10u) << what;
        for (std::size_t i = 0; there && i < added.size(); ++i) {
            ASSERT_EQ(entity_handle(doc, added[i]), handles[i]) << what << ", at " << i;
            EXPECT_EQ(entity_get<PointEntity>(*get_entity(std::as_const(doc), added[i])).location.x,
                      1.0 * i)
                << what << ", at " << i;
        }
    };
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        expect_added(false, "undone");
        redo_step(doc, step);
        expect_added(true, "redone");
    }

    // One of them taken out and filed again elsewhere, another entity in its old slot.
    const EntityId moved = added[1500];
    const EntityTable::Slot old_slot = doc.entities.find(moved).slot();
    Entity record = *remove_entity(doc, moved);
    const EntityId filler = add_entity(doc, new_line({5, 5, 0}, {6, 6, 0}));
    ASSERT_EQ(doc.entities.find(filler).slot(), old_slot);
    restore_entity(doc, std::move(record), handles[1500]);
    ASSERT_TRUE(remove_entity(doc, filler));
    undo_step(doc, step);
    EXPECT_FALSE(doc.entities.contains(moved));
    EXPECT_EQ(doc.entities.size(), 10u);
    redo_step(doc, step);
    EXPECT_EQ(entity_handle(doc, moved), handles[1500]);
    EXPECT_EQ(doc.entities.size(), 3010u);
}

// A step holds the variables it changed, one by one, and no settings: undo and redo put back only
// those, so a variable changed after the step (or a setting changed at any time) keeps its value.
TEST(ChangeJournal, VariablesAreRecordedOneByOne) {
    using Vars = std::function<void(SysVars&)>;
    struct Case {
        const char* name;
        Vars change;
        std::vector<std::string> recorded;  // the names in the step's SysVarsChanged
        bool layer_record = false;          // a CurrentLayerChanged instead
        bool read_only_recorded = false;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"one variable", [](SysVars& v) { v.set_sysvar_real("LTSCALE", 2); }, {"LTSCALE"}},
        {"a new name", [](SysVars& v) { v.set_sysvar_str("FOO", "bar"); }, {"FOO"}},
        {"a name removed", [](SysVars& v) { v.values.erase("PDMODE"); }, {"PDMODE"}},
        {"same number, other type",
         [](SysVars& v) { v.set_sysvar_int("LTSCALE", 1); },
         {"LTSCALE"}},
        {"set and set back",
         [](SysVars& v) {
             v.set_sysvar_real("LTSCALE", 2);
             v.set_sysvar_real("LTSCALE", 1);
         },
         {}},
        {"NaN again", [nan](SysVars& v) { v.set_sysvar_real("NANVAR", nan); }, {}},
        {"a setting alone", [](SysVars& v) { v.set_sysvar_int("OSMODE", 7); }, {}},
        {"settings beside a variable",
         [](SysVars& v) {
             v.set_sysvar_int("ORTHOMODE", 1);
             v.set_sysvar_real("DIMSCALE", 4);
             v.set_sysvar_int("GRIDMODE", 1);
         },
         {"DIMSCALE"}},
        {"the current layer alone",
         [](SysVars& v) { v.set_sysvar_str("CLAYER", "Walls"); },
         {},
         true},
        {"the current layer and another",
         [](SysVars& v) {
             v.set_sysvar_str("CLAYER", "Walls");
             v.set_sysvar_real("TEXTSIZE", 5);
         },
         {"CLAYER", "TEXTSIZE"}},
        {"the current layer as a number",
         [](SysVars& v) { v.set_sysvar_int("CLAYER", 3); },
         {"CLAYER"}},
        {"a read-only name",
         [](SysVars& v) { v.read_only_names.insert("LTSCALE"); },
         {},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        edit_member<&Document::sys_vars>(d.doc).set_sysvar_real("NANVAR", nan);
        const SysVars before = d.doc.sys_vars;
        const UndoStep step = record_changes(
            d.doc, [&](Document& doc) { c.change(edit_member<&Document::sys_vars>(doc)); });
        SysVars after = d.doc.sys_vars;

        std::vector<std::string> recorded;
        bool read_only = false, layer = false;
        for (const ChangeRecord& r : step) {
            if (const auto* s = std::get_if<SysVarsChanged>(&r)) {
                for (const SysVarChange& v : s->changes) recorded.push_back(v.name);
                read_only = s->read_only_before->has_value();
            }
            layer = layer || std::holds_alternative<CurrentLayerChanged>(r);
            EXPECT_FALSE(std::holds_alternative<MembersChanged>(r)) << "the whole store again";
        }
        EXPECT_EQ(recorded, c.recorded);
        EXPECT_EQ(layer, c.layer_record);
        EXPECT_EQ(read_only, c.read_only_recorded);

        // Changed after the step: undo and redo leave these alone.
        auto& later = edit_member<&Document::sys_vars>(d.doc);
        later.set_sysvar_int("UNRELATED", 42);
        later.set_sysvar_int("OSMODE", 99);
        const auto expect_step_side = [&](const SysVars& want) {
            SysVars got = d.doc.sys_vars;
            EXPECT_EQ(got.get_sysvar_int("UNRELATED"), 42);
            got.values.erase("UNRELATED");
            // A setting the step changed stays at whatever it is now.
            EXPECT_EQ(got.get_sysvar_int("OSMODE"), 99);
            SysVars w = want;
            got.values.erase("OSMODE");
            w.values.erase("OSMODE");
            // NaN != NaN: compare the rest with the NaN taken out.
            EXPECT_TRUE(std::isnan(*got.get_sysvar_real("NANVAR")));
            got.values.erase("NANVAR");
            w.values.erase("NANVAR");
            for (const char* setting : {"ORTHOMODE", "GRIDMODE"}) {
                got.values.erase(setting);
                w.values.erase(setting);
            }
            EXPECT_EQ(got.values, w.values);
            EXPECT_EQ(got.read_only_names, w.read_only_names);
        };
        undo_step(d.doc, step);
        expect_step_side(before);
        redo_step(d.doc, step);
        expect_step_side(after);
    }
}

namespace {

// Moves a line along x: the kind of change an edit hands the journal as a map.
// Said to change only reals, the journal may keep those alone of a line it maps.
class ShiftLine final : public RecordMap {
public:
    explicit ShiftLine(double dx, bool reals_only = false) : dx_(dx), reals_only_(reals_only) {}
    void apply(Entity& record) const override {
        Line& l = entity_get<Line>(record);
        l.start.x += dx_;
        l.end.x += dx_;
    }
    bool changes_reals_only(const Entity&) const override { return reals_only_; }

private:
    double dx_;
    bool reals_only_;
};

// Changes the record as an edit does: taken through get_entity, then filed again.
void stretch_line(Document& doc, const EntityId& id, double end_x) {
    entity_get<Line>(*get_entity(doc, id)).end.x = end_x;
    reindex_entity(doc, id);
}

void shift_line(Document& doc, const EntityId& id, const std::shared_ptr<const RecordMap>& map) {
    map->apply(*get_entity(doc, id));
    reindex_mapped_entity(doc, id, map);
}

}  // namespace

// A record changed only by a map is recorded as its image and the map; changed also before or
// after it in the step, or seen earlier by an enclosing journal, it is recorded whole. Either way
// undo gives the drawing before, redo the drawing after, and both again after each other.
TEST(ChangeJournal, MappedChangesUndoAndRedoExactly) {
    const auto shift = std::make_shared<const ShiftLine>(10.0);
    enum class Want { Mapped, Modified };
    const struct {
        const char* what;
        std::function<void(Document&, const EntityId&)> before_input;  // in the run, earlier
        std::function<void(Document&, const EntityId&)> input;
        Want input_record;
        Want run_record;
    } cases[] = {
        {"mapped", nullptr, [&](Document& doc, const EntityId& id) { shift_line(doc, id, shift); },
         Want::Mapped, Want::Mapped},
        {"changed, then mapped", nullptr,
         [&](Document& doc, const EntityId& id) {
             stretch_line(doc, id, 4);
             shift_line(doc, id, shift);
         },
         Want::Modified, Want::Modified},
        {"mapped, then changed", nullptr,
         [&](Document& doc, const EntityId& id) {
             shift_line(doc, id, shift);
             stretch_line(doc, id, 30);
         },
         Want::Modified, Want::Modified},
        {"changed by an earlier input",
         [](Document& doc, const EntityId& id) { stretch_line(doc, id, 4); },
         [&](Document& doc, const EntityId& id) { shift_line(doc, id, shift); }, Want::Mapped,
         Want::Modified},
    };
    for (const auto& c : cases) {
        Document doc;
        const EntityId id = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
        const EntityId other = add_entity(doc, new_line({0, 5, 0}, {1, 5, 0}));
        const Document at_start = comparable(doc);
        ChangeJournal run(doc);
        UndoStep shown;
        Document before_input;
        {
            ScopedJournal in_run(doc, run);
            if (c.before_input) {
                ChangeJournal earlier(doc);
                {
                    ScopedJournal attach(doc, earlier);
                    c.before_input(doc, id);
                }
                (void)earlier.finish(doc);
            }
            before_input = comparable(doc);
            ChangeJournal input(doc);
            {
                ScopedJournal attach(doc, input);
                c.input(doc, id);
                shift_line(doc, other, shift);
            }
            shown = input.finish(doc);
        }
        const UndoStep whole = run.finish(doc);
        const Document after = comparable(doc);
        ASSERT_EQ(shown.size(), 2u) << c.what;
        ASSERT_EQ(whole.size(), 2u) << c.what;
        EXPECT_EQ(std::holds_alternative<Mapped>(shown[0]), c.input_record == Want::Mapped)
            << c.what;
        EXPECT_EQ(std::holds_alternative<Mapped>(whole[0]), c.run_record == Want::Mapped) << c.what;
        EXPECT_TRUE(std::holds_alternative<Mapped>(shown[1])) << c.what;
        EXPECT_TRUE(std::holds_alternative<Mapped>(whole[1])) << c.what;
        const std::pair<const UndoStep*, const Document*> sides[] = {{&shown, &before_input},
                                                                     {&whole, &at_start}};
        for (const auto& [step, start] : sides) {
            for (int round = 0; round < 2; ++round) {
                undo_step(doc, *step);
                EXPECT_TRUE(comparable(doc) == *start) << c.what << " undo " << round;
                redo_step(doc, *step);
                EXPECT_TRUE(comparable(doc) == after) << c.what << " redo " << round;
            }
        }
        // The spatial index follows: a window finds both lines where redo left them only.
        EXPECT_EQ(entities_in_rect(doc, 9.5, -1, 40, 6).size(), 2u) << c.what;
        EXPECT_EQ(entities_in_rect(doc, -1, -1, 2, 6).size(), 0u) << c.what;
    }
}

// Records changed in place come back by undo and redo where the spatial index finds them: a
// change of properties alone keeps the box, one of geometry files the record again each time.
TEST(ChangeJournal, ChangedRecordsKeepTheSpatialIndexTrue) {
    Document doc = new_document();
    const EntityId coloured = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    const EntityId moved = add_entity(doc, new_line({0, 2, 0}, {1, 2, 0}));
    const UndoStep step = record_changes(doc, [&](Document& d) {
        Entity blue = *get_entity(std::as_const(d), coloured);
        entity_props(blue).color = Color::aci(5);
        put_entity(d, coloured, std::move(blue));
        replace_entity(d, moved, new_line({20, 2, 0}, {21, 2, 0}));
    });
    ASSERT_EQ(step.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Modified>(step[0]));
    ASSERT_TRUE(std::holds_alternative<Modified>(step[1]));
    const auto found = [&](double x0, double x1) { return entities_in_rect(doc, x0, -1, x1, 3); };
    for (int round = 0; round < 2; ++round) {
        undo_step(doc, step);
        EXPECT_EQ(entity_props(*get_entity(std::as_const(doc), coloured)).color, Color{});
        EXPECT_EQ(found(-1, 2).size(), 2u) << "undo " << round;
        EXPECT_EQ(found(19, 22).size(), 0u) << "undo " << round;
        redo_step(doc, step);
        EXPECT_EQ(entity_props(*get_entity(std::as_const(doc), coloured)).color, Color::aci(5));
        EXPECT_EQ(found(-1, 2).size(), 1u) << "redo " << round;
        EXPECT_EQ(found(19, 22).size(), 1u) << "redo " << round;
    }
}

// Records replaced in place by their slot are noted by that slot, not in the index of notes: a
// step that sets a property on many records, alone or changing some of them again (again, erased,
// moved in the order, inside a transaction kept or rolled back) is undone, redone and rolled back
// whole, whether few or most of the drawing's records were set.
TEST(ChangeJournal, RecordsReplacedInTheirSlotsUndoWithLaterChanges) {
    const struct {
        const char* what;
        int set;    // of 200 records
        bool more;  // some changed again after
    } cases[] = {{"a few set", 5, true}, {"most set", 190, true}, {"most set alone", 190, false}};
    for (const auto& c : cases) {
        Document doc = new_document();
        std::vector<EntityId> ids;
        for (int i = 0; i < 200; ++i)
            ids.push_back(add_entity(doc, new_line({0, double(i), 0}, {1, double(i), 0})));
        const Document before = comparable(doc);
        const auto set_colour = [&](Document& d, const EntityId& id, int colour) {
            const auto it = d.entities.find(id, EntityTable::kNoSlot);
            Entity copy = it->second;
            entity_props(copy).color = Color::aci(colour);
            put_entity(d, id, std::move(copy), it.slot());
        };
        const auto change = [&](Document& d) {
            for (int i = 0; i < c.set; ++i) set_colour(d, ids[i], 3);
            if (!c.more) return;
            set_colour(d, ids[0], 4);
            replace_entity(d, ids[1], new_circle({7, 7, 0}, 1));
            drop_entity(d, ids[2]);
            set_draw_order_place(d, ids[3], 150);
            begin_transaction(d);
            set_colour(d, ids[4], 6);
            EXPECT_FALSE(commit_transaction(d));
            begin_transaction(d);
            set_colour(d, ids[5], 7);
            replace_entity(d, ids[6], new_circle({8, 8, 0}, 2));
            rollback_transaction(d);
            add_entity(d, new_point({9, 9, 0}));
        };
        const UndoStep step = record_changes(doc, change);
        const Document after = comparable(doc);
        for (int round = 0; round < 2; ++round) {
            undo_step(doc, step);
            EXPECT_TRUE(comparable(doc) == before) << c.what << ", undo " << round;
            redo_step(doc, step);
            EXPECT_TRUE(comparable(doc) == after) << c.what << ", redo " << round;
        }
        undo_step(doc, step);
        ChangeJournal journal(doc);
        {
            ScopedJournal attach(doc, journal);
            change(doc);
        }
        journal.roll_back(doc);
        EXPECT_TRUE(comparable(doc) == before) << c.what << ", rolled back";
    }
}

// An edit that cannot finish is put back whole, mapped records included.
TEST(ChangeJournal, RollBackPutsBackMappedRecords) {
    Drawing d;
    const Document before = comparable(d.doc);
    ChangeJournal journal(d.doc);
    {
        ScopedJournal attach(d.doc, journal);
        const auto shift = std::make_shared<const ShiftLine>(-3.0);
        shift_line(d.doc, d.a, shift);
        shift_line(d.doc, d.c, shift);
        stretch_line(d.doc, d.c, 40);
    }
    journal.roll_back(d.doc);
    EXPECT_TRUE(comparable(d.doc) == before);
}

// The images of an edit of many records share a few blocks, which outlive the journal that
// took them: the step alone keeps them, across blocks sized by what was expected and beyond it.
TEST(ChangeJournal, ImagesOfALargeEditOutliveTheirJournal) {
    const struct {
        const char* what;
        std::size_t expected;
    } cases[] = {{"nothing expected", 0}, {"fewer expected", 700}, {"all expected", 2600}};
    for (const auto& c : cases) {
        Document doc;
        std::vector<EntityId> ids;
        for (int i = 0; i < 2600; ++i)
            ids.push_back(add_entity(doc, new_line({0, double(i), 0}, {1, double(i), 0})));
        const Document at_start = comparable(doc);
        UndoStep step;
        {
            ChangeJournal journal(doc);
            {
                ScopedJournal attach(doc, journal);
                if (c.expected > 0) expect_entity_changes(doc, c.expected);
                const auto shift = std::make_shared<const ShiftLine>(2.0);
                for (const EntityId& id : ids) shift_line(doc, id, shift);
                // One changed past the map keeps a copy of the record after, taken alike.
                stretch_line(doc, ids[5], 9);
            }
            step = journal.finish(doc);
        }
        const Document after = comparable(doc);
        ASSERT_EQ(step.size(), ids.size()) << c.what;
        EXPECT_TRUE(std::holds_alternative<Modified>(step[5])) << c.what;
        EXPECT_TRUE(std::holds_alternative<Mapped>(step.back())) << c.what;
        for (int round = 0; round < 2; ++round) {
            undo_step(doc, step);
            EXPECT_TRUE(comparable(doc) == at_start) << c.what << " undo " << round;
            redo_step(doc, step);
            EXPECT_TRUE(comparable(doc) == after) << c.what << " redo " << round;
        }
    }
}

// Undo and redo of a mapped step run under a journal (a command's run, a transaction) are
// recorded like any edit (a redo as the map again), and rolled back to the drawing as it was.
TEST(ChangeJournal, MappedStepUndoneOrRedoneInAJournal) {
    Drawing d;
    const auto step = record_changes(d.doc, [&](Document& doc) {
        const auto shift = std::make_shared<const ShiftLine>(7.0);
        shift_line(doc, d.a, shift);
        shift_line(doc, d.c, shift);
    });
    ASSERT_EQ(step.size(), 2u);
    for (const bool forward : {false, true}) {
        const char* what = forward ? "redo" : "undo";
        const Document before = comparable(d.doc);
        ChangeJournal journal(d.doc);
        {
            ScopedJournal attach(d.doc, journal);
            if (forward) {
                redo_step(d.doc, step);
            } else {
                undo_step(d.doc, step);
            }
        }
        const Document done = comparable(d.doc);
        EXPECT_FALSE(done == before) << what;
        journal.roll_back(d.doc);
        EXPECT_TRUE(comparable(d.doc) == before) << what;
        // Once more, kept as a step of its own that undoes and redoes exactly.
        const UndoStep again = record_changes(d.doc, [&](Document& doc) {
            if (forward) {
                redo_step(doc, step);
            } else {
                undo_step(doc, step);
            }
        });
        ASSERT_EQ(again.size(), 2u) << what;
        if (forward) EXPECT_TRUE(std::holds_alternative<Mapped>(again[0])) << what;
        EXPECT_TRUE(comparable(d.doc) == done) << what;
        undo_step(d.doc, again);
        EXPECT_TRUE(comparable(d.doc) == before) << what;
        redo_step(d.doc, again);
        EXPECT_TRUE(comparable(d.doc) == done) << what;
    }
}

// A record that the store maps first under a map changing only its reals keeps those alone in a
// journal noting alone; noted again later (changed, replaced, dropped, mapped again, or by the
// next input of a run that took the notes over) it gets its whole image back. Undo, redo and
// rollback give the drawing exactly either way.
TEST(ChangeJournal, RecordsKeptByTheirRealsComeBackExactly) {
    const auto shift = std::make_shared<const ShiftLine>(0.1, true);
    enum class Want { Reals, Whole, Removed };
    const struct {
        const char* what;
        std::function<void(Document&, const EntityId&)> after_map;   // same journal
        std::function<void(Document&, const EntityId&)> next_input;  // a run's next input
        Want record;
    } cases[] = {
        {"mapped", nullptr, nullptr, Want::Reals},
        {"mapped twice",
         [&](Document& doc, const EntityId& id) { map_entity_again(doc, id, shift); }, nullptr,
         Want::Whole},
        {"mapped, then changed",
         [](Document& doc, const EntityId& id) { stretch_line(doc, id, 30); }, nullptr,
         Want::Whole},
        {"mapped, then replaced",
         [](Document& doc, const EntityId& id) {
             put_entity(doc, id, new_line({1, 2, 0}, {3, 4, 0}));
         },
         nullptr, Want::Whole},
        {"mapped, then dropped", [](Document& doc, const EntityId& id) { drop_entity(doc, id); },
         nullptr, Want::Removed},
        {"mapped, then erased", [](Document& doc, const EntityId& id) { remove_entity(doc, id); },
         nullptr, Want::Removed},
        {"changed by the run's next input", nullptr,
         [](Document& doc, const EntityId& id) { stretch_line(doc, id, 30); }, Want::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        const Document at_start = comparable(d.doc);
        auto edit = [&](Document& doc) {
            map_entity_again(doc, d.a, shift);
            map_entity_again(doc, d.c, shift);
            if (c.after_map) c.after_map(doc, d.a);
        };
        ChangeJournal run(d.doc);
        {
            ChangeJournal input(d.doc);
            {
                ScopedJournal attach(d.doc, input);
                edit(d.doc);
            }
            (void)input.finish(d.doc);
            run.adopt_notes(std::move(input));
        }
        if (c.next_input) {
            ChangeJournal input(d.doc);
            ScopedJournal in_run(d.doc, run);
            ScopedJournal attach(d.doc, input);
            c.next_input(d.doc, d.a);
        }
        const UndoStep step = run.finish(d.doc);
        const Document after = comparable(d.doc);
        ASSERT_EQ(step.size(), 2u);
        const auto* other = std::get_if<Mapped>(&step[1]);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other->reals(), nullptr);
        const auto* mapped = std::get_if<Mapped>(&step[0]);
        switch (c.record) {
            case Want::Reals:
                ASSERT_NE(mapped, nullptr);
                EXPECT_NE(mapped->reals(), nullptr);
                break;
            case Want::Whole:
                EXPECT_TRUE(std::holds_alternative<Modified>(step[0]));
                break;
            case Want::Removed:
                EXPECT_TRUE(std::holds_alternative<Removed>(step[0]));
                break;
        }
        for (int round = 0; round < 2; ++round) {
            undo_step(d.doc, step);
            EXPECT_TRUE(comparable(d.doc) == at_start) << "undo " << round;
            redo_step(d.doc, step);
            EXPECT_TRUE(comparable(d.doc) == after) << "redo " << round;
        }
        // The same edit again, given up half way: put back whole.
        undo_step(d.doc, step);
        ChangeJournal journal(d.doc);
        {
            ScopedJournal attach(d.doc, journal);
            edit(d.doc);
            if (c.next_input) c.next_input(d.doc, d.a);
        }
        journal.roll_back(d.doc);
        EXPECT_TRUE(comparable(d.doc) == at_start) << "rolled back";
    }
}

// Records first noted by a map in a journal noting alone are found again by their table slots,
// not by an index of ids: entities filed in the same step, records noted before the map (so
// indexed), and a record mapped, filed beside and mapped again each keep one record in the step,
// and undo and redo give the drawing exactly.
TEST(ChangeJournal, MappedNotesAmongFiledAndIndexedNotes) {
    const auto shift = std::make_shared<const ShiftLine>(0.5, true);
    enum class Want { Reals, Whole };
    const struct {
        const char* what;
        std::function<void(Document&, const Drawing&, std::vector<EntityId>&)> edit;
        Want a;  // the record of d.a
    } cases[] = {
        {"filed, then mapped with a stored one",
         [&](Document& doc, const Drawing& d, std::vector<EntityId>& filed) {
             filed.push_back(add_entity(doc, new_line({0, 20, 0}, {1, 20, 0})));
             map_entity_again(doc, filed[0], shift);
             map_entity_again(doc, d.a, shift);
             map_entity_again(doc, filed[0], shift);
         },
         Want::Reals},
        {"mapped, filed beside, mapped again",
         [&](Document& doc, const Drawing& d, std::vector<EntityId>& filed) {
             map_entity_again(doc, d.a, shift);
             filed.push_back(add_entity(doc, new_line({0, 20, 0}, {1, 20, 0})));
             map_entity_again(doc, d.c, shift);
             map_entity_again(doc, d.a, shift);
         },
         Want::Whole},
        {"another noted and indexed first",
         [&](Document& doc, const Drawing& d, std::vector<EntityId>&) {
             remove_entity(doc, d.d);
             map_entity_again(doc, d.a, shift);
             map_entity_again(doc, d.c, shift);
         },
         Want::Reals},
        {"mapped, erased, its slot filed by another that is mapped",
         [&](Document& doc, const Drawing& d, std::vector<EntityId>& filed) {
             map_entity_again(doc, d.c, shift);
             map_entity_again(doc, d.a, shift);
             remove_entity(doc, d.c);
             filed.push_back(add_entity(doc, new_line({0, 30, 0}, {1, 30, 0})));
             map_entity_again(doc, filed[0], shift);
             map_entity_again(doc, d.a, shift);
         },
         Want::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        const Document at_start = comparable(d.doc);
        std::vector<EntityId> filed;
        const UndoStep step = record_changes(d.doc, [&](Document& doc) { c.edit(doc, d, filed); });
        const Document after = comparable(d.doc);
        // One record per entity the step changed or filed.
        std::vector<EntityId> seen;
        const ChangeRecord* of_a = nullptr;
        for (const ChangeRecord& change : step) {
            const EntityId* id = nullptr;
            if (const auto* m = std::get_if<Mapped>(&change)) id = &m->id;
            if (const auto* m = std::get_if<Modified>(&change)) id = &m->id;
            if (const auto* m = std::get_if<Added>(&change)) id = &m->id();
            if (!id) continue;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), *id), 0);
            seen.push_back(*id);
            if (*id == d.a) of_a = &change;
        }
        ASSERT_NE(of_a, nullptr);
        switch (c.a) {
            case Want::Reals:
                ASSERT_TRUE(std::holds_alternative<Mapped>(*of_a));
                EXPECT_NE(std::get<Mapped>(*of_a).reals(), nullptr);
                break;
            case Want::Whole:
                EXPECT_TRUE(std::holds_alternative<Modified>(*of_a) ||
                            (std::holds_alternative<Mapped>(*of_a) &&
                             std::get<Mapped>(*of_a).record() != nullptr));
                break;
        }
        for (const EntityId& id : filed) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 1) << "a filed entity";
        }
        for (int round = 0; round < 2; ++round) {
            undo_step(d.doc, step);
            EXPECT_TRUE(comparable(d.doc) == at_start) << "undo " << round;
            redo_step(d.doc, step);
            EXPECT_TRUE(comparable(d.doc) == after) << "redo " << round;
        }
    }
}

// A step that maps most of a drawing reads its records slot by slot; each Mapped record keeps the
// slot, so that undo and redo reach the record without a look-up by id.
TEST(ChangeJournal, MappedRecordsOfALargeEditKeepTheirSlots) {
    for (const bool reals_only : {true, false}) {
        SCOPED_TRACE(reals_only ? "reals" : "whole");
        Document doc;
        std::vector<EntityId> ids;
        for (int i = 0; i < 64; ++i) {
            const double y = i;
            ids.push_back(add_entity(doc, new_line({0, y, 0}, {1, y, 0})));
        }
        const auto shift = std::make_shared<const ShiftLine>(0.5, reals_only);
        const UndoStep step = record_changes(doc, [&](Document& d) {
            for (const EntityId& id : ids) map_entity_again(d, id, shift);
        });
        ASSERT_EQ(step.size(), ids.size());
        for (const ChangeRecord& change : step) {
            ASSERT_TRUE(std::holds_alternative<Mapped>(change));
            const Mapped& m = std::get<Mapped>(change);
            EXPECT_EQ(m.slot, doc.entities.find(m.id).slot());
        }
        undo_step(doc, step);
        EXPECT_EQ(entity_get<Line>(*get_entity(std::as_const(doc), ids[7])).start.x, 0.0);
        redo_step(doc, step);
        EXPECT_EQ(entity_get<Line>(*get_entity(std::as_const(doc), ids[7])).start.x, 0.5);
    }
}

// Undo and redo look for an entity first where the step saw it; one taken out and filed again
// since lies elsewhere, and the record now in its old slot (or none) is left alone.
TEST(ChangeJournal, StepsFindEntitiesThatLeftTheirSlots) {
    for (const bool reals_only : {true, false}) {
        for (const bool other_in_slot : {true, false}) {
            SCOPED_TRACE(std::string(reals_only ? "reals" : "whole") +
                         (other_in_slot ? ", another entity in the slot" : ", the slot free"));
            Document doc;
            const EntityId keep = add_entity(doc, new_line({0, 5, 0}, {1, 5, 0}));
            EntityId x;
            const UndoStep add_step = record_changes(doc, [&](Document& d) {
                x = add_entity(d, new_line({0, 0, 0}, {1, 0, 0}));
            });
            const auto shift = std::make_shared<const ShiftLine>(0.5, reals_only);
            const UndoStep map_step =
                record_changes(doc, [&](Document& d) { map_entity_again(d, x, shift); });
            ASSERT_EQ(map_step.size(), 1u);
            ASSERT_TRUE(std::holds_alternative<Mapped>(map_step[0]));

            const EntityTable::Slot old_slot = doc.entities.find(x).slot();
            const EntityHandle handle = *entity_handle(doc, x);
            Entity record = *remove_entity(doc, x);
            const EntityId y = add_entity(doc, new_line({0, 9, 0}, {1, 9, 0}));
            ASSERT_EQ(doc.entities.find(y).slot(), old_slot);
            restore_entity(doc, std::move(record), handle);
            ASSERT_NE(doc.entities.find(x).slot(), old_slot);
            if (!other_in_slot) ASSERT_TRUE(remove_entity(doc, y));

            const auto start_x = [&](const EntityId& id) {
                return entity_get<Line>(*get_entity(std::as_const(doc), id)).start.x;
            };
            undo_step(doc, map_step);
            EXPECT_EQ(start_x(x), 0.0);
            redo_step(doc, map_step);
            EXPECT_EQ(start_x(x), 0.5);
            undo_step(doc, map_step);
            undo_step(doc, add_step);
            EXPECT_FALSE(doc.entities.contains(x));
            EXPECT_TRUE(doc.entities.contains(keep));
            EXPECT_EQ(doc.entities.contains(y), other_in_slot);
            if (other_in_slot) EXPECT_EQ(start_x(y), 0.0);
            redo_step(doc, add_step);
            EXPECT_EQ(start_x(x), 0.0);
            EXPECT_EQ(entity_handle(doc, x), handle);
        }
    }
}
