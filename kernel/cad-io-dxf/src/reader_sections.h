// The section passes of the reader, run in this order by read_dxf_document: header, tables,
// blocks, entities, objects, then the pass that resolves references by handle and name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/reader_pairs.h"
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
// read_entities a piece at a time, each piece whole records in file order, on this thread: for
// a reader that does other work between pieces. finish() files what was read; a pass dropped
// without it leaves the document's entities found, but the document is meant to go.
class EntityPass {
public:
    EntityPass(core::Document& doc, ReadState& state, const EntityRecordCounts& counts);
    ~EntityPass();
    EntityPass(const EntityPass&) = delete;
    EntityPass& operator=(const EntityPass&) = delete;

    // False when an EOF or ENDSEC record ends the section inside the piece.
    bool read(std::string_view piece);
    // One record gathered already (its pairs viewing the text), `following` reading the text
    // after it; false when it is the EOF or ENDSEC record that ends the section. `made`: its
    // entity when its kind's reader has read it already, in parts.
    bool read(const PairList& record, RecordReader& following,
              std::optional<core::Entity> made = std::nullopt);
    void finish();

private:
    core::Document& doc_;
    ReadState& state_;
    // The filer and the sink the pieces go through, of types private to the entity pass.
    std::shared_ptr<void> parts_;
};
void read_objects(std::string_view body, core::Document& doc, ReadState& state);
void resolve_references(core::Document& doc, ReadState& state);

// The text as the passes read it: a byte-order mark dropped, invalid UTF-8 decoded from the
// file's code page or repaired into `repaired` (with a warning), lines ended by CR alone made
// lines ended by LF. A binary DXF is refused.
std::optional<DxfError> prepare_text(std::string_view& text, std::string& repaired,
                                     std::vector<DxfReadWarning>& warnings);
// Warnings about how the text ended: no sections, a section cut off, no EOF, non-finite reals.
void note_ending(const SectionMap& sections, const SectionEnding& ending,
                 std::vector<DxfReadWarning>& warnings);
// After the entities: the objects, the layers the records named, the references resolved and
// the result's logs filled; all but the spatial index's tree.
void finish_records(std::string_view objects, DxfReadResult& result, ReadState& state);

// Paper of a page setup from width and height in millimetres: A0 to A4 and Letter within 1 mm
// in either orientation, any other size Custom.
core::PaperSize paper_from_size(double width, double height);

}  // namespace cad::dxf::detail
