// A fresh command object by command word, from one catalogue shared by the tests.
#pragma once

#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"

inline std::unique_ptr<cad::cmd::Command> make(const char* word) {
    static const cad::cmd::CommandCatalog catalog = cad::cmd::register_commands();
    return catalog.create_command(word);
}
