// The section passes of the reader, run in this order by read_dxf_document: header, tables,
// blocks, entities, objects, then the pass that resolves references by handle and name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/document.h"
#include "reader_entities.h"

namespace cad::dxf::detail {

// What the passes learn for the resolving pass.
struct ReadState {
    explicit ReadState(core::LayerId layer_zero) : layers(layer_zero) {}

    LayerNames layers;
    // Names of STYLE and BLOCK_RECORD table records by their handles: dimension styles of other
    // programs name their text style and arrow blocks by handle.
    std::map<std::uint64_t, std::string> style_names;
    std::map<std::uint64_t, std::string> block_record_names;
    struct DimStyleRefs {
        std::string style;
        std::optional<std::uint64_t> text_style, leader_arrow, arrow, first_arrow;
    };
    std::vector<DimStyleRefs> dim_style_refs;
    // Block references whose definition is looked up once every block is read.
    std::vector<core::EntityId> inserts;
    // Block references with an extension dictionary (where a clip is kept), by its handle.
    std::vector<std::pair<core::EntityId, std::uint64_t>> reference_dictionaries;
    // Underlays of other programs name their file through a definition object.
    std::vector<std::pair<core::EntityId, std::uint64_t>> underlays;
    std::map<std::uint64_t, std::string> underlay_paths;
    // Entities of the entity section marked as paper space (67 = 1): they belong to the layout
    // whose block record is "*Paper_Space" (else the first paper layout), known once the
    // objects are read. The other paper layouts hold theirs in blocks of their own.
    std::vector<core::EntityId> paper_entities;
    std::vector<std::pair<core::LayoutId, std::uint64_t>> layout_records;  // layout, block record
    // Multileaders with block content name the block and its attribute definitions by handle.
    std::vector<std::pair<core::EntityId, MLeaderBlockRefs>> mleader_blocks;
    std::map<std::uint64_t, std::string> attdef_tags;  // block attribute definitions by handle
    // Associative hatches and the handles of the objects their loops follow.
    std::vector<std::pair<core::EntityId, std::vector<std::uint64_t>>> hatch_sources;
    ReadLog log;
};

void read_header(std::string_view body, core::Document& doc);
void read_tables(std::string_view body, core::Document& doc, ReadState& state);
void read_blocks(std::string_view body, core::Document& doc, ReadState& state);
// Gives the body's pages back through `text` as it passes them; sizes the document's stores by
// the counts the split took of the section.
void read_entities(std::string_view body, core::Document& doc, ReadState& state,
                   const ReleasableText& text = {}, const EntityRecordCounts& counts = {});
void read_objects(std::string_view body, core::Document& doc, ReadState& state);
void resolve_references(core::Document& doc, ReadState& state);

// Paper of a page setup from width and height in millimetres: A0 to A4 and Letter within 1 mm
// in either orientation, any other size Custom.
core::PaperSize paper_from_size(double width, double height);

}  // namespace cad::dxf::detail
