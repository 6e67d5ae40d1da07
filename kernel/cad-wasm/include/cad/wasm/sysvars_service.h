// System variables of the active drawing as the page reads and sets them.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class SysvarsService : public EngineService {
public:
    using EngineService::EngineService;

    std::string get_sysvar(const std::string& name) const;
    std::string set_sysvar(const std::string& name, const std::string& value);
    std::string sysvar_names() const;
    void set_osmode(std::uint64_t modes);
};

}  // namespace cad::wasm
