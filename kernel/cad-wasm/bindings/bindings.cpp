// The only embind code: exposes CadEngine (its methods from engine_methods.inc) and the other
// classes to JavaScript. A C++ exception reaches JS as an Error with its message, never a number.
#include <emscripten/bind.h>
#include <emscripten/em_asm.h>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cad/gl/fill_text_layers.h"
#include "cad/gl/stroke_layer.h"
#include "cad/gl/test_renderer.h"
#include "cad/gl/webgl_device.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/dwg_info.h"
#include "cad/wasm/library_messages.h"
#include "cad/wasm/wasm_command_parser.h"
#include "engine_method_kinds.h"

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
    } catch (const cad::gl::RendererError& e) {
        throw_js_error(cad::cmd::message_text(cad::wasm::renderer_error_message(e),
                                              cad::wasm::gpu_text_language()));
    } catch (const std::exception& e) {
        throw_js_error(e.what());
    } catch (...) {
        throw_js_error("unknown kernel error");
    }
}

// JSON-answering methods report a failure inside their reply instead of throwing.
template <typename F>
std::string json_guarded(F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        return nlohmann::json{{"status", "error"}, {"message", e.what()}}.dump();
    } catch (...) {
        return R"({"message":"unknown kernel error","status":"error"})";
    }
}

// The page gets a fresh byte array of its own; the list's parts are copied straight into it.
val list_to_js(const cad::render::BinaryDisplayList& list) {
    val out = val::global("Uint8Array").new_(list.size());
    std::size_t at = 0;
    for (const auto& part : list.parts()) {
        if (part.size) {
            out.call<void>("set", emscripten::typed_memory_view(part.size, part.data), at);
        }
        at += part.size;
    }
    return out;
}

