// libFuzzer entry for the load-and-save road: whatever drawing a text gives is saved, read back
// and saved again. Nothing may be lost on the way (same entity and layer counts) and the second
// save must be the same text as the first; any drift aborts, so the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cad/core/entity_store.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"

namespace {

[[noreturn]] void drift(const char* what) {
    std::fprintf(stderr, "round trip drifted: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first =
        cad::dxf::read_dxf_document(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.ok()) return 0;
    const auto& doc = first.value().document;
    auto saved = cad::dxf::write_dxf_document(doc);
    if (!saved.ok()) return 0;
    auto second = cad::dxf::read_dxf_document(saved.value());
    if (!second.ok()) drift("the saved text does not read back");
    const auto& back = second.value().document;
    if (cad::core::entity_count(back) != cad::core::entity_count(doc)) drift("entity count");
    if (back.foreign_entities.size() != doc.foreign_entities.size()) drift("kept records");
    if (back.foreign_objects.size() != doc.foreign_objects.size()) drift("kept objects");
    if (back.layers.size() != doc.layers.size()) drift("layer count");
    auto again = cad::dxf::write_dxf_document(back);
    if (!again.ok()) drift("the second save failed");
    if (again.value() != saved.value()) drift("the second save differs from the first");
    return 0;
}
