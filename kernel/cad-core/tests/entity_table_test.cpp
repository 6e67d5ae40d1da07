// The dense entity table under the store: slots reused, records that stay where they are, and a
// long random run of adds, removals, replacements, reorders, undos and redos checked step by step
// against a plain reference model of what the store promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <vector>

#include "cad/core/change_journal.h"
#include "cad/core/change_record.h"
#include "cad/core/entity_store.h"
#include "cad/core/page_run.h"

using namespace cad::core;

TEST(EntityTable, SlotsOfRemovedRecordsAreReusedAndRecordsStayPut) {
    Document doc;
    const EntityId a = add_entity(doc, new_point({1, 0, 0}));
    const EntityId b = add_entity(doc, new_point({2, 0, 0}));
    const Entity* b_record = get_entity(std::as_const(doc), b);
    const Entity* a_record = get_entity(std::as_const(doc), a);
    ASSERT_TRUE(remove_entity(doc, a));
    const EntityId c = add_entity(doc, new_line({0, 0, 0}, {1, 1, 0}));
    // The new record fills the freed slot instead of widening the table.
    EXPECT_EQ(get_entity(std::as_const(doc), c), a_record);
    // Thousands of additions later the first record has not moved.
    for (int i = 0; i < 5000; ++i) add_entity(doc, new_point({double(i), 0, 0}));
    EXPECT_EQ(get_entity(std::as_const(doc), b), b_record);
    EXPECT_EQ(std::get<PointEntity>(*b_record).location.x, 2.0);
    EXPECT_EQ(entity_handle(doc, c), 3u);
    EXPECT_EQ(doc.entities.size(), 5002u);
}

// A record is filed under a handle only while no other record holds it: a refusal leaves the
// record under the handle it had, and a move frees the old handle for others.
TEST(EntityTable, TrySetHandleRefusesAHandleAnotherRecordHolds) {
    Document doc;
    const EntityId a = add_entity_with_handle(doc, new_point({1, 0, 0}), 0x20);
    const EntityId b = add_entity_with_handle(doc, new_point({2, 0, 0}), 0x21);
    // A handle taken already: the record gets the next free one instead.
    const EntityId c = add_entity_with_handle(doc, new_point({3, 0, 0}), 0x20);
    EXPECT_EQ(entity_handle(doc, c), 0x22u);
    auto bit = doc.entities.find(b);
    EXPECT_FALSE(doc.entities.try_set_handle(bit, 0x20));
    EXPECT_EQ(doc.entities.handle_of(b), 0x21u);
    EXPECT_EQ(doc.entities.find_handle(0x20)->first, a);
    EXPECT_TRUE(doc.entities.try_set_handle(bit, 0x30));
    EXPECT_FALSE(doc.entities.has_handle(0x21));
    EXPECT_EQ(doc.entities.find_handle(0x30)->first, b);
    EXPECT_TRUE(doc.entities.try_set_handle(doc.entities.find(a), 0x21));
    EXPECT_EQ(doc.entities.find_handle(0x21)->first, a);
    EXPECT_FALSE(doc.entities.has_handle(0x20));
    EXPECT_EQ(doc.entities.handle_count(), 3u);
}

// Records taken in while their filing by id is deferred are found all along, by the slow search
// and then by the index; one removed meanwhile is gone for good and its slot is not handed out
// twice, and the table ends up equal to one filed record by record.
TEST(EntityTable, DeferredIdFilingFindsEveryRecordBeforeAndAfter) {
    Document doc;
    Document plain;
    const EntityId before = add_entity(doc, new_point({-1, 0, 0}));
    add_entity(plain, *get_entity(std::as_const(doc), before));
    doc.entities.defer_ids(3000);
    std::vector<EntityId> ids;
    for (int i = 0; i < 3000; ++i) {
        const Entity e = new_point({double(i), 0, 0});
        ids.push_back(add_entity_with_handle(doc, Entity(e), 0x100 + i));
        add_entity_with_handle(plain, Entity(e), 0x100 + i);
    }
    const Entity* first = get_entity(std::as_const(doc), ids.front());
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<PointEntity>(*first).location.x, 0.0);
    const Entity* removed_slot = get_entity(std::as_const(doc), ids[10]);
    ASSERT_TRUE(remove_entity(doc, ids[10]));
    ASSERT_TRUE(remove_entity(plain, ids[10]));
    const EntityId after_removal = add_entity(doc, new_point({5000, 0, 0}));
    add_entity(plain, *get_entity(std::as_const(doc), after_removal));
    EXPECT_NE(get_entity(std::as_const(doc), after_removal), removed_slot);
    doc.entities.file_deferred_ids();
    EXPECT_EQ(doc.entities.size(), 3001u);
    EXPECT_EQ(get_entity(std::as_const(doc), ids[10]), nullptr);
    for (const EntityId& id : ids) {
        if (id == ids[10]) continue;
        const Entity* e = get_entity(std::as_const(doc), id);
        ASSERT_TRUE(e);
        EXPECT_EQ(entity_id(*e), id);
    }
    EXPECT_TRUE(doc.entities == plain.entities);
    // Filed as usual again: an id stored already is refused.
    EXPECT_FALSE(doc.entities.try_emplace(*get_entity(std::as_const(doc), ids[5])).second);
}

