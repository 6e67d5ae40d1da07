// The page's entity records: one entity as a DisplayItem (common keys, the kind's keys and their
// copy under "geometry"), and the items a block reference shows, expanded cell by cell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"
#include "cad/geom/hatch_edges.h"
#include "cad/render/display_item.h"
#include "cad/render/drawing_context.h"

namespace cad::render {

// What a block reference adds to the item of a member it shows: the item's id, the reference's
// id and, when the reference is clipped, its clip boundary as JSON (else empty).
struct ReferenceMember {
    std::string_view id;
    std::string_view insert_id;
    std::string_view clip;
};

// Receives items one at a time; the item is only valid during the call.
class ItemSink {
public:
    virtual ~ItemSink() = default;
    virtual void item(const DisplayItem& item) = 0;
    // A sink that can write an entity's item straight from the record writes it and answers
    // true, which spares building the item; otherwise the item is built and handed to item().
    // `member` is null for an entity of the drawing itself.
    virtual bool entity(const DrawingContext&, const core::Entity&, const ReferenceMember*) {
        return false;
    }
};

// The display type name: the kind's name, "Text" for attribute definitions, "TABLE" for tables.
const char* display_type_name(const core::Entity& entity);

// Fills `out` (cleared first) with the entity's record.
void entity_json_value(const DrawingContext& ctx, const core::Entity& entity, DisplayItem& out);

// Adds a hatch's loop edges to its item as "boundaryEdges" (nothing when no loop has any): per
// loop, runs of points {"p": [x, y, ...]} and arcs {"a": [cx, cy, mx, my, ratio, start, sweep]}.
void write_boundary_edges(const std::vector<geom::LoopEdges>& loops, DisplayItem& item);

// Hands the sink every item the insert shows: nothing beyond depth 16 or without its block
// definition. Items get ids unique within one list: the member's id behind the chain of inserts
// that placed it ("{insert}:{member}"), with the cell suffix "-{row}-{column}" of an array insert.
void entity_json_with_blocks(const DrawingContext& ctx, const core::BlockEntity& insert, int depth,
                             const core::Matrix4& parent, ItemSink& sink);
// Walks the insert as entity_json_with_blocks does and spends the context's expansion budget the
// same way, without building any item.
void count_expansion(const DrawingContext& ctx, const core::BlockEntity& insert);

// The page's record of one entity (entity_json of the engine): the item keys, and for inserts
// "block_name" and, for external references, "xref_name".
std::string entity_record_json(const DrawingContext& ctx, const core::Entity& entity);

}  // namespace cad::render
