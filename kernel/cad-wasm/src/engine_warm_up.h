// The drawing warm_up_reader reads: a few layers, one block and a thousand records of each of
// the kinds most drawings are made of.
#pragma once

#include <string>

namespace cad::wasm {

std::string warm_up_drawing();

}  // namespace cad::wasm
