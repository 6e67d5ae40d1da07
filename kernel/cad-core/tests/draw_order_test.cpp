// The drawing order's blocked store against a plain vector: every place, look-up and walk must
// agree after removals and insertions at the ends, at block boundaries and past the end, after
// blocks split and empty ones are dropped, and after a copy that leaves its index behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cad/core/draw_order.h"

using namespace cad::core;

namespace {

constexpr std::size_t kBlock = DrawOrder::kBlockCapacity;

// A drawing order and the vector it must equal, changed together.
struct OrderPair {
    DrawOrder order;
    std::vector<EntityId> model;

    void append(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const EntityId id = EntityId::random();
            order.push_back(id);
            model.push_back(id);
        }
    }
    // Takes out the id at a model place and answers it.
    EntityId take(std::size_t place) {
        const EntityId id = model[place];
        // Half the removals ask for the place while the id is still in the order.
        if (place % 2 == 0) {
            EXPECT_EQ(order.erase(id), place);
        } else {
            std::optional<std::size_t> seen;
            EXPECT_EQ(order.erase(id,
                                  [&](std::size_t at) {
                                      seen = at;
                                      EXPECT_EQ(order.place_of(id), at);
                                  }),
                      place);
            EXPECT_EQ(seen, place);
        }
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(place));
        return id;
    }
    void put(std::size_t place, const EntityId& id) {
        order.insert(place, id);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(place, model.size())),
                     id);
    }
};

// Everything the order answers, against the model.
void expect_agrees(const OrderPair& p, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(p.order.size(), p.model.size());
    EXPECT_EQ(p.order.empty(), p.model.empty());
    EXPECT_EQ(std::vector<EntityId>(p.order), p.model);
    EXPECT_TRUE(p.order == p.model);
    if (p.model.empty()) return;
    EXPECT_EQ(p.order.front(), p.model.front());
    EXPECT_EQ(p.order.back(), p.model.back());
    for (std::size_t i = 0; i < p.model.size(); ++i) {
        ASSERT_EQ(p.order[i], p.model[i]) << "at " << i;
        ASSERT_EQ(p.order.place_of(p.model[i]), i);
    }
    // A walk from any place reads the ids after it, over emptied blocks too.
    for (std::size_t from = 0; from < p.model.size(); from += 1 + from / 3) {
        auto it = p.order.at_place(from);
        for (std::size_t i = from; i < p.model.size(); ++i, ++it) {
            ASSERT_EQ(*it, p.model[i]) << "from " << from << " at " << i;
        }
        EXPECT_TRUE(it == p.order.end());
    }
    // From the back, each id with its place; a walk told to stop stops at once.
    std::vector<std::pair<std::size_t, EntityId>> walked;
    p.order.walk_back([&](std::size_t place, const EntityId& id) {
        walked.emplace_back(place, id);
        return true;
    });
    ASSERT_EQ(walked.size(), p.model.size());
    for (std::size_t k = 0; k < walked.size(); ++k) {
        const std::size_t place = p.model.size() - 1 - k;
        ASSERT_EQ(walked[k].first, place);
        ASSERT_EQ(walked[k].second, p.model[place]);
    }
    std::size_t visits = 0;
    p.order.walk_back([&](std::size_t, const EntityId&) { return ++visits < 2; });
    EXPECT_EQ(visits, std::min<std::size_t>(2, p.model.size()));
}

}  // namespace

