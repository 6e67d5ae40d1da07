// The display lists the page draws from: JSON, binary and deltas since a data version.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class DisplayService : public EngineService {
public:
    using EngineService::EngineService;

    std::string display_list() const;
    render::BinaryDisplayList display_list_binary() const;
    render::BinaryDisplayList display_list_binary_fast() const;
    /**
     * The compact list, kept here for a caller that reads its blocks where they lie, until the
     * next list or release_display_list_blocks. Released, its memory serves what comes next (the
     * GPU buffers built from it) instead of the heap growing into fresh pages for them.
     */
    const render::BinaryDisplayList& display_list_blocks() const;
    void release_display_list_blocks() const { kept_blocks_ = {}; }
    /**
     * The list display_list_blocks keeps, as it is: its blocks where they lie now, for a caller
     * that reads them over several calls (the heap may have moved between them).
     */
    const render::BinaryDisplayList& display_list_blocks_kept() const { return kept_blocks_; }
    std::string display_list_delta(std::uint64_t since);

private:
    // Lengths of the last lists, so that the next one reserves its buffer at once.
    mutable std::size_t list_json_size_ = 0;
    mutable std::size_t binary_json_size_ = 0;
    mutable render::BinaryDisplayList kept_blocks_;
};

}  // namespace cad::wasm