// Deferred filing takes the slots free when it began, so that copying after an undone copy
// writes no fresh memory; a slot freed meanwhile waits until filing ends, and while removals are
// deferred too no free slot is taken.
TEST(EntityTable, DeferredFilingTakesSlotsFreedBeforeIt) {
    Document doc;
    std::vector<EntityId> ids;
    for (int i = 0; i < 1000; ++i) ids.push_back(add_entity(doc, new_point({double(i), 0, 0})));
    for (std::size_t i = 0; i < ids.size(); i += 2) ASSERT_TRUE(remove_entity(doc, ids[i]));
    doc.entities.defer_ids(500);
    std::vector<EntityId> copies;
    for (int i = 0; i < 500; ++i) copies.push_back(add_entity(doc, new_point({0, double(i), 0})));
    EXPECT_EQ(doc.entities.slot_end(), 1000u);
    ASSERT_TRUE(remove_entity(doc, copies[7]));
    const EntityId late = add_entity(doc, new_point({0, -1, 0}));
    EXPECT_EQ(doc.entities.slot_end(), 1001u) << "a slot freed while filing is deferred";
    doc.entities.file_deferred_ids();
    for (std::size_t i = 0; i < copies.size(); ++i)
        ASSERT_EQ(doc.entities.contains(copies[i]), i != 7) << i;
    EXPECT_TRUE(doc.entities.contains(late));
    for (std::size_t i = 1; i < ids.size(); i += 2) ASSERT_TRUE(doc.entities.contains(ids[i]));
    EXPECT_EQ(doc.entities.size(), 1000u);
    add_entity(doc, new_point({0, -2, 0}));
    EXPECT_EQ(doc.entities.slot_end(), 1001u) << "taken once filing ended";

    // Removals deferred first: slots they free may still be filed, so none is taken.
    ASSERT_TRUE(remove_entity(doc, copies[0]));
    doc.entities.defer_id_removals(10);
    doc.entities.defer_ids(10);
    add_entity(doc, new_point({0, -3, 0}));
    EXPECT_EQ(doc.entities.slot_end(), 1002u);
    doc.entities.remove_deferred_ids();
    doc.entities.file_deferred_ids();
    EXPECT_EQ(doc.entities.size(), 1001u);
}

// Records parked while their ids' removal is deferred are gone for every look-up at once, though
// still in the index; a slot let go meanwhile is not handed out twice; once the ids are taken out
// together, the others are found as before and a parked record can be filed again.
TEST(EntityTable, DeferredIdRemovalsHideParkedRecordsAtOnce) {
    Document doc;
    std::vector<EntityId> ids;
    for (int i = 0; i < 3000; ++i) ids.push_back(add_entity(doc, new_point({double(i), 0, 0})));
    doc.entities.defer_id_removals(1500);
    std::vector<EntityTable::Slot> parked;
    for (std::size_t i = 0; i < ids.size(); i += 2) {
        const auto slot = park_entity(doc, ids[i]);
        ASSERT_TRUE(slot);
        parked.push_back(*slot);
    }
    EXPECT_FALSE(park_entity(doc, ids[0])) << "parked twice";
    EXPECT_FALSE(doc.entities.contains(ids[2]));
    EXPECT_TRUE(doc.entities.contains(ids[3]));
    EXPECT_EQ(doc.entities.size(), 1500u);
    doc.entities.release_parked(parked[1]);
    const EntityId added = add_entity(doc, new_point({-1, 0, 0}));
    EXPECT_NE(doc.entities.find(added).slot(), parked[1]);
    doc.entities.remove_deferred_ids();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(doc.entities.contains(ids[i]), i % 2 == 1) << i;
        if (i % 2 == 1) EXPECT_EQ(entity_id(*get_entity(std::as_const(doc), ids[i])), ids[i]);
    }
    EXPECT_EQ(unpark_entity(doc, parked[0], 1), ids[0]);
    EXPECT_EQ(doc.entities.find(ids[0]).slot(), parked[0]);
    EXPECT_FALSE(doc.entities.try_emplace(*get_entity(std::as_const(doc), ids[0])).second);
}

