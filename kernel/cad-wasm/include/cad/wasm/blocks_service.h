// Block definitions made from entities, and purging what nothing uses.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class BlocksService : public EngineService {
public:
    using EngineService::EngineService;

    // Defines a new block from the entities (ids as a JSON array), which stay as they are; the
    // base point is the lower left corner of their box. {"status","message","name","count"}.
    std::string register_block_definition(const std::string& name, const std::string& ids_json);
    // "ALL", or a JSON array of kind names:
    // {"status","purged_count","purged","skipped_referenced"}.
    std::string purge(const std::string& what);
};

}  // namespace cad::wasm
