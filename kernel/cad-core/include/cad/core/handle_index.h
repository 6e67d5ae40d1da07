// Entity-table slots by handle. The handles a drawing gives out are mostly consecutive numbers,
// so those up to a few times the count of records sit in a plain array indexed by the handle:
// filing the next handle touches the entry beside the last one, where a hash sends every filing
// of a large drawing to a bucket out of the cache. A handle far past the rest goes to a hash of
// slot numbers instead, so that one stray handle never sizes the array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cad/core/ids.h"
#include "cad/core/page_run.h"
#include "cad/core/slot_hash_index.h"

namespace cad::core {

class HandleIndex {
public:
    using Slot = SlotHashIndex::Slot;
    static constexpr Slot kNone = SlotHashIndex::kNone;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Expects about `count` handles: the array may reach a few times that before handles past
    // it go to the hash.
    void reserve(std::size_t count);
    void clear();

    // Every function below takes the table's handle of each slot (`handles[slot]`): the hash
    // tells its entries apart by it, and moves them into the array when the array grows.

    // The slot filed under the handle (not 0), or kNone.
    Slot find(EntityHandle handle, const EntityHandle* handles) const {
        if (handle < dense_.size()) return dense_[handle];
        return sparse_.find(hash(handle), [&](Slot s) { return handles[s] == handle; });
    }
    // Files the slot under the handle (not 0) unless a slot is filed under it already: answers
    // that slot, or kNone when this one was filed.
    Slot insert_unique(EntityHandle handle, Slot slot, const EntityHandle* handles);
    // Takes the slot filed under the handle out, if it is the one filed there.
    void erase(EntityHandle handle, Slot slot);
    // Asks the processor to fetch where the handle is filed, ahead of a filing that would wait.
    void prefetch(EntityHandle handle) const {
        if (handle < dense_.size()) {
            __builtin_prefetch(&dense_[handle], 1);
        } else {
            sparse_.prefetch(hash(handle));
        }
    }

private:
    static std::uint32_t hash(EntityHandle h) { return SlotHashIndex::spread(h); }
    // The array's reach that handles may grow it to: a few times the handles expected.
    std::size_t dense_limit() const;
    // Grows the array to reach past `handle`, moving the hash's entries it now covers.
    void grow_dense(EntityHandle handle, const EntityHandle* handles);

    std::vector<Slot, PageRunAllocator<Slot>> dense_;  // by handle; kNone where none is filed
    SlotHashIndex sparse_;                             // handles at or past dense_.size()
    std::size_t size_ = 0;
    std::size_t expected_ = 0;
};

}  // namespace cad::core
