// Memory runs for slot stores: mapped and advised for huge pages where the platform has them,
// from operator new elsewhere (WebAssembly) and for small runs.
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
#endif
}  // namespace

PageRun::PageRun(std::size_t bytes, std::size_t align) : bytes_(bytes), align_(align) {
#ifdef CAD_PAGE_RUN_MMAP
    if (bytes_ >= kPageRunHugePage) {
        const std::size_t len = (bytes_ + kPageRunHugePage - 1) & ~(kPageRunHugePage - 1);
        // Over-map by one huge page, then give back the unaligned head and the tail.
        void* raw = ::mmap(nullptr, len + kPageRunHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t aligned = (start + kPageRunHugePage - 1) & ~(kPageRunHugePage - 1);
            if (aligned > start) ::munmap(raw, aligned - start);
            const std::size_t tail = kPageRunHugePage - (aligned - start);
            if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + len), tail);
            base_ = reinterpret_cast<void*>(aligned);
            bytes_ = len;
            mapped_ = true;
            // Only advice: without transparent huge pages the run is still good memory.
            (void)::madvise(base_, bytes_, MADV_HUGEPAGE);
            return;
        }
    }
#endif
    base_ = ::operator new (bytes_, std::align_val_t{align_});
}

void PageRun::release() {
    if (!base_) return;
#ifdef CAD_PAGE_RUN_MMAP
    if (mapped_) {
        ::munmap(base_, bytes_);
        base_ = nullptr;
        return;
    }
#endif
    ::operator delete (base_, std::align_val_t{align_});
    base_ = nullptr;
}

}  // namespace cad::core
