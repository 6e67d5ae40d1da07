// The check every edit's new record passes before the store takes it: every number finite,
// sizes in their ranges, colours and weights that exist, a layer the drawing holds.
#pragma once

#include <optional>
#include <string>

#include "cad/core/document.h"

namespace cad::core {

// The first value of the record that no drawing may hold, as "<field>: <what is wrong>"
// ("radius: must be greater than 0", "start.x: not a finite number", "layer: not in the
// drawing"); nothing when every value is sound. With the record as stored before the edit,
// faults it already had (a file may hold them) are not the edit's and pass.
std::optional<std::string> entity_value_error(const Document& doc, const Entity& entity,
                                              const Entity* before = nullptr);

}  // namespace cad::core
