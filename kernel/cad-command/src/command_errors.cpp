// Display texts of the command engine's error kinds.
#include "cad/cmd/command_errors.h"

#include <fmt/format.h>

namespace cad::cmd {

// Gives each prompt input kind a fixed display text. The texts are string literals, so the
// returned view stays valid for the whole run.
std::string_view prompt_input_kind_name(PromptInputKind kind) {
    switch (kind) {
        case PromptInputKind::AnyText:
            return "AnyText";
        case PromptInputKind::Point:
            return "Point";
        case PromptInputKind::Number:
            return "Number";
        case PromptInputKind::SelectObjects:
            return "SelectObjects";
        case PromptInputKind::YesNo:
            return "YesNo";
        case PromptInputKind::FromList:
            return "FromList";
    }
    // Reached by a value that no case names; it reads as AnyText.
    return "AnyText";
}

}  // namespace cad::cmd
