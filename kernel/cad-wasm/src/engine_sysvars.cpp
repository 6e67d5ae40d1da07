// The engine's system-variable methods: typed by the text rule, answered as JSON.
#include <cmath>

#include <nlohmann/json.hpp>

#include "cad/core/text_case.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

// Settings that change what the display list shows.
bool affects_display(const std::string& key) {
    return key == "LTSCALE" || key == "OSMODE" || key == "PSLTSCALE" || key == "LWDISPLAY" ||
           key == "FILLMODE" || key == "DRAGMODE";
}

}  // namespace

CadEngine::CadEngine() = default;

std::string CadEngine::get_sysvar(const std::string& name) const {
    auto value = sysvars_.get_sysvar_value(name);
    if (!value) return json{{"message", "unknown sysvar"}, {"status", "error"}}.dump();
    json out{{"status", "ok"}};
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) {
                out["value"] = std::isfinite(v) ? json(v) : json(nullptr);
            } else {
                out["value"] = v;
            }
        },
        *value);
    return out.dump();
}

std::string CadEngine::set_sysvar(const std::string& name, const std::string& value) {
    std::string key = cad::core::sysvar_key(name);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) sysvars_.set_sysvar_int(key, v);
            else if constexpr (std::is_same_v<T, double>) sysvars_.set_sysvar_real(key, v);
            else sysvars_.set_sysvar_str(key, v);
        },
        cad::core::parse_sysvar_text(value));
    if (affects_display(key)) bump_version();
    return json{{"status", "ok"}}.dump();
}

std::string CadEngine::sysvar_names() const { return json(sysvars_.names()).dump(); }

}  // namespace cad::wasm
