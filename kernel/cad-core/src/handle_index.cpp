#include "cad/core/handle_index.h"

#include <algorithm>
#include <utility>

namespace cad::core {

namespace {

// Entries of the pages per handle expected at most, and their reach however few are expected:
// handles given out with gaps (a writer that numbers tables and objects among the entities)
// still fit, and the pages stay within a few bytes a record.
constexpr std::size_t kDenseSpread = 4;
constexpr std::size_t kDenseFloor = 4096;
// How far past the handles expected the directory reaches, at a pointer per page: a drafter
// who copies a whole drawing and undoes it hundreds of times still files the copies in pages.
constexpr std::size_t kDirectorySpread = 1024;
constexpr std::size_t kDirectoryFloor = std::size_t{1} << 22;

}  // namespace

HandleIndex::HandleIndex(const HandleIndex& other)
    : pages_in_use_(other.pages_in_use_),
      sparse_(other.sparse_),
      size_(other.size_),
      expected_(other.expected_) {
    pages_.resize(other.pages_.size());
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        if (other.pages_[p]) pages_[p] = std::make_unique<Page>(*other.pages_[p]);
    }
}

HandleIndex& HandleIndex::operator=(const HandleIndex& other) {
    if (this != &other) {
        HandleIndex copy(other);
        *this = std::move(copy);
    }
    return *this;
}

HandleIndex::~HandleIndex() = default;

void HandleIndex::reserve(std::size_t count) { expected_ = std::max(expected_, count); }

void HandleIndex::clear() {
    decltype(pages_)().swap(pages_);
    pages_in_use_ = 0;
    sparse_.clear();
    size_ = 0;
    expected_ = 0;
}

HandleIndex::Page* HandleIndex::add_page(EntityHandle handle) {
    const std::size_t expected = std::max(size_ + 1, expected_);
    if ((pages_in_use_ + 1) * kPageSize > kDenseSpread * expected + kDenseFloor) return nullptr;
    const std::uint64_t reach =
        (kDirectorySpread * std::uint64_t{expected} + kDirectoryFloor) >> kPageBits;
    const std::uint64_t p = handle >> kPageBits;
    if (p >= reach) return nullptr;
    if (p >= pages_.size()) {
        pages_.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(reach, std::max<std::uint64_t>(p + 1, 2 * pages_.size()))));
    }
    // Left unwritten but for the fill below (16 KB).
    std::unique_ptr<Page> page(new Page);
    std::fill(std::begin(page->slots), std::end(page->slots), kNone);
    ++pages_in_use_;
    return (pages_[static_cast<std::size_t>(p)] = std::move(page)).get();
}

HandleIndex::Slot HandleIndex::insert_unique(EntityHandle handle, Slot slot,
                                             const EntityHandle* handles) {
    Page* page = page_of(handle);
    if (page && page->slots[handle & kPageMask] != kNone) return page->slots[handle & kPageMask];
    if (const Slot other = sparse_find(handle, handles); other != kNone) return other;
    if (!page) page = add_page(handle);
    if (page) {
        page->slots[handle & kPageMask] = slot;
        ++page->filed;
    } else {
        sparse_.insert(hash(handle), slot);
    }
    ++size_;
    return kNone;
}

void HandleIndex::erase(EntityHandle handle, Slot slot) {
    if (Page* page = page_of(handle); page && page->slots[handle & kPageMask] == slot) {
        page->slots[handle & kPageMask] = kNone;
        --size_;
        // Pages of undone copies go with them.
        if (--page->filed == 0) {
            pages_[static_cast<std::size_t>(handle >> kPageBits)].reset();
            --pages_in_use_;
        }
    } else if (!sparse_.empty() && sparse_.erase(hash(handle), slot)) {
        --size_;
    }
}

}  // namespace cad::core
