// Undo and redo actions of the change records, and the journal's equality of entity records.
#include "cad/core/change_record.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <tsl/robin_set.h>

#include "cad/core/assert.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_reflect.h"
#include "cad/core/entity_store.h"
#include "cad/core/reference_extents.h"
#include "cad/core/table_edit.h"

namespace cad::core {

namespace {

using Places = std::vector<std::pair<EntityId, std::size_t>>;

// Takes the entry of `from` out of its table and puts `to` (entry number included) in.
template <typename Record>
void swap_entry(Document& doc, const std::optional<TableEntry<Record>>& from,
                const std::optional<TableEntry<Record>>& to) {
    SymbolTable<Record>& table = table_of<Record>(doc);
    if (from) table.entries.erase(from->name);
    if (to) table.entries.insert_or_assign(to->name, *to);
    doc.modified = true;
}

void set_clayer(Document& doc, const std::optional<std::string>& name) {
    if (name) {
        set_current_layer_name(doc, *name);
    } else {
        edit_member<&Document::sys_vars>(doc).values.erase("CLAYER");
    }
}

// Puts each variable of the record back to its value on one side of the step.
void put_sysvars(Document& doc, const SysVarsChanged& r, bool forward) {
    SysVars& vars = edit_member<&Document::sys_vars>(doc);
    for (const SysVarChange& c : r.changes) {
        const std::optional<SysVarValue>& value = forward ? c.after : c.before;
        if (value) {
            vars.values.insert_or_assign(c.name, *value);
        } else {
            vars.values.erase(c.name);
        }
    }
    if (const auto& names = forward ? *r.read_only_after : *r.read_only_before) {
        vars.read_only_names = *names;
    }
}

// Puts each member that the images hold back to that value.
template <auto... Members>
void put_members(Document& doc, const MemberImages& images, MemberList<Members...>) {
    auto put = [&](auto member) {
        constexpr auto m = decltype(member)::value;
        if (const auto& image = std::get<member_index<m>()>(images)) edit_member<m>(doc) = *image;
    };
    (put(std::integral_constant<decltype(Members), Members>{}), ...);
}

// Asks for the index bucket of the entity a record some records ahead changes: the ids are
// random, so in a step of a large drawing every look-up would otherwise wait for memory. Where
// the processor cannot be asked (WebAssembly has no such instruction), working out the buckets
// would cost for nothing.
constexpr std::size_t kLookAhead = 8;
#if defined(__wasm__)
constexpr bool kPrefetches = false;
#else
constexpr bool kPrefetches = true;
#endif
// One direction of a step: `forward` redoes, otherwise undoes. Entities filed again end up at
// the end of the drawing order; their places (and those of moved entities) are collected.
struct Apply {
    Document& doc;
    bool forward;
    Places& places;

