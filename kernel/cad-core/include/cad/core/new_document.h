// The empty drawing every road starts from: the engine, clearing, the readers and the writers of
// blocks and selections.
#pragma once

#include "cad/core/document.h"

namespace cad::core {

// Default tables, the 69 system variables, the standard dictionaries, the World UCS and the
// "Model" layout; no entities, blocks, groups or external references. Cannot fail.
Document new_document();

}  // namespace cad::core
