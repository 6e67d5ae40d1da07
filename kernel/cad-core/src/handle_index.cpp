#include "cad/core/handle_index.h"

#include <algorithm>

namespace cad::core {

namespace {

// Entries of the array per handle expected at most, and its reach however few are expected:
// handles given out with gaps (a writer that numbers tables and objects among the entities)
// still fit, and the array stays within a few bytes a record.
constexpr std::size_t kDenseSpread = 4;
constexpr std::size_t kDenseFloor = 4096;

}  // namespace

void HandleIndex::reserve(std::size_t count) { expected_ = std::max(expected_, count); }

void HandleIndex::clear() {
    decltype(dense_)().swap(dense_);
    sparse_.clear();
    size_ = 0;
    expected_ = 0;
}

std::size_t HandleIndex::dense_limit() const {
    return kDenseSpread * std::max(size_ + 1, expected_) + kDenseFloor;
}

void HandleIndex::grow_dense(EntityHandle handle, const EntityHandle* handles) {
    const std::size_t limit = dense_limit();
    const std::size_t reach =
        std::min<std::size_t>(limit, std::max<std::size_t>({static_cast<std::size_t>(handle) + 1,
                                                            2 * dense_.size(), std::size_t{1024}}));
    dense_.resize(reach, kNone);
    if (sparse_.empty()) return;
    SlotHashIndex rest;
    sparse_.for_each([&](Slot s, std::uint32_t h) {
        if (handles[s] < dense_.size()) {
            dense_[handles[s]] = s;
        } else {
            rest.insert(h, s);
        }
    });
    sparse_ = std::move(rest);
}

HandleIndex::Slot HandleIndex::insert_unique(EntityHandle handle, Slot slot,
                                             const EntityHandle* handles) {
    if (handle >= dense_.size() && handle < dense_limit()) grow_dense(handle, handles);
    if (handle < dense_.size()) {
        Slot& entry = dense_[handle];
        if (entry != kNone) return entry;
        entry = slot;
        ++size_;
        return kNone;
    }
    const Slot other =
        sparse_.insert_unique(hash(handle), slot, [&](Slot s) { return handles[s] == handle; });
    if (other == kNone) ++size_;
    return other;
}

void HandleIndex::erase(EntityHandle handle, Slot slot) {
    if (handle < dense_.size()) {
        if (dense_[handle] != slot) return;
        dense_[handle] = kNone;
        --size_;
    } else if (sparse_.erase(hash(handle), slot)) {
        --size_;
    }
}

}  // namespace cad::core
