// Reading a whole DXF text into a new document: the only entry of the DXF reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cad/core/document.h"
#include "cad/dxf/dxf_error.h"

namespace cad::dxf {

// Diagnostic lines of the reader belong to this log target.
inline constexpr std::string_view kReaderLogTarget = "cad_io_dxf::reader";

struct DxfReadResult {
    core::Document document;
    // Names of the entity records that were not read, in file order.
    std::vector<std::string> skipped;
    // Debug lines such as "skipped unknown entity: IMAGE".
    std::vector<std::string> log;
    // What a damaged file lost, for the user: a cut-off section, a missing EOF, invalid bytes.
    std::vector<std::string> warnings;
};

// A new document with the file's header variables, tables, blocks, entities and objects. The
// sections are read in the order HEADER, TABLES, BLOCKS, ENTITIES, OBJECTS whatever their order
// in the file. Fails only with Parse "File too short" or Parse "Invalid group code: '...'";
// every other irregularity falls back to defaults.
DxfResult<DxfReadResult> read_dxf_document(std::string_view text);

}  // namespace cad::dxf
