// The coordinate-system steps that the UCS and PLAN commands share: making a UCS current, and
// PLAN's choice of the current, the world or a named UCS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cad/cmd/command.h"
#include "cad/core/document.h"
#include "cad/core/ucs.h"

namespace cad::cmd {

// Makes the record the document's current UCS and answers Created with a fresh id that names
// no entity, the answer with which the UCS command completes.
CommandResult apply_ucs_operation(cad::core::Document& document, const cad::core::Ucs& record);

struct PlanState {
    std::string shown_name = "World";
    std::optional<std::string> choice;  // none: the current UCS
    bool finished = false;
    CommandStatus status = CommandStatus::Running;
    std::optional<cad::core::Ucs> resolved;  // what the last choice resolved to
};

// C/CURRENT, W/WORLD or a UCS name (an empty text keeps the pending choice); finishes and
// answers Continue with the resolved UCS kept in the state.
CommandResult plan_on_text(PlanState& state, std::string_view text,
                           const cad::core::Document& document);

// None once the command has finished.
std::optional<CommandPrompt> plan_prompt(const PlanState& state);

}  // namespace cad::cmd
