// What lives as long as the program running the commands, not as long as one command: settings
// a command leaves for its next run, and the services some commands call.
#pragma once

#include <optional>
#include <string>

#include "cad/cmd/xref_actions.h"

namespace cad::cmd {

// PEDIT starts with the action and width the previous run left.
struct PeditSettings {
    std::string mode = "C";
    std::optional<double> width;
};

struct CommandSession {
    PeditSettings pedit;
    // The external-reference actions; none where nothing can read referenced drawings.
    XrefActions* xrefs = nullptr;
};

}  // namespace cad::cmd