// Records taken out for good while id removals are deferred (a redo erasing what it holds images
// of) leave their ids in the index until the end, yet no look-up lands on their freed slots; a
// record filed again under one of those ids meanwhile is the one found afterwards.
TEST(EntityTable, RecordsTakenWhileIdRemovalsAreDeferredAreGoneAtOnce) {
    Document doc;
    std::vector<EntityId> ids;
    for (int i = 0; i < 2000; ++i) ids.push_back(add_entity(doc, new_point({double(i), 0, 0})));
    doc.entities.defer_id_removals(1000);
    std::vector<Entity> taken;
    for (std::size_t i = 0; i < ids.size(); i += 2) {
        auto record = remove_entity(doc, ids[i]);
        ASSERT_TRUE(record) << i;
        taken.push_back(std::move(*record));
    }
    EXPECT_FALSE(remove_entity(doc, ids[0])) << "taken twice";
    EXPECT_EQ(doc.entities.find(ids[4]), doc.entities.end());
    EXPECT_EQ(doc.entities.size(), 1000u);
    // Filed again under its own id while the old filing is still in the index.
    const auto [again, filed] = doc.entities.try_emplace(std::move(taken[1]));
    ASSERT_TRUE(filed);
    const EntityTable::Slot slot = again.slot();
    doc.entities.remove_deferred_ids();
    EXPECT_EQ(doc.entities.size(), 1001u);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const bool stored = i % 2 == 1 || i == 2;
        EXPECT_EQ(doc.entities.contains(ids[i]), stored) << i;
    }
    EXPECT_EQ(doc.entities.find(ids[2]).slot(), slot);
}

// Ids looked up together answer the slots of those stored, each once, front to back, whatever
// order the ids come in; an id not stored is left out.
TEST(EntityTable, SlotsOfManyIdsComeInTableOrder) {
    Document doc;
    std::vector<EntityId> ids;
    for (int i = 0; i < 2000; ++i) ids.push_back(add_entity(doc, new_point({double(i), 0, 0})));
    std::vector<EntityId> asked;
    for (std::size_t i = 0; i < ids.size(); i += 3) asked.push_back(ids[i]);
    std::shuffle(asked.begin(), asked.end(), std::mt19937(3));
    asked.push_back(new_point({0, 0, 0}).props.id);
    const auto slots = doc.entities.slots_of(asked);
    ASSERT_EQ(slots.size(), asked.size() - 1);
    EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
    std::set<EntityId> found;
    for (const auto s : slots) found.insert(doc.entities.at(s).first);
    EXPECT_EQ(found, std::set<EntityId>(asked.begin(), asked.end() - 1));
}

// Hints for many ids line up with the ids, whatever their order and repeats, and find(id, hint)
// reaches each stored record; an id not stored, one erased since and a hint gone stale all end
// at the table's end or the record's true slot.
TEST(EntityTable, SlotHintsLineUpWithTheIds) {
    Document doc;
    std::vector<EntityId> ids;
    for (int i = 0; i < 3000; ++i) ids.push_back(add_entity(doc, new_point({double(i), 0, 0})));
    std::vector<EntityId> asked(ids.begin(), ids.end());
    std::shuffle(asked.begin(), asked.end(), std::mt19937(5));
    asked.push_back(asked[10]);
    const EntityId stranger = new_point({0, 0, 0}).props.id;
    asked.push_back(stranger);
    const auto hints = doc.entities.slot_hints(asked);
    ASSERT_EQ(hints.size(), asked.size());
    for (std::size_t i = 0; i + 1 < asked.size(); ++i) {
        ASSERT_EQ(hints[i], doc.entities.find(asked[i]).slot()) << i;
        ASSERT_EQ(doc.entities.find(asked[i], hints[i]).slot(), hints[i]) << i;
    }
    EXPECT_TRUE(doc.entities.find(stranger, hints.back()) == doc.entities.end());
    // In the table's order, with gaps and a stranger first, as a window over part of a drawing.
    std::vector<EntityId> in_order{stranger};
    for (std::size_t i = 40; i < ids.size(); ++i) {
        if (i % 5 != 0) in_order.push_back(ids[i]);
    }
    const auto ordered = doc.entities.slot_hints(in_order);
    ASSERT_EQ(ordered.size(), in_order.size());
    EXPECT_EQ(ordered[0], EntityTable::kNoSlot);
    for (std::size_t i = 1; i < in_order.size(); ++i)
        ASSERT_EQ(ordered[i], doc.entities.find(in_order[i]).slot()) << i;
    // The same the other way round, as a selection put at the back of the drawing order lists
    // it, and turning back half way.
    std::vector<EntityId> reversed(in_order.rbegin(), in_order.rend());
    reversed.insert(reversed.end(), ids.begin() + 1000, ids.begin() + 1200);
    const auto backwards = doc.entities.slot_hints(reversed);
    ASSERT_EQ(backwards.size(), reversed.size());
    for (std::size_t i = 0; i < reversed.size(); ++i) {
        if (reversed[i] == stranger)
            EXPECT_EQ(backwards[i], EntityTable::kNoSlot);
        else
            ASSERT_EQ(backwards[i], doc.entities.find(reversed[i]).slot()) << i;
    }
    // The record in a hinted slot is erased and another takes the slot: the hint is checked.
    ASSERT_TRUE(remove_entity(doc, asked[0]));
    const EntityId other = add_entity(doc, new_point({-1, 0, 0}));
    EXPECT_EQ(doc.entities.find(other).slot(), hints[0]);
    EXPECT_TRUE(doc.entities.find(asked[0], hints[0]) == doc.entities.end());
    EXPECT_EQ(doc.entities.find(asked[1], hints[0]).slot(), hints[1]);
    // A few ids are answered without hints, and found all the same.
    const std::vector<EntityId> few(ids.begin() + 1, ids.begin() + 4);
    for (const auto hint : doc.entities.slot_hints(few)) EXPECT_EQ(hint, EntityTable::kNoSlot);
    // Asked to, the hints tell the ids found not stored (a selection after an erase): never a
    // stored one, and hardly ever an erased one as a slot.
    constexpr EntityTable::Slot kGone = EntityTable::kNoSlot - 1;
    for (std::size_t i = 1500; i < ids.size(); i += 2) ASSERT_TRUE(remove_entity(doc, ids[i]));
    const auto told = doc.entities.slot_hints(ids, kGone);
    std::size_t gone = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto stored = doc.entities.find(ids[i]);
        if (stored != doc.entities.end()) {
            ASSERT_EQ(told[i], stored.slot()) << i;
        } else {
            ASSERT_TRUE(told[i] == kGone ||
                        doc.entities.find(ids[i], told[i]) == doc.entities.end());
            gone += told[i] == kGone;
        }
    }
    EXPECT_GE(gone, 740u);
}

