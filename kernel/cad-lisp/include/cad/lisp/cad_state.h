// The per-call scratch store of the CAD bindings: entity records kept as group-code pairs and
// a few variables. It never touches the drawing; the entry turns some records into entities.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cad/lisp/value.h"

namespace cad::lisp {

using LispCadVariable = std::variant<std::int64_t, double, std::string>;

struct LispEntity {
    std::string name;         // "E1", "E2", ...
    std::string entity_type;  // "LINE", "CIRCLE", ..., compared byte for byte
    std::vector<std::pair<std::int32_t, LispValue>> pairs;  // in the order given, (0 . type) kept
};

struct LispCadState {
    std::map<std::string, LispCadVariable> variables;
    std::uint64_t next_name = 1;
    std::vector<LispEntity> entities;

    LispCadState() { reset(); }

    // Back to the initial values: the four default variables, names from E1, no entities.
    void reset();
};

}  // namespace cad::lisp
