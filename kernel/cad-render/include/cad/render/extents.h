// The box of the placed entities of a drawing, cached in the document until the store changes.
// Block members count only where a reference places them; construction lines and rays count
// only when nothing else has extents.
#pragma once

#include <cstddef>
#include <optional>

#include "cad/core/document.h"
#include "cad/core/geometry.h"

namespace cad::render {

// Boxes with a coordinate beyond this (or not finite) cannot be placed in any view together with
// the rest: the extents leave them out, rather than fail for the whole drawing.
inline constexpr double kMaxPlacedCoordinate = 1e300;

std::optional<core::Bounds> drawing_extents(core::Document& doc);

// How many entities the extents leave out as unplaceable (a walk of its own, for the reply that
// says so).
std::size_t extents_left_out(const core::Document& doc);

}  // namespace cad::render
