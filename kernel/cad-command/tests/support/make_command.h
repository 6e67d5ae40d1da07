// A fresh command object by command word, from one catalogue shared by the tests.
#pragma once

#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"

inline const cad::cmd::CommandCatalog& catalog() {
    static const cad::cmd::CommandCatalog c = cad::cmd::register_commands();
    return c;
}

inline std::unique_ptr<cad::cmd::Command> make(const char* word) {
    return catalog().create_command(word);
}
