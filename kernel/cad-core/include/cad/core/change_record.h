// Change records: the entries of one undo step as the change journal writes them, each holding
// whole images of what changed (entities, shared between the steps that hold them, with their
// handle and drawing-order place, table entries, the current layer), with the actions that undo
// and redo them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cad/core/block_definition.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/layer.h"

namespace cad::core {

// One entity record as a change saw it, never changed once taken and shared by every holder: a
// journal and the one around it, an input's step and its command run's step, an undo step and
// its redo keep one copy between them, so that a step over a whole drawing copies each record
// once. Equal when the records are.
class EntityImage {
public:
    EntityImage() = default;
    EntityImage(Entity record)  // NOLINT: implicit by design, a record is its image
        : p_(std::make_shared<const Entity>(std::move(record))) {}
    // An image held by a holder shared with other images (ImageBlocks), which keeps it alive.
    static EntityImage held(std::shared_ptr<const Entity> record) {
        EntityImage image;
        image.p_ = std::move(record);
        return image;
    }

    const Entity& operator*() const { return *p_; }
    const Entity* operator->() const { return p_.get(); }
    operator const Entity&() const { return *p_; }  // NOLINT: reads as the record
    explicit operator bool() const { return p_ != nullptr; }
    std::shared_ptr<const void> share() const { return p_; }

    bool operator==(const EntityImage& o) const {
        return p_ == o.p_ || (p_ && o.p_ && *p_ == *o.p_);
    }

private:
    std::shared_ptr<const Entity> p_;
};

// The reals of one record that a map of the plane changes, kept in place of the whole record
// where such a map changes nothing else of it (lines, circles, arcs, points, light polylines,
// texts without their rare fields; see for_each_mapped_real): a move of a whole drawing then keeps
// a few reals per record instead of each record with its layer, strings and lists. Written back
// into the record the map made, they give the record from before bit for bit. Never changed once
// taken and shared like an EntityImage.
class RealsImage {
public:
    RealsImage() = default;
    explicit operator bool() const { return p_ != nullptr; }
    // The count of reals, then the reals.
    const double* data() const { return p_.get(); }
    std::shared_ptr<const void> share() const { return p_; }

private:
    friend class ImageBlocks;
    // The count first, then the reals.
    explicit RealsImage(std::shared_ptr<const double> p) : p_(std::move(p)) {}
    std::shared_ptr<const double> p_;
};

// Calls `f(real)` on every real of the record that a map of the plane may change, in one fixed
// order, for the kinds whose other fields a move, turn or scale changes not, and answers whether
// the record is of such a kind. Texts count only without their rare fields; a mirror may flip a
// text's alignment as well (RecordMap::changes_reals_only tells).
template <typename Record, typename F>
bool for_each_mapped_real(Record& record, F&& f) {
    return visit_entity(
        [&](auto& r) -> bool {
            using T = std::remove_cvref_t<decltype(r)>;
            const auto point = [&](auto& p) {
                f(p.x);
                f(p.y);
                f(p.z);
            };
            if constexpr (std::is_same_v<T, Line>) {
                point(r.start);
                point(r.end);
                return true;
            } else if constexpr (std::is_same_v<T, Circle>) {
                point(r.center);
                f(r.radius);
                point(r.extrusion);
                return true;
            } else if constexpr (std::is_same_v<T, Arc>) {
                point(r.center);
                f(r.radius);
                f(r.start_angle);
                f(r.end_angle);
                return true;
            } else if constexpr (std::is_same_v<T, PointEntity>) {
                point(r.location);
                return true;
            } else if constexpr (std::is_same_v<T, Polyline>) {
                for (auto& v : r.vertices) point(v);
                for (auto& b : r.bulges) f(b);
                for (auto& w : r.vertex_widths) {
                    point(w.point);
                    f(w.bulge);
                    f(w.start_width);
                    f(w.end_width);
                }
                return true;
            } else if constexpr (std::is_same_v<T, TextEntity>) {
                if (r.rare_box.present()) return false;
                point(r.position);
                f(r.height);
                f(r.rotation);
                f(r.width_factor);
                f(r.reference_width);
                return true;
            } else {
                return false;
            }
        },
        record);
}

// Writes the reals of an image (RealsImage::data) back into the record, which has the shape it
// had when they were taken.
void put_mapped_reals(Entity& record, const double* image);
// Whether the record's reals are the image's (a NaN equal to a NaN at the same place).
bool same_mapped_reals(const Entity& record, const double* image);

// Images of one edit taken into a few large blocks instead of an allocation each: an edit of a
// whole drawing then asks the allocator for a block per thousand records, and its images lie
// side by side. A block lives while any image in it does.
class ImageBlocks {
public:
    // A copy of `record` as an image.
    EntityImage copy(const Entity& record);
    // The record itself as an image, moved in: a record taken out of the store (an erase) costs
    // neither a copy nor an allocation of its own.
    EntityImage keep(Entity&& record);
    // The reals of `record` as an image, or none for a record of a kind that keeps its whole
    // record (see for_each_mapped_real).
    RealsImage copy_reals(const Entity& record);
    // About that many more images are coming: the next block is made to hold them (up to a
    // limit), where a block grown one image at a time would waste less on small edits.
    void expect(std::size_t count) { expected_ = count; }

private:
    static constexpr std::size_t kMostPerBlock = 1024;
    // Reals of about a thousand records.
    static constexpr std::size_t kMostRealsPerBlock = 8192;
    struct Block {
        std::vector<Entity> records;  // reserved once, never moved
    };
    // The block the next image goes in, with room for it.
    Block& block_with_room();
    struct RealsBlock {
        std::unique_ptr<double[]> reals;  // left unwritten until taken
    };
    std::shared_ptr<Block> block_;
    std::shared_ptr<RealsBlock> reals_;
    std::size_t reals_room_ = 0;
    std::size_t reals_used_ = 0;
    std::size_t expected_ = 0;
    std::size_t taken_ = 0;
};

// The entities one step added, by index, and their records while they are out of the store. A
// step that files many entities takes no copy of them: the store holds each record until undo
// takes it out, and redo files it again. Undo leaves the record parked in its table slot where
// it can (no move, no fresh memory), else keeps it here. Shared by every copy of the step, so
// that what undo puts aside, any copy of the step redoes.
class AddedRecords {
public:
    AddedRecords() = default;
    explicit AddedRecords(std::size_t expected) { ids_.reserve(expected); }
    AddedRecords(const AddedRecords&) = delete;
    AddedRecords& operator=(const AddedRecords&) = delete;
    ~AddedRecords();

