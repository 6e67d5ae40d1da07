// Multiline styles of the active drawing.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class MlstylesService : public EngineService {
public:
    using EngineService::EngineService;

    // {"status","styles":[{"name","description","elements":[{"offset","color","linetype"}],
    // "flags"}],"current"}.
    std::string mlstyle_list() const;
    // Creates or replaces a style from its elements' JSON [{"offset","color","linetype"}];
    // {"status","message"}.
    std::string mlstyle_set(const std::string& name, const std::string& description,
                            const std::string& elements, std::int32_t flags);
    // "Standard" stays; removing the current style makes "Standard" current.
    std::string mlstyle_remove(const std::string& name);
    std::string mlstyle_set_current(const std::string& name);
};

}  // namespace cad::wasm