    void operator()(const Added& r) const {
        if (forward) {
            file_added(r.records(), r.index(), r.handle, r.order);
        } else {
            take_added(r.records(), r.index(), r.slot_hint());
        }
    }
    void operator()(const AddedRun& r) const {
        AddedRecords& records = r.records();
        const std::size_t n = r.size();
        if (forward) {
            for (std::size_t k = 0; k < n; ++k) {
                if (k + kLookAhead < n) prefetch(records, r.index(k + kLookAhead));
                file_added(records, r.index(k), r.handle(k), r.order(k));
            }
            return;
        }
        // From the last entry back, as undo takes the records of a step.
        for (std::size_t k = n; k-- > 0;) {
            if (k >= kLookAhead) prefetch(records, r.index(k - kLookAhead));
            take_added(records, r.index(k), records.slot_hint(r.index(k)));
        }
    }
    // Redo of an added entity: filed again under its handle, at its place once the step is done.
    // The record moves between the store and the step: neither direction copies it.
    void file_added(AddedRecords& records, std::uint32_t at, EntityHandle handle,
                    std::size_t order) const {
        const EntityId id = records.id(at);
        if (const auto slot = records.parked_in(at, doc.entities)) {
            records.unparked(at);
            unpark_entity(doc, *slot, handle);
        } else {
            restore_entity(doc, records.take(at), handle);
        }
        places.emplace_back(id, order);
    }
    // Undo of an added entity: parked, the step holding on to its slot.
    void take_added(AddedRecords& records, std::uint32_t at, EntityTable::Slot hint) const {
        if (const auto slot = park_entity(doc, records.id(at), hint))
            records.park(at, doc.entities, *slot);
    }
    void prefetch(const AddedRecords& records, std::uint32_t at) const {
        if constexpr (kPrefetches) doc.entities.prefetch_slot(records.slot_hint(at));
    }
    void operator()(const Removed& r) const {
        RemovedRecords* parked = r.parked();
        const EntityId id = r.id();
        if (forward) {
            // Parked again in the slot undo filed it in, where the record still is.
            if (parked) {
                if (const auto slot = parked->stored_in(r.index(), doc.entities)) {
                    if (park_entity_at(doc, *slot)) parked->parked(r.index());
                    return;
                }
                if (auto taken = remove_entity(doc, id)) parked->keep(r.index(), std::move(*taken));
                return;
            }
            // Looked for first where its handle is filed: handles sit in an array, read in
            // about the step's order, where the index of ids is read at random.
            remove_entity(doc, id, doc.entities.find_handle(r.handle).slot());
            return;
        }
        if (!parked) {
            restore_entity(doc, r.record(), r.handle);
        } else if (const auto slot = parked->parked_in(r.index(), doc.entities)) {
            // Told after: a journal noting the record meanwhile reads it parked.
            unpark_entity(doc, *slot, r.handle);
            parked->unparked(r.index());
        } else {
            restore_entity(doc, parked->copy(r.index()), r.handle);
        }
        places.emplace_back(id, r.order);
    }
    void operator()(const Modified& r) const {
        const auto it = doc.entities.find(r.id, r.slot);
        if (it != doc.entities.end()) put_back_record(doc, it, forward ? *r.after : *r.before);
    }
    void operator()(const Mapped& r) const {
        const auto it = doc.entities.find(r.id, r.slot);
        if (it == doc.entities.end()) return;
        if (forward) {
            map_entity_at(doc, it, r.map);
        } else if (const Entity* record = r.record()) {
            put_back_image(doc, it, *record);
        } else {
            put_back_reals(doc, it, r.reals());
        }
    }
    void operator()(const Reordered& r) const {
        places.emplace_back(r.id, forward ? r.after : r.before);
    }
    template <typename Record>
    void operator()(const TableChange<Record>& r) const {
        if (forward) {
            swap_entry(doc, *r.before, *r.after);
        } else {
            swap_entry(doc, *r.after, *r.before);
        }
    }
    void operator()(const CurrentLayerChanged& r) const {
        set_clayer(doc, forward ? *r.new_name : *r.old_name);
    }
    void operator()(const SysVarsChanged& r) const { put_sysvars(doc, r, forward); }
    void operator()(const MembersChanged& r) const {
        put_members(doc, forward ? *r.after : *r.before, JournaledMembers{});
    }
};

// Walks two records of one kind side by side and hands every pair of reals at the same place to
// `Visit::real`; fields that differ in shape (lengths, keys, alternatives) are left unwalked for
// operator== to refuse. `Visit::done` ends the walk early; records walked as const are only read.
template <typename Visit>
struct PairedReals {
    Visit& visit;

