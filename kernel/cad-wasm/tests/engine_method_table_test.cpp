// The method table the WebAssembly bindings are registered from: each row names an engine method
// that takes the row's arguments (a renamed method or a changed signature fails this native
// build, not only the WebAssembly one), and none crashes on a fresh engine given empty or zero
// arguments; failing with an exception is the binding layer's to turn into an error.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../bindings/engine_method_kinds.h"
#include "cad/wasm/cad_engine.h"

using cad::wasm::CadEngine;

namespace {

namespace kinds = engine_arg;

// The engine-side value of each argument kind that carries nothing: empty text, zero, false,
// left out.
template <typename Kind>
auto method_table_empty_value() {
    if constexpr (std::is_same_v<Kind, kinds::text> || std::is_same_v<Kind, kinds::utf8>) {
        return std::string();
    } else if constexpr (std::is_same_v<Kind, kinds::bytes>) {
        return std::vector<std::uint8_t>();
    } else if constexpr (std::is_same_v<Kind, kinds::real>) {
        return 0.0;
    } else if constexpr (std::is_same_v<Kind, kinds::int32> ||
                         std::is_same_v<Kind, kinds::flags16>) {
        return std::int32_t{0};
    } else if constexpr (std::is_same_v<Kind, kinds::uint32>) {
        return std::uint32_t{0};
    } else if constexpr (std::is_same_v<Kind, kinds::id64>) {
        return std::uint64_t{0};
    } else if constexpr (std::is_same_v<Kind, kinds::flag>) {
        return false;
    } else {
        static_assert(std::is_same_v<Kind, kinds::opt_real>);
        return std::optional<double>();
    }
}

template <typename Signature>
struct MethodTableCall;

template <typename... Kinds>
struct MethodTableCall<void(Kinds...)> {
    template <typename F>
    static void with_empty_arguments(CadEngine& e, F f) {
        f(e, method_table_empty_value<Kinds>()...);
    }
};

}  // namespace

TEST(EngineMethodTable, EveryRowIsAnEngineMethodThatSurvivesEmptyArguments) {
    using namespace engine_arg;
    // Spelled out: the engine tests' input helpers have a `text` of their own, which a batch
    // compiled together with this file may bring into scope.
    using engine_arg::text;
    CadEngine engine;
    std::vector<std::string> names;
    std::vector<std::string> adapted;
#define ENGINE_METHOD(service, name, reply, args)                                                  \
    names.push_back(#name);                                                                        \
    try {                                                                                          \
        MethodTableCall<void args>::with_empty_arguments(                                          \
            engine, [](CadEngine& e, auto&&... a) { static_cast<void>(e.service().name(a...)); }); \
    } catch (const std::exception&) {                                                              \
    }
#define ENGINE_ADAPTER(name, reply, args) adapted.push_back(#name);
#include "../bindings/engine_methods.inc"
#undef ENGINE_METHOD
#undef ENGINE_ADAPTER

    // The binding registers each name once; a name listed twice would replace the first.
    std::set<std::string> all(names.begin(), names.end());
    all.insert(adapted.begin(), adapted.end());
    EXPECT_EQ(all.size(), names.size() + adapted.size());
    EXPECT_FALSE(names.empty());
}
