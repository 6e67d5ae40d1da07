// The handle index: handles in any pattern (consecutive, strided, far apart, out of order, runs
// far past each other as copies undone leave them) are found, never filed twice and taken out one
// by one; a handle filed in the hash before its page existed is still found, and still refuses a
// second slot, once the page is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "cad/core/handle_index.h"

namespace cad::core {
namespace {

using Slot = HandleIndex::Slot;

// Slot s has the handle handles[s] (0: none filed).
void expect_finds(const HandleIndex& index, const std::vector<EntityHandle>& handles,
                  const char* label) {
    std::size_t count = 0;
    for (Slot s = 0; s < handles.size(); ++s) {
        if (handles[s] == 0) continue;
        ++count;
        EXPECT_EQ(index.find(handles[s], handles.data()), s) << label << " slot " << s;
    }
    EXPECT_EQ(index.size(), count) << label;
}

TEST(HandleIndex, FindsRefusesSecondSlotAndErasesInEveryPattern) {
    std::mt19937_64 rng(7);
    struct Case {
        const char* label;
        std::vector<EntityHandle> handles;
    };
    std::vector<Case> cases = {{"consecutive", {}},   {"stride 16", {}}, {"descending", {}},
                               {"far apart", {}},     {"random", {}},    {"outliers first", {}},
                               {"runs far apart", {}}};
    for (EntityHandle h = 1; h <= 20000; ++h) {
        cases[0].handles.push_back(h);
        cases[1].handles.push_back(h * 16);
        cases[2].handles.push_back(20001 - h);
        cases[3].handles.push_back(h * 1000003);
        cases[4].handles.push_back(1 + (rng() >> 1));
    }
    for (EntityHandle h = 0; h < 100; ++h) cases[5].handles.push_back(900000 + h);
    for (EntityHandle h = 1; h <= 20000; ++h) cases[5].handles.push_back(0x50 + h);

    // Runs of consecutive handles, each past the last by more than the handles filed, as a
    // drawing copied whole and undone again and again gives them out.
    for (EntityHandle run = 0; run < 8; ++run) {
        for (EntityHandle h = 1; h <= 2500; ++h) cases[6].handles.push_back(run * 1000000 + h);
    }
    for (Case& c : cases) {
        HandleIndex index;
        std::vector<EntityHandle> handles(c.handles.size() + 1, 0);
        for (Slot s = 0; s < c.handles.size(); ++s) {
            ASSERT_EQ(index.insert_unique(c.handles[s], s, handles.data()), HandleIndex::kNone)
                << c.label << " slot " << s;
            handles[s] = c.handles[s];
        }
        expect_finds(index, handles, c.label);
        // A second slot under a filed handle is refused with the one filed there.
        const Slot spare = static_cast<Slot>(c.handles.size());
        for (Slot s = 0; s < c.handles.size(); s += 97) {
            EXPECT_EQ(index.insert_unique(c.handles[s], spare, handles.data()), s) << c.label;
        }
        const EntityHandle past = *std::max_element(c.handles.begin(), c.handles.end()) + 1;
        EXPECT_EQ(index.find(past, handles.data()), HandleIndex::kNone) << c.label;
        // Every other one taken out: the rest are still found, the others are gone.
        for (Slot s = 0; s < c.handles.size(); s += 2) {
            index.erase(handles[s], s);
            EXPECT_EQ(index.find(c.handles[s], handles.data()), HandleIndex::kNone) << c.label;
            handles[s] = 0;
        }
        expect_finds(index, handles, c.label);
        // All taken out, as an undo takes out copies, and filed again, as its redo does.
        for (Slot s = 1; s < c.handles.size(); s += 2) index.erase(handles[s], s);
        EXPECT_EQ(index.size(), 0u) << c.label;
        EXPECT_EQ(index.find(c.handles[1], handles.data()), HandleIndex::kNone) << c.label;
        for (Slot s = 0; s < c.handles.size(); ++s) {
            ASSERT_EQ(index.insert_unique(c.handles[s], s, handles.data()), HandleIndex::kNone)
                << c.label << " slot " << s;
            handles[s] = c.handles[s];
        }
        expect_finds(index, handles, c.label);
    }
}

TEST(HandleIndex, HandleFiledInTheHashBeforeItsPageExistsIsStillFoundAndRefusesASecondSlot) {
    HandleIndex index;
    std::vector<EntityHandle> handles(6002, 0);
    // A second page for one handle would leave the pages too thinly filled: it goes to the hash.
    ASSERT_EQ(index.insert_unique(100, 0, handles.data()), HandleIndex::kNone);
    handles[0] = 100;
    const EntityHandle far = 5000;
    ASSERT_EQ(index.insert_unique(far, 1, handles.data()), HandleIndex::kNone);
    handles[1] = far;
    // Consecutive handles fill the first page, and then some open the far one's.
    for (Slot s = 2; s < 6000; ++s) {
        const EntityHandle h = s < 3000 ? s + 1000 : s + 3000;
        ASSERT_EQ(index.insert_unique(h, s, handles.data()), HandleIndex::kNone) << s;
        handles[s] = h;
    }
    expect_finds(index, handles, "after opening its page");
    EXPECT_EQ(index.insert_unique(far, 6001, handles.data()), 1u);
    index.erase(far, 1);
    handles[1] = 0;
    EXPECT_EQ(index.find(far, handles.data()), HandleIndex::kNone);
    EXPECT_EQ(index.insert_unique(far, 6001, handles.data()), HandleIndex::kNone);
    handles[6001] = far;
    expect_finds(index, handles, "after filing the far handle again");
    // A copy answers the same, and stays apart from the original.
    HandleIndex copy = index;
    expect_finds(copy, handles, "the copy");
    copy.erase(far, 6001);
    EXPECT_EQ(index.find(far, handles.data()), 6001u);
}

}  // namespace
}  // namespace cad::core