    template <typename T>
    void value(T& a, T& b) {
        using U = std::remove_cv_t<T>;
        if (visit.done()) return;
        if constexpr (std::is_same_v<U, double>) {
            visit.real(a, b);
        } else if constexpr (std::is_arithmetic_v<U> || std::is_enum_v<U> ||
                             std::is_same_v<U, std::string> || std::is_same_v<U, InternedName> ||
                             std::is_same_v<U, Color>) {
            // no reals inside
        } else if constexpr (requires { a.bytes; }) {
            // an id
        } else if constexpr (std::is_same_v<U, LineWeight>) {
            visit.line_weight(a, b);
        } else if constexpr (std::is_same_v<U, Space>) {
        } else if constexpr (requires {
                                 a.begin();
                                 a.size();
                                 typename U::key_type;
                             }) {
            if (a.size() != b.size()) return;
            auto ib = b.begin();
            for (auto ia = a.begin(); ia != a.end() && !visit.done(); ++ia, ++ib) {
                if (!(ia->first == ib->first)) return;
                value(ia->second, ib->second);
            }
        } else if constexpr (requires {
                                 a.begin();
                                 a.size();
                                 a[0];
                             }) {
            if (a.size() != b.size()) return;
            for (std::size_t i = 0; i < a.size() && !visit.done(); ++i) value(a[i], b[i]);
        } else if constexpr (requires {
                                 a.has_value();
                                 *a;
                             }) {
            if (a && b) value(*a, *b);
        } else if constexpr (requires {
                                 a.first;
                                 a.second;
                             }) {
            value(a.first, b.first);
            value(a.second, b.second);
        } else if constexpr (requires {
                                 a.index();
                                 a.valueless_by_exception();
                             }) {
            if (a.index() != b.index()) return;
            std::visit(
                [&](auto& x) {
                    using X = std::remove_cvref_t<decltype(x)>;
                    value(x, std::get<X>(b));
                },
                a);
        } else if constexpr (requires {
                                 *a;
                                 a.operator->();
                             }) {
            if (a.operator->() && b.operator->()) value(*a, *b);  // a boxed value
        } else if constexpr (std::is_same_v<U, XDataHandle> ||
                             std::is_same_v<U, MLeaderContentNone>) {
        } else if constexpr (std::is_same_v<U, XDataPoint>) {
            for (std::size_t i = 0; i < 3; ++i) visit.real(a.xyz[i], b.xyz[i]);
        } else {
            static_assert(Reflected<U>, "no field table for this record");
            for_each_field<U>([&](const auto& desc) { value(desc.get(a), desc.get(b)); });
        }
    }
};

// Clears every NaN real that sits at the same place in both records, so that operator== can
// then decide.
struct ClearSharedNaN {
    static bool done() { return false; }
    static void real(double& a, double& b) {
        if (std::isnan(a) && std::isnan(b)) a = b = 0.0;
    }
    static void line_weight(LineWeight& a, LineWeight& b) { real(a.mm, b.mm); }
};

// Looks for a real that differs between two records of one kind at the same place (a NaN
// against a NaN does not count) without copying either record: an edit that moves a record is
// told apart from an unchanged one at once.
struct FindDifferentReal {
    bool found = false;

    bool done() const { return found; }
    void real(double a, double b) {
        if (!(a == b) && !(std::isnan(a) && std::isnan(b))) found = true;
    }
    // The width counts only where both hold one.
    void line_weight(const LineWeight& a, const LineWeight& b) {
        if (a.kind == b.kind && a.kind == LineWeight::Kind::Value) real(a.mm, b.mm);
    }
};

}  // namespace

ImageBlocks::Block& ImageBlocks::block_with_room() {
    if (!block_ || block_->records.size() == block_->records.capacity()) {
        // Sized by what is expected, else by what was taken so far: a journal that notes one
        // record keeps a block of one, and a large edit's blocks quickly reach the limit.
        const std::size_t want = expected_ > 0 ? expected_ : std::max<std::size_t>(taken_, 1);
        auto block = std::make_shared<Block>();
        block->records.reserve(std::min(want, kMostPerBlock));
        block_ = std::move(block);
    }
    ++taken_;
    if (expected_ > 0) --expected_;
    return *block_;
}

EntityImage ImageBlocks::copy(const Entity& record) {
    block_with_room().records.push_back(record);
    return EntityImage::held(std::shared_ptr<const Entity>(block_, &block_->records.back()));
}

EntityImage ImageBlocks::keep(Entity&& record) {
    block_with_room().records.push_back(std::move(record));
    return EntityImage::held(std::shared_ptr<const Entity>(block_, &block_->records.back()));
}

RealsImage ImageBlocks::copy_reals(const Entity& record) {
    std::size_t count = 0;
    if (!for_each_mapped_real(record, [&](double) { ++count; })) return {};
    const std::size_t need = count + 1;
    if (!reals_ || reals_room_ - reals_used_ < need) {
        // Sized like the blocks of records: by what is expected, else by what was taken so far.
        const std::size_t records = expected_ > 0 ? expected_ : std::max<std::size_t>(taken_, 1);
        const std::size_t room = std::max(need, std::min(records * 8, kMostRealsPerBlock));
        auto block = std::make_shared<RealsBlock>();
        block->reals.reset(new double[room]);
        reals_ = std::move(block);
        reals_room_ = room;
        reals_used_ = 0;
    }
    double* at = reals_->reals.get() + reals_used_;
    reals_used_ += need;
    at[0] = static_cast<double>(count);
    double* next = at + 1;
    for_each_mapped_real(record, [&](double v) { *next++ = v; });
    ++taken_;
    if (expected_ > 0) --expected_;
    return RealsImage(std::shared_ptr<const double>(reals_, at));
}

void put_mapped_reals(Entity& record, const double* image) {
    const double* next = image + 1;
    const double* const end = next + static_cast<std::size_t>(image[0]);
    const bool kept = for_each_mapped_real(record, [&](double& v) {
        CAD_ASSERT(next != end, "reals put back into a record of another shape");
        v = *next++;
    });
    CAD_ASSERT(kept && next == end, "reals put back into a record of another shape");
}

bool same_mapped_reals(const Entity& record, const double* image) {
    const double* next = image + 1;
    const double* const end = next + static_cast<std::size_t>(image[0]);
    bool same = true;
    const bool kept = for_each_mapped_real(record, [&](double v) {
        if (next == end) {
            same = false;
            return;
        }
        const double w = *next++;
        same = same && (v == w || (std::isnan(v) && std::isnan(w)));
    });
    return kept && same && next == end;
}

Mapped::Mapped(const RealsImage& before, std::shared_ptr<const RecordMap> map_, const EntityId& id_,
               std::uint32_t slot_)
    : map(std::move(map_)),
      id(id_),
      slot(slot_),
      before_(before.share(),
              reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(before.data()) + 1)) {
    static_assert(alignof(double) > 1, "reals at odd addresses");
}

