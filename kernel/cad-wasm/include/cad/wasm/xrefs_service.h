// External references: the page's xref actions and what the command-line reference commands
// call, with the drawing texts the page gave.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class XrefsService : public EngineService {
public:
    using EngineService::EngineService;

    // attach, overlay, detach, unload, reload, bind, insert, list with {name, path, content,
    // files} as JSON text; see engine_xrefs.cpp.
    std::string xref_command(const std::string& action, const std::string& args_json);
    // What the command-line reference commands call: the actions above, with the drawings the
    // page already gave for a path (by file name) read again when a command needs them.
    cmd::XrefActions& xref_actions();

private:
    std::unique_ptr<cmd::XrefActions> xref_actions_;
};

}  // namespace cad::wasm
