// Diagnostic texts of the extend and explode failures.
#include "cad/edit/edit_errors.h"

namespace cad::edit {

// Maps the failure kind to a fixed text; an unsupported type also carries the entity's type name,
// quoted by core::quoted_text. The switch has no default, so the empty string after it is reached
// by a kind that no case names.
std::string ExtendError::message() const {
    switch (kind) {
        case Kind::EntityNotFound:
            return "EntityNotFound";
        case Kind::BoundaryNotFound:
            return "BoundaryNotFound";
        case Kind::UnsupportedEntityType:
            return "UnsupportedEntityType(" + core::quoted_text(entity_type) + ")";
        case Kind::NoIntersection:
            return "NoIntersection";
        case Kind::TransactionFailed:
            return "TransactionFailed";
    }
    // Satisfies the return type once no case has matched.
    return {};
}

// Same scheme as ExtendError::message; entity_type is read for the unsupported kind alone.
std::string ExplodeError::message() const {
    switch (kind) {
        case Kind::EntityNotFound:
            return "EntityNotFound";
        case Kind::UnsupportedEntityType:
            return "UnsupportedEntityType(" + core::quoted_text(entity_type) + ")";
        case Kind::ExternalReference:
            return "ExternalReference";
        case Kind::BlockNotFound:
            return "BlockNotFound";
        case Kind::TransactionFailed:
            return "TransactionFailed";
    }
    return {};
}

}  // namespace cad::edit