bool Mapped::operator==(const Mapped& o) const {
    if (map != o.map || !(id == o.id) || is_reals() != o.is_reals()) return false;
    if (before_ == o.before_) return true;
    if (!before_ || !o.before_) return false;
    if (!is_reals()) return *record() == *o.record();
    const double* a = reals();
    const double* b = o.reals();
    if (a[0] != b[0]) return false;
    const std::size_t n = static_cast<std::size_t>(a[0]);
    for (std::size_t i = 1; i <= n; ++i) {
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
    }
    return true;
}

std::uint32_t AddedRecords::add(const EntityId& id) {
    CAD_ASSERT(ids_.size() < UINT32_MAX, "more entities added in one step than can be counted");
    ids_.push_back(id);
    return static_cast<std::uint32_t>(ids_.size() - 1);
}

std::uint32_t AddedRecords::add(const EntityId& id, EntityTable::Slot slot) {
    const std::uint32_t at = add(id);
    if (slots_.capacity() < ids_.capacity()) slots_.reserve(ids_.capacity());
    slots_.resize(at, EntityTable::kNoSlot);
    slots_.push_back(slot);
    return at;
}

AddedRecords::~AddedRecords() {
    std::vector<EntityTable::Slot> parked;
    for (std::size_t at = 0; at < held_.size(); ++at) {
        if (held_[at] == kKept) std::destroy_at(records_ + at);
        if (held_[at] == kParked) parked.push_back(slots_[at]);
    }
    if (!parked.empty()) lot_->release(parked);
    if (records_) std::allocator<Entity>().deallocate(records_, ids_.size());
}

void AddedRecords::make_marks() {
    if (held_.empty()) held_.assign(ids_.size(), kNone);
}

const Entity* AddedRecords::record(std::uint32_t at) const {
    if (at >= held_.size()) return nullptr;
    if (held_[at] == kKept) return records_ + at;
    if (held_[at] == kParked) return lot_->record(slots_[at]);
    return nullptr;
}

void AddedRecords::keep(std::uint32_t at, Entity&& record) {
    CAD_ASSERT(at < ids_.size(), "a record kept for an entity the step did not add");
    make_marks();
    if (held_[at] != kNone) return;
    if (!records_) records_ = std::allocator<Entity>().allocate(ids_.size());
    std::construct_at(records_ + at, std::move(record));
    held_[at] = kKept;
}