TEST(DrawOrder, AgreesWithAVectorThroughEveryKindOfChange) {
    struct Case {
        const char* name;
        std::size_t start;  // ids appended first
        std::function<void(OrderPair&)> change;
    };
    const Case cases[] = {
        {"an empty order", 0, [](OrderPair&) {}},
        {"a place past the end appends", 3,
         [](OrderPair& p) {
             const EntityId id = EntityId::random();
             p.order.insert(100, id);
             p.model.push_back(id);
         }},
        {"the first taken out and put back", 3 * kBlock, [](OrderPair& p) { p.put(0, p.take(0)); }},
        {"the last taken out and put back", 3 * kBlock,
         [](OrderPair& p) { p.put(p.model.size(), p.take(p.model.size() - 1)); }},
        {"the only one taken out, then appending again", 1,
         [](OrderPair& p) {
             p.take(0);
             p.append(2);
         }},
        {"a whole last block emptied, then appended to", kBlock + 1,
         [](OrderPair& p) {
             p.take(kBlock);
             p.append(kBlock + 3);
         }},
        {"the tail erased backwards, then a run from the front", 3 * kBlock,
         [](OrderPair& p) {
             for (std::size_t k = 0; k < kBlock / 2; ++k) p.take(p.model.size() - 1);
             while (p.model.size() > 3) p.take(0);
         }},
        {"runs of three taken from the middle back, two kept between", 5 * kBlock + 1,
         [](OrderPair& p) {
             // As undo takes a step's pieces away from its last back, without an index.
             for (std::size_t at = 4 * kBlock; at > kBlock / 2; at -= 5) {
                 for (std::size_t k = 0; k < 3; ++k) p.take(at - k);
             }
         }},
        {"runs taken from the end back, one put in the middle after each", 3 * kBlock,
         [](OrderPair& p) {
             // As undo of an explode takes each record's pieces away and puts it back.
             for (std::size_t k = 0; k < kBlock; ++k) {
                 for (std::size_t j = 0; j < 3; ++j) p.take(p.model.size() - 1);
                 p.put((k * 37) % p.model.size(), EntityId::random());
             }
         }},
        {"the ids before the last taken from the end back", 3 * kBlock + 1,
         [](OrderPair& p) {
             // As undo takes a step's pieces away after filing its removed entities at the end.
             for (std::size_t k = 0; k < kBlock + 7; ++k) p.take(p.model.size() - 2);
         }},
        {"blocks emptied from the end back, then appended to", 4 * kBlock + 1,
         [](OrderPair& p) {
             // As undo takes a large copy away: each id the last, found without an index.
             for (std::size_t k = 0; k < 3 * kBlock + 10; ++k) p.take(p.model.size() - 1);
             p.append(kBlock + 5);
             p.take(1);
         }},
        {"a middle block emptied and dropped", 4 * kBlock,
         [](OrderPair& p) {
             for (std::size_t i = 0; i < kBlock; ++i) p.take(kBlock);
         }},
        {"blocks emptied within the order stay, then are put into and passed over", 8 * kBlock,
         [](OrderPair& p) {
             // Blocks 1, 3 and 5 emptied, fewer than half: they stay between the others.
             for (const std::size_t b : {5, 3, 1}) {
                 for (std::size_t k = 0; k < kBlock; ++k) p.take(b * kBlock);
             }
             expect_agrees(p, "three blocks emptied");
             // At the boundaries around an empty block, and at its old place.
             p.put(kBlock, EntityId::random());
             p.put(2 * kBlock + 1, EntityId::random());
             // Blocks 6 and 7 (the last) emptied after block 5: no two empty blocks at the end.
             while (p.model.size() > 4 * kBlock + 2) p.take(4 * kBlock + 2);
             expect_agrees(p, "the end emptied");
             p.append(kBlock + 1);
         }},
        {"the whole order erased from the front, then appended to", 6 * kBlock + 3,
         [](OrderPair& p) {
             while (!p.model.empty()) p.take(0);
             expect_agrees(p, "all erased");
             p.append(2 * kBlock + 1);
             p.take(kBlock);
         }},
        {"every other id erased in order, emptying nothing, then every block", 6 * kBlock,
         [](OrderPair& p) {
             for (std::size_t at = 0; at < p.model.size(); ++at) p.take(at);
             while (p.model.size() > 1) p.take(p.model.size() / 2);
         }},
        {"each block's first and last removed, then restored in reverse", 5 * kBlock,
         [](OrderPair& p) {
             std::vector<std::pair<std::size_t, EntityId>> taken;
             for (std::size_t b = 5; b-- > 0;) {
                 const std::size_t last = b * kBlock + kBlock - 1, first = b * kBlock;
                 taken.emplace_back(last, p.take(last));
                 taken.emplace_back(first, p.take(first));
             }
             for (auto it = taken.rbegin(); it != taken.rend(); ++it) p.put(it->first, it->second);
         }},
        {"many removed from the middle, then restored in reverse", 6 * kBlock,
         [](OrderPair& p) {
             std::vector<std::pair<std::size_t, EntityId>> taken;
             for (std::size_t k = 0; k < 4 * kBlock; ++k) {
                 const std::size_t place = (k * 7919) % p.model.size();
                 taken.emplace_back(place, p.take(place));
             }
             for (auto it = taken.rbegin(); it != taken.rend(); ++it) p.put(it->first, it->second);
         }},
        {"the front half of every block taken in order, then appended past the room", 3 * kBlock,
         [](OrderPair& p) {
             // The blocks keep their ids at the back of their room: growing the room and
             // filling the last block to its end must keep them.
             for (std::size_t b = 0; b < 3; ++b) {
                 for (std::size_t k = 0; k < kBlock / 2; ++k) p.take(b * (kBlock / 2));
             }
             p.append(8 * kBlock);
         }},
        {"a block's front taken, then put in at its end until the block splits", 2 * kBlock,
         [](OrderPair& p) {
             for (std::size_t k = 0; k < 10; ++k) p.take(0);
             for (std::size_t k = 0; k < 12; ++k) p.put(kBlock - 10 + k, EntityId::random());
         }},
        {"the front ids taken out in order, then put back in reverse", 3 * kBlock,
         [](OrderPair& p) {
             std::vector<EntityId> taken;
             for (std::size_t k = 0; k < kBlock + kBlock / 2; ++k) taken.push_back(p.take(0));
             for (auto it = taken.rbegin(); it != taken.rend(); ++it) p.put(0, *it);
         }},
        {"a full block split by insertions at one place", 2 * kBlock,
         [](OrderPair& p) {
             for (std::size_t k = 0; k < 3 * kBlock; ++k) p.put(kBlock / 2, EntityId::random());
         }},
        {"insertions at every block boundary", 4 * kBlock,
         [](OrderPair& p) {
             for (std::size_t b = 4; b-- > 0;) p.put(b * kBlock, EntityId::random());
         }},
        {"a random run of removals and insertions", 3 * kBlock,
         [](OrderPair& p) {
             std::mt19937 rng(7);
             for (int step = 0; step < 4000; ++step) {
                 const std::size_t n = p.model.size();
                 if (n > 0 && rng() % 2 == 0) {
                     p.take(rng() % n);
                 } else {
                     p.put(rng() % (n + 2), EntityId::random());
                 }
             }
         }},
        {"every place looked up after each change within one block", kBlock,
         [](OrderPair& p) {
             // Ids move within their block as others come and go; each look-up must find
             // where they are now, not where they were last seen.
             std::mt19937 rng(11);
             for (int step = 0; step < 300; ++step) {
                 const std::size_t n = p.model.size();
                 if (n > 1 && step % 3 != 0) {
                     p.take(rng() % n);
                 } else {
                     p.put(rng() % (n + 1), EntityId::random());
                 }
                 for (std::size_t i = 0; i < p.model.size(); ++i)
                     ASSERT_EQ(p.order.place_of(p.model[i]), i) << "step " << step;
             }
         }},
    };
    for (const Case& c : cases) {
        OrderPair p;
        p.append(c.start);
        // Half the cases search before they change, so that the index is kept through the change
        // rather than built after it.
        if (c.start % 2 == 0 && !p.model.empty()) (void)p.order.place_of(p.model.front());
        c.change(p);
        expect_agrees(p, c.name);
        // An index let go is built again, and changes after it keep it right.
        p.order.forget_index();
        if (!p.model.empty()) p.take(p.model.size() - 1);
        p.order.forget_index();
        if (p.model.size() > 1) p.take(0);
        p.append(3);
        expect_agrees(p, std::string(c.name) + ", its index let go");
        // A copy leaves its index behind and builds its own; changing it leaves the original.
        OrderPair copy = p;
        copy.append(1);
        if (!copy.model.empty()) copy.take(0);
        expect_agrees(copy, std::string(c.name) + ", copied and changed");
        expect_agrees(p, std::string(c.name) + ", after its copy changed");
        // Orders of the same ids compare equal however their blocks fell.
        EXPECT_TRUE(DrawOrder(p.model) == p.order) << c.name;
    }
}

TEST(DrawOrder, AnIdNotInTheOrderIsNeitherFoundNorErased) {
    DrawOrder order{EntityId::random(), EntityId::random()};
    const EntityId absent = EntityId::random();
    EXPECT_FALSE(order.place_of(absent));
    EXPECT_FALSE(order.contains(absent));
    EXPECT_FALSE(order.erase(absent));
    EXPECT_EQ(order.size(), 2u);
    DrawOrder moved = std::move(order);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_TRUE(order.empty());  // NOLINT(bugprone-use-after-move): a moved-from order is empty
    EXPECT_EQ(order.begin(), order.end());
}
