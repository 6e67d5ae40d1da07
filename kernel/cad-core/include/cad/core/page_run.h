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

// Whether memory asked for but not yet written costs nothing. Where it does (WebAssembly: the
// heap holds at once whatever it hands out, and never shrinks) stores take runs as they fill
// them instead of all they expect at once.
#ifdef __EMSCRIPTEN__
inline constexpr bool kUnwrittenPagesAreFree = false;
#else
inline constexpr bool kUnwrittenPagesAreFree = true;
#endif

// Memory its owner has finished reading, lent to the page runs made meanwhile: where pages cannot
// be given back to the system (WebAssembly), a document's runs carved from the part of its file's
// text the reader has passed take no new heap. The block is freed once its owner has let it go
// and the last run carved from it is gone. One block is open at a time, from one thread.
class PageRunLender {
public:
    // Takes over `block`, `size` bytes from malloc; nothing of it is lent yet. A block still open
    // is closed first.
    static void open(void* block, std::size_t size);
    // The bytes of [from, to) inside the open block are never read again: runs may be carved
    // from them. Anything outside the block is left alone.
    static void lend(const void* from, const void* to);
    // The owner lets go: the block is freed now if no run was carved from it, else the part past
    // the last run is given back and the rest goes with the last run.
    static void close();
    // Bytes carved from the open block so far (0 when none is open).
    static std::size_t carved();
};

class PageRun {
public:
    PageRun() = default;
    // At least `bytes` of uninitialised memory aligned to `align` (at most 4096). Pages are
    // committed when first written.
    PageRun(std::size_t bytes, std::size_t align);
    PageRun(PageRun&& o) noexcept
        : base_(std::exchange(o.base_, nullptr)),
          bytes_(std::exchange(o.bytes_, 0)),
          asked_(std::exchange(o.asked_, 0)),
          align_(o.align_),
          lent_by_(std::exchange(o.lent_by_, nullptr)) {}
    PageRun& operator=(PageRun&& o) noexcept {
        if (this != &o) {
            release();
            base_ = std::exchange(o.base_, nullptr);
            bytes_ = std::exchange(o.bytes_, 0);
            asked_ = std::exchange(o.asked_, 0);
            align_ = o.align_;
            lent_by_ = std::exchange(o.lent_by_, nullptr);
        }
        return *this;
    }
    PageRun(const PageRun&) = delete;
    PageRun& operator=(const PageRun&) = delete;
    ~PageRun() { release(); }

    void* data() const { return base_; }
    // What can be used, which may be more than was asked for.
    std::size_t size() const { return bytes_; }
    // Whether the run was carved from memory a PageRunLender lent.
    bool lent() const { return lent_by_ != nullptr; }

    struct LentBlock;

private:
    void release();

    void* base_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t asked_ = 0;
    std::size_t align_ = 1;
    LentBlock* lent_by_ = nullptr;  // the lent block the run was carved from, if any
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