    // A new entry for the id; answers its index.
    std::uint32_t add(const EntityId& id);
    // The same, with the slot the store holds the record in (a hint for undo, see Mapped::slot),
    // kept here for an entry of an AddedRun, which has no record of its own to hold it.
    std::uint32_t add(const EntityId& id, EntityTable::Slot slot);
    // The slot given to add, or where the record was last parked; kNoSlot when neither is known.
    EntityTable::Slot slot_hint(std::uint32_t at) const {
        return at < slots_.size() ? slots_[at] : EntityTable::kNoSlot;
    }
    std::size_t size() const { return ids_.size(); }
    const EntityId& id(std::uint32_t at) const { return ids_[at]; }
    // The record kept or parked for the index, or null while the store holds it.
    const Entity* record(std::uint32_t at) const;
    // Keeps the record taken out of the store (undo); a record kept already stays.
    void keep(std::uint32_t at, Entity&& record);
    // Holds on to the record `table` parked in `slot` (undo); a record held already stays, and
    // the slot is let go then.
    void park(std::uint32_t at, EntityTable& table, EntityTable::Slot slot);
    // The slot `table` parks the record of the index in, if it does.
    std::optional<EntityTable::Slot> parked_in(std::uint32_t at, const EntityTable& table) const;
    // Hands the kept record over to be filed again (redo), keeping none.
    Entity take(std::uint32_t at);
    // The record of `parked_in` is filed again: the step holds none any more.
    void unparked(std::uint32_t at);

private:
    enum : std::uint8_t { kNone = 0, kKept = 1, kParked = 2 };
    void make_marks();

