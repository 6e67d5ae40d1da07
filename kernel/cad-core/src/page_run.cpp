// Memory runs for slot stores and large arrays: mapped and advised for huge pages where the
// platform has them, from operator new elsewhere (WebAssembly) and for small runs, or carved from
// memory lent by the owner of a text being read.
#include "cad/core/page_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define CAD_PAGE_RUN_MMAP 1
#endif

#ifdef __EMSCRIPTEN__
// The module's allocator shrinks a block where it lies, which carved runs need.
extern "C" void* realloc_in_place(void* block, std::size_t bytes);
#endif

namespace cad::core {

namespace {
#ifdef CAD_PAGE_RUN_MMAP
constexpr std::size_t kPageRunHugePage = std::size_t{2} << 20;
constexpr std::size_t kPageRunSmallPage = std::size_t{4} << 10;

bool page_run_is_mapped(std::size_t bytes) { return bytes >= kPageRunHugePage; }
std::size_t page_run_mapped_length(std::size_t bytes) {
    return (bytes + kPageRunSmallPage - 1) & ~(kPageRunSmallPage - 1);
}
#endif
}  // namespace

// A lent block: the spans of it that may be carved, and how many runs hold parts of it.
struct PageRun::LentBlock {
    struct Span {
        std::uintptr_t from;
        std::uintptr_t to;
    };
    char* base = nullptr;
    std::size_t size = 0;
    std::vector<Span> spans;  // in no order; adjacent lendings are joined
    std::uintptr_t high = 0;  // the end of the highest run carved
    std::size_t runs = 0;
    std::size_t carved = 0;
    bool open = true;
};

namespace {

struct PageRunLending {
    std::mutex mutex;
    PageRun::LentBlock* current = nullptr;
};

PageRunLending& page_run_lending() {
    static PageRunLending lending;
    return lending;
}

void free_lent_block(PageRun::LentBlock* block) {
    std::free(block->base);
    delete block;
}

// A run carved from the open block, or null when no lent span has room.
void* carve_lent_run(std::size_t bytes, std::size_t align, PageRun::LentBlock** from) {
    PageRunLending& lending = page_run_lending();
    std::lock_guard<std::mutex> lock(lending.mutex);
    PageRun::LentBlock* block = lending.current;
    if (!block || bytes == 0) return nullptr;
    for (PageRun::LentBlock::Span& span : block->spans) {
        const std::uintptr_t start = (span.from + align - 1) & ~(std::uintptr_t{align} - 1);
        if (start >= span.to || span.to - start < bytes) continue;
        span.from = start + bytes;
        block->high = std::max(block->high, span.from);
        ++block->runs;
        block->carved += bytes;
        *from = block;
        return reinterpret_cast<void*>(start);
    }
    return nullptr;
}

}  // namespace

void PageRunLender::open(void* block, std::size_t size) {
    close();
    PageRunLending& lending = page_run_lending();
    std::lock_guard<std::mutex> lock(lending.mutex);
    auto* lent = new PageRun::LentBlock;
    lent->base = static_cast<char*>(block);
    lent->size = size;
    lending.current = lent;
}

void PageRunLender::lend(const void* from, const void* to) {
    PageRunLending& lending = page_run_lending();
    std::lock_guard<std::mutex> lock(lending.mutex);
    PageRun::LentBlock* block = lending.current;
    if (!block) return;
    const auto base = reinterpret_cast<std::uintptr_t>(block->base);
    const std::uintptr_t lo = std::max(reinterpret_cast<std::uintptr_t>(from), base);
    const std::uintptr_t hi = std::min(reinterpret_cast<std::uintptr_t>(to), base + block->size);
    if (hi <= lo) return;
    for (PageRun::LentBlock::Span& span : block->spans) {
        if (span.to == lo) {
            span.to = hi;
            return;
        }
    }
    block->spans.push_back({lo, hi});
}

void PageRunLender::close() {
    PageRunLending& lending = page_run_lending();
    std::lock_guard<std::mutex> lock(lending.mutex);
    PageRun::LentBlock* block = std::exchange(lending.current, nullptr);
    if (!block) return;
    block->open = false;
    block->spans.clear();
    if (block->runs == 0) {
        free_lent_block(block);
        return;
    }
#ifdef __EMSCRIPTEN__
    // What lies past the last run goes back to the heap now rather than with the document.
    const std::size_t kept = block->high - reinterpret_cast<std::uintptr_t>(block->base);
    if (kept < block->size && realloc_in_place(block->base, kept) == block->base)
        block->size = kept;
#endif
}

std::size_t PageRunLender::carved() {
    PageRunLending& lending = page_run_lending();
    std::lock_guard<std::mutex> lock(lending.mutex);
    return lending.current ? lending.current->carved : 0;
}

void* page_run_allocate(std::size_t bytes, std::size_t align, std::size_t* usable) {
    if (usable) *usable = bytes;
#ifdef CAD_PAGE_RUN_MMAP
    if (page_run_is_mapped(bytes)) {
        // The run starts on a huge-page boundary and ends on the first small page past what
        // was asked: the whole huge pages inside it fault as one each, and a partly used last
        // one is not committed whole, which would raise a small drawing's footprint by up to
        // 2 MB a run.
        const std::size_t len = page_run_mapped_length(bytes);
        // Over-map by one huge page, then give back the unaligned head and the tail.
        void* raw = ::mmap(nullptr, len + kPageRunHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kPageRunHugePage - 1) & ~(kPageRunHugePage - 1);
        if (aligned > start) ::munmap(raw, aligned - start);
        const std::size_t tail = kPageRunHugePage - (aligned - start);
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + len), tail);
        void* base = reinterpret_cast<void*>(aligned);
        // Only advice: without transparent huge pages the run is still good memory.
        (void)::madvise(base, len, MADV_HUGEPAGE);
        if (usable) *usable = len;
        return base;
    }
#endif
    return ::operator new (bytes, std::align_val_t{align});
}

void page_run_release(void* p, [[maybe_unused]] std::size_t bytes, std::size_t align) noexcept {
    if (!p) return;
#ifdef CAD_PAGE_RUN_MMAP
    if (page_run_is_mapped(bytes)) {
        ::munmap(p, page_run_mapped_length(bytes));
        return;
    }
#endif
    ::operator delete (p, std::align_val_t{align});
}

PageRun::PageRun(std::size_t bytes, std::size_t align) : asked_(bytes), align_(align) {
    if ((base_ = carve_lent_run(bytes, align, &lent_by_))) {
        bytes_ = bytes;
        return;
    }
    base_ = page_run_allocate(bytes, align, &bytes_);
}

void PageRun::release() {
    void* const base = std::exchange(base_, nullptr);
    if (!base) return;
    if (LentBlock* block = std::exchange(lent_by_, nullptr)) {
        PageRunLending& lending = page_run_lending();
        std::lock_guard<std::mutex> lock(lending.mutex);
        // An open block stays for its owner, who may lend more of it.
        if (--block->runs == 0 && !block->open) free_lent_block(block);
        return;
    }
    page_run_release(base, asked_, align_);
}

}  // namespace cad::core