// The compact list, read by the page in place: a view of kernel memory, valid until the next call
// into the kernel (any call may move or grow that memory). The page decodes it at once; the bytes
// are joined into one buffer kept between lists, so that no fresh memory is touched for them.
val list_view(const cad::render::BinaryDisplayList& list) {
    static std::vector<std::uint8_t> bytes;
    bytes.resize(list.size());
    list.write_to(bytes.data());
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

// The compact list as views of its six blocks (header, floats, records, ids, strings, items) in
// the list the engine keeps: no joined copy is made. On the first list of a big drawing that copy
// touched as many fresh pages of the heap as the list itself, and fresh pages cost far more than
// the copying. The views are valid until the next kernel call.
val list_blocks(const cad::render::BinaryDisplayList& list) {
    val out = val::array();
    for (const auto& part : list.parts())
        out.call<void>("push", val(emscripten::typed_memory_view(part.size, part.data)));
    return out;
}

// A long answer, JSON or plain text (the ids of a whole large drawing's selection), through the
// platform's TextDecoder: embind's own conversion of a std::string reads it byte by byte in
// JavaScript, which costs more than the kernel spent making it. Short answers keep the plain
// conversion.
val json_text(const std::string& text) {
    constexpr std::size_t decoded_from = 16 * 1024;
    if (text.size() < decoded_from) return val(text);
    const val decoder = val::global("TextDecoder").new_();
    return decoder.call<val>("decode",
                             val(emscripten::typed_memory_view(
                                 text.size(), reinterpret_cast<const std::uint8_t*>(text.data()))));
}

// A buffer the kernel holds, for the page to fill in place: valid until the next call, as above.
val list_view(std::span<std::uint8_t> buffer) {
    return val(emscripten::typed_memory_view(buffer.size(), buffer.data()));
}

// A whole drawing's text as UTF-8 through the platform's TextEncoder: embind's own conversion
// of a std::string argument walks the text one character at a time in JavaScript, which for a
// large drawing costs more than reading it.
std::string utf8_text(const val& text) {
    if (!text.isString()) return text.as<std::string>();
    const val bytes = val::global("TextEncoder").new_().call<val>("encode", text);
    const auto n = bytes["length"].as<std::size_t>();
    std::string out(n, '\0');
    val(emscripten::typed_memory_view(n, reinterpret_cast<std::uint8_t*>(out.data())))
        .call<void>("set", bytes);
    return out;
}

// A copy of the page's byte array (Uint8Array, or an array of numbers) that the kernel owns for
// the call.
std::vector<std::uint8_t> js_bytes(const val& bytes) {
    const val view = bytes.instanceof
        (val::global("Uint8Array")) ? bytes : val::global("Uint8Array").new_(bytes);
    const auto n = view["length"].as<std::size_t>();
    std::vector<std::uint8_t> out(n);
    val(emscripten::typed_memory_view(n, out.data())).call<void>("set", view);
    return out;
}

// ---- CadEngine: every method is a row of engine_methods.inc. The row's argument kinds choose the
// types that cross from JavaScript and how they are turned into the engine's; its reply kind
// chooses how failures are answered and how the result crosses back.

template <typename Kind>
struct EngineArg;

template <>
struct EngineArg<engine_arg::text> {
    using Wire = std::string;
    static const std::string& in(const std::string& s) { return s; }
};

template <>
struct EngineArg<engine_arg::utf8> {
    using Wire = val;
    static std::string in(const val& v) { return utf8_text(v); }
};

template <>
struct EngineArg<engine_arg::bytes> {
    using Wire = val;
    static std::vector<std::uint8_t> in(const val& v) { return js_bytes(v); }
};

template <>
struct EngineArg<engine_arg::real> {
    using Wire = double;
    static double in(double v) { return v; }
};

template <>
struct EngineArg<engine_arg::int32> {
    using Wire = int;
    static int in(int v) { return v; }
};

template <>
struct EngineArg<engine_arg::uint32> {
    using Wire = std::uint32_t;
    static std::uint32_t in(std::uint32_t v) { return v; }
};

template <>
struct EngineArg<engine_arg::id64> {
    using Wire = std::uint64_t;
    static std::uint64_t in(std::uint64_t v) { return v; }
};

template <>
struct EngineArg<engine_arg::flag> {
    using Wire = bool;
    static bool in(bool v) { return v; }
};

// Style flags arrive as a page number: truncated, and kept to the 16 bits a style stores.
template <>
struct EngineArg<engine_arg::flags16> {
    using Wire = double;
    static std::int32_t in(double v) {
        const double f = std::isfinite(v) ? std::trunc(v) : 0.0;
        return static_cast<std::int32_t>(std::clamp(f, 0.0, 65535.0));
    }
};

// Left out, undefined and null all mean "not given".
template <>
struct EngineArg<engine_arg::opt_real> {
    using Wire = val;
    static std::optional<double> in(const val& v) {
        return v.isNumber() ? std::optional<double>(v.as<double>()) : std::nullopt;
    }
    static std::optional<double> absent() { return std::nullopt; }
};

namespace engine_reply {

// JSON answers: a failure is reported inside the reply.
struct json {
    template <typename F>
    static val answer(F&& f) {
        return json_text(json_guarded([&] { return std::string(f()); }));
    }
};

// JSON answers whose failure throws a JS Error.
struct json_thrown {
    template <typename F>
    static val answer(F&& f) {
        return guarded([&] { return json_text(f()); });
    }
};

// Plain text, decoded as a JSON answer is; a failure throws a JS Error.
struct text {
    template <typename F>
    static val answer(F&& f) {
        return guarded([&] { return json_text(f()); });
    }
};

// Everything else throws a JS Error with the kernel's message on failure.
struct thrown {
    template <typename F>
    static auto answer(F&& f) {
        return guarded([&] { return f(); });
    }
};

struct none {
    template <typename F>
    static void answer(F&& f) {
        guarded([&] { f(); });
    }
};

// Counts and sizes cross as plain numbers, never as BigInt.
struct number {
    template <typename F>
    static double answer(F&& f) {
        return guarded([&] { return static_cast<double>(f()); });
    }
};

struct version {
    template <typename F>
    static std::uint64_t answer(F&& f) {
        return guarded([&] { return static_cast<std::uint64_t>(f()); });
    }
};

struct maybe_text {
    template <typename F>
    static val answer(F&& f) {
        return guarded([&] {
            const std::optional<std::string>& text = f();
            return text ? val(*text) : val::undefined();
        });
    }
};

struct bytes {
    template <typename F>
    static val answer(F&& f) {
        return guarded([&] { return list_to_js(f()); });
    }
};

struct bytes_view {
    template <typename F>
    static val answer(F&& f) {
        return guarded([&] { return list_view(f()); });
    }
};

struct blocks_view {
    template <typename F>
    static val answer(F&& f) {
        return guarded([&] { return list_blocks(f()); });
    }
};

}  // namespace engine_reply

#define ENGINE_REPLY_json(...) engine_reply::json
#define ENGINE_REPLY_json_throws(...) engine_reply::json_thrown
#define ENGINE_REPLY_text engine_reply::text
#define ENGINE_REPLY_flag engine_reply::thrown
#define ENGINE_REPLY_none engine_reply::none
#define ENGINE_REPLY_number engine_reply::number
#define ENGINE_REPLY_version engine_reply::version
#define ENGINE_REPLY_maybe_text engine_reply::maybe_text
#define ENGINE_REPLY_bytes engine_reply::bytes
#define ENGINE_REPLY_bytes_view engine_reply::bytes_view
#define ENGINE_REPLY_blocks_view engine_reply::blocks_view

// Methods whose answer is shaped here rather than by the engine.
namespace engine_adapter {

std::string display_list(const CadEngine& e) {
    try {
        return e.display().display_list();
    } catch (...) {
        return "[]";
    }
}

std::string executeCommandString(CadEngine& e, const std::string& text) {
    auto result = e.commands().execute_command_string(text);
    if (!result.ok) throw std::runtime_error(result.text);
    return result.text;
}

}  // namespace engine_adapter

template <typename Reply, typename Signature>
struct EngineBinding;

// Registers one method under its name: once with every argument, and once more for each trailing
// optional argument the page may leave out.
template <typename Reply, typename... Kinds>
struct EngineBinding<Reply, void(Kinds...)> {
    using KindList = std::tuple<Kinds...>;
    static constexpr std::size_t total = sizeof...(Kinds);

    static constexpr std::size_t optional_tail() {
        constexpr bool optional[] = {std::is_same_v<Kinds, engine_arg::opt_real>..., false};
        std::size_t n = 0;
        while (n < total && optional[total - 1 - n]) ++n;
        return n;
    }

    template <typename Call, std::size_t... Given, std::size_t... Absent, typename... Wire>
    static decltype(auto) call(CadEngine& e, std::index_sequence<Given...>,
                               std::index_sequence<Absent...>, Wire&... wire) {
        const auto args = std::forward_as_tuple(wire...);
        return Call{}(
            e, EngineArg<std::tuple_element_t<Given, KindList>>::in(std::get<Given>(args))...,
            EngineArg<std::tuple_element_t<sizeof...(Given) + Absent, KindList>>::absent()...);
    }

    template <typename Call, std::size_t... Given>
    static auto invoker(std::index_sequence<Given...>) {
        return +[](CadEngine& e,
                   typename EngineArg<std::tuple_element_t<Given, KindList>>::Wire... wire) {
            return Reply::answer([&]() -> decltype(auto) {
                return call<Call>(e, std::index_sequence<Given...>{},
                                  std::make_index_sequence<total - sizeof...(Given)>{}, wire...);
            });
        };
    }

    template <typename Call, std::size_t... Omitted>
    static void bind_arities(const emscripten::class_<CadEngine>& cls, const char* name,
                             std::index_sequence<Omitted...>) {
        (cls.function(name, invoker<Call>(std::make_index_sequence<total - Omitted>{})), ...);
    }

    template <typename Call>
    static void bind(const emscripten::class_<CadEngine>& cls, const char* name, Call) {
        bind_arities<Call>(cls, name, std::make_index_sequence<optional_tail() + 1>{});
    }
};

}  // namespace

