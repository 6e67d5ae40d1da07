// The only embind code: exposes CadEngine to JavaScript. Every method that can throw goes through
// `guarded`, so that a C++ exception reaches JS as an Error with its message, never as a number.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <exception>
#include <string>
#include <utility>

#include "cad/wasm/cad_engine.h"

using cad::wasm::CadEngine;
using emscripten::val;

namespace {

[[noreturn]] void throw_js_error(const std::string& message) {
    val::global("Error").new_(message).throw_();
}

template <typename F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        throw_js_error(e.what());
    } catch (...) {
        throw_js_error("unknown kernel error");
    }
}

}  // namespace

EMSCRIPTEN_BINDINGS(cad_engine) {
    emscripten::class_<CadEngine>("CadEngine")
        .constructor<>()
        .function("data_version", &CadEngine::data_version)
        .function("get_sysvar", +[](const CadEngine& e, std::string name) {
            return guarded([&] { return e.get_sysvar(name); });
        })
        .function("set_sysvar", +[](CadEngine& e, std::string name, std::string value) {
            return guarded([&] { return e.set_sysvar(name, value); });
        })
        .function("sysvar_names", +[](const CadEngine& e) {
            return guarded([&] { return e.sysvar_names(); });
        });
}
