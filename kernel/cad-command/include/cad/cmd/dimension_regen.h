// Bringing associative dimensions up to date with the geometry they measure, after an edit.
#pragma once

#include <cstddef>

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// Rebuilds every associative dimension from its first referenced entity (Line for Linear and
// Aligned, Circle for Radius and Diametric, Arc for Angular and ArcLength) and answers how many
// were rewritten. A missing reference or one of the wrong kind leaves the dimension as it is.
std::size_t regenerate_dimensions(cad::core::Document& doc);

}  // namespace cad::cmd