    std::vector<EntityId> ids_;
    // Room for a record per id, made at the first keep (a step that is never undone pays
    // nothing for it) and left unwritten until a record is kept there: undo of a large step
    // writes each record once.
    Entity* records_ = nullptr;
    std::vector<std::uint8_t> held_;  // what holds the record of each index, made at first need
    // Where the parked records lie (or, before, the slots given to add): the slots by index,
    // and the parking table's share.
    std::vector<EntityTable::Slot> slots_;
    std::shared_ptr<ParkedRecords> lot_;
};

// An entity the step added: the id, its handle and its place in the drawing order after the
// step, and its record once undo took it out of the store. Redo files it again under that handle
// at that place.
class Added {
public:
    Added() = default;
    // With the record at hand (not yet in the store, or a copy of it).
    Added(const Entity& record, EntityHandle handle_ = 0, std::size_t order_ = 0);
    // Entry `at` of records shared by the step.
    // `slot`: where the store holds the record, a hint for undo (see Mapped::slot).
    Added(std::shared_ptr<AddedRecords> records, std::uint32_t at, EntityHandle handle_,
          std::size_t order_, std::uint32_t slot = EntityTable::kNoSlot)
        : handle(handle_), order(order_), records_(std::move(records)), at_(at), slot_(slot) {}

    const EntityId& id() const { return records_->id(at_); }
    // The record while it is out of the store, or null.
    const Entity* record() const { return records_ ? records_->record(at_) : nullptr; }
    AddedRecords& records() const { return *records_; }
    std::uint32_t index() const { return at_; }
    std::uint32_t slot_hint() const { return slot_; }

    // Same id, handle and place, and the same record where both hold one.
    bool operator==(const Added& o) const;

    EntityHandle handle = 0;
    std::size_t order = 0;

private:
    std::shared_ptr<AddedRecords> records_;
    std::uint32_t at_ = 0;
    std::uint32_t slot_ = EntityTable::kNoSlot;
};

// Entities a step filed one after another (a copy of a large selection): entries first, first + 1,
// ... of records shared by the step, entry k with handle first_handle + k and place
// first_order + k in the drawing order after the step, its slot kept by the records. Undo and
// redo treat each entry as the Added record it stands for: a step of a whole drawing's copy then
// holds one record in place of one per entity.
class AddedRun {
public:
    AddedRun(std::shared_ptr<AddedRecords> records, std::uint32_t first, std::uint32_t count,
             EntityHandle first_handle, std::size_t first_order)
        : records_(std::move(records)),
          first_handle_(first_handle),
          first_order_(first_order),
          first_(first),
          count_(count) {}

    std::size_t size() const { return count_; }
    const EntityId& id(std::size_t k) const { return records_->id(index(k)); }
    std::uint32_t index(std::size_t k) const { return first_ + static_cast<std::uint32_t>(k); }
    EntityHandle handle(std::size_t k) const { return first_handle_ + k; }
    std::size_t order(std::size_t k) const { return first_order_ + k; }
    AddedRecords& records() const { return *records_; }
    // The Added record entry k stands for.
    Added entry(std::size_t k) const {
        return Added{records_, index(k), handle(k), order(k), records_->slot_hint(index(k))};
    }

    // Entry by entry the same as the Added records each stands for.
    bool operator==(const AddedRun& o) const;

private:
    std::shared_ptr<AddedRecords> records_;
    EntityHandle first_handle_ = 0;
    std::size_t first_order_ = 0;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
};
// The records a journal saw erased, each left parked in its table slot (EntityTable::park)
// rather than moved out: erasing a whole drawing then touches no fresh memory per record, and
// undo files each record again where it lay. Shared by the journals that noted the erase and by
// every step holding it; what undo and redo do to a record is told here, so that each holder
// reads the record where it is. While undone, the record is the stored one: the journals that
// hold it take a copy before anything changes it (ChangeJournal::note_entity). Slots still parked
// when the last holder goes are freed.
class RemovedRecords {
public:
    explicit RemovedRecords(std::shared_ptr<ParkedRecords> lot) : lot_(std::move(lot)) {}
    RemovedRecords(const RemovedRecords&) = delete;
    RemovedRecords& operator=(const RemovedRecords&) = delete;
    ~RemovedRecords();

