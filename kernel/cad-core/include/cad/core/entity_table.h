// The entity records of a document in dense slots: fixed-size chunks that never move (so a record's
// address stays valid while others are added or removed), slots of removed records reused, each
// record's handle and filed box beside it, and open-addressing indexes from id and from handle to
// slot that hold slot numbers only. A slot holds the record alone: its id is the one in its header,
// kept once. It reads like a map from id to record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"
#include "cad/core/handle_index.h"
#include "cad/core/ids.h"
#include "cad/core/page_run.h"
#include "cad/core/slot_hash_index.h"

namespace cad::core {

// A record's box as filed for rectangle queries, in x and y. The table keeps one per slot and the
// spatial index's tree refers to slots, so each box is held once. Held in floats, half the room of
// doubles on every record of a large drawing, each side rounded outward from the exact box: the
// filed box always holds the record's box, so comparing a rectangle in doubles against it never
// misses a record, and a record it finds only by that rounding is one whose box is within a
// float step of the rectangle (IndexBox::surely_meets tells those apart).
struct IndexBox {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;

    // The tightest float box holding `b`. A box that cannot be filed (a coordinate not finite,
    // or empty) becomes none(); a finite coordinate beyond a float's range becomes an infinite
    // side, outward, so that the record stays filed and every rectangle reaching it meets it.
    static IndexBox of(const Bounds& b);
    // The box of a slot with nothing filed: empty, so never in the tree.
    static constexpr IndexBox none() {
        constexpr float inf = std::numeric_limits<float>::infinity();
        return {inf, inf, -inf, -inf};
    }
    // Whether the exact box this one was rounded from (by of()) meets the rectangle [lo_x, hi_x]
    // x [lo_y, hi_y] whatever it was: the rectangle reaches past the float just inside each side
    // it has to reach. False only near the edges, where the exact box has to be asked.
    bool surely_meets(double lo_x, double lo_y, double hi_x, double hi_y) const;
    bool operator==(const IndexBox&) const = default;
};
static_assert(sizeof(IndexBox) == 16, "a filed box is four floats");

// The filed boxes of a table, one per slot: sized once from a drawing's count, in huge pages
// when large.
using IndexBoxes = std::vector<IndexBox, PageRunAllocator<IndexBox>>;

// Whether a box can be filed in the tree: finite coordinates and min <= max in x and y.
bool is_indexable(const Bounds& box);
// The same for a box made by IndexBox::of: anything but none(). Its infinite sides stand for
// finite coordinates beyond a float's range, so only an empty box (or a not-a-number side) fails.
bool is_indexable(const IndexBox& box);

class EntityTable;

// Records a table holds parked in their slots (EntityTable::park), shared by the table and the
// holders that will want them back: undo of added entities parks each record where it lay and
// redo files it there again, so that neither moves a record nor touches fresh memory. When the
// table lets its records go (cleared, replaced, destroyed) those still parked move in here, so
// that a holder finds them all the same.
class ParkedRecords {
public:
    // The table that parks them, or null once it let them go.
    const EntityTable* table() const { return table_; }
    // The record parked in the slot, or null.
    const Entity* record(std::uint32_t slot) const;
    // Takes the record of the slot out for good, freeing the slot.
    Entity take(std::uint32_t slot);
    // The holder needs the record no more: the slot is freed.
    void release(std::uint32_t slot);
    // The same for many slots: a step of a whole drawing's records let go at once.
    void release(std::span<const std::uint32_t> slots);

private:
    friend class EntityTable;
    EntityTable* table_ = nullptr;
    std::unordered_map<std::uint32_t, Entity> left_;  // by slot, once the table is gone
};

// What a walk over the table meets at a record: its id (the record's own, in its header) and the
// record, as a map's entry would hold them.
template <bool Const>
struct EntityTableEntry {
    const EntityId& first;
    std::conditional_t<Const, const Entity&, Entity&> second;
};

class EntityTable {
public:
    using key_type = EntityId;
    using mapped_type = Entity;
    using value_type = EntityTableEntry<false>;
    using size_type = std::size_t;
    using Slot = std::uint32_t;

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = EntityTableEntry<Const>;
        using difference_type = std::ptrdiff_t;
        // Entries are made on the way: `it->second` reaches the record through this.
        struct pointer {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };
        using reference = value_type;
        using Table = std::conditional_t<Const, const EntityTable, EntityTable>;

