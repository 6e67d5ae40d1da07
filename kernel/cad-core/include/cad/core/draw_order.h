// The drawing order of a document's entities (first drawn first), kept so that removing an entity,
// putting one in at a place and finding an entity's place cost what they change, not the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

#include <tsl/robin_map.h>

#include "cad/core/ids.h"
#include "cad/core/page_run.h"

namespace cad::core {

// A sequence of ids in blocks of at most kBlockCapacity, in order. A tree of counts over the
// blocks turns a place into a block and back in logarithmic time, and an index from id to block,
// built at the first look-up by id and then kept, finds an entity's block; within a block the
// work is a short move. Reading a file only appends, so it never pays for the index.
//
// Reads like a vector for the drawing's walks (range-for, size, front, back, [] in logarithmic
// time); the entity store alone changes it. An id is expected once; look-ups by id find one of
// its copies otherwise.
class DrawOrder {
public:
    using value_type = EntityId;
    using size_type = std::size_t;

    static constexpr std::size_t kBlockCapacity = 256;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = EntityId;
        using difference_type = std::ptrdiff_t;
        using pointer = const EntityId*;
        using reference = const EntityId&;

        const_iterator() = default;
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        const_iterator& operator++() {
            if (++at_ == block_end_) order_->enter_block(*this, block_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

    private:
        friend class DrawOrder;
        const DrawOrder* order_ = nullptr;
        std::size_t block_ = 0;         // place of the block in the order
        const EntityId* at_ = nullptr;  // null at the end
        const EntityId* block_end_ = nullptr;
    };
    using iterator = const_iterator;

    DrawOrder() = default;
    DrawOrder(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }
    explicit DrawOrder(const std::vector<EntityId>& ids) { assign(ids.begin(), ids.end()); }
    // A copy leaves the id index behind: it is built again when the copy is first searched.
    DrawOrder(const DrawOrder& other);
    DrawOrder& operator=(const DrawOrder& other);
    // A moved-from order is empty.
    DrawOrder(DrawOrder&& other) noexcept;
    DrawOrder& operator=(DrawOrder&& other) noexcept;
    DrawOrder& operator=(std::initializer_list<EntityId> ids) {
        assign(ids.begin(), ids.end());
        return *this;
    }

    template <typename It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }

    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const;
    const_iterator end() const { return {}; }
    const EntityId& front() const { return *begin(); }
    const EntityId& back() const;
    // The id at a place below size().
    const EntityId& operator[](size_type place) const;
    // An iterator at a place below size(), from which a walk reads the ids after it in turn.
    const_iterator at_place(size_type place) const;

    // The place of the id, or none when it is not in the order.
    std::optional<size_type> place_of(const EntityId& id) const;
    bool contains(const EntityId& id) const { return find_block(id).has_value(); }

    // Calls visit(place, id) from the last id towards the first until it answers false: the
    // entities a step appended sit at the end, so looking for them there stops early.
    template <typename Visit>
    void walk_back(Visit&& visit) const {
        size_type place = size_;
        for (std::size_t rank = sequence_.size(); rank-- > 0;) {
            const BlockRef ref = sequence_[rank];
            const EntityId* ids = ids_of(ref);
            for (std::uint32_t k = blocks_[ref].count; k-- > 0;) {
                if (!visit(--place, ids[k])) return;
            }
        }
    }

    void push_back(const EntityId& id);
    // Puts the id in before the one at `place`; a place past the end appends.
    void insert(size_type place, const EntityId& id);
    // Takes the id out; answers the place it had, or none when it was not in the order.
    std::optional<size_type> erase(const EntityId& id) {
        return erase(id, [](size_type) {});
    }
    // The same, calling before(place) while the id is still there: one look-up where a caller
    // needs the place before the id goes (a journal keeping the order as it was).
    template <typename Before>
    std::optional<size_type> erase(const EntityId& given, Before&& before) {
        const EntityId id = given;  // the caller may pass an id of this order's own
        const auto found = find_erasing(id);
        if (!found) return std::nullopt;
        const size_type place = start_of(blocks_[found->ref].rank) + found->within;
        before(place);
        erase_found(*found, id);
        return place;
    }

    void reserve(size_type count);
    void clear();
    // Lets the index from id to block go, to be built again at the next look-up by id: many ids
    // about to be appended or placed anew would each cost an entry kept up for nothing.
    void forget_index();

    explicit operator std::vector<EntityId>() const { return {begin(), end()}; }

    // The same ids in the same order, however they are blocked.
    bool operator==(const DrawOrder& other) const;
    bool operator==(const std::vector<EntityId>& ids) const;

private:
    using BlockRef = std::uint32_t;  // a block's slot in blocks_, which never changes
    struct Block {
        std::uint32_t count = 0;  // ids held, side by side in the block's room in the slab
        // Where in its room the block's first id stands: taking an id out moves the shorter
        // side of the block, so that erasing a run of ids in order moves none.
        std::uint32_t first = 0;
        std::size_t rank = 0;  // its place in sequence_
    };