    // The share of the table the records were parked by.
    const std::shared_ptr<ParkedRecords>& lot() const { return lot_; }
    // A new entry for the record just parked in `slot`; answers its index.
    std::uint32_t add(EntityTable::Slot slot);
    // The record of the index: parked, stored again (undone), or kept here.
    const Entity& record(std::uint32_t at) const;
    // Whether the record of the index is out of the store (parked or kept).
    bool removed(std::uint32_t at) const { return state_[at] != kStored; }
    // The slot `table` parks the record of the index in, if it does.
    std::optional<EntityTable::Slot> parked_in(std::uint32_t at, const EntityTable& table) const;
    // The slot `table` stores the record of the index in, if the record was filed again there.
    std::optional<EntityTable::Slot> stored_in(std::uint32_t at, const EntityTable& table) const;
    // The slot the record of the index was parked in, whatever became of it since.
    EntityTable::Slot slot(std::uint32_t at) const { return slots_[at]; }
    // Undo filed the parked record again in its slot / redo parked it there once more.
    void unparked(std::uint32_t at) { state_[at] = kStored; }
    void parked(std::uint32_t at) { state_[at] = kParked; }
    // The record leaves the slot for good: kept here (redo where the record is not in its slot,
    // the drawing's table having been replaced).
    void keep(std::uint32_t at, Entity&& record);
    // Hands the record over to be filed elsewhere (undo into another table): a copy.
    Entity copy(std::uint32_t at) const { return record(at); }

private:
    enum : std::uint8_t { kParked = 0, kStored = 1, kKept = 2 };
    std::shared_ptr<ParkedRecords> lot_;
    std::vector<EntityTable::Slot> slots_;
    std::vector<std::uint8_t> state_;
    std::unordered_map<std::uint32_t, Entity> kept_;  // by index, rare
};

// An entity the step removed: the record, its handle and its place in the drawing order before
// the step. Undo files it again under that handle at that place. The record is either an image
// of its own or an entry of RemovedRecords shared by the step (an erase that parked it).
class Removed {
public:
    Removed() = default;
    Removed(const EntityImage& entity, EntityHandle handle_, std::size_t order_)
        : handle(handle_), order(order_), share_(entity.share()) {}
    Removed(std::shared_ptr<RemovedRecords> records, std::uint32_t at, EntityHandle handle_,
            std::size_t order_)
        : handle(handle_), order(order_), share_(std::move(records)), at_(at) {}

    const Entity& record() const {
        return at_ == kImage ? *static_cast<const Entity*>(share_.get()) : parked()->record(at_);
    }
    const EntityId& id() const { return entity_id(record()); }
    // The shared entries the record is one of, or null for an image of its own.
    RemovedRecords* parked() const {
        return at_ == kImage
                   ? nullptr
                   : const_cast<RemovedRecords*>(static_cast<const RemovedRecords*>(share_.get()));
    }
    std::uint32_t index() const { return at_; }
    // Same handle, place and record.
    bool operator==(const Removed& o) const;

    EntityHandle handle = 0;
    std::size_t order = 0;

private:
    static constexpr std::uint32_t kImage = ~std::uint32_t{0};
    // The image, or the entries of RemovedRecords, behind one pointer: a step of a whole
    // drawing's erase holds one record per entity.
    std::shared_ptr<const void> share_;
    std::uint32_t at_ = kImage;
};
// An entity changed in place (same handle, same place). Undo and redo use `id`, not the ids in
// the records' headers.
struct Modified {
    EntityImage before;
    EntityImage after;
    EntityId id;
    // The table slot the entity lay in when the step was made, as for Mapped: only a hint,
    // checked against the id, so not part of the record's value.
    std::uint32_t slot = EntityTable::kNoSlot;
    bool operator==(const Modified& o) const {
        return before == o.before && after == o.after && id == o.id;
    }
};
// A change of a record that is one map of the plane applied to it (a move, turn, scale or
// mirror). Applied again to the record as it was, it makes the same record bit for bit, so that a
// step of such changes keeps each record's image from before only: an edit of a whole drawing
// then copies each record once, and redo maps the stored records again instead of copying.
class RecordMap {
public:
    virtual ~RecordMap() = default;
    virtual void apply(Entity& record) const = 0;
    // Whether the map changes nothing of the record but the reals for_each_mapped_real walks, so
    // that a step may keep those alone (RealsImage).
    virtual bool changes_reals_only(const Entity&) const { return false; }
};

// An entity changed in place by a map (same handle, same place). Undo puts the image back (the
// whole record, or the reals the map changed written into the record it made); redo applies the
// map to the stored record, which undo left as that image. The map is shared by every record of
// the edit; two records are equal when their images are and they share the map.
class Mapped {
public:
    Mapped(const EntityImage& before, std::shared_ptr<const RecordMap> map_, const EntityId& id_,
           std::uint32_t slot_ = EntityTable::kNoSlot)
        : map(std::move(map_)), id(id_), slot(slot_), before_(before.share()) {}
    Mapped(const RealsImage& before, std::shared_ptr<const RecordMap> map_, const EntityId& id_,
           std::uint32_t slot_ = EntityTable::kNoSlot);