        Iter() = default;
        Iter(Table* table, Slot slot) : table_(table), slot_(slot) {}
        operator Iter<true>() const { return Iter<true>(table_, slot_); }  // NOLINT

        reference operator*() const {
            auto& record = *table_->at_slot(slot_);
            return {entity_id(record), record};
        }
        pointer operator->() const { return {**this}; }
        Iter& operator++() {
            slot_ = table_->next_live(slot_ + 1);
            return *this;
        }
        Iter operator++(int) {
            Iter before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iter& o) const { return slot_ == o.slot_; }
        Slot slot() const { return slot_; }

    private:
        Table* table_ = nullptr;
        Slot slot_ = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    EntityTable() = default;
    ~EntityTable();
    EntityTable(const EntityTable& other);
    EntityTable& operator=(const EntityTable& other);
    EntityTable(EntityTable&& other) noexcept;
    EntityTable& operator=(EntityTable&& other) noexcept;

    size_type size() const { return stored_; }
    bool empty() const { return size() == 0; }
    size_type count(const EntityId& id) const { return slot_of(id) != SlotHashIndex::kNone; }
    bool contains(const EntityId& id) const { return slot_of(id) != SlotHashIndex::kNone; }

    iterator begin() { return iterator(this, next_live(0)); }
    iterator end() { return iterator(this, used_); }
    const_iterator begin() const { return const_iterator(this, next_live(0)); }
    const_iterator end() const { return const_iterator(this, used_); }

    iterator find(const EntityId& id) {
        const Slot s = slot_of(id);
        return s == SlotHashIndex::kNone ? end() : iterator(this, s);
    }
    const_iterator find(const EntityId& id) const {
        const Slot s = slot_of(id);
        return s == SlotHashIndex::kNone ? end() : const_iterator(this, s);
    }
    // The same, asking first the slot the record was seen in before (kNoSlot: none): a caller
    // that kept the slot since spares the look-up by id, which in a large table waits for a
    // bucket out of the cache. A record that left the slot since is found by its id.
    static constexpr Slot kNoSlot = static_cast<Slot>(-1);
    iterator find(const EntityId& id, Slot hint) {
        if (live(hint) && entity_id(*at_slot(hint)) == id) return iterator(this, hint);
        return find(id);
    }
    const_iterator find(const EntityId& id, Slot hint) const {
        if (live(hint) && entity_id(*at_slot(hint)) == id) return const_iterator(this, hint);
        return find(id);
    }

    // Builds the record in a free slot under its id, with no handle and no box yet, from
    // `entity` (moved or copied straight into the slot); a stored id keeps its record and
    // `entity` is left untouched. A stored record's id never changes in place: it is how the
    // table finds the record.
    std::pair<iterator, bool> try_emplace(Entity&& entity);
    std::pair<iterator, bool> try_emplace(const Entity& entity);

