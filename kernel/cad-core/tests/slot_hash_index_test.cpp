// The slot index's probing and removal: keys that share a home or wrap past the last bucket stay
// reachable however they are removed, and growing keeps every key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "cad/core/slot_hash_index.h"

namespace cad::core {
namespace {

using Slot = SlotHashIndex::Slot;

// Slot s is filed under hashes[s]; the index is checked against that list.
void expect_finds(const SlotHashIndex& index, const std::vector<std::uint32_t>& hashes,
                  const std::vector<bool>& filed, const char* label) {
    std::size_t count = 0;
    for (Slot s = 0; s < hashes.size(); ++s) {
        const Slot found = index.find(hashes[s], [&](Slot c) { return c == s; });
        EXPECT_EQ(found, filed[s] ? s : SlotHashIndex::kNone) << label << " slot " << s;
        count += filed[s] ? 1 : 0;
    }
    EXPECT_EQ(index.size(), count) << label;
}

TEST(SlotHashIndex, KeysStayReachableThroughCollisionsWrapAndRemoval) {
    struct Case {
        const char* label;
        std::vector<std::uint32_t> hashes;
        std::vector<Slot> removal_order;
    };
    // Eight buckets hold up to six keys: homes near the end make the run wrap to the start.
    const std::vector<Case> cases = {
        {"one home, first removed", {3, 3, 3, 3, 3, 3}, {0, 1, 2, 3, 4, 5}},
        {"one home, last removed", {3, 3, 3, 3, 3, 3}, {5, 4, 3, 2, 1, 0}},
        {"wrapping run, middle first", {6, 7, 6, 7, 0, 1}, {2, 0, 4, 1, 5, 3}},
        {"wrapping run, home at start kept", {7, 7, 7, 0, 0, 1}, {0, 1, 2, 3, 4, 5}},
        {"interleaved homes", {1, 2, 1, 2, 1, 2}, {1, 3, 0, 5, 2, 4}},
    };
    for (const Case& c : cases) {
        SlotHashIndex index;
        index.reserve(c.hashes.size());
        std::vector<bool> filed(c.hashes.size(), true);
        for (Slot s = 0; s < c.hashes.size(); ++s) index.insert(c.hashes[s], s);
        expect_finds(index, c.hashes, filed, c.label);
        for (const Slot s : c.removal_order) {
            EXPECT_TRUE(index.erase(c.hashes[s], s)) << c.label;
            EXPECT_FALSE(index.erase(c.hashes[s], s)) << c.label << " removed twice";
            filed[s] = false;
            expect_finds(index, c.hashes, filed, c.label);
        }
    }
}

// Filing through insert_unique: a key filed already is answered and not filed twice, whatever
// run of shared homes it sits in, and new keys are filed as insert files them.
TEST(SlotHashIndex, InsertUniqueAnswersAFiledKeyAndFilesANewOneOnce) {
    const std::vector<std::vector<std::uint32_t>> cases = {
        {3, 3, 3, 3, 3, 3}, {6, 7, 6, 7, 0, 1}, {1, 2, 1, 2, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8}};
    for (const auto& hashes : cases) {
        SlotHashIndex index;  // grows from empty as keys come
        std::vector<bool> filed(hashes.size(), true);
        for (Slot s = 0; s < hashes.size(); ++s) {
            EXPECT_EQ(index.insert_unique(hashes[s], s, [&](Slot c) { return c == s; }),
                      SlotHashIndex::kNone);
        }
        // The same keys again, offered under other slot numbers: each is found, none filed.
        for (Slot s = 0; s < hashes.size(); ++s) {
            const Slot offered = s + 100;
            EXPECT_EQ(index.insert_unique(hashes[s], offered, [&](Slot c) { return c == s; }), s);
        }
        expect_finds(index, hashes, filed, "after refiling");
        EXPECT_TRUE(index.erase(hashes[0], 0));
        filed[0] = false;
        expect_finds(index, hashes, filed, "after a removal");
    }
}

// Taking many keys out at once, a few (one by one) or a large share (one sweep over the buckets):
// the rest stay reachable through long runs and runs that wrap past the last bucket.
TEST(SlotHashIndex, ErasingManyAtOnceKeepsTheRestReachable) {
    struct Case {
        const char* label;
        std::uint32_t distinct_hashes;  // few: long runs
        std::size_t keys;
        std::size_t erased_every;  // every n-th slot taken out
    };
    const std::vector<Case> cases = {
        {"a few of many", 1u << 20, 3000, 97},      {"half, spread hashes", 1u << 20, 3000, 2},
        {"half, long runs", 40, 3000, 2},           {"all but a few, long runs", 40, 3000, 1},
        {"a third, homes near the end", 0, 900, 3},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(11);
        std::vector<std::uint32_t> hashes(c.keys);
        for (std::size_t s = 0; s < c.keys; ++s) {
            // Hash 0: homes in the last buckets, so that runs wrap to the first.
            hashes[s] = c.distinct_hashes == 0 ? 0xFFFFFFF0u + static_cast<std::uint32_t>(s % 16)
                                               : rng() % c.distinct_hashes;
        }
        SlotHashIndex index;
        for (Slot s = 0; s < c.keys; ++s) index.insert(hashes[s], s);
        std::vector<bool> filed(c.keys, true);
        std::vector<std::uint64_t> keys;
        for (Slot s = 0; s < c.keys; s += static_cast<Slot>(c.erased_every)) {
            if (c.erased_every == 1 && s % 50 == 0) continue;  // a few kept
            keys.push_back(std::uint64_t{hashes[s]} << 32 | s);
            filed[s] = false;
        }
        std::shuffle(keys.begin(), keys.end(), rng);
        index.erase_all(keys.data(), keys.size());
        expect_finds(index, hashes, filed, c.label);
    }
}

TEST(SlotHashIndex, GrowingAndChurnAgainstAReference) {
    std::mt19937 rng(7);
    // Few distinct hashes so that long runs form; the index grows from empty.
    std::uniform_int_distribution<std::uint32_t> hash_of(0, 63);
    std::vector<std::uint32_t> hashes(2000);
    for (auto& h : hashes) h = hash_of(rng);
    std::vector<bool> filed(hashes.size(), false);
    SlotHashIndex index;
    for (int step = 0; step < 6000; ++step) {
        const Slot s = rng() % hashes.size();
        if (filed[s]) {
            EXPECT_TRUE(index.erase(hashes[s], s));
        } else {
            index.insert(hashes[s], s);
        }
        filed[s] = !filed[s];
    }
    expect_finds(index, hashes, filed, "after churn");
    index.clear();
    EXPECT_EQ(index.bucket_bytes(), 0u);
    EXPECT_EQ(index.find(hashes[0], [](Slot) { return true; }), SlotHashIndex::kNone);
}

}  // namespace
}  // namespace cad::core
