// The error kinds whose texts reach the page through the engine's replies, and what a parser
// prompt expects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cad::cmd {

// The failure of a whole command run.
struct CommandError {
    enum class Kind : std::uint8_t {
        ExecutionFailed,
        UndoFailed,
        RedoFailed,
        InvalidSelection,
        InvalidInput,
    };
    Kind kind = Kind::ExecutionFailed;
    std::string detail;

    // "Command execution failed: {}", "Undo failed: {}", ...
    std::string text() const;
    bool operator==(const CommandError&) const = default;
};

// The failure of an extend or trim edit, shown by its variant name.
struct EditError {
    enum class Kind : std::uint8_t {
        EntityNotFound,
        BoundaryNotFound,
        UnsupportedEntityType,
        NoIntersection,
        TransactionFailed,
    };
    Kind kind = Kind::EntityNotFound;
    std::string detail;  // UnsupportedEntityType

    // "EntityNotFound", ..., UnsupportedEntityType("Hatch").
    std::string text() const;
    bool operator==(const EditError&) const = default;
};

// The failure of a chamfer between two entities.
struct CornerEditError {
    enum class Kind : std::uint8_t {
        EntityNotFound,
        Unsupported,
        ParallelLines,
        InvalidDistance,
        TransactionFailed,
    };
    Kind kind = Kind::EntityNotFound;
    std::string detail;  // Unsupported

    std::string text() const;
    bool operator==(const CornerEditError&) const = default;
};

// What a parser prompt expects; FromList carries its choices beside it.
enum class PromptInputKind : std::uint8_t {
    AnyText,
    Point,
    Number,
    SelectObjects,
    YesNo,
    FromList,
};

std::string_view prompt_input_kind_name(PromptInputKind kind);

}  // namespace cad::cmd
