// The entity store: records by id with their handles, drawing order and spatial index.
#include "cad/core/entity_store.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <tsl/robin_set.h>

#include "cad/core/assert.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/reference_extents.h"

namespace cad::core {

namespace {

// Entities placed in the drawing order one by one cost a look-up and a short move each; once
// they are more than one in this many of the drawing, building the order again in one pass is
// cheaper.
constexpr std::size_t kPlacedOneByOneShare = 64;
// Entities filed at once that are more than one in this many of the drawing.
constexpr std::size_t kFiledManyShare = 8;

// Lets an attached journal see the record before it changes, and forgets the definition boxes
// taken from it.
void note_change(Document& doc, const EntityId& id) {
    if (doc.journal.journal) doc.journal.journal->note_entity(doc, id);
    if (doc.block_boxes.members.count(id)) doc.block_boxes.clear();
}

// Lets an attached journal keep the drawing order before a change other than an append.
void note_order(Document& doc) {
    if (doc.journal.journal) doc.journal.journal->note_order(doc);
}

// Files the record just placed under the next free handle.
void file_next_handle(Document& doc, EntityTable::iterator slot) {
    // A drawing read from a file may hold handles at or past its own handle seed: those are
    // passed over, so that two entities never share one.
    EntityHandle h = doc.next_handle == 0 ? 1 : doc.next_handle;
    while (!doc.entities.try_set_handle(slot, h)) h = h + 1 == 0 ? 1 : h + 1;
    doc.next_handle = h + 1 == 0 ? 1 : h + 1;
}

// Keeps the list of hatch ids, once made, a superset of the stored hatches.
void note_hatch(Document& doc, const EntityId& id, const Entity& stored) {
    if (doc.hatch_ids && entity_is<Hatch>(stored)) doc.hatch_ids->push_back(id);
}

// Files a record just placed in the table, and filed under its handle, in the other structures;
// `box`: its index box when the caller has it; `filed`: the box it was filed under before it was
// parked, when that still holds.
EntityId file_new(Document& doc, EntityTable::iterator slot, const Bounds* box,
                  const IndexBox* filed = nullptr) {
    const EntityId id = slot->first;
    note_hatch(doc, id, slot->second);
    CAD_ASSERT(doc.entities.handle_at(slot) != 0, "an entity filed without a handle");
    doc.draw_order.push_back(id);
    if (filed) {
        doc.spatial_index.file(doc.entities, slot.slot(), *filed);
    } else {
        doc.spatial_index.file(doc.entities, slot.slot(),
                               box ? *box : entity_index_box(doc, slot->second));
    }
    doc.extents_dirty = true;
    doc.modified = true;
    return id;
}

}  // namespace

Entity* get_entity(Document& doc, const EntityId& id) {
    // A caller may change the record in place through the pointer.
    note_change(doc, id);
    auto it = doc.entities.find(id);
    return it == doc.entities.end() ? nullptr : &it->second;
}

Entity& entity_at_slot(Document& doc, EntityTable::Slot slot) {
    Entity& record = EntityTable::iterator(&doc.entities, slot)->second;
    note_change(doc, entity_id(record));
    return record;
}

const Entity* get_entity(const Document& doc, const EntityId& id) {
    auto it = doc.entities.find(id);
    return it == doc.entities.end() ? nullptr : &it->second;
}

namespace {

// Builds the record straight in its slot (a copy, or a move of the caller's record): the store's
// one copy of it.
template <typename Record>
EntityId add_record(Document& doc, Record&& entity, EntityHandle handle,
                    const Bounds* box = nullptr, bool new_id = false) {
    const EntityId id = entity_id(entity);
    // One look-up: try_emplace leaves `entity` untouched when the id is already stored.
    auto [slot, added] = doc.entities.try_emplace(std::forward<Record>(entity));
    if (!added) {
        replace_entity(doc, id, Entity(std::forward<Record>(entity)));
        return id;
    }
    // Noted once filed, which spares the journal looking up a record it knows is absent; the
    // journal reads nothing of the new record here.
    if (doc.journal.journal) doc.journal.journal->note_added(doc, id, slot.slot(), new_id);
    if (doc.block_boxes.members.count(id)) doc.block_boxes.clear();
    if (handle == 0 || !doc.entities.try_set_handle(slot, handle)) {
        file_next_handle(doc, slot);
    } else if (doc.next_handle <= handle) {
        doc.next_handle = handle + 1 == 0 ? 1 : handle + 1;
    }
    return file_new(doc, slot, box);
}

}  // namespace

EntityId add_entity(Document& doc, Entity&& entity) {
    return add_record(doc, std::move(entity), 0);
}

EntityId add_entity(Document& doc, const Entity& entity) { return add_record(doc, entity, 0); }

EntityId add_entity_with_new_id(Document& doc, Entity&& entity) {
    entity_props(entity).id = EntityId::random();
    return add_record(doc, std::move(entity), 0, nullptr, true);
}

EntityId add_entity_with_handle(Document& doc, Entity&& entity, EntityHandle handle) {
    return add_record(doc, std::move(entity), handle);
}

EntityId add_entity_with_handle(Document& doc, const Entity& entity, EntityHandle handle) {
    return add_record(doc, entity, handle);
}

EntityId add_entity_with_handle(Document& doc, Entity&& entity, EntityHandle handle,
                                const Bounds& index_box) {
    // What a record draws from block definitions is only known here.
    const Bounds* box = draws_from_blocks(entity) ? nullptr : &index_box;
    return add_record(doc, std::move(entity), handle, box);
}

void reserve_entities(Document& doc, std::size_t count) {
    const std::size_t total = doc.entities.size() + count;
    // Filing that many more appends them to the drawing order: keeping its index of ids up
    // entry by entry costs more than building it once at the next look-up by id, which undo of
    // the appends (taking the last one each time) never needs.
    if (count * kFiledManyShare > doc.draw_order.size()) doc.draw_order.forget_index();
    doc.entities.reserve(total);
    doc.draw_order.reserve(total);
}

void expect_entity_changes(Document& doc, std::size_t count) {
    if (doc.journal.journal) doc.journal.journal->expect_entities(count);
    doc.spatial_index.expect_changes(count);
}

void expect_entity_removals(Document& doc, std::size_t count) {
    if (count * kFiledManyShare > doc.draw_order.size()) doc.draw_order.forget_index();
}

namespace {

// Whether the two records differ at most in their common properties: `worn` wears the other's
// properties while the two are compared, and has its own back after.
bool same_but_properties(Entity& worn, const Entity& other) {
    if (worn.index() != other.index()) return false;
    EntityProperties props = entity_props(other);
    std::swap(entity_props(worn), props);
    const bool same = worn == other;
    std::swap(entity_props(worn), props);
    return same;
}

// Whether the stored record keeps its filed box under the incoming one: both differ at most in
// their common properties (layer, colour, linetype, ...), which no box depends on, and neither
// draws from blocks, whose boxes may have changed since it was filed. A property set on a whole
// drawing, and its undo and redo, then work out no box again, arcs' and texts' included.
bool keeps_filed_box(const Entity& stored, Entity& incoming) {
    return !draws_from_blocks(stored) && same_but_properties(incoming, stored);
}
// The same for an incoming image that stays as it is.
bool keeps_filed_box_under(Entity& stored, const Entity& image) {
    return !draws_from_blocks(stored) && same_but_properties(stored, image);
}

}  // namespace

std::optional<Entity> replace_entity(Document& doc, const EntityId& id, Entity entity,
                                     EntityTable::Slot hint) {
    note_change(doc, id);
    auto it = doc.entities.find(id, hint);
    if (it == doc.entities.end()) return std::nullopt;
    entity_props(entity).id = id;
    const bool same_box = keeps_filed_box(it->second, entity);
    const Bounds box = same_box ? Bounds{} : entity_index_box(doc, entity);
    Entity previous = std::exchange(it->second, std::move(entity));
    if (!entity_is<Hatch>(previous)) note_hatch(doc, id, it->second);
    if (!same_box) doc.spatial_index.file(doc.entities, it.slot(), box);
    doc.extents_dirty = true;
    doc.modified = true;
    return previous;
}

bool put_entity(Document& doc, const EntityId& id, Entity entity, EntityTable::Slot hint) {
    ChangeJournal* journal = doc.journal.journal;
    auto it = doc.entities.find(id, hint);
    if (!journal || it == doc.entities.end())
        return replace_entity(doc, id, std::move(entity)).has_value();
    if (doc.block_boxes.members.count(id)) doc.block_boxes.clear();
    entity_props(entity).id = id;
    const bool same_box = keeps_filed_box(it->second, entity);
    const Bounds box = same_box ? Bounds{} : entity_index_box(doc, entity);
    Entity previous = std::exchange(it->second, std::move(entity));
    if (!entity_is<Hatch>(previous)) note_hatch(doc, id, it->second);
    journal->note_taken(doc, id, std::move(previous), doc.entities.handle_at(it), it.slot());
    if (!same_box) doc.spatial_index.file(doc.entities, it.slot(), box);
    doc.extents_dirty = true;
    doc.modified = true;
    return true;
}

std::optional<Entity> remove_entity(Document& doc, const EntityId& id_ref, EntityTable::Slot hint) {
    // A copy: the caller may pass an element of the drawing order, which shifts below.
    const EntityId id = id_ref;
    note_change(doc, id);
    doc.draw_order.erase(id, [&](std::size_t place) {
        if (doc.journal.journal) doc.journal.journal->note_removal(doc, id, place);
    });
    auto it = doc.entities.find(id, hint);
    if (it != doc.entities.end()) doc.spatial_index.unfile(doc.entities, it.slot());
    doc.modified = true;
    if (it == doc.entities.end()) return std::nullopt;
    Entity removed = doc.entities.take(it);
    // The list is made again when next asked for: taking each hatch out of it by a search
    // would make erasing many hatches cost their number squared.
    if (doc.hatch_ids && entity_is<Hatch>(removed)) doc.hatch_ids.reset();
    doc.extents_dirty = true;
    return removed;
}

bool drop_entity(Document& doc, const EntityId& id_ref, EntityTable::Slot hint) {
    const EntityId id = id_ref;
    ChangeJournal* journal = doc.journal.journal;
    auto it = doc.entities.find(id, hint);
    if (!journal || it == doc.entities.end()) return remove_entity(doc, id).has_value();
    if (doc.block_boxes.members.count(id)) doc.block_boxes.clear();
    const EntityHandle handle = doc.entities.handle_at(it);
    const bool hatch = entity_is<Hatch>(it->second);
    // The record stays where it lies, parked, and the journal holds it there: erasing a whole
    // drawing moves no record and takes no fresh memory for them. A journal that has an older
    // image of it lets it go. Noted while the record is still stored, and before its place goes:
    // the journal tells a removal from the start by the note.
    const bool held = journal->note_parking(doc, id, it.slot(), handle);
    if (held) {
        doc.spatial_index.park(doc.entities, it.slot());
        doc.entities.park(it);
    } else {
        doc.spatial_index.unfile(doc.entities, it.slot());
        doc.entities.erase(it);
    }
    doc.draw_order.erase(id, [&](std::size_t place) { journal->note_removal(doc, id, place); });
    if (doc.hatch_ids && hatch) doc.hatch_ids.reset();
    doc.extents_dirty = true;
    doc.modified = true;
    return true;
}

EntityId restore_entity(Document& doc, Entity entity, EntityHandle handle) {
    const EntityId id = entity_id(entity);
    CAD_ASSERT(handle != 0 && !doc.entities.has_handle(handle),
               "an entity restored under a handle that is taken");
    note_change(doc, id);
    auto [slot, added] = doc.entities.try_emplace(std::move(entity));
    CAD_ASSERT(added, "an entity restored under an id that is stored");
    if (doc.next_handle <= handle) doc.next_handle = handle + 1 == 0 ? 1 : handle + 1;
    doc.entities.set_handle(slot, handle);
    return file_new(doc, slot, nullptr);
}

std::optional<EntityTable::Slot> park_entity(Document& doc, const EntityId& id_ref,
                                             EntityTable::Slot hint) {
    const EntityId id = id_ref;  // the caller may pass an element of the drawing order
    note_change(doc, id);
    doc.draw_order.erase(id, [&](std::size_t place) {
        if (doc.journal.journal) doc.journal.journal->note_removal(doc, id, place);
    });
    doc.modified = true;
    const auto it = doc.entities.find(id, hint);
    if (it == doc.entities.end()) return std::nullopt;
    doc.spatial_index.park(doc.entities, it.slot());
    if (doc.hatch_ids && entity_is<Hatch>(it->second)) doc.hatch_ids.reset();
    doc.extents_dirty = true;
    return doc.entities.park(it);
}

bool park_entity_at(Document& doc, EntityTable::Slot slot) {
    if (!doc.entities.live(slot)) return false;
    const EntityId id = doc.entities.at(slot).first;
    note_change(doc, id);
    doc.draw_order.erase(id, [&](std::size_t place) {
        if (doc.journal.journal) doc.journal.journal->note_removal(doc, id, place);
    });
    doc.modified = true;
    const EntityTable::const_iterator it(&doc.entities, slot);
    doc.spatial_index.park(doc.entities, slot);
    if (doc.hatch_ids && entity_is<Hatch>(it->second)) doc.hatch_ids.reset();
    doc.extents_dirty = true;
    doc.entities.park(it);
    return true;
}

EntityId unpark_entity(Document& doc, EntityTable::Slot slot, EntityHandle handle) {
    const Entity* parked = doc.entities.parked_record(slot);
    CAD_ASSERT(parked, "an entity filed again from a slot that parks none");
    CAD_ASSERT(handle != 0 && !doc.entities.has_handle(handle),
               "an entity restored under a handle that is taken");
    note_change(doc, entity_id(*parked));
    IndexBox kept;
    const auto it = doc.entities.unpark(slot, &kept);
    if (doc.next_handle <= handle) doc.next_handle = handle + 1 == 0 ? 1 : handle + 1;
    doc.entities.set_handle(it, handle);
    // The record is as it was parked, and so is the box it draws in, unless it draws from block
    // definitions, which may have changed meanwhile.
    return file_new(doc, it, nullptr, draws_from_blocks(it->second) ? nullptr : &kept);
}

bool set_draw_order_place(Document& doc, const EntityId& id_ref, std::size_t place) {
    const EntityId id = id_ref;  // the caller may pass an element of the drawing order
    if (!doc.draw_order.contains(id)) return false;
    if (doc.journal.journal) doc.journal.journal->note_reorder(doc, id);
    doc.draw_order.erase(id);
    doc.draw_order.insert(place, id);  // a place past the end appends
    doc.modified = true;
    return true;
}

void place_in_draw_order(Document& doc, std::vector<std::pair<EntityId, std::size_t>> places,
                         bool appended) {
    if (places.empty()) return;
    // Undo gathers a step's places from its last record back: often in order already, either way.
    const auto by_place = [](const auto& a, const auto& b) { return a.second < b.second; };
    if (std::is_sorted(places.rbegin(), places.rend(), by_place))
        std::reverse(places.begin(), places.end());
    else if (!std::is_sorted(places.begin(), places.end(), by_place))
        std::sort(places.begin(), places.end(), by_place);
    // Places a few apart are reached by walking the order on, not each looked up.
    constexpr std::size_t kWalkReach = 16;
    bool in_place = true;
    DrawOrder::const_iterator walk;
    std::size_t walked_to = 0;
    for (const auto& [id, at] : places) {
        if (at >= doc.draw_order.size()) {
            in_place = false;
            break;
        }
        if (walk != DrawOrder::const_iterator() && at > walked_to && at - walked_to <= kWalkReach) {
            for (; walked_to < at; ++walked_to) ++walk;
        } else {
            walk = doc.draw_order.at_place(at);
        }
        walked_to = at;
        if (!(*walk == id)) {
            in_place = false;
            break;
        }
    }
    if (in_place) return;
    note_order(doc);
    if (doc.journal.journal) {
        std::vector<EntityId> ids;
        ids.reserve(places.size());
        for (const auto& [id, at] : places) ids.push_back(id);
        doc.journal.journal->note_reorders(doc, ids);
    }
    if (places.size() * kPlacedOneByOneShare <= doc.draw_order.size()) {
        // Few entities move (an undo puts back what a step removed, now filed at the end): each
        // is taken out and put in at its place, which costs what moves, not the drawing.
        for (const auto& [id, at] : places) {
            const bool was_placed = doc.draw_order.erase(id).has_value();
            CAD_ASSERT(was_placed, "an entity placed that is not in the order");
        }
        std::size_t after_previous = 0;
        for (const auto& [id, at] : places) {
            const std::size_t place = std::min(std::max(at, after_previous), doc.draw_order.size());
            doc.draw_order.insert(place, id);
            after_previous = place + 1;
        }
        return;
    }
    // Each place counts in the order being built, so that placing the entities from the lowest
    // place up gives each one exactly its place; the others keep their relative order.
    std::vector<EntityId> order;
    order.reserve(doc.draw_order.size());
    if (places.size() == doc.draw_order.size()) {
        // Every entity placed (the whole drawing's order changed and taken back): the order is
        // the places', with no others to pass over and no set of those placed.
        for (const auto& [id, at] : places) order.push_back(id);
        doc.draw_order.assign(order.begin(), order.end());
        return;
    }
    auto next = doc.draw_order.begin();
    tsl::robin_set<EntityId, UuidHash> moving;
    // With `appended`, the others are the ones before them: no set of the placed ids is needed
    // to pass them over, which for a whole drawing erased and restored is tens of megabytes.
    CAD_ASSERT(places.size() <= doc.draw_order.size(), "more entities placed than ordered");
    std::size_t others = doc.draw_order.size() - places.size();
    if (!appended) {
        moving.reserve(places.size());
        for (const auto& [id, at] : places) moving.insert(id);
    }
    auto take_rest_until = [&](std::size_t size) {
        if (appended) {
            for (; order.size() < size && others > 0; ++next, --others) order.push_back(*next);
            return;
        }
        for (; order.size() < size && next != doc.draw_order.end(); ++next) {
            if (!moving.count(*next)) order.push_back(*next);
        }
    };
    for (const auto& [id, at] : places) {
        take_rest_until(at);
        order.push_back(id);
    }
    take_rest_until(doc.draw_order.size());
    CAD_ASSERT(order.size() == doc.draw_order.size(), "placing entities lost or doubled some");
    // A permutation of the same ids: the handle maps and the spatial index stay as they are.
    doc.draw_order.assign(order.begin(), order.end());
}

void reindex_entity(Document& doc, const EntityId& id) {
    note_change(doc, id);
    auto it = doc.entities.find(id);
    if (it == doc.entities.end()) return;
    doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
    doc.extents_dirty = true;
    doc.modified = true;
}

void reindex_entity_at(Document& doc, EntityTable::iterator it) {
    note_change(doc, it->first);
    doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
    doc.extents_dirty = true;
    doc.modified = true;
}

void reindex_mapped_entity(Document& doc, const EntityId& id,
                           const std::shared_ptr<const RecordMap>& map) {
    auto it = doc.entities.find(id);
    if (it == doc.entities.end()) return;
    // Noted by get_entity already; a second note would make the journal doubt its image.
    if (doc.journal.journal) doc.journal.journal->note_mapped(id, map);
    doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
    doc.extents_dirty = true;
    doc.modified = true;
}

void map_entity_at(Document& doc, EntityTable::iterator it,
                   const std::shared_ptr<const RecordMap>& map) {
    const EntityId id = it->first;
    if (ChangeJournal* journal = doc.journal.journal)
        journal->note_mapping(doc, id, it.slot(), it->second, doc.entities.handle_at(it), map);
    if (doc.block_boxes.members.count(id)) doc.block_boxes.clear();
    map->apply(it->second);
    doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
    doc.extents_dirty = true;
    doc.modified = true;
}

void put_back_image(Document& doc, EntityTable::iterator it, const Entity& image) {
    const EntityId id = it->first;
    if (ChangeJournal* journal = doc.journal.journal) journal->note_entity(doc, id);
    if (doc.block_boxes.members.count(id)) doc.block_boxes.clear();
    const bool was_hatch = entity_is<Hatch>(it->second);
    it->second = image;
    entity_props(it->second).id = id;
    if (!was_hatch) note_hatch(doc, id, it->second);
    doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
    doc.extents_dirty = true;
    doc.modified = true;
}

void put_back_record(Document& doc, EntityTable::iterator it, const Entity& image) {
    const EntityId id = it->first;
    note_change(doc, id);
    const bool same_box = keeps_filed_box_under(it->second, image);
    const bool was_hatch = entity_is<Hatch>(it->second);
    it->second = image;
    entity_props(it->second).id = id;
    if (!was_hatch) note_hatch(doc, id, it->second);
    if (!same_box)
        doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
    doc.extents_dirty = true;
    doc.modified = true;
}

void put_back_reals(Document& doc, EntityTable::iterator it, const double* image) {
    const EntityId id = it->first;
    if (ChangeJournal* journal = doc.journal.journal) journal->note_entity(doc, id);
    if (doc.block_boxes.members.count(id)) doc.block_boxes.clear();
    put_mapped_reals(it->second, image);
    doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
    doc.extents_dirty = true;
    doc.modified = true;
}

void map_entity_again(Document& doc, const EntityId& id,
                      const std::shared_ptr<const RecordMap>& map) {
    const auto it = doc.entities.find(id);
    if (it != doc.entities.end()) map_entity_at(doc, it, map);
}

void refile_entity_box(Document& doc, const EntityId& id) {
    auto it = doc.entities.find(id);
    if (it == doc.entities.end()) return;
    doc.spatial_index.file(doc.entities, it.slot(), entity_index_box(doc, it->second));
}

void pack_spatial_index(const Document& doc) { doc.spatial_index.pack(doc.entities); }

std::size_t indexed_entity_count(const Document& doc) {
    return doc.spatial_index.tree_size(doc.entities);
}

void set_object_references(Document& doc, const EntityId& id, std::vector<ObjectRef> refs) {
    if (refs.empty()) {
        doc.object_references.erase(id);
    } else {
        doc.object_references[id] = std::move(refs);
    }
}

std::optional<EntityHandle> entity_handle(const Document& doc, const EntityId& id) {
    const EntityHandle h = doc.entities.handle_of(id);
    if (h == 0) return std::nullopt;
    return h;
}

std::optional<EntityId> entity_id_for_handle(const Document& doc, EntityHandle handle) {
    auto it = doc.entities.find_handle(handle);
    if (it == doc.entities.end()) return std::nullopt;
    return it->first;
}

const std::vector<EntityId>& hatch_ids(const Document& doc) {
    if (!doc.hatch_ids) {
        doc.hatch_ids.emplace();
        for (const auto& [id, record] : doc.entities) {
            if (entity_is<Hatch>(record)) doc.hatch_ids->push_back(id);
        }
    }
    return *doc.hatch_ids;
}

std::vector<const Entity*> collect_entities_in_order(const Document& doc) {
    std::vector<const Entity*> out;
    out.reserve(doc.draw_order.size());
    for (const EntityId& id : doc.draw_order) {
        if (const Entity* e = get_entity(doc, id)) out.push_back(e);
    }
    return out;
}

CurrentSpace::CurrentSpace(const Document& doc) {
    const Layout& layout = current_layout(doc.layouts);
    space_ = layout.is_model ? Space::model() : Space::paper(layout.id);
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        block_members_.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
}

bool CurrentSpace::holds(const Entity& entity) const {
    const EntityProperties& props = entity_props(entity);
    return props.space == space_ && block_members_.count(props.id) == 0;
}

std::vector<const Entity*> entities_in_current_space(const Document& doc) {
    const CurrentSpace here(doc);
    std::vector<const Entity*> out;
    out.reserve(doc.draw_order.size());
    for (const EntityId& id : doc.draw_order) {
        const Entity* e = get_entity(doc, id);
        if (e && here.holds(*e)) out.push_back(e);
    }
    return out;
}

// The index files boxes rounded outward to floats, so it also offers records that come within a
// float step of the rectangle without meeting it (0.06 units at a million): a candidate the
// rounding leaves in doubt is decided by its exact box, so that answers do not depend on where
// floats fall.
std::vector<EntityTable::Slot> slots_in_rect(const Document& doc, double x1, double y1, double x2,
                                             double y2) {
    std::vector<EntityTable::Slot> slots;
    slots_in_rect(doc, x1, y1, x2, y2, slots);
    return slots;
}

void slots_in_rect(const Document& doc, double x1, double y1, double x2, double y2,
                   std::vector<EntityTable::Slot>& slots) {
    slots.clear();
    doc.spatial_index.query(doc.entities, x1, y1, x2, y2, slots);
    // As the index orders the corners, a not-a-number one giving way to the other.
    const double lo_x = std::fmin(x1, x2), hi_x = std::fmax(x1, x2);
    const double lo_y = std::fmin(y1, y2), hi_y = std::fmax(y1, y2);
    std::erase_if(slots, [&](EntityTable::Slot s) {
        if (doc.entities.box_at(s).surely_meets(lo_x, lo_y, hi_x, hi_y)) return false;
        const Bounds b = entity_index_box(doc, doc.entities.at(s).second);
        return !(b.min_x <= hi_x && lo_x <= b.max_x && b.min_y <= hi_y && lo_y <= b.max_y);
    });
}

std::vector<EntityTable::Slot> slots_in_rect_in_slot_order(const Document& doc, double x1,
                                                           double y1, double x2, double y2) {
    const EntityTable& table = doc.entities;
    if (doc.spatial_index.holds_whole_tree(table, x1, y1, x2, y2)) {
        // Every filed box lies inside, so every exact box does too: each live slot with a
        // filed box, read in order rather than through the tree, which visits them scattered.
        std::vector<EntityTable::Slot> slots;
        slots.reserve(table.size());
        const IndexBoxes& boxes = table.boxes();
        for (EntityTable::Slot s = 0; s < table.slot_end(); ++s) {
            const IndexBox& b = boxes[s];
            if (table.live(s) && b.min_x <= b.max_x && b.min_y <= b.max_y) slots.push_back(s);
        }
        return slots;
    }
    std::vector<EntityTable::Slot> slots = slots_in_rect(doc, x1, y1, x2, y2);
    if (slots.size() * 16 >= table.slot_end()) {
        // Many: marked and read back, which costs less than sorting them.
        std::vector<std::uint8_t> found(table.slot_end(), 0);
        for (const EntityTable::Slot s : slots) found[s] = 1;
        slots.clear();
        for (EntityTable::Slot s = 0; s < found.size(); ++s) {
            if (found[s]) slots.push_back(s);
        }
    } else {
        std::sort(slots.begin(), slots.end());
    }
    return slots;
}

std::vector<EntityId> ids_in_rect(const Document& doc, double x1, double y1, double x2, double y2) {
    const std::vector<EntityTable::Slot> slots = slots_in_rect(doc, x1, y1, x2, y2);
    std::vector<EntityId> ids;
    ids.reserve(slots.size());
    for (const EntityTable::Slot s : slots) ids.push_back(doc.entities.at(s).first);
    return ids;
}

std::vector<const Entity*> entities_in_rect(const Document& doc, double x1, double y1, double x2,
                                            double y2) {
    const std::vector<EntityTable::Slot> slots = slots_in_rect(doc, x1, y1, x2, y2);
    std::vector<const Entity*> out;
    out.reserve(slots.size());
    for (const EntityTable::Slot s : slots) out.push_back(&doc.entities.at(s).second);
    return out;
}

std::vector<RectCandidate> candidates_in_rect(const Document& doc, double x1, double y1, double x2,
                                              double y2) {
    const std::vector<EntityTable::Slot> slots = slots_in_rect(doc, x1, y1, x2, y2);
    const double lo_x = std::fmin(x1, x2), hi_x = std::fmax(x1, x2);
    const double lo_y = std::fmin(y1, y2), hi_y = std::fmax(y1, y2);
    std::vector<RectCandidate> out;
    out.reserve(slots.size());
    for (const EntityTable::Slot s : slots) {
        const IndexBox& b = doc.entities.box_at(s);
        const bool inside =
            lo_x <= b.min_x && b.max_x <= hi_x && lo_y <= b.min_y && b.max_y <= hi_y;
        out.push_back({&doc.entities.at(s).second, inside});
    }
    return out;
}

std::vector<EntityId> ids_in_drawing_order(const Document& doc,
                                           std::vector<EntityTable::Slot> slots,
                                           std::vector<EntityId> room) {
    const EntityTable& table = doc.entities;
    const DrawOrder& order = doc.draw_order;
    std::vector<EntityId> ids = std::move(room);
    ids.clear();
    if (slots.empty()) return ids;
    if (slots.size() * 4 >= order.size()) {
        // Much of the drawing: one walk of the drawing order keeps the marked records. Records
        // mostly sit in the table in the order they are drawn (as read, then appended), so each
        // id is first compared with the record after the last one found, which reads the table
        // in order; only an id out of that order is looked up in the table's index, its buckets
        // fetched a few ids ahead while such look-ups go on.
        std::vector<std::uint8_t> marked(table.slot_end(), 0);
        for (const EntityTable::Slot s : slots) marked[s] = 1;
        ids.reserve(slots.size());
        constexpr int kAhead = 16;
        auto ahead = order.begin();
        for (int i = 0; i < kAhead && ahead != order.end(); ++i) ++ahead;
        EntityTable::Slot next = 0;
        bool looking_up = true;
        for (const EntityId& id : order) {
            if (ahead != order.end()) {
                if (looking_up) table.prefetch_buckets(*ahead, 0);
                ++ahead;
            }
            EntityTable::Slot s = next;
            looking_up = !(table.live(s) && table.at(s).first == id);
            if (looking_up) {
                const auto it = table.find(id);
                if (it == table.end()) continue;
                s = it.slot();
            }
            next = s + 1;
            if (!marked[s]) continue;
            marked[s] = 0;
            ids.push_back(id);
        }
        return ids;
    }
    // A few: each placed through the order's index, then sorted by place.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    std::vector<std::pair<DrawOrder::size_type, EntityId>> placed;
    placed.reserve(slots.size());
    for (const EntityTable::Slot s : slots) {
        const EntityId& id = table.at(s).first;
        if (const auto place = order.place_of(id)) placed.emplace_back(*place, id);
    }
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ids.reserve(placed.size());
    for (const auto& p : placed) ids.push_back(p.second);
    return ids;
}

std::vector<EntityId> slot_ids_in_drawing_order(const Document& doc,
                                                std::vector<EntityTable::Slot> slots,
                                                std::vector<EntityId> ids) {
    CAD_ASSERT(slots.size() == ids.size(), "each slot needs its id beside it");
    const EntityTable& table = doc.entities;
    const DrawOrder& order = doc.draw_order;
    // A few records are placed through the order's index instead.
    if (slots.size() * 4 < order.size()) return ids_in_drawing_order(doc, std::move(slots));
    // The order's ids are compared with the list's next one; an id that is not the next is
    // looked up, and the list is taken as it is only if that record is not in it at all.
    std::vector<std::uint8_t> marked;  // made at the first id out of step
    std::size_t next = 0;
    bool in_step = true;
    for (const EntityId& id : order) {
        if (next < ids.size() && ids[next] == id) {
            ++next;
            continue;
        }
        if (marked.empty()) {
            marked.assign(table.slot_end(), 0);
            for (const EntityTable::Slot s : slots) marked[s] = 1;
        }
        const auto it = table.find(id);
        if (it != table.end() && marked[it.slot()]) {
            in_step = false;
            break;
        }
    }
    if (in_step && next == ids.size()) return ids;
    return ids_in_drawing_order(doc, std::move(slots), std::move(ids));
}

}  // namespace cad::core
