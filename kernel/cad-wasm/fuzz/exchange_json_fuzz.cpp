// libFuzzer entry for the entity exchange JSON, the form the page's clipboard pastes from: any
// text must give whole records or a refusal, never a crash or unbounded work; and what was read
// must write and read back to the same text, or a copy made from pasted records would drift.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cad/wasm/entity_exchange.h"

namespace {

[[noreturn]] void exchange_drift(const char* what) {
    std::fprintf(stderr, "exchange JSON drifted: %s\n", what);
    std::abort();
}

std::vector<const cad::core::Entity*> exchange_pointers(const std::vector<cad::core::Entity>& v) {
    std::vector<const cad::core::Entity*> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(&e);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first =
        cad::wasm::read_exchange_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (auto* err = std::get_if<cad::wasm::ExchangeReadError>(&first)) {
        (void)err->text();
        return 0;
    }
    const auto& records = std::get<std::vector<cad::core::Entity>>(first);
    const std::string written = cad::wasm::write_exchange_json(exchange_pointers(records));
    auto second = cad::wasm::read_exchange_json(written);
    if (!std::holds_alternative<std::vector<cad::core::Entity>>(second))
        exchange_drift("the written text does not read back");
    const auto& back = std::get<std::vector<cad::core::Entity>>(second);
    if (back.size() != records.size()) exchange_drift("record count");
    if (cad::wasm::write_exchange_json(exchange_pointers(back)) != written)
        exchange_drift("the second write differs from the first");
    return 0;
}
