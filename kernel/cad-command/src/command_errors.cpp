// Display texts of the command engine's error kinds.
#include "cad/cmd/command_errors.h"

#include <fmt/format.h>

namespace cad::cmd {

std::string CommandError::text() const {
    switch (kind) {
        case Kind::ExecutionFailed: return fmt::format("Command execution failed: {}", detail);
        case Kind::UndoFailed: return fmt::format("Undo failed: {}", detail);
        case Kind::RedoFailed: return fmt::format("Redo failed: {}", detail);
        case Kind::InvalidSelection: return fmt::format("Invalid selection: {}", detail);
        case Kind::InvalidInput: return fmt::format("Invalid input: {}", detail);
    }
    return detail;
}

std::string EditError::text() const {
    switch (kind) {
        case Kind::EntityNotFound: return "EntityNotFound";
        case Kind::BoundaryNotFound: return "BoundaryNotFound";
        case Kind::UnsupportedEntityType:
            return fmt::format("UnsupportedEntityType(\"{}\")", detail);
        case Kind::NoIntersection: return "NoIntersection";
        case Kind::TransactionFailed: return "TransactionFailed";
    }
    return "EntityNotFound";
}

std::string CornerEditError::text() const {
    switch (kind) {
        case Kind::EntityNotFound: return "Entity not found";
        case Kind::Unsupported: return fmt::format("Unsupported: {}", detail);
        case Kind::ParallelLines: return "Lines are parallel";
        case Kind::InvalidDistance: return "Invalid distance";
        case Kind::TransactionFailed: return "Transaction failed";
    }
    return "Entity not found";
}

std::string_view prompt_input_kind_name(PromptInputKind kind) {
    switch (kind) {
        case PromptInputKind::AnyText: return "AnyText";
        case PromptInputKind::Point: return "Point";
        case PromptInputKind::Number: return "Number";
        case PromptInputKind::SelectObjects: return "SelectObjects";
        case PromptInputKind::YesNo: return "YesNo";
        case PromptInputKind::FromList: return "FromList";
    }
    return "AnyText";
}

}  // namespace cad::cmd
