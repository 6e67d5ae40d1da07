// libFuzzer entry for the DXF reader: any text must give a drawing or a DxfError, never a crash,
// an out-of-bounds read or unbounded work (built by `make fuzz` with the sanitizers).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cad/dxf/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result =
        cad::dxf::read_dxf_document(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!result.ok()) (void)result.error().display();
    return 0;
}
