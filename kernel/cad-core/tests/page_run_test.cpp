// Page runs carved from memory a text's owner lends while it is read: only the lent bytes are
// used, lendings that meet are joined, and the lent block outlives its owner's hold exactly as
// long as runs carved from it do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cad/core/page_run.h"

using namespace cad::core;

namespace {

// A lent block of `size` bytes, filled so that bytes a run overwrites show.
char* open_filled_block(std::size_t size) {
    char* block = static_cast<char*>(std::malloc(size));
    std::memset(block, 'x', size);
    PageRunLender::open(block, size);
    return block;
}

bool within(const PageRun& run, const char* from, const char* to) {
    const char* p = static_cast<const char*>(run.data());
    return p >= from && p + run.size() <= to;
}

}  // namespace

TEST(PageRunLender, RunsAreCarvedOnlyFromLentBytesThatHoldThemWhole) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> lent;  // [from, to) offsets
        std::size_t bytes;
        std::size_t align;
        bool carved;
    };
    const Case cases[] = {
        {"nothing lent", {}, 64, 8, false},
        {"fits in the one span", {{1000, 3000}}, 1024, 8, true},
        {"larger than any span", {{1000, 1500}, {2000, 2500}}, 800, 8, false},
        {"spans that meet are one", {{1000, 1500}, {1500, 2000}}, 900, 8, true},
        {"alignment eats the room", {{1001, 1065}}, 64, 16, false},
        {"aligned inside the span", {{1001, 1100}}, 64, 16, true},
        {"outside the block is ignored", {{3900, 9000}}, 1024, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char* block = open_filled_block(4096);
        for (auto [from, to] : c.lent) PageRunLender::lend(block + from, block + to);
        {
            PageRun run(c.bytes, c.align);
            ASSERT_NE(run.data(), nullptr);
            EXPECT_EQ(run.lent(), c.carved);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(run.data()) % c.align, 0u);
            if (c.carved) {
                EXPECT_TRUE(
                    within(run, block + c.lent.front().first, block + c.lent.back().second));
                EXPECT_EQ(PageRunLender::carved(), c.bytes);
            }
            std::memset(run.data(), 'r', run.size());
        }
        PageRunLender::close();
    }
}

TEST(PageRunLender, RunsNeverOverlapAndLeaveTheUnlentBytesAlone) {
    char* block = open_filled_block(1 << 16);
    PageRunLender::lend(block + 4096, block + 40960);
    std::vector<PageRun> runs;
    for (int i = 0; i < 12; ++i) runs.emplace_back(3000, 8);
    std::size_t lent = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::memset(runs[i].data(), 'a' + static_cast<int>(i), runs[i].size());
        if (runs[i].lent()) ++lent;
    }
    // 36 KB lent hold twelve runs of 3000 bytes.
    EXPECT_EQ(lent, 12u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const char* p = static_cast<const char*>(runs[i].data());
        EXPECT_TRUE(within(runs[i], block + 4096, block + 40960));
        for (std::size_t k = 0; k < runs[i].size(); ++k)
            ASSERT_EQ(p[k], 'a' + static_cast<int>(i)) << "run " << i << " overwritten";
    }
    for (std::size_t k = 0; k < 4096; ++k) ASSERT_EQ(block[k], 'x');
    for (std::size_t k = 40960; k < (1 << 16); ++k) ASSERT_EQ(block[k], 'x');
    PageRunLender::close();
}

// The owner lets go of its block while a document still holds runs carved from it, opens the
// next text (the next drawing) and lets go of that one too: each block stays usable until its
// last run goes, and runs made after the owner let go come from the heap. The sanitizer build
// sees a block freed too early or never.
TEST(PageRunLender, ALentBlockLivesAsLongAsItsRuns) {
    char* first = open_filled_block(1 << 16);
    PageRunLender::lend(first, first + (1 << 16));
    auto kept = std::make_unique<PageRun>(8000, 8);
    PageRun moved_from(4000, 8);
    ASSERT_TRUE(kept->lent());
    ASSERT_TRUE(moved_from.lent());
    PageRunLender::close();
    EXPECT_EQ(PageRunLender::carved(), 0u);
    EXPECT_FALSE(PageRun(64, 8).lent());

    char* second = open_filled_block(1 << 16);
    PageRunLender::lend(second, second + (1 << 16));
    PageRun from_second(4000, 8);
    EXPECT_TRUE(within(from_second, second, second + (1 << 16)));
    // Opening the next text lets go of the second, which stays for its run; the next one has
    // nothing carved from it and goes at once.
    PageRunLender::open(static_cast<char*>(std::malloc(64)), 64);
    PageRunLender::close();

    std::memset(kept->data(), 'k', kept->size());
    PageRun taker = std::move(moved_from);
    EXPECT_FALSE(moved_from.lent());
    EXPECT_TRUE(taker.lent());
    kept.reset();
    std::memset(taker.data(), 't', taker.size());
    std::memset(from_second.data(), 's', from_second.size());
}
