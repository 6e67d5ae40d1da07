// Memory runs for slot stores and large arrays: mapped and advised for huge pages where the
// platform has them, from operator new elsewhere (WebAssembly) and for small runs.
#include "cad/core/page_run.h"

#include <cstdint>
#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define CAD_PAGE_RUN_MMAP 1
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

void page_run_release(void* p, std::size_t bytes, std::size_t align) noexcept {
    if (!p) return;
#ifdef CAD_PAGE_RUN_MMAP
    if (page_run_is_mapped(bytes)) {
        ::munmap(p, page_run_mapped_length(bytes));
        return;
    }
#endif
    ::operator delete (p, std::align_val_t{align});
}

}  // namespace cad::core
