// The active drawing's layers and the linetype names it defines.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class LayersService : public EngineService {
public:
    using EngineService::EngineService;

    std::string layers_json() const;
    std::string create_layer(const std::string& name);
    std::string delete_layer(const std::string& name);
    std::string rename_layer(const std::string& old_name, const std::string& new_name);
    std::string set_current_layer(const std::string& name);
    std::string set_layer_property(const std::string& name, const std::string& key,
                                   const std::string& value);
    // The linetypes of the drawing's own table beyond the nine every drawing has, by name:
    // {"status":"ok","names":[...]}.
    std::string linetype_names() const;
};

}  // namespace cad::wasm