    // The handle filed with the record; 0 for an id not stored.
    EntityHandle handle_of(const EntityId& id) const {
        const Slot s = slot_of(id);
        return s == SlotHashIndex::kNone ? 0 : handles_[s];
    }
    EntityHandle handle_at(const_iterator it) const { return handles_[it.slot()]; }
    // Files the record under the handle (0: none). No other record may have it.
    void set_handle(iterator it, EntityHandle handle);
    // Files the record under the handle unless another record has it; answers whether it did.
    // A record being filed asks this once per handle it tries, in one probe of the index.
    bool try_set_handle(iterator it, EntityHandle handle);
    // The record filed under the handle, or end(); handle 0 is never filed.
    const_iterator find_handle(EntityHandle handle) const;
    iterator find_handle(EntityHandle handle);
    bool has_handle(EntityHandle handle) const {
        return handle_slot(handle) != SlotHashIndex::kNone;
    }
    // Fetches the index buckets a record of this id and handle is filed in. A reader that
    // knows a record's id and handle a while before it files the record calls this meanwhile:
    // ids are random, so every probe of a large table otherwise misses the cache.
    // Asks the processor to fetch the record in the slot, ahead of a visit that would wait.
    void prefetch_slot(Slot s) const {
        if (s < used_) __builtin_prefetch(at_slot(s), 1);
    }
    void prefetch_buckets(const EntityId& id, EntityHandle handle) const {
        if (!deferring_) ids_.prefetch(id_hash(id));
        if (handle != 0) handles_index_.prefetch(handle);
    }
    // How many records have a handle.
    size_type handle_count() const { return handles_index_.size(); }
    // The largest handle filed, 0 when none is.
    EntityHandle max_handle() const;

    // The slots of the records stored under these ids (ids not stored are left out), in slot
    // order. The ids are looked up in the order of their buckets: one by one in the callers'
    // order, each look-up in a large table waits for a bucket out of the cache, and the records
    // are then visited front to back.
    std::vector<Slot> slots_of(const std::vector<EntityId>& ids) const;

    // The slot each id's record is most likely in, aligned with the ids (kNoSlot where none is),
    // for find(id, hint), which checks the slot's record: a command walking a large selection
    // asks this once rather than waiting, id by id, for a bucket out of the cache. The buckets
    // are read in their own order, and the records are then visited in the ids' order.
    // `absent`: what stands for an id found not stored (by default kNoSlot, as for no hint); a
    // caller pruning a large selection of what was erased then needs no second look-up of each.
    std::vector<Slot> slot_hints(const std::vector<EntityId>& ids, Slot absent = kNoSlot) const;

    // The box filed for rectangle queries with the record in that slot. Only the spatial index
    // sets it, so that the tree never holds a slot under a box other than the filed one.
    const IndexBox& box_at(Slot s) const { return boxes_[s]; }
    IndexBox& filed_box(Slot s) { return boxes_[s]; }
    const IndexBoxes& boxes() const { return boxes_; }
    // Slots below this may hold records; live(s) says whether one does.
    Slot slot_end() const { return used_; }
    bool live(Slot s) const { return s < used_ && live_[s] == kLive; }
    EntityTableEntry<true> at(Slot s) const { return *const_iterator(this, s); }
    void erase(const_iterator it);
    // Moves the record out and frees its slot.
    Entity take(const_iterator it);
    size_type erase(const EntityId& id);
    // Takes the record out of the table's reach and logs it removed, as take() does, but
    // leaves it built in its slot, which is not handed out until unpark() stores the record
    // again or release_parked() lets it go. Answers the slot; parked() reaches the record
    // meanwhile. The record stays filed under its id, passed over by look-ups while parked:
    // undo and redo of a whole drawing's copy, erase or explode park and unpark every record,
    // and each filing and unfiling would wait for an index bucket out of the cache. The box
    // the record was filed under stays in the slot with it (the spatial index no longer holds
    // it): the record cannot change while parked, so filing it again needs no new box.
    Slot park(const_iterator it);
    // Stores the record parked in the slot again, with no handle and no box yet; `kept`, when
    // given, receives the box it was filed under when parked.
    iterator unpark(Slot s, IndexBox* kept = nullptr);
    void release_parked(Slot s);
    // The same for many slots at once: their ids leave the index in the order of its buckets.
    void release_parked(std::span<const Slot> slots);
    // The record parked in the slot, or null.
    const Entity* parked_record(Slot s) const {
        return s < used_ && live_[s] == kParked ? at_slot(s) : nullptr;
    }
    // The share of the records this table parks (made at the first park).
    const std::shared_ptr<ParkedRecords>& parked() const { return parked_; }
    // The same, made now where no record was parked yet.
    const std::shared_ptr<ParkedRecords>& parked_share();
    void reserve(size_type count);
    void clear();