EMSCRIPTEN_BINDINGS(cad_engine) {
    using namespace engine_arg;
    const emscripten::class_<CadEngine> engine_class("CadEngine");
    engine_class.constructor<>();
// Every method first finishes an edit still working in steps, unless it leaves that edit be:
// no call sees the drawing half edited.
#define ENGINE_METHOD(service, name, reply, args)                              \
    EngineBinding<ENGINE_REPLY_##reply, void args>::bind(                      \
        engine_class, #name, [](CadEngine& e, auto&&... a) -> decltype(auto) { \
            e.commands().before_method(#name);                                 \
            return e.service().name(std::forward<decltype(a)>(a)...);          \
        });
#define ENGINE_ADAPTER(name, reply, args)                                      \
    EngineBinding<ENGINE_REPLY_##reply, void args>::bind(                      \
        engine_class, #name, [](CadEngine& e, auto&&... a) -> decltype(auto) { \
            e.commands().before_method(#name);                                 \
            return engine_adapter::name(e, std::forward<decltype(a)>(a)...);   \
        });
#include "engine_methods.inc"
#undef ENGINE_METHOD
#undef ENGINE_ADAPTER
}
// Pages release kernel objects with free(), the name the other exported classes use; the binding
// layer's own name is delete(). Runs after the registration above (same file, later initialiser).
[[maybe_unused]] static const bool engine_free_alias = [] {
    EM_ASM({
        Module['CadEngine']['prototype']['free'] = function() { this['delete'](); };
    });
    return true;
}();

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
        command.set("category",
                    r.command->category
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
        .function(
            "parse",
            +[](const WasmCommandParser& p, std::string input) {
                return guarded([&] { return js_parse_result(p.parse(input)); });
            })
        .function(
            "get_completions",
            +[](const WasmCommandParser& p, std::string prefix) {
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
        .function(
            "get_common_completion_prefix",
            +[](const WasmCommandParser& p, std::string prefix) {
                return guarded([&] {
                    auto common = p.get_common_completion_prefix(prefix);
                    return common ? val(*common) : val::undefined();
                });
            })
        .function(
            "set_prompt",
            +[](WasmCommandParser& p, std::string message, std::string expected) {
                guarded([&] { p.set_prompt(message, expected); });
            })
        .function(
            "set_prompt_with_options",
            +[](WasmCommandParser& p, std::string message, val options) {
                guarded([&] {
                    std::vector<std::string> texts;
                    if (options.isArray()) {
                        int n = options["length"].as<int>();
                        for (int i = 0; i < n; ++i) texts.push_back(options[i].as<std::string>());
                    }
                    p.set_prompt_with_options(message, std::move(texts));
                });
            })
        .function(
            "clear_prompt", +[](WasmCommandParser& p) { p.clear_prompt(); })
        .function(
            "has_active_prompt", +[](const WasmCommandParser& p) { return p.has_active_prompt(); })
        .function(
            "get_current_prompt",
            +[](const WasmCommandParser& p) {
                const auto& prompt = p.get_current_prompt();
                if (!prompt) return val::null();
                val out = val::object();
                out.set("message", prompt->message);
                out.set("expected",
                        std::string(cad::cmd::prompt_input_kind_name(prompt->expected)));
                out.set("options", js_strings(prompt->options));
                return out;
            })
        .function(
            "add_history", +[](WasmCommandParser& p, std::string input) { p.add_history(input); })
        .function(
            "get_history", +[](const WasmCommandParser& p) { return js_strings(p.get_history()); })
        .function(
            "get_history_entry", +[](const WasmCommandParser& p, int index) {
                if (index < 0) return val::undefined();
                auto entry = p.get_history_entry(static_cast<std::size_t>(index));
                return entry ? val(*entry) : val::undefined();
            });
}

EMSCRIPTEN_BINDINGS(dwg_info) {
    emscripten::function("dwgHonestyMatrixJson", &cad::wasm::dwg_honesty_matrix_json);
    emscripten::function("dwgVersionMatrixJson", &cad::wasm::dwg_version_matrix_json);
    emscripten::function("dwgEntityMatrixJson", &cad::wasm::dwg_entity_matrix_json);
    emscripten::function("dwgImportPathsJson", &cad::wasm::dwg_import_paths_json);
    emscripten::function("dwgLimitationsJson", &cad::wasm::dwg_limitations_json);
    emscripten::function("simulateDwgImportReport", &cad::wasm::simulate_dwg_import_report);
    emscripten::function("dwgImportRecommendation", &cad::wasm::dwg_import_recommendation);
    emscripten::function("isDwgEntitySupported", &cad::wasm::is_dwg_entity_supported);
    emscripten::function("dwgImportOptionsDefault", &cad::wasm::dwg_import_options_default);
}

// ---- GPU layers: the stroke, fill and text layers on one canvas's WebGL2 context, and the test
// renderer on a context of its own.

// The barrier runs page code from inside the fill layer; an exception it throws is dropped there.
EM_JS(void, call_dropping_errors, (void* handle), {
    try {
        Emval.toValue(handle).call(null);
    } catch (e) {
    }
});

namespace {

using cad::gl::WebGlDevice;
using cad::gl::WebGlEntityLayer;
using cad::gl::WebGlFillLayer;
using cad::gl::WebGlRenderer;
using cad::gl::WebGlTextLayer;

double canvas_size(const val& canvas, const char* key) {
    const val v = canvas[key];
    return v.isNumber() ? v.as<double>() : 1.0;
}

WebGlEntityLayer* make_entity_layer(val canvas) {
    return guarded([&] {
        val ctx = WebGlDevice::context_of(canvas, true, "WebGL2 context unavailable");
        return new WebGlEntityLayer(std::make_shared<WebGlDevice>(ctx),
                                    canvas_size(canvas, "width"), canvas_size(canvas, "height"));
    });
}

WebGlFillLayer* make_fill_layer(val context, double width, double height) {
    return guarded(
        [&] { return new WebGlFillLayer(std::make_shared<WebGlDevice>(context), width, height); });
}

WebGlTextLayer* make_text_layer(val context, double width, double height) {
    return guarded(
        [&] { return new WebGlTextLayer(std::make_shared<WebGlDevice>(context), width, height); });
}

WebGlRenderer* make_test_renderer(val canvas) {
    return guarded([&] {
        const std::string unavailable = cad::cmd::message_text(
            cad::cmd::msg(cad::cmd::MsgId::kGlContextUnavailable), cad::wasm::gpu_text_language());
        val ctx = WebGlDevice::context_of(canvas, false, unavailable.c_str());
        return new WebGlRenderer(std::make_shared<WebGlDevice>(ctx), canvas_size(canvas, "width"),
                                 canvas_size(canvas, "height"));
    });
}

}  // namespace

EMSCRIPTEN_BINDINGS(gpu_layers) {
    emscripten::class_<WebGlEntityLayer>("WebGlEntityLayer")
        .constructor(&make_entity_layer, emscripten::allow_raw_pointers())
        .class_function("unsupported_types", &WebGlEntityLayer::unsupported_types)
        .function(
            "context",
            +[](WebGlEntityLayer& l) { return static_cast<WebGlDevice&>(l.device()).context(); })
        .function("resize", &WebGlEntityLayer::resize)
        .function("set_view", &WebGlEntityLayer::set_view)
        .function("begin_frame", &WebGlEntityLayer::begin_frame)
        .function("add_segment", &WebGlEntityLayer::add_segment)
        .function("add_join", &WebGlEntityLayer::add_join)
        .function("begin_content", &WebGlEntityLayer::begin_content)
        .function("end_content", &WebGlEntityLayer::end_content)
        .function("add_instance", &WebGlEntityLayer::add_instance)
        .function("content_count", &WebGlEntityLayer::content_count)
        .function("end_frame", &WebGlEntityLayer::end_frame)
        .function("present", &WebGlEntityLayer::present)
        .function("set_clip", &WebGlEntityLayer::set_clip)
        .function("clear_clip", &WebGlEntityLayer::clear_clip)
        .function("present_epoch", &WebGlEntityLayer::present_epoch)
        .function("max_epoch", &WebGlEntityLayer::max_epoch)
        .function("bump_epoch", &WebGlEntityLayer::bump_epoch)
        .function("finish_deferred", &WebGlEntityLayer::finish_deferred)
        .function("begin_item", &WebGlEntityLayer::begin_item)
        .function("begin_patch", &WebGlEntityLayer::begin_patch)
        .function("erase_item", &WebGlEntityLayer::erase_item)
        .function("end_patch", &WebGlEntityLayer::end_patch)
        .function(
            "patch_box",
            +[](const WebGlEntityLayer& l) {
                val box = val::array();
                for (const double v : l.patch_box()) box.call<void>("push", v);
                return box;
            })
        .function(
            "dead_vertex_count",
            +[](const WebGlEntityLayer& l) { return double(l.dead_vertex_count()); })
        .function(
            "held_vertex_count",
            +[](const WebGlEntityLayer& l) { return double(l.held_vertex_count()); })
        .function("clear_framebuffer", &WebGlEntityLayer::clear_framebuffer)
        .function("reset_stats", &WebGlEntityLayer::reset_stats)
        .function("draw_call_count", &WebGlEntityLayer::draw_call_count)
        .function("vertex_count", &WebGlEntityLayer::vertex_count)
        .function("bucket_count", &WebGlEntityLayer::bucket_count)
        .function("has_geometry", &WebGlEntityLayer::has_geometry)
        .function("is_context_lost", &WebGlEntityLayer::is_context_lost);

    emscripten::class_<WebGlFillLayer>("WebGlFillLayer")
        .constructor(&make_fill_layer, emscripten::allow_raw_pointers())
        .function("resize", &WebGlFillLayer::resize)
        .function("set_view", &WebGlFillLayer::set_view)
        .function("begin_frame", &WebGlFillLayer::begin_frame)
        .function("add_triangle", &WebGlFillLayer::add_triangle)
        .function(
            "attach_barrier",
            +[](WebGlFillLayer& l, val callback) {
                l.attach_barrier(
                    [callback] { call_dropping_errors(static_cast<void*>(callback.as_handle())); });
            })
        .function("bump_epoch", &WebGlFillLayer::bump_epoch)
        .function("end_frame", &WebGlFillLayer::end_frame)
        .function("present", &WebGlFillLayer::present)
        .function("present_epoch", &WebGlFillLayer::present_epoch)
        .function("max_epoch", &WebGlFillLayer::max_epoch)
        .function("finish_deferred", &WebGlFillLayer::finish_deferred)
        .function("reset_stats", &WebGlFillLayer::reset_stats)
        .function("draw_call_count", &WebGlFillLayer::draw_call_count)
        .function("triangle_count", &WebGlFillLayer::triangle_count)
        .function("has_geometry", &WebGlFillLayer::has_geometry)
        .function("is_context_lost", &WebGlFillLayer::is_context_lost)
        .function("free_resources", &WebGlFillLayer::free_resources);

    emscripten::class_<WebGlTextLayer>("WebGlTextLayer")
        .constructor(&make_text_layer, emscripten::allow_raw_pointers())
        .function("resize", &WebGlTextLayer::resize)
        .function("set_view", &WebGlTextLayer::set_view)
        .function("begin_frame", &WebGlTextLayer::begin_frame)
        .function(
            "upload_atlas",
            +[](WebGlTextLayer& l, val bytes, std::uint32_t width, std::uint32_t height) {
                const std::vector<std::uint8_t> data = js_bytes(bytes);
                l.upload_atlas(data.data(), data.size(), width, height);
            })
        .function("add_glyph", &WebGlTextLayer::add_glyph)
        .function(
            "add_glyph_quad",
            +[](WebGlTextLayer& l, double x0, double y0, double x1, double y1, double x2, double y2,
                double x3, double y3, double u0, double v0, double u1, double v1, double r,
                double g, double b, double a, double px_per_em) {
                const double corners[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
                l.add_glyph_quad(corners, u0, v0, u1, v1, r, g, b, a, px_per_em);
            })
        .function("end_frame", &WebGlTextLayer::end_frame)
        .function("present", &WebGlTextLayer::present)
        .function("set_clip", &WebGlTextLayer::set_clip)
        .function("clear_clip", &WebGlTextLayer::clear_clip)
        .function("glyph_count", &WebGlTextLayer::glyph_count)
        .function("vertex_count", &WebGlTextLayer::vertex_count)
        .function("draw_call_count", &WebGlTextLayer::draw_call_count)
        .function("has_geometry", &WebGlTextLayer::has_geometry)
        .function("is_context_lost", &WebGlTextLayer::is_context_lost)
        .function("free_resources", &WebGlTextLayer::free_resources);

    emscripten::class_<WebGlRenderer>("WebGlRenderer")
        .constructor(&make_test_renderer, emscripten::allow_raw_pointers())
        .function("resize", &WebGlRenderer::resize)
        .function("pan", &WebGlRenderer::pan)
        .function("zoom", &WebGlRenderer::zoom)
        .function("zoom_at", &WebGlRenderer::zoom_at)
        .function("rotate_view", &WebGlRenderer::rotate_view)
        .function("screen_to_world_x", &WebGlRenderer::screen_to_world_x)
        .function("screen_to_world_y", &WebGlRenderer::screen_to_world_y)
        .function("world_to_screen_x", &WebGlRenderer::world_to_screen_x)
        .function("world_to_screen_y", &WebGlRenderer::world_to_screen_y)
        .function(
            "draw_test_scene", +[](WebGlRenderer& r) { guarded([&] { r.draw_test_scene(); }); })
        .function("draw_call_count", &WebGlRenderer::draw_call_count)
        .function("total_vertex_count", &WebGlRenderer::total_vertex_count)
        .function("reset_stats", &WebGlRenderer::reset_stats);
}
