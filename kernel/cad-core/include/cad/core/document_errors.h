// Errors of the document layer with their display texts: failures of entity erasure and of
// the break operation.
#pragma once

#include <string>
#include <variant>

#include "cad/core/ids.h"
#include "cad/core/transaction.h"

namespace cad::core {

struct EntityError {
    enum class Kind { NotFound, HardReferenced };
    Kind kind = Kind::NotFound;
    EntityId referrer;  // HardReferenced: an entity holding a hard reference

    // "entity not found", "entity is hard-referenced by EntityId(<uuid>)".
    std::string message() const;
    bool operator==(const EntityError&) const = default;
};

// Input the document layer refuses: "Invalid input: {}".
struct InvalidInput {
    std::string text;
    bool operator==(const InvalidInput&) const = default;
};

// A failure of a document operation; its text is that of the error it wraps.
struct DocumentError {
    std::variant<TransactionError, EntityError, InvalidInput> error;

    std::string message() const;
    bool operator==(const DocumentError&) const = default;
};

// The break operation's failures; the text is the kind's name, and for UnsupportedEntityType the
// entity type in escaped double quotes.
struct BreakError {
    enum class Kind {
        EntityNotFound,
        UnsupportedEntityType,
        PointNotOnEntity,
        InvalidBreakPoints,
        TransactionFailed
    };
    Kind kind = Kind::EntityNotFound;
    std::string entity_type;  // UnsupportedEntityType

    std::string message() const;
    bool operator==(const BreakError&) const = default;
};

// A text in double quotes with backslash escapes for quotes, backslashes and control
// characters: the diagnostic form of a text inside an error.
std::string quoted_text(const std::string& text);

}  // namespace cad::core