// Parked records stay filed under their ids yet no look-up lands on them, whether one by one, in
// a batch of hints or in a copy of the table; filed again they are found in their slots, and let
// go many at once their slots are handed out and their ids leave the index. A record parked while
// filing was deferred is filed with the rest and found once stored again.
TEST(EntityTable, ParkedRecordsStayFiledButAreNeverFound) {
    Document doc;
    std::vector<EntityId> ids;
    for (int i = 0; i < 6000; ++i) ids.push_back(add_entity(doc, new_point({double(i), 0, 0})));
    std::vector<EntityTable::Slot> parked;
    for (std::size_t i = 0; i < ids.size(); i += 2) parked.push_back(*park_entity(doc, ids[i]));
    EXPECT_EQ(doc.entities.size(), 3000u);
    std::vector<EntityId> asked(ids);
    std::shuffle(asked.begin(), asked.end(), std::mt19937(9));
    constexpr EntityTable::Slot kGone = EntityTable::kNoSlot - 1;
    const auto hints = doc.entities.slot_hints(asked, kGone);
    std::size_t gone = 0;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const auto i =
            static_cast<std::size_t>(std::find(ids.begin(), ids.end(), asked[k]) - ids.begin());
        ASSERT_EQ(doc.entities.contains(asked[k]), i % 2 == 1) << i;
        ASSERT_EQ(doc.entities.find(asked[k], hints[k]) != doc.entities.end(), i % 2 == 1) << i;
        if (i % 2 == 1) ASSERT_EQ(hints[k], doc.entities.find(asked[k]).slot()) << i;
        gone += hints[k] == kGone;
    }
    EXPECT_GE(gone, 2900u) << "parked ids told absent";

    // A copy leaves the parked records to the original: it can file the ids afresh, and taking
    // them out again takes out what it filed.
    Document copy = doc;
    EXPECT_EQ(copy.entities.size(), 3000u);
    for (std::size_t i = 0; i < 200; i += 2) {
        Entity again = *doc.entities.parked_record(parked[i / 2]);
        ASSERT_TRUE(copy.entities.try_emplace(std::move(again)).second) << i;
        ASSERT_TRUE(copy.entities.contains(ids[i])) << i;
        ASSERT_EQ(copy.entities.erase(ids[i]), 1u) << i;
        ASSERT_FALSE(copy.entities.contains(ids[i])) << i;
    }

    // Filed again: found where they lay; a stored id is refused.
    for (std::size_t k = 0; k < 10; ++k)
        ASSERT_EQ(unpark_entity(doc, parked[k], 90000 + k), ids[2 * k]);
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(doc.entities.find(ids[2 * k]).slot(), parked[k]) << k;
    EXPECT_FALSE(doc.entities.try_emplace(*get_entity(std::as_const(doc), ids[0])).second);

    // Let go together: their slots are filled next, and only the new records are found there.
    const std::vector<EntityTable::Slot> let_go(parked.begin() + 10, parked.end());
    doc.entities.parked()->release(let_go);
    EXPECT_EQ(doc.entities.size(), 3010u);
    std::vector<EntityId> fresh;
    for (std::size_t k = 0; k < let_go.size(); ++k)
        fresh.push_back(add_entity(doc, new_point({-double(k), 0, 0})));
    EXPECT_EQ(doc.entities.slot_end(), ids.size());
    for (std::size_t k = 0; k < fresh.size(); ++k) {
        ASSERT_TRUE(doc.entities.contains(fresh[k])) << k;
        ASSERT_FALSE(doc.entities.contains(ids[20 + 2 * k])) << k;
        ASSERT_TRUE(remove_entity(doc, fresh[k])) << k;
    }
    EXPECT_EQ(doc.entities.size(), 3010u);

    // Parked while filing is deferred, before it was filed.
    doc.entities.defer_ids(100);
    const EntityId late = add_entity(doc, new_point({0, 5, 0}));
    const auto late_slot = park_entity(doc, late);
    ASSERT_TRUE(late_slot);
    doc.entities.file_deferred_ids();
    EXPECT_FALSE(doc.entities.contains(late));
    EXPECT_EQ(unpark_entity(doc, *late_slot, 99999), late);
    EXPECT_EQ(doc.entities.find(late).slot(), *late_slot);
}

