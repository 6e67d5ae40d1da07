// Reading a drawing from DXF text or DWG bytes into the active document, and writing it (or a
// part of it) as DXF text.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class FilesService : public EngineService {
public:
    using EngineService::EngineService;

    // DXF text read into a new drawing that replaces this one (engine_load_dxf.cpp): answers
    // {"entities", "layers", "status": "ok"}, or {"message", "status": "error"} and changes
    // nothing.
    std::string load_dxf(std::string text);
    // DWG bytes read by the kernel's own reader (engine_load_dwg.cpp), replacing the drawing or
    // merged into it: answers the DwgLoadReply; never throws, and a failure changes nothing.
    std::string load_dwg_bytes(const std::vector<std::uint8_t>& bytes, bool merge);
    // The drawing as DXF text; throws with the writer's message when it fails.
    std::string save_dxf_to_string() const;
    std::string wblock_to_dxf_string(const std::string& ids_json) const;
    std::string wblock_block_to_dxf_string(const std::string& name) const;
};

}  // namespace cad::wasm
