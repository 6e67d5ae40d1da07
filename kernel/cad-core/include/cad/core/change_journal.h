// The change journal: the one recorder of undo. While one is attached to a document, the store,
// the table operations and edit_member note every entity, drawing-order place, table entry and
// Journaled member before they change it; finishing compares the notes with the document and writes
// one undo step. Nothing else records undo, so no command or engine operation has to report its own
// changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

#include "cad/core/assert.h"
#include "cad/core/change_record.h"
#include "cad/core/document.h"

namespace cad::core {

struct JournalNotePlaces;

class ChangeJournal {
public:
    // Starts recording from the document as it is now.
    explicit ChangeJournal(const Document& doc);
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // The store, before it may change an entity: the record and handle as they are now (or
    // their absence), unless the id was noted already.
    void note_entity(const Document& doc, const EntityId& id);
    // The store, for an edit that changed an entity only by applying `map` to the record it took
    // (noting it) just before: unless the entity is noted again later, the step records the map
    // and the image from before (Mapped), not a copy of the record after. Has no effect where the
    // entity was noted earlier in the step, since the image is then not the record the map was
    // applied to.
    void note_mapped(const EntityId& id, const std::shared_ptr<const RecordMap>& map);
    // The store, before it applies `map` in place to the stored `record` filed under `handle`
    // in table slot `slot`: note_entity and then note_mapped, with the record at hand instead
    // of looked up again.
    void note_mapping(const Document& doc, const EntityId& id, std::uint32_t slot,
                      const Entity& record, EntityHandle handle,
                      const std::shared_ptr<const RecordMap>& map);
    // The store, having just filed a record under an id that was not stored, in table slot
    // `slot`: the same as noting the id before, without looking the absent record up. `new_id`:
    // the id was made for this record just now, so no note can be of it and none is looked for;
    // an edit that replaces each of many records by pieces otherwise probes its whole index,
    // out of the cache, once for every piece.
    void note_added(const Document& doc, const EntityId& id, std::uint32_t slot,
                    bool new_id = false);
    // The store, having just taken a stored entity's record out of the table to drop it or to
    // store another in its place: the record is its before-image unless the id was noted
    // already, so it is kept, not copied. `slot`: the table slot the entity stays in, where it
    // is replaced in place (kNoSlot: none, or not known).
    void note_taken(const Document& doc, const EntityId& id, Entity&& record, EntityHandle handle,
                    std::uint32_t slot = UINT32_MAX);
    // The store, about to park the stored record of `id` in its table slot `slot` to erase it
    // (EntityTable::park): unless the id was noted already, the parked record is its
    // before-image, held where it lies. Answers whether the journal holds it; otherwise the
    // store lets the record go.
    bool note_parking(Document& doc, const EntityId& id, std::uint32_t slot, EntityHandle handle);
    // The store, before the drawing order changes other than by appending or removing: the
    // order as it was before the step, so that removed and moved entities keep their old places.
    void note_order(const Document& doc);
    // The store, before it takes the entity at `place` out of the drawing order. Only the
    // entity's place before the step is kept, not the whole order: removing a few entities from
    // a large drawing must cost what it removes.
    void note_removal(const Document& doc, const EntityId& id, std::size_t place);
    // The store, before it moves a stored entity within the drawing order.
    void note_reorder(const Document& doc, const EntityId& id);
    // The store, before it moves these entities (each once) within the drawing order in one go.
    void note_reorders(const Document& doc, const std::vector<EntityId>& ids);
    // The table operations, before the entry of that name changes (or appears).
    template <typename Record>
    void note_table_entry(const SymbolTable<Record>& table, const std::string& name) {
        if (outer_) outer_->note_table_entry(table, name);
        auto& notes = std::get<TableNotes<Record>>(tables_);
        if (notes.before.count(name) != 0) return;
        const TableEntry<Record>* entry = table.entry(name);
        notes.before.emplace(name, entry ? std::optional(*entry) : std::nullopt);
        notes.order.push_back(name);
    }

    // edit_member, before a Journaled member changes: its value as it is now, unless noted
    // already.
    template <auto Member>
    void note_member(const Document& doc) {
        if (outer_) outer_->note_member<Member>(doc);
        auto& before = std::get<member_index<Member>()>(members_before_);
        if (!before) before = (doc.*Member).get();
    }
    // What differs between the notes and the document now, as one step (empty when nothing
    // did): table entries first, then the current layer, then the Journaled members, then
    // entities in the order they were first noted. Records that came back to their noted state are
    // left out. Files every record changed in place again in the spatial index, so that a caller
    // that changed one through get_entity needs no reindex of its own. Call it with the journal
    // detached. A step for the undo history leaves out the settings among the variables
    // (is_sysvar_setting); one for a rollback keeps them, which puts the document back whole.
    enum class Use { Undo, Rollback };
    UndoStep finish(Document& doc, Use use = Use::Undo);