void AddedRecords::park(std::uint32_t at, EntityTable& table, EntityTable::Slot slot) {
    CAD_ASSERT(at < ids_.size(), "a record parked for an entity the step did not add");
    make_marks();
    if (held_[at] != kNone) {
        table.release_parked(slot);
        return;
    }
    if (lot_ != table.parked()) {
        if (lot_) {
            // Parked by another table before (the drawing's table was replaced): kept here
            // instead, so that one share answers for every parked record.
            keep(at, table.parked()->take(slot));
            return;
        }
        lot_ = table.parked();
    }
    if (slots_.empty()) slots_.resize(ids_.size());
    slots_[at] = slot;
    held_[at] = kParked;
}

std::optional<EntityTable::Slot> AddedRecords::parked_in(std::uint32_t at,
                                                         const EntityTable& table) const {
    if (at >= held_.size() || held_[at] != kParked || lot_->table() != &table) return std::nullopt;
    return slots_[at];
}

void AddedRecords::unparked(std::uint32_t at) {
    CAD_ASSERT(at < held_.size() && held_[at] == kParked,
               "a record filed again that was not parked");
    held_[at] = kNone;
}

Entity AddedRecords::take(std::uint32_t at) {
    CAD_ASSERT(record(at), "an added entity redone that undo did not take out");
    if (held_[at] == kParked) {
        held_[at] = kNone;
        return lot_->take(slots_[at]);
    }
    Entity record = std::move(records_[at]);
    std::destroy_at(records_ + at);
    held_[at] = kNone;
    return record;
}

RemovedRecords::~RemovedRecords() {
    // Let go together: their ids leave the table's index in the order of its buckets.
    std::vector<EntityTable::Slot> parked;
    for (std::size_t at = 0; at < state_.size(); ++at) {
        if (state_[at] == kParked) parked.push_back(slots_[at]);
    }
    if (!parked.empty()) lot_->release(parked);
}

std::uint32_t RemovedRecords::add(EntityTable::Slot slot) {
    CAD_ASSERT(slots_.size() < UINT32_MAX, "more entities erased in one step than can be counted");
    slots_.push_back(slot);
    state_.push_back(kParked);
    return static_cast<std::uint32_t>(slots_.size() - 1);
}

const Entity& RemovedRecords::record(std::uint32_t at) const {
    if (state_[at] == kKept) return kept_.at(at);
    if (state_[at] == kParked) {
        const Entity* parked = lot_->record(slots_[at]);
        CAD_ASSERT(parked, "an erased record left its slot unseen");
        return *parked;
    }
    const EntityTable* table = lot_->table();
    CAD_ASSERT(table && table->live(slots_[at]), "an erased record filed again left its slot");
    return table->at(slots_[at]).second;
}

std::optional<EntityTable::Slot> RemovedRecords::parked_in(std::uint32_t at,
                                                           const EntityTable& table) const {
    if (state_[at] != kParked || lot_->table() != &table) return std::nullopt;
    return slots_[at];
}

std::optional<EntityTable::Slot> RemovedRecords::stored_in(std::uint32_t at,
                                                           const EntityTable& table) const {
    if (state_[at] != kStored || lot_->table() != &table || !table.live(slots_[at]))
        return std::nullopt;
    return slots_[at];
}

void RemovedRecords::keep(std::uint32_t at, Entity&& record) {
    if (state_[at] == kParked) lot_->release(slots_[at]);
    kept_.insert_or_assign(at, std::move(record));
    state_[at] = kKept;
}

bool Removed::operator==(const Removed& o) const {
    if (handle != o.handle || order != o.order) return false;
    if (share_ == o.share_ && at_ == o.at_) return true;
    if (!share_ || !o.share_) return false;
    return record() == o.record();
}

Added::Added(const Entity& record, EntityHandle handle_, std::size_t order_)
    : handle(handle_), order(order_), records_(std::make_shared<AddedRecords>(1)) {
    records_->add(entity_id(record));
    records_->keep(0, Entity(record));
}

bool Added::operator==(const Added& o) const {
    if (handle != o.handle || order != o.order) return false;
    if (records_ == o.records_ && at_ == o.at_) return true;
    if (!records_ || !o.records_ || !(id() == o.id())) return false;
    const Entity* a = record();
    const Entity* b = o.record();
    return a == b || (a && b && *a == *b);
}

bool AddedRun::operator==(const AddedRun& o) const {
    if (count_ != o.count_) return false;
    if (records_ == o.records_ && first_ == o.first_ && first_handle_ == o.first_handle_ &&
        first_order_ == o.first_order_)
        return true;
    for (std::size_t k = 0; k < count_; ++k) {
        if (!(entry(k) == o.entry(k))) return false;
    }
    return true;
}

