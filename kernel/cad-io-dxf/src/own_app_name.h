// The application name under which the writer keeps record data that standard DXF codes of an
// entity cannot hold; the reader looks for it to take that data back.
#pragma once

#include <string_view>

namespace cad::dxf::detail {

inline constexpr std::string_view kOwnAppName = "VEXLORA";

}  // namespace cad::dxf::detail
