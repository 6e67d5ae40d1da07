// Failures of the extend and explode operations with their diagnostic texts: the variant's name,
// and for UnsupportedEntityType the kind's name in double quotes inside parentheses. The break
// operation's failures are core::BreakError.
#pragma once

#include <string>

#include "cad/core/document_errors.h"

namespace cad::edit {

struct ExtendError {
    enum class Kind {
        EntityNotFound,
        BoundaryNotFound,
        UnsupportedEntityType,
        NoIntersection,
        TransactionFailed
    };
    Kind kind = Kind::EntityNotFound;
    std::string entity_type;  // UnsupportedEntityType

    std::string message() const;
    bool operator==(const ExtendError&) const = default;
};

struct ExplodeError {
    enum class Kind {
        EntityNotFound,
        UnsupportedEntityType,
        ExternalReference,
        BlockNotFound,
        TransactionFailed
    };
    Kind kind = Kind::EntityNotFound;
    std::string entity_type;  // UnsupportedEntityType

    std::string message() const;
    bool operator==(const ExplodeError&) const = default;
};

}  // namespace cad::edit