// Page runs and the arrays built on them: every size gives at least the bytes asked for,
// aligned as asked, and arrays keep their values as they grow past the size that maps them on
// their own.
TEST(EntityTable, PageRunsHoldWhatWasAskedAtEverySize) {
    const std::size_t mb = std::size_t{1} << 20;
    for (const std::size_t bytes :
         {std::size_t{1}, std::size_t{4096}, 2 * mb - 1, 2 * mb, 5 * mb + 3}) {
        PageRun run(bytes, 64);
        ASSERT_NE(run.data(), nullptr) << bytes;
        EXPECT_GE(run.size(), bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(run.data()) % 64, 0u) << bytes;
        // The last byte asked for is there to write.
        static_cast<unsigned char*>(run.data())[bytes - 1] = 1;
        PageRun moved = std::move(run);
        EXPECT_EQ(run.data(), nullptr);
        EXPECT_GE(moved.size(), bytes);
    }
    std::vector<std::uint64_t, PageRunAllocator<std::uint64_t>> values;
    for (std::uint64_t i = 0; i < 700000; ++i) values.push_back(i * 3);
    bool same = true;
    for (std::uint64_t i = 0; i < values.size(); ++i) same = same && values[i] == i * 3;
    EXPECT_TRUE(same);
    auto copy = values;
    EXPECT_EQ(copy, values);
}

// Large tables take their slots in big blocks (whole runs of chunks, mapped on their own once
// they are megabytes long): records must stay put across growth by reservation and by filling,
// and copies, moves and clearing must hand those blocks over or let them go cleanly.
TEST(EntityTable, LargeTablesKeepRecordsPutThroughGrowthCopiesAndMoves) {
    struct Case {
        const char* name;
        std::size_t reserve;  // 0: grow by filling only
        int count;
    };
    for (const Case& c : {Case{"filled", 0, 60000}, Case{"reserved", 70000, 60000},
                          Case{"reserved short", 1000, 30000}}) {
        SCOPED_TRACE(c.name);
        EntityTable table;
        if (c.reserve) table.reserve(c.reserve);
        std::vector<std::pair<EntityId, const Entity*>> placed;
        for (int i = 0; i < c.count; ++i) {
            auto [it, added] = table.try_emplace(Entity(new_point({double(i), 0, 0})));
            ASSERT_TRUE(added);
            if (i % 997 == 0) placed.emplace_back(it->first, &it->second);
        }
        for (const auto& [id, record] : placed) EXPECT_EQ(&table.find(id)->second, record);
        // The last slot of the table holds its record whole.
        const auto& last = std::get<PointEntity>(table.at(table.slot_end() - 1).second);
        EXPECT_EQ(last.location.x, double(c.count - 1));

        EntityTable copy = table;
        EXPECT_EQ(copy, table);
        EntityTable moved = std::move(table);
        EXPECT_TRUE(table.empty());
        for (const auto& [id, record] : placed) EXPECT_EQ(&moved.find(id)->second, record);
        EXPECT_EQ(moved, copy);
        moved.clear();
        EXPECT_TRUE(moved.empty());
        // A cleared table grows afresh.
        for (int i = 0; i < 20000; ++i) moved.try_emplace(Entity(new_point({})));
        EXPECT_EQ(moved.size(), 20000u);
        EXPECT_EQ(copy.size(), std::size_t(c.count));
    }
}

