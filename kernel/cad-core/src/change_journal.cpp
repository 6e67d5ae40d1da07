// The change journal: first-seen entities, places and table entries, compared with the document
// when the step finishes.
#include "cad/core/change_journal.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cad/core/assert.h"
#include "cad/core/entity_store.h"
#include "cad/core/hash_room.h"
#include "cad/core/reference_extents.h"
#include "cad/core/table_edit.h"

namespace cad::core {

// The places before and after the step of one noted entity, where finishing the step needs them
// (removed, added, moved in the drawing order), and whether the step moved it in the order. Kept
// beside the notes by their index, and only once some note needs one: a step that changes records
// in place (a move or turn of a whole drawing) needs none, and keeps for each note no more than
// the table slot it lies in now.
constexpr std::uint32_t kJournalNoPlace = static_cast<std::uint32_t>(-1);  // not needed
constexpr std::uint32_t kJournalPlaceWanted = kJournalNoPlace - 1;         // needed, not found yet
// A step that filed at least this many entities in a row keeps them as one AddedRun; fewer keep
// a record each, which costs little and reads plainly.
constexpr std::size_t kAddedRunAtLeast = 1024;
struct JournalNotePlaces {
    std::uint32_t before = kJournalNoPlace;
    std::uint32_t after = kJournalNoPlace;
};

namespace {

// A place in the drawing order as kept there: the order holds no more entities than the table
// has slots, which are 32-bit.
std::uint32_t journal_place(std::size_t place) {
    CAD_ASSERT(place < kJournalPlaceWanted, "a place in the drawing order past the table's slots");
    return static_cast<std::uint32_t>(place);
}
// A kept place as the step's records hold it.
std::size_t record_place(std::uint32_t place) {
    return place == kJournalNoPlace ? static_cast<std::size_t>(-1) : place;
}

// Equal values; a NaN real equals a NaN, so that a variable holding one has not changed.
bool journal_same_sysvar(const SysVarValue& a, const SysVarValue& b) {
    if (a == b) return true;
    const double* x = std::get_if<double>(&a);
    const double* y = std::get_if<double>(&b);
    return x && y && std::isnan(*x) && std::isnan(*y);
}

// The variables that differ between the two stores (settings only when asked for), as one
// record; a change of the current layer alone (the layer commands) as the small record of its
// own.
void sysvar_records(const SysVars& before, const SysVars& now, bool with_settings, UndoStep& step) {
    SysVarsChanged changed;
    auto note = [&](const std::string& name, const SysVarValue* was, const SysVarValue* is) {
        if (!with_settings && is_sysvar_setting(name)) return;
        if (was && is && journal_same_sysvar(*was, *is)) return;
        changed.changes.push_back({name, was ? std::optional(*was) : std::nullopt,
                                   is ? std::optional(*is) : std::nullopt});
    };
    // Both maps are ordered by name: one walk over the two finds every name either holds.
    auto a = before.values.begin(), b = now.values.begin();
    while (a != before.values.end() || b != now.values.end()) {
        if (b == now.values.end() || (a != before.values.end() && a->first < b->first)) {
            note(a->first, &a->second, nullptr);
            ++a;
        } else if (a == before.values.end() || b->first < a->first) {
            note(b->first, nullptr, &b->second);
            ++b;
        } else {
            note(a->first, &a->second, &b->second);
            ++a;
            ++b;
        }
    }
    if (before.read_only_names != now.read_only_names) {
        *changed.read_only_before = before.read_only_names;
        *changed.read_only_after = now.read_only_names;
    }
    if (changed.changes.empty() && !*changed.read_only_before) return;
    const auto text = [](const std::optional<SysVarValue>& v) -> std::optional<std::string> {
        if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
        return std::nullopt;
    };
    const bool one = changed.changes.size() == 1 && !*changed.read_only_before;
    const SysVarChange* only = one ? &changed.changes.front() : nullptr;
    const bool layer_only = only && only->name == "CLAYER" &&
                            (!only->before || text(only->before)) &&
                            (!only->after || text(only->after));
    if (layer_only) {
        step.push_back(CurrentLayerChanged{text(only->before), text(only->after)});
    } else {
        step.push_back(std::move(changed));
    }
}

}  // namespace

ChangeJournal::ChangeJournal(const Document& doc)
    : next_handle_at_start_(doc.next_handle), modified_at_start_(doc.modified) {
    noted_at_.max_load_factor(kNotedLoad);
    std::apply(
        [&](auto&... notes) {
            auto start = [&](auto& n) {
                using Record = typename std::decay_t<decltype(n)>::record_type;
                const auto& table = table_of<Record>(doc);
                n.size_at_start = table.size();
                n.next_id_at_start = table.next_id;
            };
            (start(notes), ...);
        },
        tables_);
}

void ChangeJournal::note_entity(const Document& doc, const EntityId& id) {
    note_image(doc, id, nullptr);
}

void ChangeJournal::note_image(const Document& doc, const EntityId& id, const NotedEntity* taken,
                               const StoredRecord* known,
                               const std::shared_ptr<RemovedRecords>* taken_removals) {
    // The record as stored now, looked up only when the caller does not hold it.
    const auto current = [&]() -> StoredRecord {
        if (known) return *known;
        const Entity* record = get_entity(doc, id);
        return {record, record ? entity_handle(doc, id).value_or(0) : 0};
    };
    // What was taken stands for a parked record: this journal numbers its removals.
    const bool taken_parked = taken && taken->removal != 0 && taken_removals;
    const NotedEntity* fresh = nullptr;
    index_notes();
    // One probe of the index both finds an earlier note and files a new one.
    const auto [at, first] = noted_at_.try_emplace(id, static_cast<std::uint32_t>(noted_.size()));
    if (first) {
        NotedEntity entry;
        try {
            if (taken) {
                entry.record = taken->record;
                entry.handle = taken->handle;
                if (taken_parked) {
                    entry.removal = removal_number(*taken_removals);
                    entry.map = taken->map;
                }
            } else if (const StoredRecord now = current(); now.record) {
                entry.record = images_.copy(*now.record);
                entry.handle = now.handle;
            }
        } catch (...) {
            noted_at_.erase(id);
            throw;
        }
        push_indexed_note(id, std::move(entry));
        fresh = &noted_.back();
    } else if (NotedEntity& entry = noted_[at->second]; entry.order_only) {
        // Only moved so far, so the record is still as it was at the start.
        if (taken_parked) {
            entry.removal = removal_number(*taken_removals);
            entry.map = taken->map;
        } else if (taken && taken->record) {
            entry.record = taken->record;
        } else if (const StoredRecord now = current(); now.record) {
            entry.record = images_.copy(*now.record);
        }
        CAD_ASSERT(entry.record || entry.removal != 0,
                   "an entity moved in the drawing order left the store unseen");
        entry.order_only = false;
        fresh = &entry;
    } else {
        if (entry.reals) {
            // Kept by its reals alone, it is about to change past its map: its whole image is
            // the record as the map made it (at hand, or still stored) with the reals put back.
            const Entity* mapped = taken && taken->record ? &*taken->record : current().record;
            CAD_ASSERT(mapped, "an entity kept by its reals left the store unseen");
            Entity whole = *mapped;
            put_mapped_reals(whole, entry.reals.data());
            entry.record = EntityImage(std::move(whole));
            entry.reals = RealsImage();
        }
        // A parked record filed again is the stored one: copied before it can change.
        if (entry.removal != 0 && !removals_[entry.removal - 1]->removed(entry.map))
            copy_parked(entry);
        // It may change past its image now: no map stands for the change any more.
        entry.renoted = true;
        if (entry.removal == 0) entry.map = 0;
    }
    // The enclosing journal sees every note; one taken just now is the document as it is, and
    // an older one is not, so the enclosing journal takes its own then.
    if (outer_) {
        const std::shared_ptr<RemovedRecords>* removals =
            fresh && fresh->removal != 0 ? &removals_[fresh->removal - 1] : nullptr;
        outer_->note_image(doc, id, fresh, known, removals);
    }
}

void ChangeJournal::copy_parked(NotedEntity& entry) {
    if (entry.removal == 0) return;
    entry.record = images_.copy(removals_[entry.removal - 1]->record(entry.map));
    entry.removal = 0;
    entry.map = 0;
}

std::uint16_t ChangeJournal::removal_number(const std::shared_ptr<RemovedRecords>& removals) {
    // An erase notes its records one after another: the last share is nearly always the one.
    if (removals_.empty() || removals_.back() != removals) {
        const auto it = std::find(removals_.begin(), removals_.end(), removals);
        if (it != removals_.end()) return static_cast<std::uint16_t>(it - removals_.begin() + 1);
        CAD_ASSERT(removals_.size() < UINT16_MAX, "a journal holds too many erases to number");
        removals_.push_back(removals);
    }
    return static_cast<std::uint16_t>(removals_.size());
}

bool ChangeJournal::note_parking(Document& doc, const EntityId& id, std::uint32_t slot,
                                 EntityHandle handle) {
    const std::shared_ptr<ParkedRecords>& lot = doc.entities.parked_share();
    if (!parking_ || parking_->lot() != lot) {
        // A transaction parks into the group its enclosing journal numbered last: an edit that
        // opens one transaction per record (an explode) then holds one group, not one each.
        const std::shared_ptr<RemovedRecords>* enclosing =
            outer_ && !outer_->removals_.empty() ? &outer_->removals_.back() : nullptr;
        parking_ = enclosing && (*enclosing)->lot() == lot ? *enclosing
                                                           : std::make_shared<RemovedRecords>(lot);
    }
    if (order_.empty() || (parked_unindexed_ && indexed_ == 0 && lazy_end_ == order_.size())) {
        // Nothing noted yet but records parked here, which are not stored: the record is noted
        // first, and its note waits for the index (see index_notes). Erasing a whole drawing
        // then builds no index of what it erased.
        const std::size_t held = order_.size();
        const std::uint32_t at = parking_->add(slot);
        try {
            NotedEntity entry;
            entry.handle = handle;
            entry.removal = removal_number(parking_);
            entry.map = at;
            push_note(std::move(entry));
            order_.push_back(id);
            parked_unindexed_ = true;
            lazy_end_ = order_.size();
            if (outer_) outer_->note_image(doc, id, &noted_.back(), nullptr, &parking_);
        } catch (...) {
            noted_.resize(held);
            order_.resize(held);
            parking_->unparked(at);
            throw;
        }
        parked_note_ = order_.size();
        return true;
    }
    index_notes();
    const auto it = noted_at_.find(id);
    const bool fresh = it == noted_at_.end();
    const bool wanted = fresh || noted_[it->second].order_only;
    if (!wanted) {
        // An older image stands for the record: the record itself is not needed.
        const Entity* record = get_entity(std::as_const(doc), id);
        const StoredRecord known{record, handle};
        note_image(doc, id, nullptr, &known);
        return false;
    }
    NotedEntity taken;
    taken.handle = handle;
    taken.map = parking_->add(slot);
    taken.removal = 1;  // stands for `parking_` below
    try {
        note_image(doc, id, &taken, nullptr, &parking_);
    } catch (...) {
        // Not parked after all: the entry stands for a record the store keeps.
        parking_->unparked(taken.map);
        throw;
    }
    if (fresh) parked_note_ = order_.size();
    return true;
}

std::size_t ChangeJournal::note_index(const EntityId& id, std::uint32_t slot) {
    // Notes of filed entities waiting for the index are found by id only: index them.
    if (!only_slot_notes_unindexed()) index_notes();
    return indexed_or_slot_note(id, slot);
}

std::size_t ChangeJournal::indexed_or_slot_note(const EntityId& id, std::uint32_t slot) const {
    if (!noted_at_.empty()) {
        if (const auto it = noted_at_.find(id); it != noted_at_.end()) return it->second;
    }
    if (slot < mapped_by_slot_.size()) {
        const std::uint32_t at = mapped_by_slot_[slot];
        if (at > indexed_ && at <= order_.size() && order_[at - 1] == id) return at - 1;
    }
    return kNoNote;
}

void ChangeJournal::note_mapping(const Document& doc, const EntityId& id, std::uint32_t slot,
                                 const Entity& record, EntityHandle handle,
                                 const std::shared_ptr<const RecordMap>& map) {
    // Noting alone and first, under a map that changes only reals: those are all the step
    // needs to put the record back, where a whole copy would keep its layer, strings and lists.
    if (!outer_ && map && map->changes_reals_only(record) && first_note_of_mapped(id, slot)) {
        NotedEntity entry;
        entry.reals = images_.copy_reals(record);
        if (!entry.reals) entry.record = images_.copy(record);
        entry.handle = handle;
        entry.map = map_number(map);
        push_slot_note(doc, id, slot, std::move(entry));
        return;
    }
    const StoredRecord known{&record, handle};
    note_image(doc, id, nullptr, &known);
    note_mapped(id, map);
}

void ChangeJournal::push_slot_note(const Document& doc, const EntityId& id, std::uint32_t slot,
                                   NotedEntity&& entry) {
    if (slot >= mapped_by_slot_.size()) {
        // Room for every slot of the table at once: a large edit grows it once.
        mapped_by_slot_.resize(std::max<std::size_t>(doc.entities.slot_end(), slot + 1));
    }
    push_note(std::move(entry));
    try {
        order_.push_back(id);
    } catch (...) {
        // Out of memory half way: the notes stay as they were before this one.
        noted_.pop_back();
        throw;
    }
    mapped_by_slot_[slot] = static_cast<std::uint32_t>(order_.size());
    ++mapped_unindexed_;
}

void ChangeJournal::note_mapped(const EntityId& id, const std::shared_ptr<const RecordMap>& map) {
    note_mapped(id, map, nullptr);
}

void ChangeJournal::note_mapped(const EntityId& id, const std::shared_ptr<const RecordMap>& map,
                                const EntityImage* image) {
    index_notes();
    const auto at = noted_at_.find(id);
    NotedEntity* entry = at == noted_at_.end() ? nullptr : &noted_[at->second];
    // The map stands for the change only when it was applied to the image: the entity was noted
    // once here, and an enclosing journal holds the image this one took (one that noted it
    // earlier holds an older image).
    const bool same_image =
        entry && (entry->record || entry->reals) && !entry->order_only &&
        (image ? entry->record && &**image == &*entry->record : !entry->renoted);
    if (entry) entry->map = same_image ? map_number(map) : 0;
    if (outer_) {
        if (same_image) {
            outer_->note_mapped(id, map, &entry->record);
        } else {
            outer_->note_mapped(id, nullptr, nullptr);
        }
    }
}

std::uint32_t ChangeJournal::map_number(const std::shared_ptr<const RecordMap>& map) {
    if (!map) return 0;
    // The maps come one edit after another: the last one is nearly always the one.
    if (maps_.empty() || maps_.back() != map) maps_.push_back(map);
    return static_cast<std::uint32_t>(maps_.size());
}

void ChangeJournal::note_added(const Document& doc, const EntityId& id, std::uint32_t slot,
                               bool new_id) {
    // Noted before only if indexed: the notes not indexed yet are of entities stored now, and
    // this one was not stored. A large copy's random ids thus probe a small index, if any.
    // Records parked unindexed may come back under their ids: those notes are indexed first.
    if (!new_id) {
        if (parked_unindexed_) index_notes();
        if (noted_at_.count(id) != 0) {
            note_image(doc, id, nullptr);
            return;
        }
    }
    const std::size_t held = order_.size(), held_added = added_slots_.size();
    try {
        if (added_slots_.capacity() == added_slots_.size())
            added_slots_.reserve(
                std::max({notes_room_ > noted_.size() ? notes_room_ - noted_.size() : 0,
                          2 * added_slots_.capacity(), added_slots_.size() + 1}));
        added_slots_.push_back(slot);
        order_.push_back(id);
        // Not noted here, so not changed since this journal started: it was not stored then
        // either, and the enclosing journals see the same.
        if (outer_) outer_->note_added(doc, id, slot, new_id);
    } catch (...) {
        // Out of memory half way: the notes stay as they were before this one.
        added_slots_.resize(held_added);
        order_.resize(held);
        throw;
    }
}

void ChangeJournal::spell_out_added() {
    if (added_slots_.empty()) return;
    noted_.reserve(order_.size());
    for (const std::uint32_t slot : added_slots_) {
        NotedEntity entry;
        entry.handle = EntityHandle{slot} + 1;
        noted_.push_back(entry);
    }
    decltype(added_slots_)().swap(added_slots_);
}

void ChangeJournal::push_note(NotedEntity&& entry) {
    CAD_ASSERT(added_slots_.empty(), "a note pushed past notes of added entities");
    if (noted_.size() == noted_.capacity())
        noted_.reserve(std::max({notes_room_, 2 * noted_.capacity(), noted_.size() + 1}));
    noted_.push_back(std::move(entry));
}

void ChangeJournal::index_notes() {
    // Every reader of the index reads the notes by index after.
    spell_out_added();
    if (index_room_ > 0 || indexed_ < order_.size()) {
        make_hash_room(noted_at_, std::max(index_room_, order_.size()));
        index_room_ = 0;
    }
    for (; indexed_ < order_.size(); ++indexed_)
        noted_at_.emplace(order_[indexed_], static_cast<std::uint32_t>(indexed_));
    mapped_unindexed_ = 0;
    parked_unindexed_ = false;
}

void ChangeJournal::note_taken(const Document& doc, const EntityId& id, Entity&& record,
                               EntityHandle handle, std::uint32_t slot) {
    NotedEntity taken;
    // Into the journal's blocks: erasing a whole drawing then allocates a block per thousand
    // records rather than one per record.
    taken.record = images_.keep(std::move(record));
    taken.handle = handle;
    // Replaced in place and noted first, by a journal noting alone: the note is found by the
    // slot, as a mapped one is, and a property set on a whole drawing writes no entry per record
    // at a random place of a large index.
    if (!outer_ && slot != EntityTable::kNoSlot && first_note_of_mapped(id, slot)) {
        push_slot_note(doc, id, slot, std::move(taken));
        return;
    }
    note_image(doc, id, &taken);
}

void ChangeJournal::note_order(const Document& doc) {
    if (outer_) outer_->note_order(doc);
    keep_order(doc);
}

void ChangeJournal::keep_order(const Document& doc) {
    if (draw_order_before_) return;
    spill_removals_in_order();
    // The entities removed so far go back to their old places, which come in ascending order.
    std::vector<EntityId> order;
    order.reserve(doc.draw_order.size() + removed_sorted_.size());
    std::vector<std::pair<std::size_t, EntityId>> removed;
    removed.reserve(removed_places_.size());
    for (const auto& [id, place] : removed_places_) removed.emplace_back(place, id);
    std::sort(removed.begin(), removed.end());
    auto next = removed.begin();
    for (const EntityId& id : doc.draw_order) {
        // One taken out and filed again stands at the end now; it belongs at its old place.
        if (removed_places_.count(id)) continue;
        for (; next != removed.end() && next->first == order.size(); ++next)
            order.push_back(next->second);
        order.push_back(id);
    }
    for (; next != removed.end(); ++next) order.push_back(next->second);
    draw_order_before_ = std::move(order);
}

void ChangeJournal::note_removal(const Document& doc, const EntityId& id, std::size_t place) {
    if (outer_) outer_->note_removal(doc, id, place);
    if (draw_order_before_) return;
    // The entity note_parking just noted first, so stored at the start and unchanged: while
    // such removals come in drawing order, each old place is its place now past those before.
    const bool parked_first = parked_note_ == order_.size() && order_.back() == id;
    parked_note_ = 0;
    if (parked_first && removed_places_.empty()) {
        const std::size_t old_place = place + removed_in_order_.size();
        if (removed_in_order_.empty() || old_place > removed_in_order_.back().second) {
            removed_in_order_.emplace_back(static_cast<std::uint32_t>(order_.size() - 1),
                                           old_place);
            return;
        }
    }
    spill_removals_in_order();
    index_notes();
    // An entity the step added, or took out and filed again, sits after every entity stored
    // at the start: taking it out moves none of them.
    const NotedEntity* was = noted(id);
    const bool stored_at_start = was && was->was_stored();
    if (!stored_at_start || removed_places_.count(id)) return;
    // Each removal by place shifts the sorted places after it; past about the square root of
    // the drawing's size keeping the whole order once costs less than going on.
    if (removed_sorted_.size() >= kRemovalsByPlace &&
        removed_sorted_.size() * removed_sorted_.size() >= doc.draw_order.size()) {
        keep_order(doc);
        return;
    }
    // Its place now counts the entities before it that are still there; each one removed from
    // before it moves its old place one further.
    std::size_t old_place = place;
    auto it = removed_sorted_.begin();
    for (; it != removed_sorted_.end() && *it <= old_place; ++it) ++old_place;
    removed_sorted_.insert(it, old_place);
    removed_places_.emplace(id, old_place);
}

void ChangeJournal::spill_removals_in_order() {
    if (removed_in_order_.empty()) return;
    // Nothing was filed by place meanwhile: the places come sorted.
    removed_places_.reserve(removed_places_.size() + removed_in_order_.size());
    for (const auto& [k, place] : removed_in_order_) {
        removed_places_.emplace(order_[k], place);
        removed_sorted_.push_back(place);
    }
    removed_in_order_.clear();
}

void ChangeJournal::note_reorder(const Document& doc, const EntityId& id) {
    if (outer_) outer_->note_reorder(doc, id);
    keep_order(doc);
    note_reorder_in(doc, id, EntityTable::kNoSlot);
}

void ChangeJournal::note_reorders(const Document& doc, const std::vector<EntityId>& ids) {
    if (ids.empty()) return;
    if (outer_) outer_->note_reorders(doc, ids);
    keep_order(doc);
    grow_notes(order_.size() + ids.size());
    // The records' slots looked up at once, in the index's order: a reorder of a whole drawing
    // would otherwise wait for a bucket out of the cache per entity.
    const std::vector<EntityTable::Slot> hints = doc.entities.slot_hints(ids);
    for (std::size_t k = 0; k < ids.size(); ++k) note_reorder_in(doc, ids[k], hints[k]);
}

void ChangeJournal::note_reorder_in(const Document& doc, const EntityId& id, std::uint32_t slot) {
    // The order alone: the record stays as it is, and is copied only if it changes later.
    any_reordered_ = true;
    const auto it = doc.entities.find(id, slot);
    if (!outer_ && it != doc.entities.end()) {
        // Noting alone, a stored entity's first note is found by its slot, as a mapped one's:
        // a reorder of a whole drawing writes no entry per entity at a random place of the
        // index.
        const auto s = it.slot();
        if (const std::size_t k = note_index(id, s); k != kNoNote) {
            noted_[k].reordered = true;
            return;
        }
        NotedEntity entry;
        entry.order_only = true;
        entry.handle = doc.entities.handle_at(it);
        entry.reordered = true;
        push_slot_note(doc, id, s, std::move(entry));
        return;
    }
    index_notes();
    // One probe of the index both finds an earlier note and files a new one.
    const auto [at, first] = noted_at_.try_emplace(id, static_cast<std::uint32_t>(noted_.size()));
    if (!first) {
        noted_[at->second].reordered = true;
        return;
    }
    NotedEntity entry;
    if (it != doc.entities.end()) {
        entry.order_only = true;
        entry.handle = doc.entities.handle_at(it);
    }
    entry.reordered = true;
    push_indexed_note(id, std::move(entry));
}

void ChangeJournal::push_indexed_note(const EntityId& id, NotedEntity&& entry) {
    try {
        push_note(std::move(entry));
        order_.push_back(id);
    } catch (...) {
        // Out of memory half way: the notes stay as they were before this one.
        noted_.resize(order_.size());
        noted_at_.erase(id);
        throw;
    }
    indexed_ = order_.size();
}

template <typename Record>
void ChangeJournal::table_records(const Document& doc, UndoStep& step) const {
    const auto& notes = std::get<TableNotes<Record>>(tables_);
    const SymbolTable<Record>& table = table_of<Record>(doc);
    if (notes.order.empty()) {
        // Entries come and go only through the table operations, which note them first.
        CAD_ASSERT(table.size() == notes.size_at_start && table.next_id == notes.next_id_at_start,
                   "a table changed past the change journal");
        return;
    }
    for (const std::string& name : notes.order) {
        const auto& before = notes.before.at(name);
        const TableEntry<Record>* now = table.entry(name);
        if (!before && !now) continue;
        if (before && now && *before == *now) continue;
        step.push_back(TableChange<Record>{before, now ? std::optional(*now) : std::nullopt});
    }
}

bool ChangeJournal::noted_nothing() const {
    bool tables_untouched = true;
    std::apply([&](const auto&... notes) { ((tables_untouched &= notes.order.empty()), ...); },
               tables_);
    bool members_untouched = true;
    std::apply([&](const auto&... images) { ((members_untouched &= !images.has_value()), ...); },
               members_before_);
    return tables_untouched && members_untouched && order_.empty() && !draw_order_before_ &&
           removed_places_.empty() && removed_in_order_.empty();
}

void ChangeJournal::adopt_notes(ChangeJournal&& inner) {
    CAD_ASSERT(noted_nothing() && !inner.outer_, "notes adopted past notes of the journal's own");
    order_ = std::move(inner.order_);
    noted_ = std::move(inner.noted_);
    added_slots_ = std::move(inner.added_slots_);
    notes_room_ = std::exchange(inner.notes_room_, 0);
    maps_ = std::move(inner.maps_);
    removals_ = std::move(inner.removals_);
    parking_ = std::move(inner.parking_);
    noted_at_ = std::move(inner.noted_at_);
    indexed_ = std::exchange(inner.indexed_, 0);
    index_room_ = std::exchange(inner.index_room_, 0);
    mapped_by_slot_ = std::move(inner.mapped_by_slot_);
    mapped_unindexed_ = std::exchange(inner.mapped_unindexed_, 0);
    any_reordered_ = std::exchange(inner.any_reordered_, false);
    draw_order_before_ = std::move(inner.draw_order_before_);
    removed_places_ = std::move(inner.removed_places_);
    removed_sorted_ = std::move(inner.removed_sorted_);
    removed_in_order_ = std::move(inner.removed_in_order_);
    parked_unindexed_ = std::exchange(inner.parked_unindexed_, false);
    lazy_end_ = std::exchange(inner.lazy_end_, 0);
    parked_note_ = 0;
    members_before_ = std::move(inner.members_before_);
    std::apply(
        [&](auto&... mine) {
            auto take = [&](auto& notes) {
                auto& theirs = std::get<std::decay_t<decltype(notes)>>(inner.tables_);
                notes.order = std::move(theirs.order);
                notes.before = std::move(theirs.before);
            };
            (take(mine), ...);
        },
        tables_);
}

void ChangeJournal::expect_entities(std::size_t count) {
    if (outer_) outer_->expect_entities(count);
    grow_notes(order_.size() + count);
    images_.expect(count);
}

void ChangeJournal::grow_notes(std::size_t want) {
    if (want > order_.capacity()) {
        // At least twofold, so that many small expectations do not copy the notes each time.
        const std::size_t room = std::max(want, 2 * order_.capacity());
        order_.reserve(room);
        // The notes themselves are made room for when they come: those of added entities are
        // kept as their slots alone.
        notes_room_ = std::max(notes_room_, room);
    }
    // The index is sized when first filled: notes of added entities may never need it.
    index_room_ = std::max(index_room_, want);
}

void ChangeJournal::roll_back(Document& doc) {
    const UndoStep step = finish(doc, Use::Rollback);
    undo_step(doc, step);
    restore_table_counters(doc);
    doc.next_handle = next_handle_at_start_;
    doc.modified = modified_at_start_;
}

void ChangeJournal::restore_table_counters(Document& doc) const {
    std::apply(
        [&](const auto&... notes) {
            auto restore = [&](const auto& n) {
                using Record = typename std::decay_t<decltype(n)>::record_type;
                table_of<Record>(doc).next_id = n.next_id_at_start;
            };
            (restore(notes), ...);
        },
        tables_);
}

template <auto... Members>
void ChangeJournal::members_record(const Document& doc, UndoStep& step,
                                   MemberList<Members...>) const {
    MembersChanged changed;
    bool any = false;
    auto compare = [&](auto member) {
        constexpr auto m = decltype(member)::value;
        constexpr std::size_t i = member_index<m>();
        const auto& before = std::get<i>(members_before_);
        if (before && *before != (doc.*m).get()) {
            std::get<i>(*changed.before) = *before;
            std::get<i>(*changed.after) = (doc.*m).get();
            any = true;
        }
    };
    (compare(std::integral_constant<decltype(Members), Members>{}), ...);
    if (any) step.push_back(std::move(changed));
}

void ChangeJournal::find_places_before(const EntityTable& table,
                                       std::vector<JournalNotePlaces>& places,
                                       std::size_t wanted) const {
    if (wanted == 0) return;
    if (!draw_order_before_) {
        for (const auto& [k, place] : removed_in_order_) {
            if (places[k].before != kJournalPlaceWanted) continue;
            places[k].before = journal_place(place);
            --wanted;
        }
        for (std::size_t k = 0; k < places.size() && wanted > 0; ++k) {
            if (places[k].before != kJournalPlaceWanted) continue;
            --wanted;
            const auto removed = removed_places_.find(order_[k]);
            CAD_ASSERT(removed != removed_places_.end(),
                       "an entity left the drawing order without the journal seeing it");
            places[k].before = journal_place(removed->second);
        }
        return;
    }
    // From the back, where the entities a step appended stand, until every place is found.
    const std::vector<EntityId>& order = *draw_order_before_;
    if (indexed_ < order_.size()) {
        // The notes waiting for the index are found by their records' slots, looked up at once.
        CAD_ASSERT(only_slot_notes_unindexed(), "notes read before they were indexed");
        const std::vector<EntityTable::Slot> hints = table.slot_hints(order);
        for (std::size_t i = order.size(); i-- > 0 && wanted > 0;) {
            const auto it = table.find(order[i], hints[i]);
            const std::size_t k = indexed_or_slot_note(
                order[i], it == table.end() ? EntityTable::kNoSlot : it.slot());
            if (k == kNoNote || places[k].before != kJournalPlaceWanted) continue;
            places[k].before = journal_place(i);
            --wanted;
        }
        CAD_ASSERT(wanted == 0, "an entity the step touched is missing from the drawing order");
        return;
    }
    for (std::size_t i = order.size(); i-- > 0 && wanted > 0;) {
        const auto at = noted_at_.find(order[i]);
        if (at == noted_at_.end() || places[at->second].before != kJournalPlaceWanted) continue;
        places[at->second].before = journal_place(i);
        --wanted;
    }
    CAD_ASSERT(wanted == 0, "an entity the step touched is missing from the drawing order");
}

void ChangeJournal::find_places_after(const DrawOrder& order,
                                      std::vector<JournalNotePlaces>& places, std::size_t wanted) {
    if (wanted == 0) return;
    // Entities the step filed stand at the end of the order in the order they were noted,
    // unless something moved them since: their places are read off from the back while that
    // holds, and only the rest is looked for.
    std::size_t k = places.size();
    const auto to_previous_wanted = [&] {
        while (k > 0 && places[k - 1].after != kJournalPlaceWanted) --k;
        return k > 0;
    };
    if (to_previous_wanted()) {
        order.walk_back([&](std::size_t place, const EntityId& id) {
            if (!(id == order_[k - 1])) return false;
            places[k - 1].after = journal_place(place);
            --k;
            --wanted;
            return wanted > 0 && to_previous_wanted();
        });
    }
    if (wanted == 0) return;
    if (wanted * 8 <= order.size()) {
        // Few: each located by the order's own index.
        for (std::size_t k = 0; k < places.size(); ++k) {
            if (places[k].after != kJournalPlaceWanted) continue;
            const auto place = order.place_of(order_[k]);
            CAD_ASSERT(place, "an entity the step touched is missing from the drawing order");
            places[k].after = journal_place(*place);
        }
        return;
    }
    // Many (a whole drawing copied): one walk of the order from the back, where added entities
    // stand, costs less than locating each.
    index_notes();
    order.walk_back([&](std::size_t place, const EntityId& id) {
        const auto at = noted_at_.find(id);
        if (at != noted_at_.end() && places[at->second].after == kJournalPlaceWanted) {
            places[at->second].after = journal_place(place);
            --wanted;
        }
        return wanted > 0;
    });
    CAD_ASSERT(wanted == 0, "an entity the step touched is missing from the drawing order");
}

bool ChangeJournal::added_in_order(const Document& doc) const {
    if (!noted_.empty() || added_slots_.empty() || any_reordered_ || draw_order_before_ ||
        order_.size() > doc.draw_order.size())
        return false;
    const EntityTable& table = doc.entities;
    std::size_t k = order_.size();
    bool in_order = true;
    doc.draw_order.walk_back([&](std::size_t, const EntityId& id) {
        --k;
        const EntityTable::Slot slot = added_slots_[k];
        in_order = id == order_[k] && table.live(slot) && table.at(slot).first == id;
        return in_order && k > 0;
    });
    return in_order && k == 0;
}

UndoStep ChangeJournal::finish(Document& doc, Use use) {
    CAD_ASSERT(doc.journal.journal != this, "a journal is finished while still attached");
    UndoStep step;
    std::apply(
        [&](const auto&... notes) {
            (table_records<typename std::decay_t<decltype(notes)>::record_type>(doc, step), ...);
        },
        tables_);

    // The variables go one by one: a step owns only those it changed.
    constexpr std::size_t vars = member_index<&Document::sys_vars>();
    auto& vars_before = std::get<vars>(members_before_);
    std::optional<SysVars> kept_vars = std::move(vars_before);
    vars_before.reset();
    if (kept_vars) sysvar_records(*kept_vars, doc.sys_vars.get(), use == Use::Rollback, step);
    members_record(doc, step, JournaledMembers{});
    vars_before = std::move(kept_vars);

    // Records are read past the store's noting: a journal around this one, still attached, has
    // seen every change already and must not take images of what it only saw moved.
    const Document& now_doc = doc;
    // Where each noted entity lies now, and which places it needs: before the step (removed,
    // moved) and after it (added, moved).
    const EntityTable& table = now_doc.entities;
    if (added_in_order(now_doc)) {
        // Only entities filed, each still in the slot it was filed in and standing at the end of
        // the drawing order in the order filed (a copy of a selection): each one's record and
        // place are read off directly, with no list of slots or places for the whole step.
        const std::size_t count = order_.size(), first_place = doc.draw_order.size() - count;
        const auto added = std::make_shared<AddedRecords>(count);
        const auto handle_of = [&](std::size_t k) {
            return table.handle_at(EntityTable::const_iterator(&table, added_slots_[k]));
        };
        // Handles given one after another, as a copy files its records: one record for all.
        const EntityHandle first_handle = handle_of(0);
        bool handles_in_row = count >= kAddedRunAtLeast && count <= UINT32_MAX;
        for (std::size_t k = 1; handles_in_row && k < count; ++k)
            handles_in_row = handle_of(k) == first_handle + k;
        if (handles_in_row) {
            for (std::size_t k = 0; k < count; ++k) added->add(order_[k], added_slots_[k]);
            step.push_back(
                AddedRun{added, 0, static_cast<std::uint32_t>(count), first_handle, first_place});
        } else {
            step.reserve(step.size() + count);
            for (std::size_t k = 0; k < count; ++k) {
                const EntityTable::Slot slot = added_slots_[k];
                step.push_back(
                    Added{added, added->add(order_[k]), handle_of(k), first_place + k, slot});
            }
        }
        reindex_block_users_after(doc, step);
        return step;
    }
    std::vector<EntityTable::Slot> slots(order_.size(), EntityTable::kNoSlot);
    const bool any_reordered = any_reordered_;
    std::vector<JournalNotePlaces> places;
    if (any_reordered) places.resize(order_.size());
    const auto places_of = [&](std::size_t k) -> JournalNotePlaces& {
        if (places.empty()) places.resize(order_.size());
        return places[k];
    };
    const auto handle_in = [&](EntityTable::Slot s) -> EntityHandle {
        return s == EntityTable::kNoSlot ? 0
                                         : table.handle_at(EntityTable::const_iterator(&table, s));
    };
    std::size_t wanted_before = 0, wanted_after = 0, records_at_most = 0;
    // The notes of added entities kept as their slots are read as the notes they stand for.
    NotedEntity added_note;
    const auto note_at = [&](std::size_t k) -> const NotedEntity& {
        if (k < noted_.size()) return noted_[k];
        added_note.handle = EntityHandle{added_slots_[k - noted_.size()]} + 1;
        return added_note;
    };
    // Records first noted by a map and not indexed since are read in their slots, walked in
    // slot order, where most of a large edit's notes are: no look-up by id each.
    const std::size_t by_slot_end = std::min<std::size_t>(mapped_by_slot_.size(), table.slot_end());
    if (mapped_unindexed_ > 0 && mapped_unindexed_ * 16 >= by_slot_end) {
        for (EntityTable::Slot s = 0; s < by_slot_end; ++s) {
            const std::uint32_t at = mapped_by_slot_[s];
            if (at <= indexed_ || at > order_.size() || !table.live(s)) continue;
            if (table.at(s).first == order_[at - 1]) slots[at - 1] = s;
        }
    }
    for (std::size_t k = 0; k < order_.size(); ++k) {
        const EntityId& id = order_[k];
        const NotedEntity& before = note_at(k);
        EntityTable::Slot& slot = slots[k];
        // An entity the step filed is read in its slot while it is still there.
        const auto filed_in = static_cast<EntityTable::Slot>(before.handle - 1);
        // A record parked by the step and never noted since is still out of the store: filing
        // it again would have noted it.
        const bool still_parked = before.removal != 0 && !before.renoted &&
                                  removals_[before.removal - 1]->removed(before.map);
        if (slot != EntityTable::kNoSlot) {
            // Found in its slot above.
        } else if (still_parked) {
        } else if (!before.was_stored() && before.handle != 0 && table.live(filed_in) &&
                   table.at(filed_in).first == id) {
            slot = filed_in;
        } else if (const auto it = table.find(id); it != table.end()) {
            slot = it.slot();
        }
        const bool stored = slot != EntityTable::kNoSlot;
        const bool same_handle = handle_in(slot) == before.handle;
        const bool moved = before.reordered;
        if (before.was_stored() && (!stored || !same_handle || moved)) {
            places_of(k).before = kJournalPlaceWanted;
            ++wanted_before;
        }
        if (stored && (!before.was_stored() || !same_handle || moved)) {
            places_of(k).after = kJournalPlaceWanted;
            ++wanted_after;
        }
        // At most a change and a move of the order, or a removal and an addition.
        if (before.was_stored() && stored && same_handle) {
            records_at_most += moved ? 2 : 1;
        } else {
            records_at_most += (before.was_stored() ? 1 : 0) + (stored ? 1 : 0);
        }
    }
    // Notes waiting for the index that are found by their slots stay so: a reorder of a whole
    // drawing then never builds the index.
    if (wanted_before > 0 && draw_order_before_ && !only_slot_notes_unindexed()) index_notes();
    find_places_before(table, places, wanted_before);
    find_places_after(doc.draw_order, places, wanted_after);
    // Once anything moved, every entity the step moved keeps a record, even one back at its old
    // place: undo and redo place those, and the others keep their order around them, which holds
    // only if no moved entity is left among the others.
    bool order_moved = false;
    for (std::size_t k = 0; any_reordered && k < order_.size(); ++k) {
        if (!note_at(k).reordered) continue;
        const JournalNotePlaces& at = places[k];
        if (at.before != kJournalNoPlace && at.after != kJournalNoPlace && at.before != at.after) {
            order_moved = true;
            break;
        }
    }
    const JournalNotePlaces none;

    // Room for the records the notes can make, and no more: a step of a whole drawing would
    // otherwise move its records at every growth, and the step keeps its room in the history.
    step.reserve(step.size() + records_at_most);
    std::shared_ptr<AddedRecords> added;
    for (std::size_t k = 0; k < order_.size(); ++k) {
        const EntityId& id = order_[k];
        const NotedEntity& before = note_at(k);
        const EntityTable::Slot slot = slots[k];
        const Entity* now = slot == EntityTable::kNoSlot ? nullptr : &table.at(slot).second;
        if (!before.was_stored() && !now) continue;
        const EntityHandle handle = handle_in(slot);
        const JournalNotePlaces& out = places.empty() ? none : places[k];
        // A parked record stored again is the stored one (see note_image), so unchanged; any
        // other use of it beside a stored record needs an image of its own.
        const bool parked_and_back = before.removal != 0 && now && now == image_of(before);
        if (before.removal != 0 && now && !(parked_and_back && handle == before.handle))
            copy_parked(noted_[k]);  // a parked note is never of an added entity
        if (before.was_stored() && now && handle == before.handle) {
            if (before.reals) {
                // Kept by its reals: changed by its map alone since.
                CAD_ASSERT(before.map != 0, "an entity kept by its reals has no map");
                if (!same_mapped_reals(*now, before.reals.data()))
                    step.push_back(Mapped{before.reals, maps_[before.map - 1], id, slot});
            } else if (before.record && !same_entity(*before.record, *now)) {
                if (before.map != 0) {
                    // Filed again by the edit that mapped it.
                    step.push_back(Mapped{before.record, maps_[before.map - 1], id, slot});
                } else {
                    step.push_back(Modified{before.record, images_.copy(*now), id, slot});
                    reindex_entity_at(doc, EntityTable::iterator(&doc.entities, slot));
                }
            }
            if (before.reordered) {
                if (out.before != out.after || order_moved)
                    step.push_back(
                        Reordered{id, record_place(out.before), record_place(out.after)});
            }
            continue;
        }
        // Gone, new, or taken away and filed again under another handle within the step; a
        // record only moved cannot be, as taking it away notes it first.
        CAD_ASSERT(!before.order_only && !before.reals,
                   "an entity moved in the drawing order or mapped changed unseen");
        if (before.removal != 0) {
            step.push_back(Removed{removals_[before.removal - 1], before.map, before.handle,
                                   record_place(out.before)});
        } else if (before.record) {
            step.push_back(Removed{before.record, before.handle, record_place(out.before)});
        }
        if (now) {
            // Changed in place since it was filed: filed again under the box it has now.
            if (before.renoted) reindex_entity_at(doc, EntityTable::iterator(&doc.entities, slot));
            // The store keeps the record: undo hands it over to the step, and no copy is taken.
            if (!added) added = std::make_shared<AddedRecords>(wanted_after);
            step.push_back(Added{added, added->add(id), handle, record_place(out.after), slot});
        }
    }
    reindex_block_users_after(doc, step);
    return step;
}

ScopedJournal::ScopedJournal(Document& doc, ChangeJournal& journal)
    : doc_(doc), journal_(journal), previous_(doc.journal.journal) {
    journal_.outer_ = previous_;
    doc_.journal.journal = &journal;
}

ScopedJournal::~ScopedJournal() {
    CAD_ASSERT(doc_.journal.journal == &journal_, "change journals detached out of order");
    doc_.journal.journal = previous_;
    journal_.outer_ = nullptr;
}

void set_current_layer_name(Document& doc, const std::string& name) {
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", name);
}

}  // namespace cad::core
