// Ordered id sets: a set handed distinct ids whole answers every question as one built id by id.
#include <gtest/gtest.h>

#include <vector>

#include "cad/core/ordered_id_set.h"

using namespace cad::core;

TEST(OrderedIdSet, DistinctIdsTakenWholeAnswerAsIfAddedOneByOne) {
    const EntityId a = EntityId::random(), b = EntityId::random(), c = EntityId::random(),
                   d = EntityId::random();
    OrderedIdSet set;
    set.assign_distinct({a, b, c});
    EXPECT_TRUE(set.contains(b));
    EXPECT_FALSE(set.contains(d));
    EXPECT_FALSE(set.insert(a));
    EXPECT_TRUE(set.insert(d));
    EXPECT_TRUE(set.erase(b));
    EXPECT_FALSE(set.erase(b));
    EXPECT_EQ(set.ids(), (std::vector<EntityId>{a, c, d}));

    // Taking ids out before anything was asked, and copying, keep the answers right.
    set.assign_distinct({a, b, c});
    EXPECT_EQ(set.erase_if([&](const EntityId& id) { return id == a; }), 1u);
    const OrderedIdSet copy = set;
    EXPECT_FALSE(copy.contains(a));
    EXPECT_TRUE(copy.contains(c));
    const std::vector<EntityId> more{c, a, b};
    EXPECT_EQ(set.insert(more.begin(), more.end()), 1u);
    EXPECT_EQ(set.ids(), (std::vector<EntityId>{b, c, a}));

    set.assign_distinct({});
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(set.insert(a));
    EXPECT_EQ(set.size(), 1u);
}