bool is_entity_change(const ChangeRecord& record) {
    return std::holds_alternative<Added>(record) || std::holds_alternative<Removed>(record) ||
           std::holds_alternative<Modified>(record) || std::holds_alternative<Mapped>(record) ||
           std::holds_alternative<AddedRun>(record);
}

std::size_t changed_entity_count(const ChangeRecord& record) {
    if (const auto* run = std::get_if<AddedRun>(&record)) return run->size();
    return changed_entity_id(record) ? 1 : 0;
}

const EntityId* changed_entity_id(const ChangeRecord& record) {
    if (auto* a = std::get_if<Added>(&record)) return &a->id();
    if (auto* r = std::get_if<Removed>(&record)) return &r->id();
    if (auto* m = std::get_if<Modified>(&record)) return &m->id;
    if (auto* m = std::get_if<Mapped>(&record)) return &m->id;
    return nullptr;
}

namespace {

// What undo and redo need to know of a step before they apply it.
struct StepShape {
    // Every entity the step's undo or redo places was filed again by it, so stands at the end
    // of the drawing order: true unless the step moved entities within the order.
    bool only_refiled = true;
    // The step changes a block definition.
    bool blocks_changed = false;
    // How many entities the step adds and takes away, and how many records do anything else.
    std::size_t added = 0, removed = 0, others = 0;
};

// Makes room for the entities a step files again, lets the spatial index know how many of its
// boxes are about to change, and answers the step's shape: one walk of the step for all, which
// for a whole drawing's step comes from memory each time.
StepShape expect_step(Document& doc, const UndoStep& step, bool forward) {
    std::size_t changes = 0, filed = 0, added = 0, removed = 0, taken_out = 0;
    StepShape shape;
    for (const ChangeRecord& r : step) {
        if (!is_entity_change(r)) {
            if (std::holds_alternative<Reordered>(r)) shape.only_refiled = false;
            if (std::holds_alternative<BlockChange>(r)) shape.blocks_changed = true;
            ++shape.others;
            continue;
        }
        const std::size_t count = changed_entity_count(r);
        changes += count;
        const std::size_t is_added =
            std::holds_alternative<Added>(r) || std::holds_alternative<AddedRun>(r) ? count : 0;
        added += is_added;
        const std::size_t is_removed = std::holds_alternative<Removed>(r) ? 1 : 0;
        removed += is_removed;
        shape.others += count - is_added - is_removed;
        filed += forward ? is_added : is_removed;
        taken_out += forward ? is_removed : is_added;
    }
    if (filed > 0) reserve_entities(doc, filed);
    if (changes > 0) expect_entity_changes(doc, changes);
    if (taken_out > 0) expect_entity_removals(doc, taken_out);
    shape.added = added;
    shape.removed = removed;
    return shape;
}

void prefetch_record(const Document& doc, const ChangeRecord& record) {
    if constexpr (!kPrefetches) return;
    if (const auto* m = std::get_if<Mapped>(&record)) {
        // One kept in its slot is found there, without the index.
        if (m->slot == EntityTable::kNoSlot) doc.entities.prefetch_buckets(m->id, 0);
    } else if (const auto* c = std::get_if<Modified>(&record)) {
        if (c->slot == EntityTable::kNoSlot) doc.entities.prefetch_buckets(c->id, 0);
    } else if (const auto* a = std::get_if<Added>(&record)) {
        // Undo parks it in the slot it was filed in, and redo files it again there.
        doc.entities.prefetch_slot(a->slot_hint());
    } else if (const auto* r = std::get_if<Removed>(&record)) {
        if (const RemovedRecords* parked = r->parked()) {
            // Found by its slot, where undo files it again and redo parks it: reading its id for
            // the index would wait for the very record the fetch is meant to bring.
            doc.entities.prefetch_slot(parked->slot(r->index()));
        } else {
            // Filed again by undo, looked up and taken out by redo, under its id and handle.
            doc.entities.prefetch_buckets(r->id(), r->handle);
        }
    }
}

// Whether a step changes what block references draw: a definition, or an entity one holds. Told
// record by record as undo or redo applies them, while each record's entity is at hand: a pass
// of its own over a whole drawing's step afterwards reads each erased record out of the cache
// again. The members of the definitions are few beside such a step: they are gathered, not the
// step's ids.
class BlockUsersWatch {
public:
    BlockUsersWatch(const Document& doc, const StepShape& shape) : changed_(shape.blocks_changed) {
        if (changed_) return;
        for (const auto& [name, entry] : doc.block_definitions.entries)
            members_.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    void note(const ChangeRecord& record) {
        if (changed_ || members_.empty()) return;
        visit_changed_ids(record, [&](const EntityId& id) {
            if (members_.count(id)) changed_ = true;
        });
    }
    // Files the block references again under their boxes where the step changed what they draw.
    void settle(Document& doc) const {
        if (changed_) reindex_block_users(doc);
    }

private:
    bool changed_;
    tsl::robin_set<EntityId, UuidHash> members_;
};

// Undo and redo of a step that only adds entities and takes them away (a copy, an erase, an
// explode) take them out of the index of ids and file them there again all at once when they are
// many (EntityTable::defer_id_removals, defer_ids): one by one, each would wait for an index
// bucket out of the cache. The ids taken out go first, then those filed: an entity taken away
// and filed again within the step under its own id ends up filed. Not under a journal, which
// looks each record up as it changes.
constexpr std::size_t kIdsFiledAtOnce = 4096;
bool changes_ids_at_once(const Document& doc, const StepShape& shape) {
    return shape.others == 0 && !doc.journal.journal &&
           shape.added + shape.removed >= kIdsFiledAtOnce;
}

// Starts and ends a step's filing at once: `filed` and `taken_out` entities of it.
void defer_ids_of_step(Document& doc, std::size_t filed, std::size_t taken_out) {
    if (taken_out > 0) doc.entities.defer_id_removals(taken_out);
    if (filed > 0) doc.entities.defer_ids(filed);
}
void settle_ids_of_step(Document& doc) {
    doc.entities.remove_deferred_ids();
    doc.entities.file_deferred_ids();
}

}  // namespace

void undo_step(Document& doc, const UndoStep& step) {
    const StepShape shape = expect_step(doc, step, false);
    const bool at_once = changes_ids_at_once(doc, shape);
    // Undo takes added entities away and files removed ones again.
    if (at_once) defer_ids_of_step(doc, shape.removed, shape.added);
    Places places;
    BlockUsersWatch users(doc, shape);
    const std::size_t n = step.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kLookAhead < n) prefetch_record(doc, step[n - 1 - k - kLookAhead]);
        std::visit(Apply{doc, false, places}, step[n - 1 - k]);
        users.note(step[n - 1 - k]);
    }
    if (at_once) settle_ids_of_step(doc);
    place_in_draw_order(doc, std::move(places), shape.only_refiled);
    users.settle(doc);
}

