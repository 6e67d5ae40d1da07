// The drawing order's blocks, the tree of their counts and the index from id to block.
#include "cad/core/draw_order.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "cad/core/assert.h"
#include "cad/core/hash_room.h"

namespace cad::core {

namespace {

constexpr std::size_t draw_order_lowbit(std::size_t i) { return i & (~i + 1); }

// The slab is raw memory: ids are put in and moved by copying their bytes.
static_assert(std::is_trivially_copyable_v<EntityId>);

}  // namespace

DrawOrder::DrawOrder(const DrawOrder& other) { copy_from(other); }

DrawOrder& DrawOrder::operator=(const DrawOrder& other) {
    if (this == &other) return *this;
    copy_from(other);
    return *this;
}

void DrawOrder::copy_from(const DrawOrder& other) {
    clear();
    reserve_slab(other.blocks_.size());
    blocks_ = other.blocks_;
    for (BlockRef ref = 0; ref < blocks_.size(); ++ref) {
        // Only the ids held: the rest of a block's room was never written.
        if (blocks_[ref].count != 0) {
            std::memcpy(ids_of(ref), other.ids_of(ref), blocks_[ref].count * sizeof(EntityId));
        }
    }
    sequence_ = other.sequence_;
    free_blocks_ = other.free_blocks_;
    other.settle_counts();
    counts_ = other.counts_;
    size_ = other.size_;
    emptied_ = other.emptied_;
}

void DrawOrder::reserve_slab(std::size_t blocks) {
    if (blocks <= slab_blocks_) return;
    const std::size_t room = std::max(blocks, slab_blocks_ * 2);
    PageRun grown(room * kBlockCapacity * sizeof(EntityId), alignof(EntityId));
    for (BlockRef ref = 0; ref < blocks_.size(); ++ref) {
        if (blocks_[ref].count != 0) {
            std::memcpy(
                static_cast<EntityId*>(grown.data()) + ref * kBlockCapacity + blocks_[ref].first,
                ids_of(ref), blocks_[ref].count * sizeof(EntityId));
        }
    }
    slab_ = std::move(grown);
    slab_blocks_ = room;
}

DrawOrder::DrawOrder(DrawOrder&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      slab_(std::move(other.slab_)),
      slab_blocks_(std::exchange(other.slab_blocks_, 0)),
      sequence_(std::move(other.sequence_)),
      free_blocks_(std::move(other.free_blocks_)),
      counts_(std::move(other.counts_)),
      pending_rank_(other.pending_rank_),
      pending_delta_(std::exchange(other.pending_delta_, 0)),
      emptied_(std::exchange(other.emptied_, 0)),
      size_(std::exchange(other.size_, 0)),
      where_(std::move(other.where_)),
      indexed_(std::exchange(other.indexed_, false)) {
    other.clear();
}

DrawOrder& DrawOrder::operator=(DrawOrder&& other) noexcept {
    if (this == &other) return *this;
    blocks_ = std::move(other.blocks_);
    slab_ = std::move(other.slab_);
    slab_blocks_ = std::exchange(other.slab_blocks_, 0);
    sequence_ = std::move(other.sequence_);
    free_blocks_ = std::move(other.free_blocks_);
    counts_ = std::move(other.counts_);
    pending_rank_ = other.pending_rank_;
    pending_delta_ = std::exchange(other.pending_delta_, 0);
    size_ = std::exchange(other.size_, 0);
    emptied_ = std::exchange(other.emptied_, 0);
    where_ = std::move(other.where_);
    indexed_ = std::exchange(other.indexed_, false);
    other.clear();
    return *this;
}

DrawOrder::const_iterator DrawOrder::begin() const {
    const_iterator it;
    enter_block(it, 0);
    return it;
}

void DrawOrder::enter_block(const_iterator& it, std::size_t rank) const {
    while (rank < sequence_.size() && blocks_[sequence_[rank]].count == 0) ++rank;
    if (rank == sequence_.size()) {
        it = const_iterator();
        return;
    }
    const BlockRef ref = sequence_[rank];
    it.order_ = this;
    it.block_ = rank;
    it.at_ = ids_of(ref);
    it.block_end_ = ids_of(ref) + blocks_[ref].count;
}

const EntityId& DrawOrder::back() const {
    CAD_ASSERT(size_ != 0, "the last of an empty drawing order");
    BlockRef tail = sequence_.back();
    if (blocks_[tail].count == 0) tail = sequence_[sequence_.size() - 2];
    return ids_of(tail)[blocks_[tail].count - 1];
}

const EntityId& DrawOrder::operator[](size_type place) const {
    CAD_ASSERT(place < size_, "a place past the end of the drawing order");
    const auto [rank, within] = locate(place);
    return ids_of(sequence_[rank])[within];
}

DrawOrder::const_iterator DrawOrder::at_place(size_type place) const {
    CAD_ASSERT(place < size_, "a place past the end of the drawing order");
    const auto [rank, within] = locate(place);
    const_iterator it;
    enter_block(it, rank);
    it.at_ += within;
    return it;
}

DrawOrder::size_type DrawOrder::start_of(std::size_t rank) const {
    size_type sum = 0;
    for (std::size_t i = rank; i > 0; i -= draw_order_lowbit(i)) sum += counts_[i];
    // The pending change counts for the blocks after its own.
    if (rank > pending_rank_)
        sum = static_cast<size_type>(static_cast<std::ptrdiff_t>(sum) + pending_delta_);
    return sum;
}

std::pair<std::size_t, std::size_t> DrawOrder::locate(size_type place) const {
    settle_counts();
    // Descends the tree to the last block whose start is at or before the place.
    const std::size_t m = sequence_.size();
    std::size_t step = 1;
    while (step * 2 <= m) step *= 2;
    std::size_t pos = 0;
    size_type rest = place;
    for (; step != 0; step /= 2) {
        if (pos + step <= m && counts_[pos + step] <= rest) {
            pos += step;
            rest -= counts_[pos];
        }
    }
    return {pos, rest};
}

void DrawOrder::count_in(std::size_t rank, std::ptrdiff_t delta) {
    if (pending_delta_ != 0 && pending_rank_ != rank) settle_counts();
    pending_rank_ = rank;
    pending_delta_ += delta;
}

void DrawOrder::settle_counts() const {
    if (pending_delta_ == 0) return;
    for (std::size_t i = pending_rank_ + 1; i < counts_.size(); i += draw_order_lowbit(i)) {
        counts_[i] =
            static_cast<size_type>(static_cast<std::ptrdiff_t>(counts_[i]) + pending_delta_);
    }
    pending_delta_ = 0;
}

void DrawOrder::build_counts() {
    // From the blocks' own counts, which hold any pending change.
    pending_delta_ = 0;
    const std::size_t m = sequence_.size();
    counts_.assign(m + 1, 0);
    for (std::size_t i = 1; i <= m; ++i) {
        counts_[i] += blocks_[sequence_[i - 1]].count;
        if (const std::size_t up = i + draw_order_lowbit(i); up <= m) counts_[up] += counts_[i];
    }
}

void DrawOrder::renumber_from(std::size_t rank) {
    for (std::size_t r = rank; r < sequence_.size(); ++r) blocks_[sequence_[r]].rank = r;
}

DrawOrder::BlockRef DrawOrder::new_block_at(std::size_t rank) {
    settle_counts();
    BlockRef ref;
    if (!free_blocks_.empty()) {
        ref = free_blocks_.back();
        free_blocks_.pop_back();
        blocks_[ref].first = 0;
    } else {
        ref = static_cast<BlockRef>(blocks_.size());
        CAD_ASSERT(ref < (BlockRef{1} << (32 - kWithinBits)),
                   "the drawing order has more blocks than its index can name");
        reserve_slab(blocks_.size() + 1);
        blocks_.emplace_back();
    }
    sequence_.insert(sequence_.begin() + static_cast<std::ptrdiff_t>(rank), ref);
    if (rank + 1 == sequence_.size() && counts_.size() == rank + 1) {
        // A new last block, as appending opens one: its node of the tree sums the blocks it
        // covers before it, and it adds nothing yet.
        blocks_[ref].rank = rank;
        const std::size_t i = rank + 1;
        counts_.push_back(start_of(i - 1) - start_of(i - draw_order_lowbit(i)));
        return ref;
    }
    renumber_from(rank);
    build_counts();
    return ref;
}

void DrawOrder::split(std::size_t rank) {
    const BlockRef ref = sequence_[rank];
    const BlockRef added = new_block_at(rank + 1);
    const std::uint32_t half = blocks_[ref].count / 2;
    const std::uint32_t moved = blocks_[ref].count - half;
    std::memcpy(ids_of(added), ids_of(ref) + half, moved * sizeof(EntityId));
    blocks_[ref].count = half;
    blocks_[added].count = moved;
    count_in(rank, -static_cast<std::ptrdiff_t>(moved));
    count_in(rank + 1, static_cast<std::ptrdiff_t>(moved));
    if (indexed_) {
        for (std::uint32_t k = 0; k < moved; ++k) where_[ids_of(added)[k]] = where_entry(added, k);
    }
}

void DrawOrder::ensure_indexed() const {
    if (indexed_) return;
    where_.clear();
    where_.reserve(size_);
    for (const BlockRef ref : sequence_) {
        const EntityId* room = room_of(ref);
        const std::uint32_t end = blocks_[ref].first + blocks_[ref].count;
        for (std::uint32_t k = blocks_[ref].first; k < end; ++k)
            where_.emplace(room[k], where_entry(ref, k));
    }
    indexed_ = true;
}

std::optional<DrawOrder::BlockRef> DrawOrder::find_block(const EntityId& id) const {
    ensure_indexed();
    const auto it = where_.find(id);
    if (it == where_.end()) return std::nullopt;
    return block_of_entry(it->second);
}

std::optional<DrawOrder::Found> DrawOrder::find_last(const EntityId& id) const {
    if (size_ == 0) return std::nullopt;
    BlockRef tail = sequence_.back();
    if (blocks_[tail].count == 0) tail = sequence_[sequence_.size() - 2];
    const std::uint32_t last = blocks_[tail].count - 1;
    if (ids_of(tail)[last] == id) return Found{tail, last};
    return std::nullopt;
}

std::optional<DrawOrder::Found> DrawOrder::find(const EntityId& id) const {
    if (!indexed_) {
        // The last id (an entity just appended, taken back by undo) is found without building
        // the index over the whole drawing.
        if (const auto last = find_last(id)) return last;
    }
    ensure_indexed();
    const auto it = where_.find(id);
    if (it == where_.end()) return std::nullopt;
    const BlockRef ref = block_of_entry(it->second);
    const EntityId* room = room_of(ref);
    const std::uint32_t first = blocks_[ref].first;
    const std::uint32_t end = first + blocks_[ref].count;
    std::uint32_t at = within_of_entry(it->second);
    if (at < first || at >= end || !(room[at] == id)) {
        // Ids taken out or put in beside it moved it a few places either way since it was
        // filed: the search goes outwards from where it was.
        const std::uint32_t from = std::clamp(at, first, end);
        std::uint32_t found = end;
        for (std::uint32_t d = 0; from + d < end || from >= first + d + 1; ++d) {
            if (from + d < end && room[from + d] == id) {
                found = from + d;
                break;
            }
            if (from >= first + d + 1 && room[from - d - 1] == id) {
                found = from - d - 1;
                break;
            }
        }
        CAD_ASSERT(found != end, "the drawing order's index names a block without the id");
        at = found;
        it.value() = where_entry(ref, at);
    }
    return Found{ref, at - first};
}

std::optional<DrawOrder::Found> DrawOrder::find_erasing(const EntityId& id) {
    // A few ids from a start on, over block ends: erases that skip a few ids (those left
    // unselected, or on locked layers) stay on the run.
    const auto look_from = [&](BlockRef ref, std::uint32_t within) -> std::optional<Found> {
        for (std::uint32_t looked = 0; ref < blocks_.size() && looked < kNextEraseReach;) {
            const Block& block = blocks_[ref];
            const EntityId* ids = ids_of(ref);
            for (; within < block.count && looked < kNextEraseReach; ++within, ++looked) {
                if (ids[within] == id) return Found{ref, within};
            }
            // On to the next block, when this one is still in the order. An empty block counts
            // as a look: erases may have left many in a row.
            if (block.count == 0) ++looked;
            if (block.rank + 1 >= sequence_.size() || sequence_[block.rank] != ref) break;
            ref = sequence_[block.rank + 1];
            within = 0;
        }
        return std::nullopt;
    };
    // And a few ids before it, over block starts: undo takes a step's entities away from its
    // last one back, each a little before the one it took last.
    const auto look_before = [&](BlockRef ref, std::uint32_t within) -> std::optional<Found> {
        if (ref >= blocks_.size()) return std::nullopt;
        std::size_t rank = blocks_[ref].rank;
        if (rank >= sequence_.size() || sequence_[rank] != ref) return std::nullopt;
        within = std::min(within, blocks_[ref].count);
        for (std::uint32_t looked = 0; looked < kNextEraseReach;) {
            const EntityId* ids = ids_of(ref);
            for (; within > 0 && looked < kNextEraseReach; ++looked) {
                --within;
                if (ids[within] == id) return Found{ref, within};
            }
            if (rank == 0) break;
            if (blocks_[ref].count == 0) ++looked;
            ref = sequence_[--rank];
            within = blocks_[ref].count;
        }
        return std::nullopt;
    };
    // The likeliest places first, one look each: just past the id erased last (a run of erases
    // in order), just before it (undo taking a run away from its end back), and the last id
    // (undo taking away what a step appended, last first).
    if (next_erase_block_ < blocks_.size()) {
        const Block& block = blocks_[next_erase_block_];
        if (block.rank < sequence_.size() && sequence_[block.rank] == next_erase_block_) {
            const EntityId* ids = ids_of(next_erase_block_);
            const std::uint32_t at = next_erase_within_;
            if (at < block.count && ids[at] == id) return Found{next_erase_block_, at};
            if (at > 0 && at <= block.count && ids[at - 1] == id)
                return Found{next_erase_block_, at - 1};
            // Erasing a block's last id leaves the guess at the next block's start.
            if (at == 0 && block.rank > 0) {
                const BlockRef before = sequence_[block.rank - 1];
                const std::uint32_t count = blocks_[before].count;
                if (count > 0 && ids_of(before)[count - 1] == id) return Found{before, count - 1};
            }
        }
    }
    if (const auto last = find_last(id)) return last;
    if (next_erase_block_ != kNoBlock) {
        if (const auto found = look_from(next_erase_block_, next_erase_within_)) return found;
        if (const auto found = look_before(next_erase_block_, next_erase_within_)) return found;
    }
    // Undo takes a copy's entities away from the last one back: each is the last id, or a few
    // before it when entities it filed again were put at the end meanwhile.
    if (!sequence_.empty()) {
        if (const auto found = look_before(sequence_.back(), blocks_[sequence_.back()].count))
            return found;
    }
    // A new run (a whole drawing erased after other erases, which left the guess elsewhere)
    // may start at the front.
    if (!sequence_.empty() && next_erase_block_ != sequence_.front()) {
        if (const auto found = look_from(sequence_.front(), 0)) return found;
    }
    return find(id);
}

std::optional<DrawOrder::size_type> DrawOrder::place_of(const EntityId& id) const {
    const auto found = find(id);
    if (!found) return std::nullopt;
    return start_of(blocks_[found->ref].rank) + found->within;
}

void DrawOrder::push_back(const EntityId& given) {
    // The id may be one of this order's own, which a growing slab would move.
    const EntityId id = given;
    if (sequence_.empty() || blocks_[sequence_.back()].count == kBlockCapacity) {
        new_block_at(sequence_.size());
    } else if (const Block& last = blocks_[sequence_.back()];
               last.first + last.count == kBlockCapacity) {
        pack_block(sequence_.back());
    }
    const BlockRef tail = sequence_.back();
    const std::uint32_t within = blocks_[tail].count++;
    ids_of(tail)[within] = id;
    count_in(sequence_.size() - 1, 1);
    ++size_;
    if (indexed_) where_[id] = where_entry(tail, blocks_[tail].first + within);
}

void DrawOrder::insert(size_type place, const EntityId& given) {
    const EntityId id = given;
    if (place >= size_) {
        push_back(id);
        return;
    }
    auto [rank, within] = locate(place);
    if (within == 0 && rank > 0 && blocks_[sequence_[rank - 1]].count < kBlockCapacity) {
        // At a block's start: the end of the block before is the same place and moves nothing.
        --rank;
        within = blocks_[sequence_[rank]].count;
    } else if (blocks_[sequence_[rank]].count == kBlockCapacity) {
        split(rank);
        const std::size_t kept = blocks_[sequence_[rank]].count;
        if (within > kept) {
            ++rank;
            within -= kept;
        }
    }
    const BlockRef ref = sequence_[rank];
    Block& block = blocks_[ref];
    EntityId* room = room_of(ref);
    // The shorter side moves, or the side with room.
    if (block.first > 0 &&
        (within < block.count - within || block.first + block.count == kBlockCapacity)) {
        std::memmove(room + block.first - 1, room + block.first, within * sizeof(EntityId));
        --block.first;
    } else {
        EntityId* at = room + block.first + within;
        std::memmove(at + 1, at, (block.count - within) * sizeof(EntityId));
    }
    room[block.first + within] = id;
    ++block.count;
    count_in(rank, 1);
    ++size_;
    if (indexed_) where_[id] = where_entry(ref, block.first + within);
}

void DrawOrder::erase_found(Found found, const EntityId& id) {
    Block& block = blocks_[found.ref];
    EntityId* ids = ids_of(found.ref);
    const std::size_t rank = block.rank;
    const std::uint32_t after = block.count - found.within - 1;
    // The shorter side closes the gap: erasing ids in their order moves none.
    if (found.within < after) {
        std::memmove(ids + 1, ids, found.within * sizeof(EntityId));
        ++block.first;
    } else {
        std::memmove(ids + found.within, ids + found.within + 1, after * sizeof(EntityId));
    }
    --block.count;
    if (block.count == 0) block.first = 0;
    // The id that followed now stands at the erased one's place, or starts the next block.
    if (found.within < block.count) {
        next_erase_block_ = found.ref;
        next_erase_within_ = found.within;
    } else {
        next_erase_block_ = rank + 1 < sequence_.size() ? sequence_[rank + 1] : kNoBlock;
        next_erase_within_ = 0;
    }
    count_in(rank, -1);
    --size_;
    // Without the index its room stands empty: a probe for nothing would miss the cache.
    if (indexed_) where_.erase(id);
    if (block.count != 0) return;
    // The last block may stand empty, so that appending after removing at the end does not open
    // and drop a block each time; the empty blocks before it go. Emptied just before an empty
    // last block (ids taken away from the end back), a block becomes the last in that one's
    // stead. Emptied further in, it stays until half the blocks are empty: dropping a block
    // within the order renumbers every block after it.
    const std::size_t m = sequence_.size();
    const auto empty_at = [&](std::size_t r) { return blocks_[sequence_[r]].count == 0; };
    if (rank + 1 == m) {
        if (m >= 2 && empty_at(m - 2)) drop_last_block();
    } else if (rank + 2 == m && empty_at(m - 1)) {
        drop_last_block();
    } else if (++emptied_ * 2 > m) {
        drop_empty_blocks();
    }
}

void DrawOrder::drop_last_block() {
    settle_counts();
    do {
        const BlockRef ref = sequence_.back();
        blocks_[ref].first = 0;
        free_blocks_.push_back(ref);
        sequence_.pop_back();
        if (next_erase_block_ == ref) next_erase_block_ = kNoBlock;
        // A node of the tree sums blocks before it only: the others stand as they were.
        counts_.pop_back();
    } while (sequence_.size() >= 2 && blocks_[sequence_.back()].count == 0 &&
             blocks_[sequence_[sequence_.size() - 2]].count == 0);
}

void DrawOrder::drop_empty_blocks() {
    std::size_t kept = 0;
    for (std::size_t r = 0; r < sequence_.size(); ++r) {
        const BlockRef ref = sequence_[r];
        if (blocks_[ref].count == 0 && r + 1 != sequence_.size()) {
            blocks_[ref].first = 0;
            free_blocks_.push_back(ref);
            continue;
        }
        sequence_[kept++] = ref;
    }
    sequence_.resize(kept);
    emptied_ = 0;
    renumber_from(0);
    build_counts();
}

void DrawOrder::pack_block(BlockRef ref) {
    Block& block = blocks_[ref];
    if (block.first == 0) return;
    EntityId* room = room_of(ref);
    std::memmove(room, room + block.first, block.count * sizeof(EntityId));
    block.first = 0;
    if (!indexed_) return;
    for (std::uint32_t k = 0; k < block.count; ++k) {
        if (const auto it = where_.find(room[k]); it != where_.end())
            it.value() = where_entry(ref, k);
    }
}

void DrawOrder::reserve(size_type count) {
    const std::size_t blocks = count / kBlockCapacity + 1;
    blocks_.reserve(blocks);
    reserve_slab(blocks);
    sequence_.reserve(blocks);
    counts_.reserve(blocks + 1);
    if (indexed_) make_hash_room(where_, count);
}

void DrawOrder::forget_index() {
    if (!indexed_) return;
    // The room goes too: a large drawing's index holds tens of megabytes, kept for nothing
    // until the next look-up by id, which sizes it anew.
    decltype(where_)().swap(where_);
    indexed_ = false;
}

void DrawOrder::clear() {
    blocks_.clear();
    sequence_.clear();
    free_blocks_.clear();
    counts_.clear();
    pending_delta_ = 0;
    size_ = 0;
    emptied_ = 0;
    where_.clear();
    indexed_ = false;
}

bool DrawOrder::operator==(const DrawOrder& other) const {
    return size_ == other.size_ && std::equal(begin(), end(), other.begin());
}

bool DrawOrder::operator==(const std::vector<EntityId>& ids) const {
    return size_ == ids.size() && std::equal(begin(), end(), ids.begin());
}

}  // namespace cad::core
