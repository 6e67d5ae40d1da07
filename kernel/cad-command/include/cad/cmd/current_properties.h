// The step that gives a new entity the drawing's current layer, colour, linetype, linetype scale
// and lineweight, and the add that drawing commands make with it.
#pragma once

#include "cad/core/entity.h"
#include "cad/core/ids.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// Writes exactly the five current-property fields (from CLAYER, CECOLOR, CELTYPE, CELTSCALE and
// CELWEIGHT) into the entity's header; every other header field keeps its value.
void apply_current_properties(const cad::core::Document& doc, cad::core::Entity& entity);

// apply_current_properties, then the store's add; answers the new id.
cad::core::EntityId add_with_current_properties(cad::core::Document& doc, cad::core::Entity entity);

}  // namespace cad::cmd