void redo_step(Document& doc, const UndoStep& step) {
    const StepShape shape = expect_step(doc, step, true);
    const bool at_once = changes_ids_at_once(doc, shape);
    if (at_once) defer_ids_of_step(doc, shape.added, shape.removed);
    Places places;
    BlockUsersWatch users(doc, shape);
    for (std::size_t k = 0; k < step.size(); ++k) {
        if (k + kLookAhead < step.size()) prefetch_record(doc, step[k + kLookAhead]);
        std::visit(Apply{doc, true, places}, step[k]);
        users.note(step[k]);
    }
    if (at_once) settle_ids_of_step(doc);
    place_in_draw_order(doc, std::move(places), shape.only_refiled);
    users.settle(doc);
}

bool same_entity(const Entity& a, const Entity& b) {
    if (a == b) return true;
    if (a.index() != b.index()) return false;
    const bool real_differs = std::visit(
        [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            FindDifferentReal find;
            PairedReals<FindDifferentReal>{find}.value(x, std::get<X>(b));
            return find.found;
        },
        a);
    if (real_differs) return false;
    Entity ca = a, cb = b;
    std::visit(
        [&](auto& x) {
            using X = std::decay_t<decltype(x)>;
            ClearSharedNaN clear;
            PairedReals<ClearSharedNaN>{clear}.value(x, std::get<X>(cb));
        },
        ca);
    return ca == cb;
}

}  // namespace cad::core
