// What a document keeps between the steps of interactive commands: the running command object,
// the last command name and the last point.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cad/cmd/command.h"
#include "cad/core/geometry.h"

namespace cad::wasm {

struct InteractionState {
    std::unique_ptr<cad::cmd::Command> running;
    std::string last_command;
    // The last point given to the running command (typed relative points start from it).
    std::optional<cad::core::Point2D> last_point;
};

}  // namespace cad::wasm
