// The drawing order's blocks, the tree of their counts and the index from id to block.
#include "cad/core/draw_order.h"

#include <algorithm>
#include <utility>

#include "cad/core/assert.h"

namespace cad::core {

namespace {

constexpr std::size_t draw_order_lowbit(std::size_t i) { return i & (~i + 1); }

}  // namespace

DrawOrder::DrawOrder(const DrawOrder& other)
    : blocks_(other.blocks_),
      sequence_(other.sequence_),
      free_blocks_(other.free_blocks_),
      counts_(other.counts_),
      size_(other.size_) {}

DrawOrder& DrawOrder::operator=(const DrawOrder& other) {
    if (this == &other) return *this;
    blocks_ = other.blocks_;
    sequence_ = other.sequence_;
    free_blocks_ = other.free_blocks_;
    counts_ = other.counts_;
    size_ = other.size_;
    where_.clear();
    indexed_ = false;
    return *this;
}

DrawOrder::DrawOrder(DrawOrder&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      sequence_(std::move(other.sequence_)),
      free_blocks_(std::move(other.free_blocks_)),
      counts_(std::move(other.counts_)),
      size_(std::exchange(other.size_, 0)),
      where_(std::move(other.where_)),
      indexed_(std::exchange(other.indexed_, false)) {
    other.clear();
}

DrawOrder& DrawOrder::operator=(DrawOrder&& other) noexcept {
    if (this == &other) return *this;
    blocks_ = std::move(other.blocks_);
    sequence_ = std::move(other.sequence_);
    free_blocks_ = std::move(other.free_blocks_);
    counts_ = std::move(other.counts_);
    size_ = std::exchange(other.size_, 0);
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
    while (rank < sequence_.size() && blocks_[sequence_[rank]].ids.empty()) ++rank;
    if (rank == sequence_.size()) {
        it = const_iterator();
        return;
    }
    const std::vector<EntityId>& ids = blocks_[sequence_[rank]].ids;
    it.order_ = this;
    it.block_ = rank;
    it.at_ = ids.data();
    it.block_end_ = ids.data() + ids.size();
}

const EntityId& DrawOrder::back() const {
    CAD_ASSERT(size_ != 0, "the last of an empty drawing order");
    const Block& tail = blocks_[sequence_.back()];
    if (!tail.ids.empty()) return tail.ids.back();
    return blocks_[sequence_[sequence_.size() - 2]].ids.back();
}

const EntityId& DrawOrder::operator[](size_type place) const {
    CAD_ASSERT(place < size_, "a place past the end of the drawing order");
    const auto [rank, within] = locate(place);
    return blocks_[sequence_[rank]].ids[within];
}

DrawOrder::size_type DrawOrder::start_of(std::size_t rank) const {
    size_type sum = 0;
    for (std::size_t i = rank; i > 0; i -= draw_order_lowbit(i)) sum += counts_[i];
    return sum;
}

std::pair<std::size_t, std::size_t> DrawOrder::locate(size_type place) const {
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
    for (std::size_t i = rank + 1; i < counts_.size(); i += draw_order_lowbit(i)) {
        counts_[i] = static_cast<size_type>(static_cast<std::ptrdiff_t>(counts_[i]) + delta);
    }
}

void DrawOrder::build_counts() {
    const std::size_t m = sequence_.size();
    counts_.assign(m + 1, 0);
    for (std::size_t i = 1; i <= m; ++i) {
        counts_[i] += blocks_[sequence_[i - 1]].ids.size();
        if (const std::size_t up = i + draw_order_lowbit(i); up <= m) counts_[up] += counts_[i];
    }
}

void DrawOrder::renumber_from(std::size_t rank) {
    for (std::size_t r = rank; r < sequence_.size(); ++r) blocks_[sequence_[r]].rank = r;
}

DrawOrder::BlockRef DrawOrder::new_block_at(std::size_t rank) {
    BlockRef ref;
    if (!free_blocks_.empty()) {
        ref = free_blocks_.back();
        free_blocks_.pop_back();
    } else {
        ref = static_cast<BlockRef>(blocks_.size());
        blocks_.emplace_back();
        blocks_.back().ids.reserve(kBlockCapacity);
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

void DrawOrder::drop_block(std::size_t rank) {
    const BlockRef ref = sequence_[rank];
    blocks_[ref].ids.clear();
    free_blocks_.push_back(ref);
    sequence_.erase(sequence_.begin() + static_cast<std::ptrdiff_t>(rank));
    renumber_from(rank);
    build_counts();
}

void DrawOrder::split(std::size_t rank) {
    const BlockRef ref = sequence_[rank];
    const BlockRef added = new_block_at(rank + 1);
    std::vector<EntityId>& from = blocks_[ref].ids;
    std::vector<EntityId>& to = blocks_[added].ids;
    const std::size_t half = from.size() / 2;
    to.assign(from.begin() + static_cast<std::ptrdiff_t>(half), from.end());
    from.resize(half);
    const auto moved = static_cast<std::ptrdiff_t>(to.size());
    count_in(rank, -moved);
    count_in(rank + 1, moved);
    if (indexed_) {
        for (const EntityId& id : to) where_[id] = added;
    }
}

std::optional<DrawOrder::BlockRef> DrawOrder::find_block(const EntityId& id) const {
    if (!indexed_) {
        where_.clear();
        where_.reserve(size_);
        for (const BlockRef ref : sequence_) {
            for (const EntityId& in : blocks_[ref].ids) where_.emplace(in, ref);
        }
        indexed_ = true;
    }
    const auto it = where_.find(id);
    if (it == where_.end()) return std::nullopt;
    return it->second;
}

std::optional<DrawOrder::size_type> DrawOrder::place_of(const EntityId& id) const {
    const auto ref = find_block(id);
    if (!ref) return std::nullopt;
    const Block& block = blocks_[*ref];
    const auto at = std::find(block.ids.begin(), block.ids.end(), id);
    CAD_ASSERT(at != block.ids.end(), "the drawing order's index names a block without the id");
    return start_of(block.rank) + static_cast<size_type>(at - block.ids.begin());
}

void DrawOrder::push_back(const EntityId& id) {
    if (sequence_.empty() || blocks_[sequence_.back()].ids.size() == kBlockCapacity) {
        new_block_at(sequence_.size());
    }
    const BlockRef tail = sequence_.back();
    blocks_[tail].ids.push_back(id);
    count_in(sequence_.size() - 1, 1);
    ++size_;
    if (indexed_) where_[id] = tail;
}

void DrawOrder::insert(size_type place, const EntityId& id) {
    if (place >= size_) {
        push_back(id);
        return;
    }
    auto [rank, within] = locate(place);
    if (within == 0 && rank > 0 && blocks_[sequence_[rank - 1]].ids.size() < kBlockCapacity) {
        // At a block's start: the end of the block before is the same place and moves nothing.
        --rank;
        within = blocks_[sequence_[rank]].ids.size();
    } else if (blocks_[sequence_[rank]].ids.size() == kBlockCapacity) {
        split(rank);
        const std::size_t kept = blocks_[sequence_[rank]].ids.size();
        if (within > kept) {
            ++rank;
            within -= kept;
        }
    }
    const BlockRef ref = sequence_[rank];
    std::vector<EntityId>& ids = blocks_[ref].ids;
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(within), id);
    count_in(rank, 1);
    ++size_;
    if (indexed_) where_[id] = ref;
}

std::optional<DrawOrder::size_type> DrawOrder::erase(const EntityId& id) {
    const auto ref = find_block(id);
    if (!ref) return std::nullopt;
    Block& block = blocks_[*ref];
    const auto at = std::find(block.ids.begin(), block.ids.end(), id);
    CAD_ASSERT(at != block.ids.end(), "the drawing order's index names a block without the id");
    const std::size_t rank = block.rank;
    const size_type place = start_of(rank) + static_cast<size_type>(at - block.ids.begin());
    block.ids.erase(at);
    count_in(rank, -1);
    --size_;
    where_.erase(id);
    // Only the last block may stand empty, so that appending after removing at the end does not
    // open and drop a block each time.
    if (block.ids.empty() && rank + 1 != sequence_.size()) drop_block(rank);
    return place;
}

void DrawOrder::reserve(size_type count) {
    const std::size_t blocks = count / kBlockCapacity + 1;
    blocks_.reserve(blocks);
    sequence_.reserve(blocks);
    counts_.reserve(blocks + 1);
    if (indexed_) where_.reserve(count);
}

void DrawOrder::clear() {
    blocks_.clear();
    sequence_.clear();
    free_blocks_.clear();
    counts_.clear();
    size_ = 0;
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
