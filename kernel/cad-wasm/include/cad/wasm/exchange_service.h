// Entity records exchanged as JSON: exported from the drawing and imported into it.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class ExchangeService : public EngineService {
public:
    using EngineService::EngineService;

    // The records of the listed entities as exchange JSON: {"count","entities","status"}. A
    // text that is no JSON array lists nothing; ids that are no id or name no entity are skipped.
    std::string export_entities_json(const std::string& ids_json) const;
    // Adds the records of an exchange JSON document as new entities moved by (dx, dy), as one
    // undo step: {"count","ids","status"}, or {"message","status":"error"} changing nothing.
    std::string import_entities_json(const std::string& json_text, double dx, double dy);
};

}  // namespace cad::wasm
