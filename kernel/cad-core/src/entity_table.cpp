// Dense slot storage of entity records: chunks that are allocated once and never moved, a free list
// of slots, and the id-to-slot map.
#include "cad/core/entity_table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "cad/core/assert.h"

namespace cad::core {

EntityTable::SlotRun::SlotRun(std::size_t chunk_count)
    : run_(chunk_count * kChunkSize * sizeof(Entity), alignof(Entity)) {}

namespace {

constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr double kFloatMax = std::numeric_limits<float>::max();

// The largest float not above the finite `d`; below a float's range, minus infinity.
float float_below(double d) {
    if (d > kFloatMax) return std::numeric_limits<float>::max();
    if (d < -kFloatMax) return -kFloatInf;
    const float f = static_cast<float>(d);
    return static_cast<double>(f) > d ? std::nextafter(f, -kFloatInf) : f;
}

// The smallest float not below the finite `d`; above a float's range, infinity.
float float_above(double d) {
    if (d < -kFloatMax) return std::numeric_limits<float>::lowest();
    if (d > kFloatMax) return kFloatInf;
    const float f = static_cast<float>(d);
    return static_cast<double>(f) < d ? std::nextafter(f, kFloatInf) : f;
}

// Whether an exact span rounded outward to [lo, hi] surely meets [from, to]. The exact ends lie
// above the float before `hi` and below the one after `lo`, as the rounding is the tightest.
bool span_surely_meets(float lo, float hi, double from, double to) {
    return (from <= lo || from <= std::nextafter(hi, -kFloatInf)) &&
           (hi <= to || std::nextafter(lo, kFloatInf) <= to);
}

}  // namespace

bool is_indexable(const Bounds& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) &&
           std::isfinite(b.max_y) && b.min_x <= b.max_x && b.min_y <= b.max_y;
}

bool is_indexable(const IndexBox& b) { return b.min_x <= b.max_x && b.min_y <= b.max_y; }

IndexBox IndexBox::of(const Bounds& b) {
    if (!is_indexable(b)) return none();
    return {float_below(b.min_x), float_below(b.min_y), float_above(b.max_x), float_above(b.max_y)};
}

bool IndexBox::surely_meets(double lo_x, double lo_y, double hi_x, double hi_y) const {
    return span_surely_meets(min_x, max_x, lo_x, hi_x) &&
           span_surely_meets(min_y, max_y, lo_y, hi_y);
}

EntityTable::~EntityTable() { destroy_all(); }

std::uint64_t EntityTable::next_removal_log_id() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void EntityTable::restart_removal_log() {
    removed_.clear();
    removal_log_id_ = next_removal_log_id();
}

EntityTable::EntityTable(const EntityTable& other) { copy_from(other); }

EntityTable& EntityTable::operator=(const EntityTable& other) {
    if (this != &other) {
        clear();
        copy_from(other);
    }
    return *this;
}

