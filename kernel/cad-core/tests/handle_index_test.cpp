// The handle index: handles in any pattern (consecutive, strided, far apart, out of order) are
// found, never filed twice and taken out one by one; a handle filed in the hash before the array
// reached it is still found, and still refuses a second slot, once the array grows past it.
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
    std::vector<Case> cases = {{"consecutive", {}}, {"stride 16", {}}, {"descending", {}},
                               {"far apart", {}},   {"random", {}},    {"outliers first", {}}};
    for (EntityHandle h = 1; h <= 20000; ++h) {
        cases[0].handles.push_back(h);
        cases[1].handles.push_back(h * 16);
        cases[2].handles.push_back(20001 - h);
        cases[3].handles.push_back(h * 1000003);
        cases[4].handles.push_back(1 + (rng() >> 1));
    }
    for (EntityHandle h = 0; h < 100; ++h) cases[5].handles.push_back(900000 + h);
    for (EntityHandle h = 1; h <= 20000; ++h) cases[5].handles.push_back(0x50 + h);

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
    }
}

TEST(HandleIndex, HandleFiledBeforeTheArrayReachesItIsMovedIntoIt) {
    HandleIndex index;
    std::vector<EntityHandle> handles(30002, 0);
    // Far past what one expected handle lets the array reach: it goes to the hash.
    const EntityHandle far = 60000;
    ASSERT_EQ(index.insert_unique(far, 0, handles.data()), HandleIndex::kNone);
    handles[0] = far;
    // Consecutive handles grow the array until it covers the far one.
    for (Slot s = 1; s <= 30000; ++s) {
        ASSERT_EQ(index.insert_unique(s, s, handles.data()), HandleIndex::kNone) << s;
        handles[s] = s;
    }
    expect_finds(index, handles, "after growing");
    EXPECT_EQ(index.insert_unique(far, 30001, handles.data()), 0u);
    index.erase(far, 0);
    handles[0] = 0;
    EXPECT_EQ(index.find(far, handles.data()), HandleIndex::kNone);
    EXPECT_EQ(index.insert_unique(far, 30001, handles.data()), HandleIndex::kNone);
    handles[30001] = far;
    expect_finds(index, handles, "after filing the far handle again");
}

}  // namespace
}  // namespace cad::core
