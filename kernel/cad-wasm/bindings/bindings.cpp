// The only embind code: exposes CadEngine to JavaScript. Every method that can throw goes through
// `guarded`, so that a C++ exception reaches JS as an Error with its message, never as a number.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "cad/wasm/cad_engine.h"
#include "cad/wasm/wasm_command_parser.h"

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

// ---- WasmCommandParser: its records cross as plain objects; absent fields are undefined. ----

namespace {

using cad::wasm::WasmCommandParser;

val js_point(const cad::cmd::JsPoint& p) {
    val out = val::object();
    out.set("x", p.x);
    out.set("y", p.y);
    return out;
}

val js_arg(const cad::cmd::JsArg& arg) {
    val out = val::object();
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, double>) {
                out.set("Number", a);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.set("String", a);
            } else if constexpr (std::is_same_v<T, cad::cmd::JsPoint>) {
                out.set("Point", js_point(a));
            } else if constexpr (std::is_same_v<T, bool>) {
                out.set("Bool", a);
            } else {
                val ids = val::array();
                for (const auto& id : a.ids) ids.call<void>("push", id);
                out.set("Selection", ids);
            }
        },
        arg);
    return out;
}

val js_parse_result(const cad::cmd::JsParseResult& r) {
    val out = val::object();
    out.set("kind", r.kind);
    out.set("command", val::undefined());
    out.set("point", r.point ? js_point(*r.point) : val::undefined());
    out.set("number", r.number ? val(*r.number) : val::undefined());
    if (r.command) {
        val command = val::object();
        command.set("name", r.command->name);
        val args = val::array();
        for (const auto& a : r.command->args) args.call<void>("push", js_arg(a));
        command.set("args", args);
        command.set("category", r.command->category
                                    ? val(std::string(cad::cmd::category_name(*r.command->category)))
                                    : val::undefined());
        out.set("command", command);
    }
    return out;
}

val js_strings(const std::vector<std::string>& texts) {
    val out = val::array();
    for (const auto& t : texts) out.call<void>("push", t);
    return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(cad_command_parser) {
    emscripten::class_<WasmCommandParser>("WasmCommandParser")
        .constructor<>()
        .function("parse", +[](const WasmCommandParser& p, std::string input) {
            return guarded([&] { return js_parse_result(p.parse(input)); });
        })
        .function("get_completions", +[](const WasmCommandParser& p, std::string prefix) {
            return guarded([&] {
                val out = val::array();
                for (const auto& c : p.get_completions(prefix)) {
                    val item = val::object();
                    item.set("name", c.name);
                    item.set("aliases", js_strings(c.aliases));
                    item.set("score", c.score);
                    item.set("description", c.description);
                    item.set("category", std::string(cad::cmd::category_name(c.category)));
                    out.call<void>("push", item);
                }
                return out;
            });
        })
        .function("get_common_completion_prefix", +[](const WasmCommandParser& p, std::string prefix) {
            return guarded([&] {
                auto common = p.get_common_completion_prefix(prefix);
                return common ? val(*common) : val::undefined();
            });
        })
        .function("set_prompt", +[](WasmCommandParser& p, std::string message, std::string expected) {
            guarded([&] { p.set_prompt(message, expected); });
        })
        .function("set_prompt_with_options", +[](WasmCommandParser& p, std::string message, val options) {
            guarded([&] {
                std::vector<std::string> texts;
                if (options.isArray()) {
                    int n = options["length"].as<int>();
                    for (int i = 0; i < n; ++i) texts.push_back(options[i].as<std::string>());
                }
                p.set_prompt_with_options(message, std::move(texts));
            });
        })
        .function("clear_prompt", +[](WasmCommandParser& p) { p.clear_prompt(); })
        .function("has_active_prompt", +[](const WasmCommandParser& p) { return p.has_active_prompt(); })
        .function("get_current_prompt", +[](const WasmCommandParser& p) {
            const auto& prompt = p.get_current_prompt();
            if (!prompt) return val::null();
            val out = val::object();
            out.set("message", prompt->message);
            out.set("expected", std::string(cad::cmd::prompt_input_kind_name(prompt->expected)));
            out.set("options", js_strings(prompt->options));
            return out;
        })
        .function("add_history", +[](WasmCommandParser& p, std::string input) { p.add_history(input); })
        .function("get_history", +[](const WasmCommandParser& p) { return js_strings(p.get_history()); })
        .function("get_history_entry", +[](const WasmCommandParser& p, int index) {
            if (index < 0) return val::undefined();
            auto entry = p.get_history_entry(static_cast<std::size_t>(index));
            return entry ? val(*entry) : val::undefined();
        });
}
