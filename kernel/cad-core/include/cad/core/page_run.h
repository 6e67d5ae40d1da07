// A block of memory obtained in one piece for stores that fill it slot by slot: large ones are
// mapped on their own and advised for huge pages, so that first writes fault per 2 MB, not 4 KB.
#pragma once

#include <cstddef>
#include <utility>

namespace cad::core {

class PageRun {
public:
    PageRun() = default;
    // At least `bytes` of uninitialised memory aligned to `align` (at most 4096). Pages are
    // committed when first written.
    PageRun(std::size_t bytes, std::size_t align);
    PageRun(PageRun&& o) noexcept
        : base_(std::exchange(o.base_, nullptr)),
          bytes_(std::exchange(o.bytes_, 0)),
          align_(o.align_),
          mapped_(o.mapped_) {}
    PageRun& operator=(PageRun&& o) noexcept {
        if (this != &o) {
            release();
            base_ = std::exchange(o.base_, nullptr);
            bytes_ = std::exchange(o.bytes_, 0);
            align_ = o.align_;
            mapped_ = o.mapped_;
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
    void release();

    void* base_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t align_ = 1;
    bool mapped_ = false;  // from the page mapper rather than operator new
};

}  // namespace cad::core
