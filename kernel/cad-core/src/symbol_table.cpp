// Display texts of the named tables' errors.
#include "cad/core/symbol_table.h"

namespace cad::core {

std::string TableError::message() const {
    switch (kind) {
        case Kind::AlreadyExists:
            return "record already exists: " + name;
        case Kind::NotFound:
            return "record not found: " + name;
        case Kind::ReservedName:
            return "cannot remove reserved name: " + name;
    }
    return name;
}

}  // namespace cad::core
