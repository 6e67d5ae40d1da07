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
    std::string display_list_delta(std::uint64_t since);

private:
    // Lengths of the last lists, so that the next one reserves its buffer at once.
    mutable std::size_t list_json_size_ = 0;
    mutable std::size_t binary_json_size_ = 0;
};

}  // namespace cad::wasm
