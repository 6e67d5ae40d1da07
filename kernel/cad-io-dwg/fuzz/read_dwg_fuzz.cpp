// libFuzzer entry for the DWG reader: any bytes must give a drawing or a DwgError, never a crash,
// an out-of-bounds read or unbounded work (built by `make fuzz-dwg` with the sanitizers).
#include <cstddef>
#include <cstdint>
#include <span>

#include "cad/dwg/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = cad::dwg::read_dwg(std::span<const std::uint8_t>(data, size));
    if (auto* e = std::get_if<cad::dwg::DwgError>(&result)) (void)e->text();
    return 0;
}
