// The document writer shared by the files that print its sections: the writer's plan of block
// records, layouts, styles and dictionaries with the handles it gives them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cad/core/document.h"
#include "cad/dxf/writer_output.h"
#include "writer_context.h"

namespace cad::dxf::detail {

using namespace cad::core;

// The named dictionaries of the underlay definitions, by underlay kind (PDF, DWF, DGN).
inline constexpr const char* kUnderlayDictionaries[] = {
    "ACAD_PDFDEFINITIONS", "ACAD_DWFDEFINITIONS", "ACAD_DGNDEFINITIONS"};

// The name of the block record that owns each layout's entities: the model, the first paper
// layout, then numbered paper-space blocks whose names no block of the drawing takes.
std::vector<std::string> layout_block_names(const LayoutList& list, const BlockTable& blocks);

// A drawing's stored handle of an entity, or the next free one.
std::uint64_t handle_of(const Document& doc, const EntityId& id, std::uint64_t& next);

// Writes one document: plan() numbers what the sections refer to, then each section is printed;
// everything but the entities' stored handles is numbered from next_ upwards.
class DocumentWriter {
public:
    explicit DocumentWriter(const Document& doc) : doc_(doc) {}

    std::string write();

private:
    std::uint64_t take() { return next_++; }

    void plan();
    void write_header(DxfOutput& out);
    void write_current_properties(DxfOutput& out);
    void write_kept_header(DxfOutput& out, std::size_t section_at);
    void write_tables(DxfOutput& out);
    void write_blocks(DxfOutput& out);
    void write_dimension_picture(DxfOutput& out, const DimensionEntity& dim, std::uint64_t record);
    void write_entities(DxfOutput& out);
    // The kept records of kinds the kernel does not model that `block` holds (empty: model and
    // paper space), as read, under the owner `record`.
    void write_foreign_entities(DxfOutput& out, const std::string& block, std::uint64_t record);
    // The OBJECTS section up to the objects that entities own, without its end.
    void write_objects(DxfOutput& out);
    // The entries the writer itself keeps in a standard dictionary: layouts, multiline
    // styles, materials, the "Normal" plot style, underlay definitions.
    void list_own_entries(DxfOutput& out, const std::string& dictionary);
    void number_dictionary(std::uint64_t id);
    // The kept objects of kinds the kernel does not model, their dictionaries renumbered.
    void write_foreign_objects(DxfOutput& out);
    // Whether the file being written holds a record under this handle, dictionaries aside.
    bool writes_record(std::uint64_t handle) const;
    void write_dictionary(DxfOutput& out, std::uint64_t doc_id, std::uint64_t owner,
                          const std::string& name, std::set<std::uint64_t>& written);

    std::uint64_t table_head(DxfOutput& out, std::string_view name, std::size_t count);
    void record_head(DxfOutput& out, std::string_view type, std::uint64_t handle,
                     std::uint64_t table, std::string_view subclass, int handle_code = 5);
    EntityWriteContext entity_context(DxfOutput& out, std::uint64_t block_owner);
    std::vector<std::vector<std::uint64_t>> hatch_sources(const Hatch& h) const;
    bool is_block_member(const EntityId& id) const { return block_members_.count(id) != 0; }
    // The block record name that holds a paper layout's entities; "*Paper_Space" for a layout
    // the drawing lacks.
    const std::string& paper_block_of(LayoutId layout) const;

    const Document& doc_;
    std::uint64_t next_ = 1;

    std::map<std::string, std::uint64_t> block_records_;    // block name -> record handle
    std::map<std::string, std::uint64_t> layout_of_block_;  // block name -> layout object
    std::vector<std::string> layout_blocks_;
    std::map<LayoutId, std::string> paper_blocks_;  // paper layout -> its block record name
    std::vector<std::uint64_t> layout_handles_;
    std::map<std::string, std::uint64_t> text_style_handles_;
    std::map<std::string, std::uint64_t> layer_handles_;
    std::map<std::string, std::uint64_t> mline_style_handles_;
    // The handles the blocks' attribute definitions are written under, by block name and tag.
    std::map<std::pair<std::string, std::string>, std::uint64_t> attdef_handles_;
    std::map<std::string, std::uint64_t> material_handles_;
    std::map<std::string, std::uint64_t> group_handles_;
    std::map<std::pair<int, std::string>, std::uint64_t> underlay_defs_;
    std::map<std::uint64_t, std::uint64_t> dictionary_handles_;  // document id -> file handle
    std::set<std::uint64_t> foreign_object_handles_;
    std::unordered_set<EntityId> block_members_;
    // The associative hatches that follow each boundary object, by file handle.
    std::map<std::uint64_t, std::vector<std::uint64_t>> reactors_;
    std::map<EntityId, std::string> dimension_blocks_;            // dimension -> its picture block
    std::map<std::string, const DimensionEntity*> pictures_;      // picture block -> dimension
    std::map<EntityId, const DimensionAsRead*> kept_dimensions_;  // unchanged since read
    std::set<std::string> used_linetypes_;
    std::set<std::string> apps_{"ACAD", std::string(kOwnAppName)};
    std::uint64_t root_ = 0, layout_dict_ = 0, mline_dict_ = 0, material_dict_ = 0;
    std::map<int, std::uint64_t> underlay_dicts_;
    // The placeholder object of the plot style "Normal" that every layer refers to.
    std::uint64_t normal_plot_style_ = 0;
    // Objects that entities own, written with the entities and listed at the end of OBJECTS.
    std::string owned_objects_text_;
    DxfOutput owned_objects_{owned_objects_text_};
};

}  // namespace cad::dxf::detail