    // The whole record before the change, or null where only its reals are kept.
    const Entity* record() const {
        return is_reals() ? nullptr : static_cast<const Entity*>(before_.get());
    }
    // The reals the map changed (their count first), or null where the whole record is kept.
    const double* reals() const {
        return is_reals() ? reinterpret_cast<const double*>(address() - 1) : nullptr;
    }
    bool operator==(const Mapped& o) const;

    std::shared_ptr<const RecordMap> map;
    EntityId id;
    // The table slot the entity lay in when the step was made: undo and redo of a whole
    // drawing's edit find each record there instead of by its id. Only a hint, checked against
    // the id (the entity may lie elsewhere since), so not part of the record's value.
    std::uint32_t slot = EntityTable::kNoSlot;

private:
    // Either image behind one pointer, reals marked by its lowest bit (reals lie at even
    // addresses), so that the record is no wider than the others of a step: a step of a whole
    // drawing holds one per entity. The pointer is shared with the image's block and never
    // dereferenced as it is held.
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(before_.get()); }
    bool is_reals() const { return (address() & 1) != 0; }
    std::shared_ptr<const void> before_;
};
// An entity moved within the drawing order: its place before and after the step.
struct Reordered {
    EntityId id;
    std::size_t before = 0;
    std::size_t after = 0;
    bool operator==(const Reordered&) const = default;
};
// One entry of a named table (layers, blocks, linetypes, styles, views), by the name it had
// before and has after the step: none before is a creation, none after a removal, a rename is
// a removal under the old name and a creation under the new one. Entries keep their numbers.
// The entries are boxed, as are the member images below: a step of a whole drawing's entities
// holds a record per entity, each as wide as the widest kind of record.
template <typename Record>
struct TableChange {
    TableChange() = default;
    TableChange(std::optional<TableEntry<Record>> was, std::optional<TableEntry<Record>> is)
        : before(std::move(was)), after(std::move(is)) {}
    Boxed<std::optional<TableEntry<Record>>> before;
    Boxed<std::optional<TableEntry<Record>>> after;
    bool operator==(const TableChange&) const = default;
};
using LayerChange = TableChange<Layer>;
using BlockChange = TableChange<BlockDefinition>;
using LinetypeChange = TableChange<Linetype>;
using TextStyleChange = TableChange<TextStyle>;
using DimStyleChange = TableChange<DimStyle>;
using ViewChange = TableChange<NamedView>;
using VPortChange = TableChange<VPort>;

// The CLAYER variable (none: unset). Boxed, as are the read-only names below: the records of a
// step are as wide as the widest kind, and a step of a whole drawing holds one per entity.
struct CurrentLayerChanged {
    CurrentLayerChanged() = default;
    CurrentLayerChanged(std::optional<std::string> was, std::optional<std::string> is)
        : old_name(std::move(was)), new_name(std::move(is)) {}
    Boxed<std::optional<std::string>> old_name;
    Boxed<std::optional<std::string>> new_name;
    bool operator==(const CurrentLayerChanged&) const = default;
};