    // Whether nothing was noted since the journal started.
    bool noted_nothing() const;

    // For a journal that noted nothing yet, around which `inner` ran alone: takes over inner's
    // notes as if each had been passed on, which costs nothing per entity. Its own start (next
    // handle, modified flag, table counters) stays.
    void adopt_notes(ChangeJournal&& inner);

    // Room for that many more entity notes, here and in the enclosing journals: a step over a
    // whole drawing would otherwise grow its notes and their index many times over.
    void expect_entities(std::size_t count);

    // Puts the document back as it was when the journal started (the journal detached): the
    // noted before-images, the table counters, the next handle and the modified flag. An edit
    // that cannot finish is thus undone in what it changed, and no undo step is left of it.
    void roll_back(Document& doc);

    // Sets each named table's entry-number counter back to its value when the journal started:
    // a rollback leaves no trace, where undo, like handles, never hands a number out twice.
    void restore_table_counters(Document& doc) const;

    // Nesting by hand (transactions, which outlive a C++ scope): the journal passes every note
    // to `outer` first until detached.
    void attach_inside(ChangeJournal* outer) { outer_ = outer; }
    ChangeJournal* outer_journal() const { return outer_; }
    void detach_from_outer() { outer_ = nullptr; }

private:
    friend class ScopedJournal;
    struct NotedEntity {
        EntityImage record;  // none: not stored, not taken yet (order_only), or `reals`
        // In place of `record`, for a record first noted by a map that changes only its reals
        // (RecordMap::changes_reals_only) in a journal noting alone: those reals. Noted again,
        // it gets its whole image back.
        RealsImage reals;
        EntityHandle handle = 0;
        // For an entity not stored at the start, `handle` holds the table slot note_added saw it
        // filed in plus one instead (0: none), where finishing finds it without a look-up by id;
        // checked against the id there, since the entity may have left the slot since.
        // Stored at the start and only moved in the drawing order so far: its record is as it
        // was, so the image is taken only if something changes it later. A reorder of a whole
        // drawing then copies no record.
        bool order_only : 1 = false;
        // Noted again since the image was taken: the record may differ from the image.
        bool renoted : 1 = false;
        // Moved within the drawing order by the step (note_reorder).
        bool reordered : 1 = false;
        // In place of `record`, for a record the step erased by parking it: an entry of the
        // removals numbered `removal` (their place in removals_ plus one; 0: none), its index
        // held in `map`, as such a note has no map. Noted again once filed again, it is copied
        // before it can change. Kept in the room beside the flags: a note of a whole drawing's
        // edit is no wider for it.
        std::uint16_t removal = 0;
        // The map that made the record from `record` (see note_mapped), as its place in maps_
        // plus one (0: none); dropped when the entity is noted again. An edit of many records
        // holds one map, so a note keeps a small number rather than a share of it.
        std::uint32_t map = 0;
        bool was_stored() const { return record || reals || order_only || removal != 0; }
    };
    // The image of a note: its record, or the parked one it stands for; null for none.
    const Entity* image_of(const NotedEntity& entry) const {
        if (entry.record) return &*entry.record;
        if (entry.removal != 0) return &removals_[entry.removal - 1]->record(entry.map);
        return nullptr;
    }
    // A note standing for a parked record gets a copy of its own instead (the record is about to
    // change, or the step needs an image).
    void copy_parked(NotedEntity& entry);
    // The removals as numbered in this journal (see NotedEntity::removal).
    std::uint16_t removal_number(const std::shared_ptr<RemovedRecords>& removals);
    // note_mapped passed on from the journal inside, which noted `image` as the record's image.
    void note_mapped(const EntityId& id, const std::shared_ptr<const RecordMap>& map,
                     const EntityImage* image);
    // The stored record of an id and its handle, where the caller has them at hand.
    struct StoredRecord {
        const Entity* record = nullptr;
        EntityHandle handle = 0;
    };
    // note_entity with what an inner journal took of the record just now (or null), so that
    // nested journals share one image of it; `known`: the record as stored now, if at hand.
    void note_image(const Document& doc, const EntityId& id, const NotedEntity* taken,
                    const StoredRecord* known = nullptr,
                    const std::shared_ptr<RemovedRecords>* taken_removals = nullptr);
    template <typename Record>
    struct TableNotes {
        using record_type = Record;
        std::vector<std::string> order;
        std::map<std::string, std::optional<TableEntry<Record>>> before;
        // What the table was at the start, to catch a change made past the table operations.
        std::size_t size_at_start = 0;
        std::uint64_t next_id_at_start = 0;
    };
    template <typename Record>
    void table_records(const Document& doc, UndoStep& step) const;
    // note_order without passing it on: the order as it was before the step, kept whole.
    void keep_order(const Document& doc);
    // Room for that many entity notes here alone.
    void grow_notes(std::size_t want);
    // Files the notes of added entities in noted_at_; every reader of noted_at_ calls it first.
    void index_notes();
    // finish: the places before and after the step of the `wanted` entities marked as needing
    // one, by note index.
    void find_places_before(const EntityTable& table, std::vector<JournalNotePlaces>& places,
                            std::size_t wanted) const;
    void find_places_after(const DrawOrder& order, std::vector<JournalNotePlaces>& places,
                           std::size_t wanted);
    // Removals counted by place before the whole order may be kept instead.
    static constexpr std::size_t kRemovalsByPlace = 64;
    template <auto... Members>
    void members_record(const Document& doc, UndoStep& step, MemberList<Members...>) const;