TEST(EntityTable, CopiesCompareByRecordsNotBySlots) {
    Document one, two;
    const EntityId a = add_entity(one, new_point({1, 0, 0}));
    const EntityId b = add_entity(one, new_point({2, 0, 0}));
    // The same records under the same handles filed in the other order, through a freed slot.
    add_entity_with_handle(two, *get_entity(std::as_const(one), b), *entity_handle(one, b));
    const EntityId spare = add_entity(two, new_point({}));
    remove_entity(two, spare);
    add_entity_with_handle(two, *get_entity(std::as_const(one), a), *entity_handle(one, a));
    EXPECT_EQ(one.entities, two.entities);
    // The same records under other handles are another drawing.
    Document three;
    add_entity_with_handle(three, *get_entity(std::as_const(one), a), 40);
    add_entity_with_handle(three, *get_entity(std::as_const(one), b), 41);
    EXPECT_FALSE(one.entities == three.entities);
    EntityTable copy = two.entities;
    EXPECT_EQ(copy, one.entities);
    std::get<PointEntity>(copy.find(a)->second).location.x = 9;
    EXPECT_FALSE(copy == one.entities);
    EntityTable moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(copy.begin(), copy.end());
}

namespace {

// What the store promises, kept the plain way: records with their handles, and the drawing order.
struct Reference {
    struct Stored {
        Entity record;
        EntityHandle handle;
    };
    std::map<EntityId, Stored> records;
    std::vector<EntityId> order;
    std::set<EntityHandle> ever_given;

    std::size_t place_of(const EntityId& id) const {
        return static_cast<std::size_t>(std::find(order.begin(), order.end(), id) - order.begin());
    }
};

// One step of the reference: the entity's state before and after, with its place in the order.
struct RefState {
    std::optional<Entity> record;
    EntityHandle handle = 0;
    std::size_t place = 0;
};
struct RefStep {
    EntityId id;
    RefState before, after;
};

void apply(Reference& ref, const EntityId& id, const RefState& from, const RefState& to) {
    if (from.record) ref.order.erase(ref.order.begin() + static_cast<std::ptrdiff_t>(from.place));
    if (to.record) {
        ref.records.insert_or_assign(id, Reference::Stored{*to.record, to.handle});
        ref.order.insert(ref.order.begin() + static_cast<std::ptrdiff_t>(to.place), id);
    } else {
        ref.records.erase(id);
    }
}

void expect_same(const Document& doc, const Reference& ref, int step) {
    ASSERT_EQ(doc.entities.size(), ref.records.size()) << "step " << step;
    ASSERT_EQ(doc.draw_order, ref.order) << "step " << step;
    ASSERT_EQ(doc.entities.handle_count(), ref.records.size()) << "step " << step;
    ASSERT_LE(indexed_entity_count(doc), ref.records.size()) << "step " << step;
    for (const auto& [id, stored] : ref.records) {
        const Entity* e = get_entity(doc, id);
        ASSERT_TRUE(e) << "step " << step;
        ASSERT_TRUE(*e == stored.record) << "step " << step;
        ASSERT_EQ(entity_handle(doc, id), stored.handle) << "step " << step;
        ASSERT_EQ(entity_id_for_handle(doc, stored.handle), id) << "step " << step;
    }
}

Entity random_record(std::mt19937& rng) {
    std::uniform_real_distribution<double> coord(-100, 100);
    switch (rng() % 3) {
        case 0:
            return new_line({coord(rng), coord(rng), 0}, {coord(rng), coord(rng), 0});
        case 1:
            return new_circle({coord(rng), coord(rng), 0}, 1 + rng() % 10);
        default:
            return new_point({coord(rng), coord(rng), 0});
    }
}

}  // namespace

