// The box of the placed entities of a drawing, cached in the document until the store changes.
// Block members count only where a reference places them; construction lines and rays count
// only when nothing else has extents.
#pragma once

#include <optional>

#include "cad/core/document.h"
#include "cad/core/geometry.h"

namespace cad::render {

std::optional<core::Bounds> drawing_extents(core::Document& doc);

}  // namespace cad::render