    // The room of block `ref`: kBlockCapacity ids in the slab.
    EntityId* room_of(BlockRef ref) {
        return static_cast<EntityId*>(slab_.data()) + ref * kBlockCapacity;
    }
    const EntityId* room_of(BlockRef ref) const {
        return static_cast<const EntityId*>(slab_.data()) + ref * kBlockCapacity;
    }
    // The ids block `ref` holds, `count` of them.
    EntityId* ids_of(BlockRef ref) { return room_of(ref) + blocks_[ref].first; }
    const EntityId* ids_of(BlockRef ref) const { return room_of(ref) + blocks_[ref].first; }
    // Moves the block's ids to the start of its room, keeping the index's entries true.
    void pack_block(BlockRef ref);
    // Room in the slab for at least `blocks` blocks, keeping the ids held.
    void reserve_slab(std::size_t blocks);
    void copy_from(const DrawOrder& other);

    void enter_block(const_iterator& it, std::size_t rank) const;
    // The place of the block's first id.
    size_type start_of(std::size_t rank) const;
    // The block holding the id at `place` (below size_) and the id's place within it.
    std::pair<std::size_t, std::size_t> locate(size_type place) const;
    // Builds the index from id to block when it is not there.
    void ensure_indexed() const;
    std::optional<BlockRef> find_block(const EntityId& id) const;
    // The block holding the id and the id's place within it.
    struct Found {
        BlockRef ref;
        std::uint32_t within;
    };
    std::optional<Found> find(const EntityId& id) const;
    // The last id of the order, found without the index, if it is this one.
    std::optional<Found> find_last(const EntityId& id) const;
    // find() for an erase: a run of erases in drawing order (a whole drawing erased, or its
    // erase redone) finds each id just past the one before, without building the index.
    std::optional<Found> find_erasing(const EntityId& id);
    static constexpr std::uint32_t kNextEraseReach = 32;
    static constexpr BlockRef kNoBlock = ~BlockRef{0};
    // Where the id after the last one erased stands now (its block and place in the block's
    // ids), or kNoBlock; only a guess, checked before it is used.
    BlockRef next_erase_block_ = kNoBlock;
    std::uint32_t next_erase_within_ = 0;
    // An index entry: the block, and where in its room the id was when last seen. Ids move
    // within their block as others come and go there; the place is only where the search
    // starts.
    static constexpr unsigned kWithinBits = 8;
    static_assert((std::size_t{1} << kWithinBits) == kBlockCapacity);
    static std::uint32_t where_entry(BlockRef ref, std::size_t within) {
        return ref << kWithinBits | static_cast<std::uint32_t>(within);
    }
    static BlockRef block_of_entry(std::uint32_t entry) { return entry >> kWithinBits; }
    static std::uint32_t within_of_entry(std::uint32_t entry) {
        return entry & ((1u << kWithinBits) - 1);
    }
    // Takes out the id find() located.
    void erase_found(Found found, const EntityId& id);
    // The block at `rank` holds `delta` more ids. Changes to one block in a row are summed and
    // put into the tree once another block changes or the tree is read: a run of ids appended
    // or erased in order then costs one walk up the tree per block, not per id.
    void count_in(std::size_t rank, std::ptrdiff_t delta);
    void settle_counts() const;
    BlockRef new_block_at(std::size_t rank);
    // Drops the last block, which stands empty, and then each empty block left at the end but
    // one: a block emptied within the order may stay there (see emptied_).
    void drop_last_block();
    // Drops every empty block but the last.
    void drop_empty_blocks();
    void split(std::size_t rank);
    // After blocks came or went: their ranks and the tree of counts.
    void renumber_from(std::size_t rank);
    void build_counts();

    std::vector<Block> blocks_;
    // Every block's ids in one run, a block's room at its slot: a large drawing's order fills
    // huge pages, where a separate allocation a block would fault page by page.
    PageRun slab_;
    std::size_t slab_blocks_ = 0;
    // Blocks in order. Empty ones: the last, and those left within the order (emptied_); never
    // two at the end.
    std::vector<BlockRef> sequence_;
    std::vector<BlockRef> free_blocks_;
    // Fenwick tree over sequence_: counts_[i] sums the sizes of the blocks (i - lowbit(i), i],
    // but for pending_delta_ ids of the block at pending_rank_ not put in yet (count_in).
    mutable std::vector<size_type> counts_;
    mutable std::size_t pending_rank_ = 0;
    mutable std::ptrdiff_t pending_delta_ = 0;
    // Blocks emptied within the order and left there since the last drop_empty_blocks (or
    // fewer, as one may fill again): dropping each at once would renumber every block after it,
    // which erasing a whole drawing from the front would pay for every block. Iterating and
    // locating pass over empty blocks; they are dropped all at once when they come to half.
    std::size_t emptied_ = 0;
    size_type size_ = 0;
    // Which block holds each id (and its place there when last seen); built at the first
    // look-up by id, then kept by every change.
    mutable tsl::robin_map<EntityId, std::uint32_t, UuidHash> where_;
    mutable bool indexed_ = false;
};

}  // namespace cad::core