TEST(EntityTable, RandomEditsUndosAndRedosMatchTheReference) {
    constexpr int kSteps = 100000;
    std::mt19937 rng(20261214);
    Document doc;
    Reference ref;
    std::vector<std::pair<UndoStep, RefStep>> undo, redo;

    auto random_stored = [&]() {
        auto it = ref.records.begin();
        std::advance(it, static_cast<long>(rng() % ref.records.size()));
        return it->first;
    };

    for (int step = 0; step < kSteps; ++step) {
        const unsigned roll = rng() % 100;
        RefStep change;
        UndoStep recorded;
        if (roll < 8 && !undo.empty()) {
            undo_step(doc, undo.back().first);
            const RefStep& r = undo.back().second;
            apply(ref, r.id, r.after, r.before);
            redo.push_back(std::move(undo.back()));
            undo.pop_back();
        } else if (roll < 13 && !redo.empty()) {
            redo_step(doc, redo.back().first);
            const RefStep& r = redo.back().second;
            apply(ref, r.id, r.before, r.after);
            undo.push_back(std::move(redo.back()));
            redo.pop_back();
        } else {
            // Between 50 and 400 entities, so that every check stays cheap.
            const bool small = ref.records.size() < 50;
            const bool big = ref.records.size() > 400;
            if (small || (roll < 45 && !big)) {
                // Add, now and then under a handle the caller asks for, which may be taken.
                Entity e = random_record(rng);
                const bool own_handle = rng() % 4 == 0;
                const EntityHandle asked = 1 + rng() % 4000;
                EntityId id;
                recorded = record_changes(doc, [&](Document& d) {
                    id = own_handle ? add_entity_with_handle(d, e, asked) : add_entity(d, e);
                });
                const EntityHandle given = entity_handle(doc, id).value_or(0);
                bool asked_free = own_handle;
                for (const auto& [other, stored] : ref.records)
                    asked_free = asked_free && stored.handle != asked;
                if (asked_free) {
                    ASSERT_EQ(given, asked) << "step " << step;
                } else {
                    // A fresh handle: never given before.
                    ASSERT_EQ(ref.ever_given.count(given), 0u) << "step " << step;
                }
                ref.ever_given.insert(given);
                change = {id, {}, {e, given, ref.order.size()}};
            } else if (roll < 70) {
                const EntityId id = random_stored();
                const Reference::Stored before = ref.records.at(id);
                const std::size_t place = ref.place_of(id);
                recorded = record_changes(doc, [&](Document& d) { remove_entity(d, id); });
                change = {id, {before.record, before.handle, place}, {}};
            } else if (roll < 92) {
                const EntityId id = random_stored();
                const Reference::Stored before = ref.records.at(id);
                const std::size_t place = ref.place_of(id);
                Entity e = random_record(rng);
                entity_props(e).id = id;
                recorded = record_changes(doc, [&](Document& d) { replace_entity(d, id, e); });
                change = {id, {before.record, before.handle, place}, {e, before.handle, place}};
            } else {
                const EntityId id = random_stored();
                const Reference::Stored before = ref.records.at(id);
                const std::size_t place = ref.place_of(id);
                const std::size_t to = rng() % ref.order.size();
                recorded =
                    record_changes(doc, [&](Document& d) { set_draw_order_place(d, id, to); });
                change = {
                    id, {before.record, before.handle, place}, {before.record, before.handle, to}};
            }
            apply(ref, change.id, change.before, change.after);
            undo.emplace_back(std::move(recorded), std::move(change));
            redo.clear();
            // A long history is not the point; the oldest steps are dropped as the engine does.
            if (undo.size() > 64) undo.erase(undo.begin());
        }
        ASSERT_EQ(doc.entities.size(), ref.records.size()) << "step " << step;
        if (step % 997 == 0 || step == kSteps - 1) expect_same(doc, ref, step);
    }
}

// Readers following a set of ids learn what left the table since their mark, and learn that they
// cannot know when the table was replaced, cleared, let a long log go or took many out at once.
TEST(EntityTable, RemovalLogNamesWhatLeftSinceAMark) {
    Document doc;
    const EntityId a = add_entity(doc, new_point({1, 0, 0}));
    const EntityId b = add_entity(doc, new_point({2, 0, 0}));
    const EntityTable::RemovalMark start = doc.entities.removal_mark();
    std::span<const EntityId> removed;
    ASSERT_TRUE(doc.entities.removed_since(start, removed));
    EXPECT_TRUE(removed.empty());

    ASSERT_TRUE(remove_entity(doc, a));        // the record taken out
    doc.entities.erase(doc.entities.find(b));  // the record destroyed in place
    ASSERT_TRUE(doc.entities.removed_since(start, removed));
    EXPECT_EQ(std::vector<EntityId>(removed.begin(), removed.end()), (std::vector<EntityId>{a, b}));

    const EntityTable::RemovalMark later = doc.entities.removal_mark();
    Document copy = doc;
    EXPECT_FALSE(copy.entities.removed_since(later, removed));
    EXPECT_TRUE(doc.entities.removed_since(later, removed));
    Document moved = std::move(copy);
    EXPECT_FALSE(moved.entities.removed_since(later, removed));

    // A log longer than the records left is let go: looking at them all costs no more.
    std::vector<EntityId> many;
    for (int i = 0; i < 1200; ++i) many.push_back(add_entity(doc, new_point({0, 0, 0})));
    const EntityTable::RemovalMark before = doc.entities.removal_mark();
    for (const EntityId& id : many) remove_entity(doc, id);
    EXPECT_FALSE(doc.entities.removed_since(before, removed));
    const EntityTable::RemovalMark now = doc.entities.removal_mark();
    doc.entities.clear();
    EXPECT_FALSE(doc.entities.removed_since(now, removed));

    // Records taken out many at once go unlogged: marks made before and during do not answer,
    // marks made after answer again.
    const EntityId c = add_entity(doc, new_point({3, 0, 0}));
    const EntityId d = add_entity(doc, new_point({4, 0, 0}));
    const EntityTable::RemovalMark before_many = doc.entities.removal_mark();
    doc.entities.defer_id_removals(1);
    const EntityTable::RemovalMark during = doc.entities.removal_mark();
    ASSERT_TRUE(park_entity(doc, c));
    EXPECT_FALSE(doc.entities.removed_since(during, removed));
    doc.entities.remove_deferred_ids();
    EXPECT_FALSE(doc.entities.removed_since(before_many, removed));
    EXPECT_FALSE(doc.entities.removed_since(during, removed));
    const EntityTable::RemovalMark after_many = doc.entities.removal_mark();
    ASSERT_TRUE(remove_entity(doc, d));
    ASSERT_TRUE(doc.entities.removed_since(after_many, removed));
    EXPECT_EQ(std::vector<EntityId>(removed.begin(), removed.end()), (std::vector<EntityId>{d}));
}

