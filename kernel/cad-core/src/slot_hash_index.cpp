// Linear probing over a power of two of buckets, at most two in three filled; removal shifts the
// buckets after back instead of leaving markers, so probes never lengthen with churn.
#include "cad/core/slot_hash_index.h"

#include <algorithm>
#include <array>

#include "cad/core/assert.h"

namespace cad::core {

namespace {

// Filled share of the buckets before they double. Linear probing's runs lengthen as the square of
// 1 / (1 - fill): at four in five a removal, which shifts the rest of its run back, reads about
// twice the buckets it reads at two in three, and a large index is read out of the cache.
constexpr std::size_t kSlotHashFillNum = 2;
constexpr std::size_t kSlotHashFillDen = 3;
// erase_all sweeps the buckets once it takes out at least one key per this many buckets.
constexpr std::size_t kSweepShare = 8;

std::size_t slot_hash_buckets_for(std::size_t count) {
    std::size_t n = 8;
    while (n * kSlotHashFillNum < count * kSlotHashFillDen) n *= 2;
    return n;
}

}  // namespace

void SlotHashIndex::reserve(std::size_t count) {
    const std::size_t n = slot_hash_buckets_for(count);
    if (n > buckets_.size()) rebuild(n);
}

void SlotHashIndex::clear() {
    decltype(buckets_)().swap(buckets_);
    size_ = 0;
}

void SlotHashIndex::rebuild(std::size_t bucket_count) {
    decltype(buckets_) old(bucket_count);
    old.swap(buckets_);
    for (const Bucket& b : old) {
        if (b.slot != kNone) place(b);
    }
}

void SlotHashIndex::place(Bucket b) {
    const std::size_t mask = buckets_.size() - 1;
    std::size_t i = b.hash & mask;
    while (buckets_[i].slot != kNone) i = (i + 1) & mask;
    buckets_[i] = b;
}

void SlotHashIndex::make_room_for_one() {
    if ((size_ + 1) * kSlotHashFillDen > buckets_.size() * kSlotHashFillNum) {
        rebuild(slot_hash_buckets_for(size_ + 1));
    }
}

void SlotHashIndex::insert(std::uint32_t hash, Slot slot) {
    CAD_ASSERT(slot != kNone, "a slot number the index keeps for empty buckets");
    make_room_for_one();
    place({slot, hash});
    ++size_;
}

void SlotHashIndex::order_by_home(std::uint64_t* keys, std::size_t count) const {
    const std::size_t mask = buckets_.size() - 1;
    unsigned shift = 0;
    while ((mask >> shift) > 0xFF) ++shift;
    const auto group = [&](std::uint64_t key) {
        return ((static_cast<std::uint32_t>(key >> 32) & mask) >> shift) & 0xFF;
    };
    std::array<std::size_t, 257> begin{};
    for (std::size_t i = 0; i < count; ++i) ++begin[group(keys[i]) + 1];
    for (std::size_t g = 0; g < 256; ++g) begin[g + 1] += begin[g];
    std::array<std::size_t, 256> next{};
    std::copy(begin.begin(), begin.begin() + 256, next.begin());
    for (std::size_t g = 0; g < 256; ++g) {
        while (next[g] < begin[g + 1]) {
            std::uint64_t key = keys[next[g]];
            for (std::size_t kg = group(key); kg != g; kg = group(key))
                std::swap(key, keys[next[kg]++]);
            keys[next[g]++] = key;
        }
    }
}

void SlotHashIndex::insert_all(std::uint64_t* keys, std::size_t count) {
    if (count == 0) return;
    reserve(size_ + count);
    order_by_home(keys, count);
    for (std::size_t i = 0; i < count; ++i) {
        const Slot slot = static_cast<Slot>(keys[i]);
        CAD_ASSERT(slot != kNone, "a slot number the index keeps for empty buckets");
        place({slot, static_cast<std::uint32_t>(keys[i] >> 32)});
    }
    size_ += count;
}

void SlotHashIndex::erase_all(std::uint64_t* keys, std::size_t count) {
    if (count == 0 || buckets_.empty()) return;
    if (count * kSweepShare < buckets_.size()) {
        order_by_home(keys, count);
        for (std::size_t i = 0; i < count; ++i)
            erase(static_cast<std::uint32_t>(keys[i] >> 32), static_cast<Slot>(keys[i]));
        return;
    }
    // Many (an undo of a whole drawing's copy takes out half the keys): each removal would scan
    // the rest of its run to shift it back. The slots are marked instead, and one sweep over the
    // buckets empties theirs and moves every other key back to the first free bucket from its
    // home, from a bucket that was empty on, so that the buckets before the key are final.
    Slot end = 0;
    for (std::size_t k = 0; k < count; ++k) end = std::max(end, static_cast<Slot>(keys[k]) + 1);
    std::vector<std::uint64_t> gone((std::size_t{end} + 63) / 64);
    for (std::size_t k = 0; k < count; ++k) {
        const auto s = static_cast<Slot>(keys[k]);
        gone[s >> 6] |= std::uint64_t{1} << (s & 63);
    }
    const auto taken_out = [&](Slot s) { return s < end && ((gone[s >> 6] >> (s & 63)) & 1) != 0; };
    const std::size_t mask = buckets_.size() - 1;
    std::size_t start = 0;
    while (buckets_[start].slot != kNone) ++start;  // never all filled
    std::size_t erased = 0;
    for (std::size_t step = 1; step < buckets_.size(); ++step) {
        const std::size_t j = (start + step) & mask;
        const Bucket b = buckets_[j];
        if (b.slot == kNone) continue;
        if (taken_out(b.slot)) {
            buckets_[j] = Bucket{};
            ++erased;
            continue;
        }
        std::size_t i = b.hash & mask;
        while (i != j && buckets_[i].slot != kNone) i = (i + 1) & mask;
        if (i != j) {
            buckets_[i] = b;
            buckets_[j] = Bucket{};
        }
    }
    size_ -= erased;
}

bool SlotHashIndex::erase(std::uint32_t hash, Slot slot) {
    if (buckets_.empty()) return false;
    const std::size_t mask = buckets_.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
        if (buckets_[i].slot == kNone) return false;
        if (buckets_[i].slot == slot) break;
    }
    // Moves back each following bucket whose home lies at or before the hole, so that every key
    // stays reachable from its home without a gap.
    for (std::size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
        const Bucket b = buckets_[j];
        if (b.slot == kNone) break;
        const std::size_t home = b.hash & mask;
        const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            buckets_[i] = b;
            i = j;
        }
    }
    buckets_[i] = Bucket{};
    --size_;
    return true;
}

}  // namespace cad::core
