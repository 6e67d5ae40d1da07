// One decoded DWG object record: its handle, type, the common entity data and what the kernel
// takes of its own data (a ready entity, a polyline vertex, an attribute, a table entry…).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cad/core/block_definition.h"
#include "cad/core/entity.h"
#include "cad/core/foreign_record.h"
#include "cad/core/hatch_as_read.h"
#include "cad/core/mline_style.h"
#include "cad/dwg/reader.h"
#include "file_layout.h"

namespace cad::dwg::detail {

enum class Role : std::uint8_t {
    Ignored,      // a non-graphic object the drawing does not need
    Structural,   // BLOCK, ENDBLK, SEQEND: markers whose meaning the owners carry
    Shape,        // an entity ready in `shape`
    Unsupported,  // a drawing entity of a kind the kernel does not model
    Insert,
    Dimension,
    Polyline,  // POLYLINE 2D/3D head, its vertices follow as owned objects
    Vertex,
    Attrib,
    Attdef,
    Layer,
    Linetype,
    TextStyle,
    BlockHeader,
    Foreign,     // a drawing entity kept as its DXF record (TRACE, LEADER, IMAGE)
    MlineStyle,  // MLINESTYLE object
    ImageDef,    // IMAGEDEF object: the picture file an IMAGE shows
    Layout,      // LAYOUT object: a layout tab and the block record holding its entities
    DimStyle,    // DIMSTYLE table entry, read for its name
};

struct EntityCommon {
    std::uint8_t mode = 2;  // 0 owned by a block (owner handle given), 1 paper space, 2 model space
    std::uint64_t owner = 0;
    std::uint64_t next = 0;  // the next entity of the chain when the record links it
    std::uint64_t layer = 0;
    std::uint8_t ltype_flags = 0;  // 0 ByLayer, 1 ByBlock, 2 Continuous, 3 by handle
    std::uint64_t ltype = 0;
    std::int16_t color = 256;
    double ltype_scale = 1.0;
    bool invisible = false;
    std::uint8_t lineweight = 29;  // index; 29 ByLayer
};

struct LayerData {
    std::int16_t color = 7;
    bool off = false, frozen = false, locked = false, plottable = true;
    std::uint8_t lineweight = 31;
};

struct BlockHeaderData {
    core::Point3D base;
    bool xref = false;
    std::string xref_path;
};

struct LayoutData {
    std::string name;
    std::uint16_t tab_order = 0;
    std::uint64_t block = 0;  // the block record that holds the layout's entities
    double paper_width = 0.0, paper_height = 0.0;
};

struct ImageDefData {
    std::string path;
    double width = 0.0, height = 0.0;  // pixels
    double pixel_width = 0.0, pixel_height = 0.0;
    bool loaded = true;
    std::uint8_t resolution_units = 0;
};

// A DIMSTYLE entry: its values, and the handles of the text style and the arrow blocks it
// names (0: none), resolved once every table entry is known. R13 and R14 name the blocks in
// the style itself.
struct DimStyleData {
    core::DimStyle style;
    std::uint64_t text_style = 0, leader_block = 0, block = 0, block1 = 0;
};

// A DIMENSION's own data in the DXF record's terms: its type code (70) with the flags, the
// definition points by code (10 to 16), the reals by code (40, 42; angles 50, 52, 53 in
// radians) and the text.
struct DimensionData {
    std::int32_t type_code = 0;
    std::vector<std::pair<int, core::Point3D>> points;
    std::vector<std::pair<int, double>> reals;
    std::string text;
    std::uint16_t attachment = 5;
    std::uint64_t style = 0;  // DIMSTYLE handle
};

struct ObjectRecord {
    std::uint64_t handle = 0;
    std::uint16_t type = 0;
    Role role = Role::Ignored;
    std::string kind_name;  // the DXF name of an entity's kind
    EntityCommon common;
    std::optional<core::Entity> shape;
    std::uint64_t ref = 0;  // text style, inserted block or dimension block
    // The chain of owned entities that follows a POLYLINE (vertices) or an INSERT (attributes).
    std::uint64_t first_child = 0, last_child = 0;
    std::string name;  // table entries
    std::optional<core::PolylineVertex> vertex;
    std::uint16_t poly_flags = 0;
    double default_start_width = 0.0, default_end_width = 0.0, elevation = 0.0;
    bool is_3d = false;
    bool flipped = false;  // a plane polyline drawn seen from below: its x values run mirrored
    std::optional<core::AttributeRef> attrib;
    std::optional<core::BlockAttributeDefinition> attdef;
    LayerData layer;
    BlockHeaderData block;
    core::TextStyle style;
    core::Linetype linetype;        // LTYPE: description and dash pattern
    std::uint8_t insert_flags = 0;  // INSERT: 1 has attributes
    std::optional<core::ForeignEntity> foreign;
    std::vector<std::uint64_t> sources;            // an associative hatch's boundary objects
    std::optional<core::HatchAsRead> hatch_paths;  // a hatch's boundary paths as the file has them
    std::optional<core::MLineStyle> mline_style;
    ImageDefData image_def;
    LayoutData layout;
    std::optional<DimensionData> dimension;
    std::optional<DimStyleData> dim_style;
};

// An object the file lists but whose record cannot be used, and why.
struct ObjectDrop {
    std::uint64_t handle = 0;
    std::string kind;  // the DXF name when the record's type could be read
    DwgDropReason reason = DwgDropReason::Undecodable;
};

// Decodes the record at the entry's offset. A record cut by the end of the file, failing its
// CRC, standing under another handle or holding an entity whose data does not decode is
// dropped; other objects whose own data cannot be decoded come back with the role Ignored.
std::variant<ObjectRecord, ObjectDrop> read_object(std::span<const std::uint8_t> file,
                                                   const FileLayout& layout,
                                                   const ObjectMapEntry& entry);

// Text bytes of the file as UTF-8: "\U+XXXX" escapes expanded, Windows-1252 bytes of an
// ANSI_1252 drawing mapped, anything else through decode_dwg_text.
std::string dwg_text(std::string_view raw, std::uint16_t codepage);

}  // namespace cad::dwg::detail
