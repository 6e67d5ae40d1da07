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

#include "cad/core/as_read_table.h"
#include "cad/core/block_definition.h"
#include "cad/core/dictionary.h"
#include "cad/core/dimension_as_read.h"
#include "cad/core/draw_order.h"
#include "cad/core/entity.h"
#include "cad/core/entity_table.h"
#include "cad/core/foreign_record.h"
#include "cad/core/geometry.h"
#include "cad/core/hatch_as_read.h"
#include "cad/core/ids.h"
#include "cad/core/journal_hook.h"
#include "cad/core/journaled.h"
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

// A variable of the header a drawing was read from that no other member holds, as the file wrote
// it: its name ($ included) and its group pairs, so that saving writes it back.
struct HeaderVariable {
    std::string name;
    std::vector<std::pair<std::int16_t, std::string>> pairs;
    bool operator==(const HeaderVariable&) const = default;
};

// Every member is one of four kinds, and document_members.cpp fails to build when a member is
// added without saying which: the entity store (changed only by entity_store.h, which notes each
// record with the attached change journal), a named table (changed by table_edit.h, which notes
// each entry), a Journaled collection (changed only through edit_member, which notes its
// before-image), or a Derived cache or flag (not undone, not compared).
struct Document {
    // ---- Entity store. Change it only through the operations of entity_store.h, so that the
    // handle maps, the drawing order and the spatial index stay in step. ----

    // Records in dense slots, each with its handle (found by id or by handle); iteration
    // follows the slots (no meaning), ordered answers follow draw_order.
    EntityTable entities;
    // First drawn first; a new entity is appended.
    DrawOrder draw_order;
    // The handle the next added entity gets; handles are never reused and 0 is never given.
    EntityHandle next_handle = 1;
    // References by handle that an entity holds to other objects; no entry when it has none.
    std::unordered_map<EntityId, std::vector<ObjectRef>> object_references;
    SpatialIndex spatial_index;
    mutable Derived<BlockBoxCache> block_boxes;
    // The ids of every stored hatch (and perhaps of records that were hatches once), so that the
    // check for hatches following an edited boundary does not walk the whole drawing; none until
    // first asked for (hatch_ids in entity_store.h).
    mutable Derived<std::optional<std::vector<EntityId>>> hatch_ids;
    // The drawing's box as last computed by the extents computation, stale while extents_dirty.
    Derived<std::optional<Bounds>> extents_cache;
    Derived<bool> extents_dirty = true;
    // Changed since the document was made.
    Derived<bool> modified = false;
    // The change journal the engine attaches around a command step; none otherwise.
    JournalHook journal;

    Journaled<SysVars> sys_vars;

    // ---- Named tables (new_document fills them; a default-built document already keeps the
    // reserved names, the model layout and the World UCS). ----
    SymbolTable<Linetype> linetypes{{"Continuous"}};
    SymbolTable<TextStyle> text_styles{{"Standard"}};
    SymbolTable<DimStyle> dim_styles{{"Standard", "ISO-25"}};
    BlockTable block_definitions = new_block_table();
    SymbolTable<NamedView> views{{"*ACTIVE"}};
    SymbolTable<VPort> vports{{"*ACTIVE"}};
    LayerTable layers{{"0"}};
    Journaled<MaterialTable> materials;
    Journaled<MLineStyleTable> mline_styles;
    Journaled<std::string> current_mline_style{std::string("Standard")};
    // Given to every new multileader; nothing changes it.
    Journaled<std::string> current_mleader_style{std::string("Standard")};
    Journaled<UcsTable> ucs{new_ucs_table()};
    Journaled<AnnotationScales> annotation_scales;
    Journaled<LayoutList> layouts{new_layout_list()};

    Journaled<BlockAttributeDefinitions> block_attribute_definitions;
    Journaled<std::map<std::string, DynamicBlockData>> dynamic_blocks;
    Journaled<std::map<std::string, Group>> groups;
    Journaled<XrefTable> xrefs;
    Journaled<DictionaryStore> dictionaries;

    // The drawing's file name, read by the file-name fields; none in a new document.
    Journaled<std::optional<std::string>> file_name;

    Journaled<SummaryInfo> summary;

    // Entities of kinds the kernel does not model, in file order, written back on saving.
    Journaled<std::vector<ForeignEntity>> foreign_entities;
    // Objects of kinds the kernel does not model, in file order, written back on saving.
    Journaled<std::vector<ForeignObject>> foreign_objects;
    // Dimensions by id as their file wrote them; an entry whose dimension has changed since is
    // ignored, so edits and undo need not touch it.
    Journaled<AsReadTable<DimensionAsRead>> dimensions_as_read;
    // Hatches by id with their boundary paths as their file wrote them; an entry whose hatch's
    // loops have changed since is ignored.
    Journaled<AsReadTable<HatchAsRead>> hatches_as_read;
    // The read header's other variables, in file order; a variable the system variables hold as
    // well is written with their value.
    Journaled<std::vector<HeaderVariable>> header_as_read;

    // Open transactions, innermost last.
    OpenTransactions transactions;

    bool operator==(const Document&) const = default;
};

// The names of the members in which two documents differ by operator== (none when equal), for
// messages of tests and checks.
std::vector<std::string> differing_members(const Document& a, const Document& b);

template <auto... Members>
struct MemberList {
    static constexpr std::size_t size = sizeof...(Members);
};

// The Journaled members, in the order a step records them.
using JournaledMembers =
    MemberList<&Document::sys_vars, &Document::materials, &Document::mline_styles,
               &Document::current_mline_style, &Document::current_mleader_style, &Document::ucs,
               &Document::annotation_scales, &Document::layouts,
               &Document::block_attribute_definitions, &Document::dynamic_blocks, &Document::groups,
               &Document::xrefs, &Document::dictionaries, &Document::file_name, &Document::summary,
               &Document::foreign_entities, &Document::foreign_objects,
               &Document::dimensions_as_read, &Document::hatches_as_read,
               &Document::header_as_read>;

}  // namespace cad::core
