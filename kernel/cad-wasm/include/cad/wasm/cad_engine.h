// CadEngine: the kernel's single exported engine object. It owns the drawing and answers the
// page with JSON text, plain text, numbers and bytes.
#pragma once

#include <cstdint>
#include <string>

#include "cad/core/sys_vars.h"

namespace cad::wasm {

class CadEngine {
public:
    CadEngine();

    // Counter of changes; the page re-reads the drawing when it grows.
    std::uint64_t data_version() const { return data_version_; }

    std::string get_sysvar(const std::string& name) const;
    std::string set_sysvar(const std::string& name, const std::string& value);
    std::string sysvar_names() const;

private:
    void bump_version() { ++data_version_; }

    cad::core::SysVars sysvars_;
    std::uint64_t data_version_ = 0;
};

}  // namespace cad::wasm
