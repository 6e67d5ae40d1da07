// Entity-table slots by handle. The handles a drawing gives out are mostly consecutive numbers,
// so they sit in pages of consecutive handles reached from a directory indexed by the handle:
// filing the next handle touches the entry beside the last one, where a hash sends every filing
// of a large drawing to a bucket out of the cache. Handles keep growing as a drafter copies and
// undoes (undone handles are never given out again), so a page exists only while it files a
// handle. A handle whose page would leave the pages too thinly filled, or that lies too far past
// the rest for the directory, goes to a hash of slot numbers instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cad/core/ids.h"
#include "cad/core/slot_hash_index.h"

namespace cad::core {

class HandleIndex {
public:
    using Slot = SlotHashIndex::Slot;
    static constexpr Slot kNone = SlotHashIndex::kNone;

    HandleIndex() = default;
    HandleIndex(const HandleIndex& other);
    HandleIndex& operator=(const HandleIndex& other);
    HandleIndex(HandleIndex&&) noexcept = default;
    HandleIndex& operator=(HandleIndex&&) noexcept = default;
    ~HandleIndex();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Expects about `count` handles: the pages may hold a few times that before handles go to
    // the hash.
    void reserve(std::size_t count);
    void clear();

    // Every function below takes the table's handle of each slot (`handles[slot]`): the hash
    // tells its entries apart by it.

    // The slot filed under the handle (not 0), or kNone.
    Slot find(EntityHandle handle, const EntityHandle* handles) const {
        if (const Page* page = page_of(handle)) {
            const Slot s = page->slots[handle & kPageMask];
            // A handle filed in the hash before its page existed stays there.
            if (s != kNone || sparse_.empty()) return s;
        }
        return sparse_find(handle, handles);
    }
    // Files the slot under the handle (not 0) unless a slot is filed under it already: answers
    // that slot, or kNone when this one was filed.
    Slot insert_unique(EntityHandle handle, Slot slot, const EntityHandle* handles);
    // Takes the slot filed under the handle out, if it is the one filed there.
    void erase(EntityHandle handle, Slot slot);
    // Asks the processor to fetch where the handle is filed, ahead of a filing that would wait.
    void prefetch(EntityHandle handle) const {
        if (const Page* page = page_of(handle)) {
            __builtin_prefetch(&page->slots[handle & kPageMask], 1);
        } else {
            sparse_.prefetch(hash(handle));
        }
    }

private:
    static constexpr unsigned kPageBits = 12;
    static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
    static constexpr EntityHandle kPageMask = kPageSize - 1;
    struct Page {
        Slot slots[kPageSize];  // by the handle's low bits; kNone where none is filed
        std::uint32_t filed = 0;
    };

    static std::uint32_t hash(EntityHandle h) { return SlotHashIndex::spread(h); }
    const Page* page_of(EntityHandle handle) const {
        const std::uint64_t p = handle >> kPageBits;
        return p < pages_.size() ? pages_[static_cast<std::size_t>(p)].get() : nullptr;
    }
    Page* page_of(EntityHandle handle) {
        return const_cast<Page*>(std::as_const(*this).page_of(handle));
    }
    Slot sparse_find(EntityHandle handle, const EntityHandle* handles) const {
        if (sparse_.empty()) return kNone;
        return sparse_.find(hash(handle), [&](Slot s) { return handles[s] == handle; });
    }
    // A new page for the handle, or null when it would leave the pages too thinly filled or
    // the handle lies past the directory's reach.
    Page* add_page(EntityHandle handle);

    std::vector<std::unique_ptr<Page>> pages_;  // by handle >> kPageBits; null where none filed
    std::size_t pages_in_use_ = 0;
    SlotHashIndex sparse_;  // handles that found no page when they were filed
    std::size_t size_ = 0;
    std::size_t expected_ = 0;
};

}  // namespace cad::core