EntityTable::EntityTable(EntityTable&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      runs_(std::move(other.runs_)),
      live_(std::move(other.live_)),
      parked_(std::move(other.parked_)),
      handles_(std::move(other.handles_)),
      boxes_(std::move(other.boxes_)),
      free_(std::move(other.free_)),
      free_before_deferring_(std::move(other.free_before_deferring_)),
      used_(std::exchange(other.used_, 0)),
      stored_(std::exchange(other.stored_, 0)),
      ids_(std::move(other.ids_)),
      handles_index_(std::move(other.handles_index_)),
      deferred_(std::move(other.deferred_)),
      deferring_(std::exchange(other.deferring_, false)) {
    if (parked_) parked_->table_ = this;
    other.chunks_.clear();
    other.runs_.clear();
    other.live_.clear();
    other.handles_.clear();
    other.boxes_.clear();
    other.free_.clear();
    other.free_before_deferring_.clear();
    other.ids_.clear();
    other.handles_index_.clear();
    other.deferred_.clear();
    other.restart_removal_log();
}

EntityTable& EntityTable::operator=(EntityTable&& other) noexcept {
    if (this != &other) {
        destroy_all();
        chunks_ = std::move(other.chunks_);
        runs_ = std::move(other.runs_);
        live_ = std::move(other.live_);
        parked_ = std::move(other.parked_);
        if (parked_) parked_->table_ = this;
        handles_ = std::move(other.handles_);
        boxes_ = std::move(other.boxes_);
        free_ = std::move(other.free_);
        free_before_deferring_ = std::move(other.free_before_deferring_);
        used_ = std::exchange(other.used_, 0);
        stored_ = std::exchange(other.stored_, 0);
        ids_ = std::move(other.ids_);
        handles_index_ = std::move(other.handles_index_);
        deferred_ = std::move(other.deferred_);
        deferring_ = std::exchange(other.deferring_, false);
        other.chunks_.clear();
        other.runs_.clear();
        other.live_.clear();
        other.handles_.clear();
        other.boxes_.clear();
        other.free_.clear();
        other.free_before_deferring_.clear();
        other.ids_.clear();
        other.handles_index_.clear();
        other.deferred_.clear();
        restart_removal_log();
        other.restart_removal_log();
    }
    return *this;
}

void EntityTable::copy_from(const EntityTable& other) {
    restart_removal_log();
    // Same slots as the original, so that both iterate alike.
    add_chunks(other.used_);
    reserve(other.used_);
    live_.assign(other.used_, 0);
    used_ = other.used_;
    stored_ = other.stored_;
    for (Slot s = 0; s < other.used_; ++s) {
        if (other.live_[s] != kLive) continue;
        new (at_slot(s)) Entity(*other.at_slot(s));
        live_[s] = kLive;
    }
    handles_ = other.handles_;
    boxes_ = other.boxes_;
    free_ = other.free_;
    free_before_deferring_ = other.free_before_deferring_;
    // Same slots, so the indexes of slot numbers hold for the copy as they are, but for the
    // records the original parks: they stay its own, and their slots are free here.
    ids_ = other.ids_;
    std::vector<std::uint64_t> parked_keys;
    for (Slot s = 0; s < other.used_; ++s) {
        if (other.live_[s] != kParked) continue;
        free_.push_back(s);
        boxes_[s] = IndexBox::none();
        parked_keys.push_back(std::uint64_t{id_hash(entity_id(*other.at_slot(s)))} << 32 | s);
    }
    ids_.erase_all(parked_keys.data(), parked_keys.size());
    handles_index_ = other.handles_index_;
    deferred_ = other.deferred_;
    deferring_ = other.deferring_;
}

void EntityTable::destroy_all() {
    if (parked_) {
        // Holders of parked records find them in the share from now on.
        if (parked_.use_count() > 1) {
            for (Slot s = 0; s < used_; ++s) {
                if (live_[s] == kParked) parked_->left_.emplace(s, std::move(*at_slot(s)));
            }
        }
        parked_->table_ = nullptr;
        parked_.reset();
    }
    for (Slot s = 0; s < used_; ++s) {
        if (live_[s]) std::destroy_at(at_slot(s));
    }
    chunks_.clear();
    runs_.clear();
    live_.clear();
    handles_.clear();
    boxes_.clear();
    free_.clear();
    free_before_deferring_.clear();
    used_ = 0;
    stored_ = 0;
    ids_.clear();
    handles_index_.clear();
    decltype(deferred_)().swap(deferred_);
    deferring_ = false;
}

void EntityTable::clear() {
    destroy_all();
    restart_removal_log();
}

void EntityTable::defer_ids(size_type expected) {
    file_deferred_ids();
    deferring_ = true;
    deferred_.reserve(expected);
    // Slots freed while removals are deferred may still be filed: none is taken then.
    if (!unfiling_) free_before_deferring_.swap(free_);
    // Taken from the back: the slots of records let go together (an undone copy's) are listed
    // front to back, and filing into them the other way round would walk memory backwards each
    // time the new records are visited in their order.
    if (std::is_sorted(free_before_deferring_.begin(), free_before_deferring_.end()))
        std::reverse(free_before_deferring_.begin(), free_before_deferring_.end());
}

void EntityTable::file_deferred_ids() {
    if (!deferring_) return;
    // Records taken out meanwhile are not filed (parked ones are); no slot was taken twice.
    std::size_t kept = 0;
    for (const std::uint64_t key : deferred_) {
        if (live_[static_cast<Slot>(key)] != 0) deferred_[kept++] = key;
    }
    ids_.insert_all(deferred_.data(), kept);
    decltype(deferred_)().swap(deferred_);
    deferring_ = false;
    if (free_.empty())
        free_.swap(free_before_deferring_);
    else
        free_.insert(free_.end(), free_before_deferring_.begin(), free_before_deferring_.end());
    decltype(free_before_deferring_)().swap(free_before_deferring_);
}

void EntityTable::defer_id_removals(size_type expected) {
    remove_deferred_ids();
    unfiling_ = true;
    unfiled_.reserve(expected);
    // What is taken out from here on goes unlogged (a whole drawing's ids would be written into
    // fresh memory one by one): marks made before no longer answer.
    restart_removal_log();
}

void EntityTable::remove_deferred_ids() {
    if (!unfiling_) return;
    ids_.erase_all(unfiled_.data(), unfiled_.size());
    decltype(unfiled_)().swap(unfiled_);
    unfiling_ = false;
    restart_removal_log();
}

std::vector<EntityTable::Slot> EntityTable::slots_of(const std::vector<EntityId>& ids) const {
    std::vector<std::uint64_t> order(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        order[i] = std::uint64_t{ids_.home_of(id_hash(ids[i]))} << 32 | i;
    std::sort(order.begin(), order.end());
    std::vector<Slot> slots;
    slots.reserve(ids.size());
    for (const std::uint64_t key : order) {
        const Slot s = slot_of(ids[static_cast<std::uint32_t>(key)]);
        if (s != SlotHashIndex::kNone) slots.push_back(s);
    }
    std::sort(slots.begin(), slots.end());
    return slots;
}

std::vector<EntityTable::Slot> EntityTable::slot_hints(const std::vector<EntityId>& ids,
                                                       Slot absent) const {
    std::vector<Slot> hints(ids.size(), kNoSlot);
    // A few ids are looked up as quickly one by one; records filed late are found by id alone.
    constexpr std::size_t kFewIds = 256;
    if (ids.size() < kFewIds || deferring_ || ids.size() > UINT32_MAX) return hints;
    // A selection of a drawing as it was read lists its records in the order of their slots:
    // each id is first looked for in the slot after the last one found, which reads the table
    // front to back. Where that fails, a few ids are looked up at once to find the run again;
    // past that share, the rest are looked up in the index afterwards, in its own order.
    std::vector<std::uint64_t> keys;
    const std::size_t direct_budget = ids.size() / 16;
    std::size_t direct = 0;
    Slot next = 0;
    // Records taken out between listed ones (a selection of what an explode left, or of all but
    // one kind) leave the run a few slots on: those are read in passing, not looked up.
    constexpr Slot kSkipReach = 4;
    const auto on_run = [&](const EntityId& id) {
        for (Slot s = next, end = std::min<Slot>(next + kSkipReach, used_); s < end; ++s) {
            if (live(s) && entity_id(*at_slot(s)) == id) return s;
        }
        return kNoSlot;
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const Slot s = on_run(ids[i]); s != kNoSlot) {
            hints[i] = s;
            next = s + 1;
        } else if (direct < direct_budget) {
            ++direct;
            const Slot s = slot_of(ids[i]);
            hints[i] = s != kNoSlot ? s : absent;
            if (s != kNoSlot) next = s + 1;
        } else {
            keys.push_back(std::uint64_t{id_hash(ids[i])} << 32 | i);
        }
    }
    // No slot holding a record filed under an id's hash: the id is not stored. (Parked records
    // stay filed: a selection pruned after an erase finds its records parked, not stored.)
    ids_.first_under_each(
        keys.data(), keys.size(), [&](Slot s) { return live_[s] == kLive; },
        [&](std::uint32_t i, Slot s) { hints[i] = s != SlotHashIndex::kNone ? s : absent; });
    return hints;
}

EntityTable::Slot EntityTable::deferred_slot_of(const EntityId& id) const {
    const std::uint32_t hash = id_hash(id);
    for (const std::uint64_t key : deferred_) {
        const auto s = static_cast<Slot>(key);
        if (static_cast<std::uint32_t>(key >> 32) == hash && live_[s] == kLive &&
            entity_id(*at_slot(s)) == id)
            return s;
    }
    return SlotHashIndex::kNone;
}

void EntityTable::add_chunks(size_type count) {
    // All chunks that are missing in one run; their pages are touched when filled.
    const size_type have = chunks_.size() * kChunkSize;
    if (have < count) {
        const size_type missing = (count - have + kChunkSize - 1) / kChunkSize;
        const SlotRun& run = runs_.emplace_back(missing);
        for (size_type i = 0; i < missing; ++i) chunks_.push_back(run.chunk(i));
    }
}

void EntityTable::reserve(size_type count) {
    // Where memory costs as soon as it is handed out, chunks come as slots are taken; the
    // indexes are sized all the same, which spares rehashing.
    if constexpr (kUnwrittenPagesAreFree) add_chunks(count);
    live_.reserve(count);
    handles_.reserve(count);
    boxes_.reserve(count);
    ids_.reserve(count);
    handles_index_.reserve(count);
}

EntityTable::Slot EntityTable::take_slot() {
    if (deferring_ && !free_before_deferring_.empty()) {
        const Slot s = free_before_deferring_.back();
        free_before_deferring_.pop_back();
        return s;
    }
    if (!free_.empty() && !deferring_ && !unfiling_) {
        const Slot s = free_.back();
        free_.pop_back();
        return s;
    }
    CAD_ASSERT(used_ < UINT32_MAX, "the entity table is full");
    if ((used_ >> kChunkBits) >= chunks_.size()) {
        // Grow by half of what is held, at least one chunk, so that a drawing filed without a
        // reservation does not allocate chunk by chunk. Where memory costs once handed out, runs
        // of a fixed size leave nothing unused past the last record and fit in the memory a text
        // being read lends (PageRunLender); the per-slot vectors grow as they are pushed.
        const auto used = static_cast<size_type>(used_);
        if constexpr (kUnwrittenPagesAreFree)
            reserve(used + std::max<size_type>(kChunkSize, used / 2));
        else
            add_chunks(used + size_type{kOnDemandRunChunks} * kChunkSize);
    }
    live_.push_back(0);
    handles_.push_back(0);
    boxes_.push_back(IndexBox::none());
    return used_++;
}

template <typename Arg>
std::pair<EntityTable::iterator, bool> EntityTable::emplace_record(Arg&& entity) {
    // The slot take_slot hands out next is filed under the id in the same probe that looks
    // for the id, and given back to the index if the record cannot be built.
    const EntityId id = entity_id(entity);
    const Slot s = next_slot();
    const std::uint32_t hash = id_hash(id);
    if (deferring_) {
        const Slot t = take_slot();
        CAD_ASSERT(t == s, "the entity table took another slot than the one it filed");
        // A record that cannot be built leaves its slot unused: slots taken in while filing is
        // deferred are never handed out twice.
        new (at_slot(s)) Entity(std::forward<Arg>(entity));
        live_[s] = kLive;
        ++stored_;
        deferred_.push_back(std::uint64_t{hash} << 32 | s);
        return {iterator(this, s), true};
    }
    const Slot found = ids_.insert_unique(hash, s, [&](Slot other) { return holds_id(other, id); });
    if (found != SlotHashIndex::kNone) return {iterator(this, found), false};
    bool taken = false;
    try {
        const Slot t = take_slot();
        CAD_ASSERT(t == s, "the entity table took another slot than the one it filed");
        taken = true;
        new (at_slot(s)) Entity(std::forward<Arg>(entity));
    } catch (...) {
        ids_.erase(hash, s);
        if (taken) free_.push_back(s);
        throw;
    }
    live_[s] = kLive;
    ++stored_;
    return {iterator(this, s), true};
}

std::pair<EntityTable::iterator, bool> EntityTable::try_emplace(Entity&& entity) {
    return emplace_record(std::move(entity));
}

std::pair<EntityTable::iterator, bool> EntityTable::try_emplace(const Entity& entity) {
    return emplace_record(entity);
}

void EntityTable::erase(const_iterator it) {
    const Slot s = it.slot();
    CAD_ASSERT(s < used_ && live_[s] == kLive, "erasing a slot that holds no record");
    release_slot(s, EntityId(entity_id(*at_slot(s))));
}

Entity EntityTable::take(const_iterator it) {
    const Slot s = it.slot();
    CAD_ASSERT(s < used_ && live_[s] == kLive, "taking a record from a slot that holds none");
    Entity record = std::move(*at_slot(s));
    // The moved-from slot may have lost its id with its box: the hash comes from the record.
    release_slot(s, entity_id(record));
    return record;
}

void EntityTable::release_slot(Slot s, const EntityId& removed_id) {
    if (unfiling_) {
        // Taken out with the parked ones; the slot is not handed out again meanwhile.
        unfiled_.push_back(std::uint64_t{id_hash(removed_id)} << 32 | s);
    } else {
        ids_.erase(id_hash(removed_id), s);
    }
    if (handles_[s] != 0) handles_index_.erase(handles_[s], s);
    std::destroy_at(at_slot(s));
    live_[s] = 0;
    --stored_;
    handles_[s] = 0;
    boxes_[s] = IndexBox::none();
    free_.push_back(s);
    // Logged by the id the caller's record carries, read before the slot was emptied.
    log_removal(removed_id);
}

void EntityTable::log_removal(const EntityId& id) {
    // Records taken out many at once go unlogged: the log was restarted around them (see
    // defer_id_removals), and a reader looks at what it holds once instead, at no more cost than
    // the removal's own. A log grown past the records left tells readers no more than a look at
    // them all would either.
    if (unfiling_) return;
    if (removed_.size() > ids_.size() + 1024) restart_removal_log();
    removed_.push_back(id);
}

const std::shared_ptr<ParkedRecords>& EntityTable::parked_share() {
    if (!parked_) {
        parked_ = std::make_shared<ParkedRecords>();
        parked_->table_ = this;
    }
    return parked_;
}

EntityTable::Slot EntityTable::park(const_iterator it) {
    const Slot s = it.slot();
    CAD_ASSERT(s < used_ && live_[s] == kLive, "parking a slot that holds no record");
    parked_share();
    const EntityId& id = entity_id(*at_slot(s));
    if (handles_[s] != 0) handles_index_.erase(handles_[s], s);
    live_[s] = kParked;
    --stored_;
    handles_[s] = 0;
    // Gone for readers that follow the table, as a record taken out is.
    log_removal(id);
    return s;
}

EntityTable::iterator EntityTable::unpark(Slot s, IndexBox* kept) {
    CAD_ASSERT(s < used_ && live_[s] == kParked, "filing again a slot that parks no record");
    const IndexBox box = std::exchange(boxes_[s], IndexBox::none());
    if (kept) *kept = box;
    // Filed under its id still (or about to be, when parked while filing was deferred).
    live_[s] = kLive;
    ++stored_;
    return iterator(this, s);
}

void EntityTable::release_parked(Slot s) { release_parked(std::span<const Slot>(&s, 1)); }

void EntityTable::release_parked(std::span<const Slot> slots) {
    std::vector<std::uint64_t> keys;
    keys.reserve(unfiling_ ? 0 : slots.size());
    for (const Slot s : slots) {
        CAD_ASSERT(s < used_ && live_[s] == kParked, "letting go a slot that parks no record");
        // A record parked while filing was deferred may not be filed yet: it is not filed then.
        const std::uint64_t key = std::uint64_t{id_hash(entity_id(*at_slot(s)))} << 32 | s;
        if (unfiling_)
            unfiled_.push_back(key);
        else
            keys.push_back(key);
        std::destroy_at(at_slot(s));
        live_[s] = 0;
        boxes_[s] = IndexBox::none();
    }
    if (keys.size() == 1)
        ids_.erase(static_cast<std::uint32_t>(keys[0] >> 32), static_cast<Slot>(keys[0]));
    else
        ids_.erase_all(keys.data(), keys.size());
    // Handed out again only once no bucket holds them.
    free_.insert(free_.end(), slots.begin(), slots.end());
}

const Entity* ParkedRecords::record(std::uint32_t slot) const {
    if (table_) return table_->parked_record(slot);
    const auto it = left_.find(slot);
    return it == left_.end() ? nullptr : &it->second;
}

Entity ParkedRecords::take(std::uint32_t slot) {
    if (table_) {
        CAD_ASSERT(table_->parked_record(slot), "taking a parked record that is not there");
        Entity record = std::move(*table_->at_slot(slot));
        table_->release_parked(slot);
        return record;
    }
    auto node = left_.extract(slot);
    CAD_ASSERT(!node.empty(), "taking a parked record that is not there");
    return std::move(node.mapped());
}

void ParkedRecords::release(std::uint32_t slot) {
    release(std::span<const std::uint32_t>(&slot, 1));
}

void ParkedRecords::release(std::span<const std::uint32_t> slots) {
    if (table_) {
        table_->release_parked(slots);
    } else {
        for (const std::uint32_t slot : slots) left_.erase(slot);
    }
}

void EntityTable::set_handle(iterator it, EntityHandle handle) {
    const Slot s = it.slot();
    if (handles_[s] == handle) return;
    if (handles_[s] != 0) handles_index_.erase(handles_[s], s);
    CAD_ASSERT(handle == 0 || handle_slot(handle) == SlotHashIndex::kNone,
               "two entities would share a handle");
    handles_[s] = handle;
    if (handle != 0) handles_index_.insert_unique(handle, s, handles_.data());
}

bool EntityTable::try_set_handle(iterator it, EntityHandle handle) {
    const Slot s = it.slot();
    if (handles_[s] == handle) return true;
    const EntityHandle before = handles_[s];
    // The old handle goes first: the index tells buckets of one slot apart by hash only.
    if (before != 0) handles_index_.erase(before, s);
    handles_[s] = 0;
    if (handle != 0) {
        const Slot other = handles_index_.insert_unique(handle, s, handles_.data());
        if (other != SlotHashIndex::kNone) {
            if (before != 0) {
                handles_index_.insert_unique(before, s, handles_.data());
                handles_[s] = before;
            }
            return false;
        }
    }
    handles_[s] = handle;
    return true;
}

EntityTable::const_iterator EntityTable::find_handle(EntityHandle handle) const {
    const Slot s = handle_slot(handle);
    return s == SlotHashIndex::kNone ? end() : const_iterator(this, s);
}

EntityTable::iterator EntityTable::find_handle(EntityHandle handle) {
    const Slot s = handle_slot(handle);
    return s == SlotHashIndex::kNone ? end() : iterator(this, s);
}

EntityHandle EntityTable::max_handle() const {
    EntityHandle top = 0;
    for (Slot s = 0; s < used_; ++s) {
        if (live_[s] == kLive) top = std::max(top, handles_[s]);
    }
    return top;
}

EntityTable::size_type EntityTable::erase(const EntityId& id) {
    auto it = find(id);
    if (it == end()) return 0;
    erase(it);
    return 1;
}

bool EntityTable::operator==(const EntityTable& other) const {
    if (size() != other.size()) return false;
    for (const auto& [id, record] : *this) {
        auto it = other.find(id);
        if (it == other.end() || !(it->second == record)) return false;
        if (handle_of(id) != other.handle_at(it)) return false;
        if (!(boxes_[slot_of(id)] == other.boxes_[it.slot()])) return false;
    }
    return true;
}

}  // namespace cad::core