    // A reader filling the table with records whose ids are new (drawn at random for each
    // record, never taken from a file) files them under their ids all at once when it is done:
    // filed one by one, each record of a large drawing waits for a bucket out of the cache.
    // From defer_ids() until file_deferred_ids(), try_emplace takes every id for a new one
    // without looking for it, find() still finds every record (those not filed yet by a slow
    // search), and slots freed meanwhile are not taken again (those free before are).
    // `expected`: records to come.
    void defer_ids(size_type expected);
    void file_deferred_ids();
    // Undo and redo of a large step take many records out at once: from defer_id_removals()
    // until remove_deferred_ids(), take(), erase() and release_parked() leave the record's id in
    // the index and take them all out at the end, in the order of their buckets; meanwhile
    // find() passes over those slots and slots freed are not taken again. `expected`: records to
    // be taken out.
    void defer_id_removals(size_type expected);
    void remove_deferred_ids();
    bool removing_ids_at_once() const { return unfiling_; }

    // Where a reader stands in the log of records taken out: readers that follow a set of ids (a
    // selection) ask what left since, at the cost of what left rather than of all they hold.
    struct RemovalMark {
        std::uint64_t log = 0;  // 0: no log, so a mark made by default never answers
        std::size_t at = 0;
    };
    RemovalMark removal_mark() const { return {removal_log_id_, removed_.size()}; }
    // The ids taken out since the mark (some perhaps stored again since), or false when the table
    // cannot tell: it was replaced, cleared or copied, let a log longer than itself go, or took
    // records out many at once (defer_id_removals), which it does not log.
    bool removed_since(const RemovalMark& mark, std::span<const EntityId>& removed) const {
        if (unfiling_ || mark.log != removal_log_id_ || mark.at > removed_.size()) return false;
        removed = std::span<const EntityId>(removed_).subspan(mark.at);
        return true;
    }

    // The same ids with equal records, handles and filed boxes, wherever they sit.
    bool operator==(const EntityTable& other) const;

private:
    friend class ParkedRecords;
    // What live_ says of a slot: free (0), holding a record, or holding a parked one.
    static constexpr std::uint8_t kLive = 1;
    static constexpr std::uint8_t kParked = 2;
    static constexpr Slot kChunkBits = 9;
    static constexpr Slot kChunkSize = Slot{1} << kChunkBits;
    // Chunks a run brings where they are taken as slots are (kUnwrittenPagesAreFree false).
    static constexpr Slot kOnDemandRunChunks = 8;

    // One block of consecutive chunks, obtained at once so that a growing table maps memory in
    // few, geometrically growing pieces instead of one small mapping per chunk.
    class SlotRun {
    public:
        explicit SlotRun(std::size_t chunk_count);
        Entity* chunk(std::size_t i) const {
            return static_cast<Entity*>(run_.data()) + i * kChunkSize;
        }

    private:
        PageRun run_;
    };