// A parked record is out of every index and walk but keeps its slot, which is not handed out,
// until it is filed again in place or let go; a copy of the table leaves it to the original,
// and a table that goes away hands it to the share for whoever still holds it.
TEST(EntityTable, ParkedRecordsKeepTheirSlotsUntilFiledAgainOrLetGo) {
    Document doc;
    const EntityId a = add_entity(doc, new_point({1, 0, 0}));
    const EntityId b = add_entity(doc, new_point({2, 0, 0}));
    const Entity* a_record = get_entity(std::as_const(doc), a);
    const EntityTable::RemovalMark mark = doc.entities.removal_mark();
    const auto slot = park_entity(doc, a);
    ASSERT_TRUE(slot);
    EXPECT_FALSE(park_entity(doc, a)) << "parked twice";
    EXPECT_EQ(doc.entities.parked_record(*slot), a_record);
    EXPECT_FALSE(doc.entities.contains(a));
    EXPECT_FALSE(doc.entities.has_handle(1));
    EXPECT_EQ(doc.entities.size(), 1u);
    EXPECT_EQ(std::distance(doc.entities.begin(), doc.entities.end()), 1);
    EXPECT_EQ(doc.draw_order, (std::vector<EntityId>{b}));
    EXPECT_TRUE(ids_in_rect(doc, 0.5, -1, 1.5, 1).empty());
    std::span<const EntityId> removed;
    ASSERT_TRUE(doc.entities.removed_since(mark, removed));
    EXPECT_EQ(std::vector<EntityId>(removed.begin(), removed.end()), std::vector<EntityId>{a});

    // Not handed out while parked; a copy frees it for its own records.
    const EntityId c = add_entity(doc, new_point({3, 0, 0}));
    EXPECT_NE(get_entity(std::as_const(doc), c), a_record);
    Document copy = doc;
    EXPECT_EQ(copy.entities.parked_record(*slot), nullptr);
    EXPECT_EQ(copy.entities.size(), 2u);
    add_entity(copy, new_point({4, 0, 0}));
    EXPECT_EQ(copy.entities.slot_end(), doc.entities.slot_end());

    // Filed again in place, under its handle, found by id, handle and box.
    EXPECT_EQ(unpark_entity(doc, *slot, 1), a);
    EXPECT_EQ(get_entity(std::as_const(doc), a), a_record);
    EXPECT_EQ(entity_handle(doc, a), 1u);
    EXPECT_EQ(ids_in_rect(doc, 0.5, -1, 1.5, 1), std::vector<EntityId>{a});

    // Let go: the slot is the next one filled.
    const auto again = park_entity(doc, a);
    ASSERT_TRUE(again);
    doc.entities.release_parked(*again);
    EXPECT_EQ(get_entity(std::as_const(doc), add_entity(doc, new_point({5, 0, 0}))), a_record);

    // Parked when the table is cleared, replaced or moved: the share still reaches the record.
    for (int how = 0; how < 3; ++how) {
        const auto s = park_entity(doc, c);
        ASSERT_TRUE(s);
        const std::shared_ptr<ParkedRecords> share = doc.entities.parked();
        ASSERT_TRUE(share);
        EXPECT_EQ(share->table(), &doc.entities);
        Document moved;
        if (how == 0) doc.entities.clear();
        if (how == 1) doc.entities = EntityTable(copy.entities);
        if (how == 2) moved = std::move(doc);
        EXPECT_EQ(share->table(), how == 2 ? &moved.entities : nullptr);
        ASSERT_NE(share->record(*s), nullptr);
        EXPECT_EQ(std::get<PointEntity>(*share->record(*s)).location.x, 3.0);
        Entity taken = share->take(*s);
        EXPECT_EQ(entity_id(taken), c);
        EXPECT_EQ(share->record(*s), nullptr);
        if (how == 2) doc = std::move(moved);
        doc = Document();
        add_entity(doc, new_point({0, 0, 0}));
        restore_entity(doc, std::move(taken), 7);
    }
}
