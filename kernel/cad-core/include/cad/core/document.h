// The drawing the kernel holds: the entity store (records by id, drawing order, DXF handles,
// references between entities, the spatial index, cached extents and change flags), the
// system variables, the named tables and the open transactions. The data version the page reads
// belongs to the engine, not to the document.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tsl/robin_map.h>

#include "cad/core/block_definition.h"
#include "cad/core/dictionary.h"
#include "cad/core/dimension_as_read.h"
#include "cad/core/entity.h"
#include "cad/core/entity_table.h"
#include "cad/core/foreign_record.h"
#include "cad/core/geometry.h"
#include "cad/core/hatch_as_read.h"
#include "cad/core/ids.h"
#include "cad/core/journal_hook.h"
#include "cad/core/layer.h"
#include "cad/core/layout.h"
#include "cad/core/mline_style.h"
#include "cad/core/spatial_index.h"
#include "cad/core/style_records.h"
#include "cad/core/symbol_table.h"
#include "cad/core/sys_vars.h"
#include "cad/core/transaction.h"
#include "cad/core/ucs.h"
#include "cad/core/view_records.h"
#include "cad/core/xref.h"

namespace cad::core {

// The drawing's summary information; empty in a new document, filled by the DXF reader.
struct SummaryInfo {
    std::string title;
    std::string subject;
    std::string author;
    std::string keywords;
    std::string comments;
    std::string last_saved_by;
    std::string hyperlink_base;
    std::uint32_t revision_number = 0;

    bool operator==(const SummaryInfo&) const = default;
};

// The boxes of block definitions in their own units, as the spatial index last used them for
// references, and the members they were taken from: a change of any of those members, or of the
// block table, empties it. Derived data: documents compare equal whatever it holds.
struct BlockBoxCache {
    std::unordered_map<std::string, std::optional<Bounds>> local;
    std::unordered_set<EntityId, UuidHash> members;

    void clear() {
        local.clear();
        members.clear();
    }
    bool operator==(const BlockBoxCache&) const { return true; }
};

struct Document {
    // ---- Entity store. Change it only through the operations of entity_store.h, so that the
    // handle maps, the drawing order and the spatial index stay in step. ----

    // Records in dense slots, each with its handle; iteration follows the slots (no meaning),
    // ordered answers follow draw_order.
    EntityTable entities;
    // First drawn first; a new entity is appended.
    std::vector<EntityId> draw_order;
    tsl::robin_map<EntityHandle, EntityId> handle_to_id;
    // The handle the next added entity gets; handles are never reused and 0 is never given.
    EntityHandle next_handle = 1;
    // References by handle that an entity holds to other objects; no entry when it has none.
    std::unordered_map<EntityId, std::vector<ObjectRef>> object_references;
    SpatialIndex spatial_index;
    mutable BlockBoxCache block_boxes;
    // The ids of every stored hatch (and perhaps of records that were hatches once), so that the
    // check for hatches following an edited boundary does not walk the whole drawing; none until
    // first asked for (hatch_ids in entity_store.h).
    mutable std::optional<std::vector<EntityId>> hatch_ids;
    // The drawing's box as last computed by the extents computation, stale while extents_dirty.
    std::optional<Bounds> extents_cache;
    bool extents_dirty = true;
    // Changed since the document was made.
    bool modified = false;
    // The change journal the engine attaches around a command step; none otherwise.
    JournalHook journal;

    SysVars sys_vars;

    // ---- Named tables (new_document fills them; a default-built document already keeps the
    // reserved names, the model layout and the World UCS). ----
    SymbolTable<Linetype> linetypes{{"Continuous"}};
    SymbolTable<TextStyle> text_styles{{"Standard"}};
    SymbolTable<DimStyle> dim_styles{{"Standard", "ISO-25"}};
    BlockTable block_definitions = new_block_table();
    SymbolTable<NamedView> views{{"*ACTIVE"}};
    SymbolTable<VPort> vports{{"*ACTIVE"}};
    LayerTable layers{{"0"}};
    MaterialTable materials;
    MLineStyleTable mline_styles;
    std::string current_mline_style = "Standard";
    // Given to every new multileader; nothing changes it.
    std::string current_mleader_style = "Standard";
    UcsTable ucs = new_ucs_table();
    AnnotationScales annotation_scales;
    LayoutList layouts = new_layout_list();

    BlockAttributeDefinitions block_attribute_definitions;
    std::map<std::string, DynamicBlockData> dynamic_blocks;
    std::map<std::string, Group> groups;
    XrefTable xrefs;
    DictionaryStore dictionaries;

    // The drawing's file name, read by the file-name fields; none in a new document.
    std::optional<std::string> file_name;

    SummaryInfo summary;

    // Entities of kinds the kernel does not model, in file order, written back on saving.
    std::vector<ForeignEntity> foreign_entities;
    // Objects of kinds the kernel does not model, in file order, written back on saving.
    std::vector<ForeignObject> foreign_objects;
    // Dimensions by id as their file wrote them; an entry whose dimension has changed since is
    // ignored, so edits and undo need not touch it.
    std::unordered_map<EntityId, DimensionAsRead> dimensions_as_read;
    // Hatches by id with their boundary paths as their file wrote them; an entry whose hatch's
    // loops have changed since is ignored.
    std::unordered_map<EntityId, HatchAsRead> hatches_as_read;

    // Open transactions, innermost last.
    std::vector<Transaction> transactions;

    bool operator==(const Document&) const = default;
};

}  // namespace cad::core
