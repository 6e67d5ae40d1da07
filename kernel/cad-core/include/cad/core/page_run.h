// A block of memory obtained in one piece for stores that fill it slot by slot: large ones are
// mapped on their own and advised for huge pages, so that first writes fault per 2 MB, not 4 KB.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace cad::core {

// At least `bytes` of uninitialised memory aligned to `align` (at most 4096), of which the
// first `*usable` bytes may be used. Runs from 2 MB up are mapped on their own where the
// platform allows it, from a huge-page boundary and advised for huge pages; smaller ones come
// from operator new. Throws std::bad_alloc when there is no memory.
void* page_run_allocate(std::size_t bytes, std::size_t align, std::size_t* usable = nullptr);
// Gives back what page_run_allocate answered for the same `bytes` and `align`.
void page_run_release(void* p, std::size_t bytes, std::size_t align) noexcept;

class PageRun {
public:
    PageRun() = default;
    // At least `bytes` of uninitialised memory aligned to `align` (at most 4096). Pages are
    // committed when first written.
    PageRun(std::size_t bytes, std::size_t align) : asked_(bytes), align_(align) {
        base_ = page_run_allocate(bytes, align, &bytes_);
    }
    PageRun(PageRun&& o) noexcept
        : base_(std::exchange(o.base_, nullptr)),
          bytes_(std::exchange(o.bytes_, 0)),
          asked_(std::exchange(o.asked_, 0)),
          align_(o.align_) {}
    PageRun& operator=(PageRun&& o) noexcept {
        if (this != &o) {
            release();
            base_ = std::exchange(o.base_, nullptr);
            bytes_ = std::exchange(o.bytes_, 0);
            asked_ = std::exchange(o.asked_, 0);
            align_ = o.align_;
        }
        return *this;
    }
    PageRun(const PageRun&) = delete;
    PageRun& operator=(const PageRun&) = delete;
    ~PageRun() { release(); }

    void* data() const { return base_; }
    // What can be used, which may be more than was asked for.
    std::size_t size() const { return bytes_; }

private:
    void release() {
        if (base_) page_run_release(std::exchange(base_, nullptr), asked_, align_);
    }

    void* base_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t asked_ = 0;
    std::size_t align_ = 1;
};

// An allocator for the large arrays a store sizes once from a count (boxes, handles, hash
// buckets): each array of 2 MB or more is a page run of its own, so that filling it faults per
// huge page; smaller ones come from operator new as they would otherwise.
template <typename T>
class PageRunAllocator {
public:
    using value_type = T;

    PageRunAllocator() = default;
    template <typename U>
    PageRunAllocator(const PageRunAllocator<U>&) noexcept {}  // NOLINT

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(page_run_allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        page_run_release(p, n * sizeof(T), alignof(T));
    }

    template <typename U>
    bool operator==(const PageRunAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace cad::core