    Entity* at_slot(Slot s) const { return chunks_[s >> kChunkBits] + (s & (kChunkSize - 1)); }
    Slot next_live(Slot s) const {
        while (s < used_ && live_[s] != kLive) ++s;
        return s;
    }
    Slot take_slot();
    // The slot take_slot() hands out next.
    Slot next_slot() const {
        if (deferring_)
            return free_before_deferring_.empty() ? used_ : free_before_deferring_.back();
        return free_.empty() || unfiling_ ? used_ : free_.back();
    }
    // Takes the slot's record (stored under the id) out of the indexes, destroys it, frees the
    // slot and logs the id.
    void release_slot(Slot s, const EntityId& removed_id);
    // Chunks for slots below `count`.
    void add_chunks(size_type count);
    static std::uint32_t id_hash(const EntityId& id) {
        return SlotHashIndex::spread(UuidHash{}(id));
    }
    Slot slot_of(const EntityId& id) const {
        const Slot s = ids_.find(id_hash(id), [&](Slot s) { return holds_id(s, id); });
        return s != SlotHashIndex::kNone || !deferring_ ? s : deferred_slot_of(id);
    }
    // Whether the slot filed in ids_ holds the record of the id: a parked one, or one freed
    // since defer_id_removals(), is filed still but holds none (a freed one, not even a record).
    bool holds_id(Slot s, const EntityId& id) const {
        return live_[s] == kLive && entity_id(*at_slot(s)) == id;
    }
    // The slot of a record taken in since defer_ids(), or kNone.
    Slot deferred_slot_of(const EntityId& id) const;
    Slot handle_slot(EntityHandle h) const {
        if (h == 0) return SlotHashIndex::kNone;
        return handles_index_.find(h, handles_.data());
    }
    template <typename Arg>
    std::pair<iterator, bool> emplace_record(Arg&& entity);
    void destroy_all();
    void copy_from(const EntityTable& other);
    // Starts a new, empty log of removals: marks taken before no longer answer.
    void restart_removal_log();
    void log_removal(const EntityId& id);

    std::vector<Entity*> chunks_;  // kChunkSize slots each, inside runs_
    std::vector<SlotRun> runs_;
    std::vector<std::uint8_t, PageRunAllocator<std::uint8_t>> live_;  // one per slot below used_
    std::shared_ptr<ParkedRecords> parked_;
    // One per slot below used_; 0 where none is filed.
    std::vector<EntityHandle, PageRunAllocator<EntityHandle>> handles_;
    IndexBoxes boxes_;        // one per slot below used_
    std::vector<Slot> free_;  // slots below used_ whose records were removed
    // The slots free when defer_ids() began (outside an unfiling): filed nowhere, so deferred
    // filing takes them again, where slots freed meanwhile wait in free_ until it ends. A copy
    // of a whole drawing after an undone one then writes no fresh memory.
    std::vector<Slot> free_before_deferring_;
    Slot used_ = 0;              // slots ever taken
    size_type stored_ = 0;       // slots holding a live record
    SlotHashIndex ids_;          // every live or parked slot, by its record's id
    HandleIndex handles_index_;  // live slots with a handle, by it
    // Records taken in since defer_ids(), not yet under ids_: `id hash << 32 | slot` each.
    std::vector<std::uint64_t, PageRunAllocator<std::uint64_t>> deferred_;
    bool deferring_ = false;
    // Records taken out since defer_id_removals(), still under ids_: `id hash << 32 | slot` each.
    // Only ever set within one undo: a copy or move of the table starts without them.
    std::vector<std::uint64_t, PageRunAllocator<std::uint64_t>> unfiled_;
    bool unfiling_ = false;
    // Ids of the records taken out, under a number no other log of any table had.
    std::vector<EntityId> removed_;
    std::uint64_t removal_log_id_ = next_removal_log_id();
    static std::uint64_t next_removal_log_id();
};

// Records taken out while one of these lives leave the index of ids together when it ends
// (EntityTable::defer_id_removals): a command taking away a slice of a large selection would
// otherwise wait, record by record, for an index bucket out of the cache (parked records stay
// filed). Does nothing for a few records, or within another.
class ParkingMany {
public:
    static constexpr std::size_t kAtLeast = 1024;
    ParkingMany(EntityTable& table, std::size_t expected)
        : table_(expected >= kAtLeast && !table.removing_ids_at_once() ? &table : nullptr) {
        if (table_) table_->defer_id_removals(expected);
    }
    ~ParkingMany() {
        if (table_) table_->remove_deferred_ids();
    }
    ParkingMany(const ParkingMany&) = delete;
    ParkingMany& operator=(const ParkingMany&) = delete;

private:
    EntityTable* table_;
};

}  // namespace cad::core
