// An open-addressing index of entity-table slots by a key the table keeps for each slot (its id,
// its handle). Buckets hold a slot number and 32 bits of the key's hash, so each key is stored
// once, in the table, and a bucket is 8 bytes instead of a copy of the key and its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cad/core/page_run.h"

namespace cad::core {

class SlotHashIndex {
public:
    using Slot = std::uint32_t;
    static constexpr Slot kNone = UINT32_MAX;

    // Spreads a key's 64-bit hash (handles are sequential) over the 32 bits the index keeps.
    static std::uint32_t spread(std::uint64_t hash) {
        return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Room for `count` keys without growing.
    void reserve(std::size_t count);
    // Gives the buckets back.
    void clear();
    // Bytes the buckets take.
    std::size_t bucket_bytes() const { return buckets_.capacity() * sizeof(Bucket); }

    // Asks the processor to fetch the bucket a key of this hash is probed from first, ahead of
    // a look-up or filing that would otherwise wait for it.
    void prefetch(std::uint32_t hash) const {
        if (!buckets_.empty()) __builtin_prefetch(&buckets_[hash & (buckets_.size() - 1)], 1);
    }

    // The slot whose key has the hash and for which `matches(slot)` holds, or kNone.
    template <typename Matches>
    Slot find(std::uint32_t hash, Matches&& matches) const {
        if (buckets_.empty()) return kNone;
        const std::size_t mask = buckets_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Bucket& b = buckets_[i];
            if (b.slot == kNone) return kNone;
            if (b.hash == hash && matches(b.slot)) return b.slot;
        }
    }

    // The bucket a key of this hash is probed from first (0 while there are no buckets).
    std::size_t home_of(std::uint32_t hash) const {
        return buckets_.empty() ? 0 : hash & (buckets_.size() - 1);
    }

    // Files the slot under the hash; the caller has made sure its key is not filed.
    void insert(std::uint32_t hash, Slot slot);

    // Files the slot under the hash unless a slot for which `matches(slot)` holds is filed
    // under it already: answers that slot, or kNone when this one was filed. One probe where a
    // look-up followed by an insertion takes two, which counts when a drawing files its
    // records in an order unrelated to their hashes and every probe misses the cache.
    template <typename Matches>
    Slot insert_unique(std::uint32_t hash, Slot slot, Matches&& matches) {
        make_room_for_one();
        const std::size_t mask = buckets_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Bucket& b = buckets_[i];
            if (b.slot == kNone) {
                b = Bucket{slot, hash};
                ++size_;
                return kNone;
            }
            if (b.hash == hash && matches(b.slot)) return b.slot;
        }
    }

    // Takes out the slot filed under the hash; answers whether it was filed.
    bool erase(std::uint32_t hash, Slot slot);

    // Files many slots at once, each key `hash << 32 | slot` for a key not filed yet (the keys
    // are reordered). They are filed in the order of the buckets they belong in, so that the
    // buckets are written front to back where filing them one by one in any other order misses
    // the cache on each.
    void insert_all(std::uint64_t* keys, std::size_t count);

    // Takes out many slots at once, each key `hash << 32 | slot` for a slot filed under that
    // hash (the keys are reordered), in the order of their home buckets, as insert_all files
    // them; a share of the buckets large enough in one sweep over them all.
    void erase_all(std::uint64_t* keys, std::size_t count);

    // For each key `hash << 32 | tag` (the keys are reordered), calls f(tag, slot) with the first
    // slot filed under that hash for which `eligible(slot)` holds, or kNone: a likely answer for
    // a look-up, still to be checked against the slot's record. The keys are taken in the order
    // of their home buckets, so that the buckets are read front to back where looking many keys
    // up one by one in any other order misses the cache on each.
    template <typename Eligible, typename F>
    void first_under_each(std::uint64_t* keys, std::size_t count, Eligible&& eligible,
                          F&& f) const {
        if (buckets_.empty()) {
            for (std::size_t i = 0; i < count; ++i) f(static_cast<std::uint32_t>(keys[i]), kNone);
            return;
        }
        order_by_home(keys, count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto hash = static_cast<std::uint32_t>(keys[i] >> 32);
            f(static_cast<std::uint32_t>(keys[i]), find(hash, eligible));
        }
    }

    // Calls f(slot, hash) for every slot filed, in no particular order.
    template <typename F>
    void for_each(F&& f) const {
        for (const Bucket& b : buckets_) {
            if (b.slot != kNone) f(b.slot, b.hash);
        }
    }

private:
    struct Bucket {
        Slot slot = kNone;
        std::uint32_t hash = 0;
    };
    void rebuild(std::size_t bucket_count);
    // Deals the keys (`hash << 32 | slot`) into runs by the top byte of their home bucket, in
    // place: each run's homes lie within a 256th of the buckets, which the cache holds while the
    // run is worked on.
    void order_by_home(std::uint64_t* keys, std::size_t count) const;
    // Grows the buckets when one more key would fill them past their share.
    void make_room_for_one();
    void place(Bucket b);

    // A power of two of them, or none; a drawing's are sized once, in huge pages when large.
    std::vector<Bucket, PageRunAllocator<Bucket>> buckets_;
    std::size_t size_ = 0;
};

}  // namespace cad::core