    // The noted entities in the order first noted, and where each one's note is: a step over a
    // whole drawing keeps its notes in one array, not a node each.
    std::vector<EntityId> order_;
    std::vector<NotedEntity> noted_;
    // The notes past noted_ (order_ holds them all) are of entities note_added saw filed, which
    // hold nothing but the slot: kept as those slots, a copy of a whole drawing notes 4 bytes
    // per copy instead of a whole note. Spelled out as notes (spell_out_added) before anything
    // else is noted or a note is read by its index; finishing reads them where they are.
    std::vector<std::uint32_t> added_slots_;
    void spell_out_added();
    // Whether every note is of an entity filed, kept as its slot, and the entities stand in
    // those slots and at the end of the drawing order, in the order noted.
    bool added_in_order(const Document& doc) const;
    // Appends a note after the spelled out ones, with the room grow_notes asked for.
    void push_note(NotedEntity&& entry);
    // The room grow_notes asked for, taken when the first note of its kind comes.
    std::size_t notes_room_ = 0;
    // Filled fuller than the map's default, half: a step over a whole drawing holds an entry per
    // entity, and the entries are the larger part of what noting a record costs besides its
    // image.
    static constexpr float kNotedLoad = 0.8f;
    tsl::robin_map<EntityId, std::uint32_t, UuidHash> noted_at_;
    // Notes from here on are of entities note_added saw filed, not yet in noted_at_: a step that
    // files a whole drawing's copies and notes nothing else never builds the index of them. An
    // entity filed is stored until something notes it again, which indexes the notes first, so
    // the id of a record being filed is never among them.
    std::size_t indexed_ = 0;
    // The room noted_at_ is to have once it is filled (expect_entities).
    std::size_t index_room_ = 0;
    // Notes of records first noted by a map in a journal noting alone (note_mapping) are not
    // filed in noted_at_ either: a move of a whole drawing would otherwise write an entry per
    // record at a random place of a large index. Such a note is found by the table slot its
    // record lay in instead, here its note's index plus one, which costs a small array written
    // in slot order. A record keeps its slot until something takes it out of the store, and
    // noting that indexes every note first, so each such note not indexed yet (index at or past
    // indexed_) is of the record in its slot. Entries below indexed_ are stale and mean nothing.
    std::vector<std::uint32_t> mapped_by_slot_;
    // How many of the notes not indexed are such notes (the others are note_added's).
    std::size_t mapped_unindexed_ = 0;
    // Whether `id`, stored in `slot`, has no note yet; for the mapped notes above, with every
    // other note indexed.
    bool first_note_of_mapped(const EntityId& id, std::uint32_t slot) {
        return note_index(id, slot) == kNoNote;
    }
    // The index of the note of `id`, whose record lies in `slot` (kNoSlot: none), or kNoNote;
    // indexes the notes first unless the only ones waiting are those found by their slots.
    static constexpr std::size_t kNoNote = static_cast<std::size_t>(-1);
    std::size_t note_index(const EntityId& id, std::uint32_t slot);
    // The same with every note not indexed found by its slot.
    std::size_t indexed_or_slot_note(const EntityId& id, std::uint32_t slot) const;
    bool only_slot_notes_unindexed() const { return order_.size() - indexed_ == mapped_unindexed_; }
    // Notes a stored entity that moves in the drawing order, where its record lies in `slot`
    // (kNoSlot: not known).
    void note_reorder_in(const Document& doc, const EntityId& id, std::uint32_t slot);
    // Appends the first note of `id`, stored in `slot`, to be found by that slot until the notes
    // are indexed.
    void push_slot_note(const Document& doc, const EntityId& id, std::uint32_t slot,
                        NotedEntity&& entry);
    // Appends the first note of `id`, just filed in noted_at_ at its index, which a failure takes
    // out again.
    void push_indexed_note(const EntityId& id, NotedEntity&& entry);
    // The maps of the notes' mapped changes, each once (see NotedEntity::map).
    std::vector<std::shared_ptr<const RecordMap>> maps_;
    // The records parked by erases this journal noted (its own last, where it parks), each once.
    std::vector<std::shared_ptr<RemovedRecords>> removals_;
    std::shared_ptr<RemovedRecords> parking_;
    std::uint32_t map_number(const std::shared_ptr<const RecordMap>& map);
    // The images this journal copies, in a few blocks.
    ImageBlocks images_;
    const NotedEntity* noted(const EntityId& id) const {
        CAD_ASSERT(indexed_ == order_.size(), "notes read before they were indexed");
        const auto it = noted_at_.find(id);
        return it == noted_at_.end() ? nullptr : &noted_[it->second];
    }
    // Whether some note is `reordered`.
    bool any_reordered_ = false;
    std::optional<std::vector<EntityId>> draw_order_before_;
    // Entities stored at the start and since taken out of the drawing order, with their places
    // before the step; the places also sorted, to count those that lay before a new removal.
    // Until the whole order is kept, entities stored at the start stay before every entity the
    // step appended, in their old relative order.
    std::unordered_map<EntityId, std::size_t> removed_places_;
    std::vector<std::size_t> removed_sorted_;
    // Removals of entities first noted by note_parking that came in ascending order of their
    // places before the step (a selection erased in drawing order), by note index: each place
    // follows from a count, with no map and no copy of the order. The first removal out of that
    // order files them among the others above (spill_removals_in_order).
    std::vector<std::pair<std::uint32_t, std::size_t>> removed_in_order_;
    void spill_removals_in_order();
    // The note note_parking just made first, as order_.size() after it (0: none), for the
    // removal from the drawing order that follows.
    std::size_t parked_note_ = 0;
    // Notes of parked records taken while the journal noted nothing else wait unindexed (an
    // erase of a whole drawing builds no index of them) until something else is noted; up to
    // lazy_end_ in order_.
    bool parked_unindexed_ = false;
    std::size_t lazy_end_ = 0;
    MemberImages members_before_;
    std::tuple<TableNotes<Layer>, TableNotes<BlockDefinition>, TableNotes<Linetype>,
               TableNotes<TextStyle>, TableNotes<DimStyle>, TableNotes<NamedView>,
               TableNotes<VPort>>
        tables_;
    // The journal of the enclosing scope, which sees every note first, so that a nested journal
    // (a transaction) can be thrown away without the outer one losing a before-image.
    ChangeJournal* outer_ = nullptr;
    EntityHandle next_handle_at_start_ = 1;
    bool modified_at_start_ = false;
};

// The writable value of a Journaled member of the document, after the attached journal (if any)
// has kept its before-image; marks the document modified. Take it for each change rather than
// keeping it past the change.
template <auto Member>
auto& edit_member(Document& doc) {
    if (doc.journal.journal) doc.journal.journal->note_member<Member>(doc);
    doc.modified = true;
    return JournaledAccess::value(doc.*Member);
}

// Attaches a journal to a document for the life of this object; scopes nest: the innermost
// journal records, and passes every note to the one it encloses first.
class ScopedJournal {
public:
    ScopedJournal(Document& doc, ChangeJournal& journal);
    ~ScopedJournal();
    ScopedJournal(const ScopedJournal&) = delete;
    ScopedJournal& operator=(const ScopedJournal&) = delete;

private:
    Document& doc_;
    ChangeJournal& journal_;
    ChangeJournal* previous_;
};

// Runs `change` on the document under a journal of its own and answers the step it recorded.
template <typename F>
UndoStep record_changes(Document& doc, F&& change) {
    ChangeJournal journal(doc);
    {
        ScopedJournal attach(doc, journal);
        change(doc);
    }
    return journal.finish(doc);
}

}  // namespace cad::core
