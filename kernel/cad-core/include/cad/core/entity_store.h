// Operations of the entity store. Every change of an entity's geometry goes through add,
// replace, remove or reindex, so that the spatial index stays right. The store never fails on
// an unknown id: look-ups answer none and changes do nothing. Before each change it lets an
// attached change journal note what is about to change; that is all it knows of undo.
#pragma once

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cad/core/document.h"

namespace cad::core {

// The stored record, or null. A caller that changes it in place calls reindex_entity after.
// Valid until the next change of the store.
Entity* get_entity(Document& doc, const EntityId& id);
// The record in a live slot of the table, to be changed in place as get_entity's.
Entity& entity_at_slot(Document& doc, EntityTable::Slot slot);
const Entity* get_entity(const Document& doc, const EntityId& id);

// Files the record under the id of its header with the next handle, at the end of the drawing
// order. A record whose id is already stored replaces the stored one in place (same handle,
// same place in the drawing order) instead of being filed twice. The record is moved or copied
// straight into its slot.
EntityId add_entity(Document& doc, Entity&& entity);
EntityId add_entity(Document& doc, const Entity& entity);
// As add_entity, under an id made for the record now (whatever its header held): a copy or a
// piece of another record. Answers the id.
EntityId add_entity_with_new_id(Document& doc, Entity&& entity);

// As add_entity, under a handle the caller gives (a DWG file's own); next_handle is raised past
// it. A handle of 0, or one that another stored entity already has, is replaced by the next
// handle, so that two entities never share one.
EntityId add_entity_with_handle(Document& doc, Entity&& entity, EntityHandle handle);
EntityId add_entity_with_handle(Document& doc, const Entity& entity, EntityHandle handle);
// The same with the record's index box worked out beforehand (entity_index_box_alone, for a
// record that draws no block), so that a reader may work it out on another thread.
EntityId add_entity_with_handle(Document& doc, Entity&& entity, EntityHandle handle,
                                const Bounds& index_box);

// Makes room for `count` more records, so that a reader filing many at once does not grow the
// maps step by step. Changes nothing that can be seen.
void reserve_entities(Document& doc, std::size_t count);
// An operation over many stored entities says so before it starts: the attached journals make
// room for that many notes at once, and the spatial index lets its tree go when that many
// changes would end in a packing anyway.
void expect_entity_changes(Document& doc, std::size_t count);
// Besides, before taking that many out of the drawing: the drawing order lets its index from id
// to place go when they are a large share of it, as keeping it up would cost a look-up per id.
void expect_entity_removals(Document& doc, std::size_t count);

// Puts the record in place of the stored one, keeping handle and drawing order; the record's
// header id is set to `id`. Answers the previous record, or none (and stores nothing) when the
// id is not stored. `hint`: the slot the record is likely in.
std::optional<Entity> replace_entity(Document& doc, const EntityId& id, Entity entity,
                                     EntityTable::Slot hint = EntityTable::kNoSlot);
// The same for a caller that wants the record it replaces no more (a property set on many
// records): an attached journal is handed that record itself as its before-image instead of a
// copy. Whether the id was stored. `hint`: the slot the record is likely in.
bool put_entity(Document& doc, const EntityId& id, Entity entity,
                EntityTable::Slot hint = EntityTable::kNoSlot);

// Takes the record out of every structure. Sets `modified` even for an unknown id. `hint`: the
// slot the record is likely in, where it is looked for first.
std::optional<Entity> remove_entity(Document& doc, const EntityId& id,
                                    EntityTable::Slot hint = EntityTable::kNoSlot);
// The same for a caller that wants the record no more (erasing): an attached journal is handed
// the record itself as its before-image instead of a copy. Whether the id was stored.
// `hint`: the slot the record is likely in (EntityTable::slot_hints), where it is looked for first.
bool drop_entity(Document& doc, const EntityId& id, EntityTable::Slot hint = EntityTable::kNoSlot);

// Files a record taken away earlier again under its old handle, at the end of the drawing order
// (undo and redo). The handle and the id must both be free: they were freed by the removal and
// handles are never given twice.
EntityId restore_entity(Document& doc, Entity entity, EntityHandle handle);

// Takes the entity out of every structure as remove_entity does, but leaves its record parked in
// its table slot (EntityTable::park) for unpark_entity: undo of an added entity puts nothing in
// fresh memory. Answers the slot, or none for an unknown id. `hint`: the slot the record was
// seen in, where it is looked for first.
std::optional<EntityTable::Slot> park_entity(Document& doc, const EntityId& id,
                                             EntityTable::Slot hint = EntityTable::kNoSlot);
// park_entity for the stored record in `slot` (redo of an erase, which undo filed again in its
// slot); false, changing nothing, where the slot holds no record.
bool park_entity_at(Document& doc, EntityTable::Slot slot);
// Files the record parked in the slot again under its old handle, as restore_entity does.
EntityId unpark_entity(Document& doc, EntityTable::Slot slot, EntityHandle handle);

// Moves a stored entity to a place in the drawing order (0 first drawn; a place past the end is
// the end). Answers false for an id not stored.
bool set_draw_order_place(Document& doc, const EntityId& id, std::size_t place);

// Puts each (id, place) at its place in the drawing order, the others keeping their relative
// order: undo and redo put entities they filed again back where they were. Ids must be stored.
// `appended`: the entities placed are the order's last ones, just filed again by undo or redo,
// which spares telling them from the others one by one.
void place_in_draw_order(Document& doc, std::vector<std::pair<EntityId, std::size_t>> places,
                         bool appended = false);

// Files the stored record again under its current box; an unknown id changes nothing.
void reindex_entity(Document& doc, const EntityId& id);
// The same for the record at `it`, a live slot of the table, without looking its id up.
void reindex_entity_at(Document& doc, EntityTable::iterator it);

class RecordMap;
// reindex_entity for a record the caller changed only by applying `map` to it since it took it
// from get_entity: an attached journal keeps the map for the change rather than a copy of the
// record after it (ChangeJournal::note_mapped).
void reindex_mapped_entity(Document& doc, const EntityId& id,
                           const std::shared_ptr<const RecordMap>& map);
// The stored record at `it` changed in place by `map` (a move, turn, scale or mirror), noted for
// an attached journal with the map, and filed again in the spatial index: get_entity, the change
// and reindex_mapped_entity in one, with one look-up of the id for all three.
void map_entity_at(Document& doc, EntityTable::iterator it,
                   const std::shared_ptr<const RecordMap>& map);
// Undo of a mapped change: the stored record at `it` becomes `image` again, assigned in place
// so that its strings and lists keep their room (an undo of a whole drawing's move allocates
// nothing per record), and is filed again.
void put_back_image(Document& doc, EntityTable::iterator it, const Entity& image);
// Undo or redo of a change in place: the same, the record filed again only when more than its
// common properties changed (a property set on a whole drawing keeps every box).
void put_back_record(Document& doc, EntityTable::iterator it, const Entity& image);
// Undo of a mapped change that kept only the reals the map changed (RealsImage::data): they are
// written back into the stored record at `it`, which is as the map made it, and it is filed
// again.
void put_back_reals(Document& doc, EntityTable::iterator it, const double* image);
// `map` applied again to the stored record of `id` (map_entity_at with the look-up). An unknown
// id changes nothing.
void map_entity_again(Document& doc, const EntityId& id,
                      const std::shared_ptr<const RecordMap>& map);

// Files the stored record again under its current box without noting a change: for boxes that
// follow from other records (block references once their definitions are complete). An unknown
// id changes nothing.
void refile_entity_box(Document& doc, const EntityId& id);

// Builds the spatial index's tree now rather than at the first rectangle query: readers call it
// once a drawing is complete.
void pack_spatial_index(const Document& doc);

// How many stored records rectangle queries can find (those with a finite, non-empty box).
std::size_t indexed_entity_count(const Document& doc);

// Stores the entity's references by handle; an empty list removes the entry.
void set_object_references(Document& doc, const EntityId& id, std::vector<ObjectRef> refs);

std::optional<EntityHandle> entity_handle(const Document& doc, const EntityId& id);
// The id of the stored entity that has the handle, or none.
std::optional<EntityId> entity_id_for_handle(const Document& doc, EntityHandle handle);

// The stored records in drawing order; ids without a record are skipped.
std::vector<const Entity*> collect_entities_in_order(const Document& doc);
inline std::vector<const Entity*> all_entities(const Document& doc) {
    return collect_entities_in_order(doc);
}

// What a user sees and works on where the drawing is shown now: the top-level entities of the
// current layout's space. Block-definition members are drawn only through references, and the
// other space's entities belong to another tab; whole-drawing walks and picks of the commands
// must leave both alone, or an edit reaches into a block or an unseen layout.
class CurrentSpace {
public:
    explicit CurrentSpace(const Document& doc);
    bool holds(const Entity& entity) const;

private:
    Space space_;
    std::unordered_set<EntityId, UuidHash> block_members_;
};

// The entities CurrentSpace holds, in drawing order.
std::vector<const Entity*> entities_in_current_space(const Document& doc);

// Records whose box meets the rectangle spanned by the two corners (touching counts), in the
// index's own order: callers that need drawing order impose it. The box is the exact one the
// record was filed under (its entity_index_box), not its rounded filed box.
std::vector<const Entity*> entities_in_rect(const Document& doc, double x1, double y1, double x2,
                                            double y2);
std::vector<EntityId> ids_in_rect(const Document& doc, double x1, double y1, double x2, double y2);
// The same records as their slots in doc.entities, in the index's order.
std::vector<EntityTable::Slot> slots_in_rect(const Document& doc, double x1, double y1, double x2,
                                             double y2);
// The same into `out` (emptied first), whose room a caller asking many rectangles keeps.
void slots_in_rect(const Document& doc, double x1, double y1, double x2, double y2,
                   std::vector<EntityTable::Slot>& out);
// The same slots in increasing order, the order the records sit in memory. A rectangle that
// holds the whole index (a window over everything) reads them from the table in one pass.
std::vector<EntityTable::Slot> slots_in_rect_in_slot_order(const Document& doc, double x1,
                                                           double y1, double x2, double y2);

// The ids of the records in these slots of doc.entities, in drawing order; records the drawing
// order does not hold are left out, and a slot named twice counts once. The answer is written
// into `room` (emptied first), whose memory a caller may hand over from a list it drops.
std::vector<EntityId> ids_in_drawing_order(const Document& doc,
                                           std::vector<EntityTable::Slot> slots,
                                           std::vector<EntityId> room = {});
// The same for slots with their ids beside them (`ids[i]` is the id in `slots[i]`), each slot
// once. Records mostly stand in the drawing order as they stand in the table (as read,
// then appended): the list is then checked against the order in one pass and answered as it is.
std::vector<EntityId> slot_ids_in_drawing_order(const Document& doc,
                                                std::vector<EntityTable::Slot> slots,
                                                std::vector<EntityId> ids);

// A record entities_in_rect answers, and whether the box it was filed under lies wholly inside the
// rectangle: the filed box holds the exact one, so such a record's exact box lies inside too and
// need not be worked out again.
struct RectCandidate {
    const Entity* entity = nullptr;
    bool inside = false;
};
std::vector<RectCandidate> candidates_in_rect(const Document& doc, double x1, double y1, double x2,
                                              double y2);

inline std::size_t entity_count(const Document& doc) { return doc.entities.size(); }

// The ids of the stored hatches, in no order, among them perhaps ids that no longer hold one:
// taken from the whole store once, then kept by the store's operations.
const std::vector<EntityId>& hatch_ids(const Document& doc);

}  // namespace cad::core
