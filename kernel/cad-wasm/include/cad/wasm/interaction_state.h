// What the engine keeps between the steps of interactive commands: the catalogue, the running
// command object, the last command name and the last points.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"
#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::wasm {

struct InteractionState {
    cad::cmd::CommandCatalog catalog = cad::cmd::register_commands();
    std::unique_ptr<cad::cmd::Command> running;
    std::string last_command;
    // The last point given to the running command (typed relative points start from it).
    std::optional<cad::core::Point2D> last_point;
    // The last pointer position: the direction of a bare typed distance.
    cad::core::Point2D pointer{};
};

}  // namespace cad::wasm
