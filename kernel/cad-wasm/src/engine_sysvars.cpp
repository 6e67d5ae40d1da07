// The engine's system-variable methods over the drawing's own variables: typed by the text rule,
// answered as JSON.
#include <cmath>

#include <nlohmann/json.hpp>

#include "cad/core/change_journal.h"
#include "cad/core/text_case.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

// Variables that change what the display list shows.
bool affects_display(const std::string& key) {
    return key == "LTSCALE" || key == "OSMODE" || key == "PSLTSCALE" || key == "LWDISPLAY" ||
           key == "FILLMODE" || key == "DRAGMODE";
}

// The kind a variable holds: that of its value in a new drawing, else that of its value now;
// none for a name neither knows.
std::optional<std::size_t> sysvar_kind(const core::SysVars& vars, const std::string& key) {
    for (const core::SysVarDefault& d : core::sysvar_defaults()) {
        if (d.name == key) return d.value.index();
    }
    if (auto v = vars.get_sysvar_value(key)) return v->index();
    return std::nullopt;
}

}  // namespace

std::string SysvarsService::get_sysvar(const std::string& name) const {
    auto value = doc().sys_vars->get_sysvar_value(name);
    if (!value) return refusal(cmd::MsgId::kSysvarUnknown);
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

std::string SysvarsService::set_sysvar(const std::string& name, const std::string& value) {
    const std::string key = cad::core::sysvar_key(name);
    // A text variable takes the text whatever it looks like (layers named by digits are
    // common); a numeric one refuses a text it cannot read as a number.
    core::SysVarValue parsed = cad::core::parse_sysvar_text(value);
    constexpr std::size_t kText = 2;
    if (const auto kind = sysvar_kind(*doc().sys_vars, key)) {
        if (*kind == kText) {
            parsed = value;
        } else if (parsed.index() == kText) {
            return refusal(cmd::msg(cmd::MsgId::kSysvarTakesNumber, key, value));
        }
    }
    const auto write = [&] {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                auto& vars = core::edit_member<&core::Document::sys_vars>(doc());
                if constexpr (std::is_same_v<T, std::int64_t>)
                    vars.set_sysvar_int(key, v);
                else if constexpr (std::is_same_v<T, double>)
                    vars.set_sysvar_real(key, v);
                else
                    vars.set_sysvar_str(key, v);
            },
            parsed);
    };
    if (cad::core::is_sysvar_setting(key)) {
        // A setting is no step: it changes how the user draws, not the drawing.
        write();
        if (affects_display(key)) engine_.history().mark_full_resync();
    } else {
        // One step of its own, which (being no entity change) also asks the page for a whole
        // new display list.
        HistoryService::EditScope scope(engine_);
        write();
    }
    return json{{"status", "ok"}}.dump();
}

std::string SysvarsService::sysvar_names() const { return json(doc().sys_vars->names()).dump(); }

// The snap modes are a setting (is_sysvar_setting): the page switches them for a single click.
void SysvarsService::set_osmode(std::uint64_t modes) {
    core::edit_member<&core::Document::sys_vars>(doc()).set_sysvar_int(
        "OSMODE", static_cast<std::int64_t>(modes));
}

}  // namespace cad::wasm
