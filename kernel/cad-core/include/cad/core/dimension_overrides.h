// Names of a dimension's own overrides that are not dimension variables: settings the dimension
// commands record on one dimension and its picture honours.
#pragma once

namespace cad::core {

// Turns the dimension's text to a fixed angle (radians) instead of along its dimension line.
inline constexpr const char* kTextAngleOverride = "TEXTROT";

}  // namespace cad::core
