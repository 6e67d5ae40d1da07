// Pooled style and block names: they keep their text exactly, compare like the strings they
// replaced, and stay one entry per text when many threads add names at once.
#include "cad/core/interned_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cad/core/entity.h"

namespace cad::core {
namespace {

TEST(InternedName, KeepsTextAndCaseExactly) {
    // Names differing only in case, spaces or trailing bytes are different names.
    const std::vector<std::string> texts = {"Standard",
                                            "STANDARD",
                                            "standard",
                                            "Standard ",
                                            "图块-1",
                                            "*U12",
                                            std::string("a\0b", 3),
                                            "$MODEL_SPACE",
                                            std::string(300, 'x')};
    std::vector<InternedName> names(texts.begin(), texts.end());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i].str(), texts[i]);
        EXPECT_EQ(names[i].size(), texts[i].size());
        for (std::size_t j = 0; j < texts.size(); ++j) {
            EXPECT_EQ(names[i] == names[j], i == j);
            EXPECT_EQ(names[i].id() == names[j].id(), i == j);
        }
        EXPECT_EQ(InternedName(texts[i]), names[i]) << "the same text is the same entry";
    }
}

TEST(InternedName, EmptyAndPresetNamesNeedNoPool) {
    EXPECT_TRUE(InternedName().empty());
    EXPECT_EQ(InternedName(""), InternedName());
    EXPECT_EQ(InternedName().str(), "");
    EXPECT_EQ(kStandardName, InternedName("Standard"));
    EXPECT_EQ(kStandardUpperName, InternedName("STANDARD"));

    InternedName n = "Title";
    n.clear();
    EXPECT_TRUE(n.empty());
}

TEST(InternedName, ComparesAndConvertsLikeAString) {
    const InternedName n = "Dim-A";
    const std::string s = "Dim-A";
    const std::string_view v = "Dim-A";
    EXPECT_TRUE(n == s && s == n && n == v && v == n && n == "Dim-A" && "Dim-A" == n);
    EXPECT_TRUE(n != "dim-a" && n != std::string("Dim-A "));

    const std::string& ref = n;
    const std::string_view view = n;
    std::string copy = n;
    copy += n;
    EXPECT_EQ(ref, "Dim-A");
    EXPECT_EQ(view, "Dim-A");
    EXPECT_EQ(copy, "Dim-ADim-A");
    EXPECT_EQ(n + "-1", "Dim-A-1");
    EXPECT_EQ("x-" + n, "x-Dim-A");
    EXPECT_EQ(fmt::format("[{}] [{:>7}]", n, n), "[Dim-A] [  Dim-A]");

    // Order is the text's, not the pool's: names added later may sort first.
    const InternedName late_z = "zz-order", late_a = "aa-order";
    EXPECT_LT(late_a, late_z);
    EXPECT_GT(late_z, "zz-ord");
    EXPECT_LT(late_a, std::string("aa-orderx"));
    std::map<InternedName, int> by_name{{late_z, 1}, {late_a, 2}};
    EXPECT_EQ(by_name.begin()->first, "aa-order");
}

TEST(InternedName, RecordsCompareByTheirNames) {
    BlockEntity a = new_block_entity("Door", {0, 0, 0}, {});
    BlockEntity b = a;
    EXPECT_EQ(a, b);
    b.name = std::string("DOOR");
    EXPECT_NE(a, b);
    b.name = "Door";
    EXPECT_EQ(a, b);

    TextEntity t;
    EXPECT_EQ(t.style_name, "Standard");
    MlineEntity m;
    EXPECT_EQ(m.style_name, "STANDARD");
}

TEST(InternedName, ThreadsAddingTheSameNamesAgreeOnTheirNumbers) {
    constexpr int kThreads = 6;
    constexpr int kNames = 2000;  // more than one chunk of the pool
    std::vector<std::vector<std::uint32_t>> ids(kThreads, std::vector<std::uint32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            for (int k = 0; k < kNames; ++k) {
                // Each thread walks the names in its own order.
                const int i = (k * 7 + t * 311) % kNames;
                const InternedName n(fmt::format("threaded-name-{}", i));
                ids[t][i] = n.id();
                // A name just added by another thread reads back whole.
                if (n.str() != fmt::format("threaded-name-{}", i)) ids[t][i] = 0;
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t], ids[0]) << "thread " << t;
    std::vector<std::uint32_t> sorted = ids[0];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_NE(sorted.front(), 0u);
}

}  // namespace
}  // namespace cad::core