// One variable a step set or removed: its value before and after the step (none: unset).
struct SysVarChange {
    std::string name;
    std::optional<SysVarValue> before;
    std::optional<SysVarValue> after;
    bool operator==(const SysVarChange&) const = default;
};
// The variables a step changed, and nothing else: undoing the step puts back only these, so a
// variable changed since (or outside the step) keeps its value. Steps of the undo history hold no
// settings (is_sysvar_setting). The read-only names are kept whole, only when the step changed
// them.
struct SysVarsChanged {
    std::vector<SysVarChange> changes;  // by name, ascending
    Boxed<std::optional<std::set<std::string>>> read_only_before;
    Boxed<std::optional<std::set<std::string>>> read_only_after;
    bool operator==(const SysVarsChanged&) const = default;
};

namespace detail {
template <typename List>
struct MemberImagesOf;
template <auto... Members>
struct MemberImagesOf<MemberList<Members...>> {
    using type = std::tuple<std::optional<
        typename std::remove_cvref_t<decltype(std::declval<Document&>().*Members)>::value_type>...>;
};
template <auto A, auto B>
constexpr bool same_member() {
    if constexpr (std::is_same_v<decltype(A), decltype(B)>) {
        return A == B;
    } else {
        return false;
    }
}
template <auto Member, auto... Members>
constexpr std::size_t index_in(MemberList<Members...>) {
    std::size_t i = 0, found = sizeof...(Members);
    ((same_member<Member, Members>() ? void(found = i) : void(), ++i), ...);
    return found;
}
}  // namespace detail

// One optional value per Journaled member of the document, in JournaledMembers order.
using MemberImages = detail::MemberImagesOf<JournaledMembers>::type;

// The place of a Journaled member in MemberImages.
template <auto Member>
constexpr std::size_t member_index() {
    constexpr std::size_t i = detail::index_in<Member>(JournaledMembers{});
    static_assert(i < JournaledMembers::size, "not a Journaled member of the document");
    return i;
}

// The Journaled members a step changed (groups, layouts, multiline styles, external references,
// coordinate systems, dictionaries, ...; never the variables, which SysVarsChanged records one by
// one): whole values before and after, set only for
// the members that changed.
struct MembersChanged {
    Boxed<MemberImages> before;
    Boxed<MemberImages> after;
    bool operator==(const MembersChanged&) const = default;
};

using ChangeRecord =
    std::variant<Added, Removed, Modified, Mapped, Reordered, LayerChange, BlockChange,
                 LinetypeChange, TextStyleChange, DimStyleChange, ViewChange, VPortChange,
                 CurrentLayerChanged, SysVarsChanged, MembersChanged, AddedRun>;

// The records of one user action in the order they were recorded; never empty once committed.
// Two steps are equal when their records are equal one by one (operator== of the records:
// every field by value, reals by ==).
using UndoStep = std::vector<ChangeRecord>;

// Whether the record changes only entities' records (Added, Removed, Modified, Mapped, AddedRun):
// such steps let the page redraw just those entities.
bool is_entity_change(const ChangeRecord& record);
// The entity id the record is about, for the changes of one entity (none for an AddedRun).
const EntityId* changed_entity_id(const ChangeRecord& record);
// How many entities the record changes: 1 for the changes of one entity, the run's size for an
// AddedRun, 0 for the others.
std::size_t changed_entity_count(const ChangeRecord& record);
// Calls visit(id) for each entity the record changes, in the record's order.
template <typename Visit>
void visit_changed_ids(const ChangeRecord& record, Visit&& visit) {
    if (const auto* run = std::get_if<AddedRun>(&record)) {
        for (std::size_t k = 0; k < run->size(); ++k) visit(run->id(k));
    } else if (const EntityId* id = changed_entity_id(record)) {
        visit(*id);
    }
}

// A whole step: undo applies its records from the last to the first and then puts every entity
// it filed again (and every reordered one) back at its place; redo runs the records from the
// first to the last with the places after the step. Undo, redo, undo ... always returns the
// same states, handles and drawing order included.
void undo_step(Document& doc, const UndoStep& step);
void redo_step(Document& doc, const UndoStep& step);

// The equality the journal decides "changed" with: operator== of the records, except that a NaN
// real equals a NaN at the same place (a record holding one has not changed when nothing else
// did).
bool same_entity(const Entity& a, const Entity& b);

}  // namespace cad::core
