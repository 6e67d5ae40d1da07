// The only embind code: exposes CadEngine to JavaScript. Every method that can throw goes through
// `guarded`, so that a C++ exception reaches JS as an Error with its message, never as a number.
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
#include <stdexcept>
#include <string>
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

}  // namespace

EMSCRIPTEN_BINDINGS(cad_engine) {
    emscripten::class_<CadEngine>("CadEngine")
        .constructor<>()
        .function("data_version", &CadEngine::data_version)
        // Document
        .function(
            "clear", +[](CadEngine& e) { guarded([&] { e.clear(); }); })
        .function(
            "load_dxf",
            +[](CadEngine& e, val text) {
                return guarded([&] { return e.load_dxf(utf8_text(text)); });
            })
        .function(
            "load_dwg_bytes",
            +[](CadEngine& e, val bytes, val merge) {
                return json_guarded(
                    [&] { return e.load_dwg_bytes(js_bytes(bytes), merge.as<bool>()); });
            })
        // Open documents: every tab's drawing stays live in the kernel.
        .function("active_document", &CadEngine::active_document)
        .function("documents_json", &CadEngine::documents_json)
        .function(
            "create_document", +[](CadEngine& e) { return guarded([&] { return e.create_document(); }); })
        .function(
            "open_dxf_document",
            +[](CadEngine& e, val text) {
                return json_guarded([&] { return e.open_dxf_document(utf8_text(text)); });
            })
        .function(
            "open_dwg_document",
            +[](CadEngine& e, val bytes) {
                return json_guarded([&] { return e.open_dwg_document(js_bytes(bytes)); });
            })
        .function(
            "switch_document",
            +[](CadEngine& e, std::uint32_t id) {
                return json_guarded([&] { return e.switch_document(id); });
            })
        .function(
            "close_document",
            +[](CadEngine& e, std::uint32_t id) {
                return json_guarded([&] { return e.close_document(id); });
            })
        // Bytes in use by the allocator, as a plain number (the heap is at most 4 GB).
        .function(
            "memory_in_use",
            +[](const CadEngine&) { return static_cast<double>(CadEngine::memory_in_use()); })
        .function(
            "filename",
            +[](const CadEngine& e) {
                return e.filename() ? val(*e.filename()) : val::undefined();
            })
        .function(
            "set_filename",
            +[](CadEngine& e, std::string name) { guarded([&] { e.set_filename(name); }); })
        .function("is_modified", &CadEngine::is_modified)
        .function("entity_count", &CadEngine::entity_count)
        .function(
            "entities_by_type",
            +[](const CadEngine& e, std::string type) {
                return guarded([&] { return e.entities_by_type(type); });
            })
        .function(
            "entity_json",
            +[](const CadEngine& e, std::string id) {
                return guarded([&] { return e.entity_json(id); });
            })
        .function(
            "set_entity_property",
            +[](CadEngine& e, std::string id, std::string key, std::string value) {
                return json_guarded([&] { return e.set_entity_property(id, key, value); });
            })
        .function(
            "extents_json", +[](CadEngine& e) { return guarded([&] { return e.extents_json(); }); })
        .function(
            "set_entities_property",
            +[](CadEngine& e, std::string ids, std::string key, std::string value) {
                return json_guarded([&] { return e.set_entities_property(ids, key, value); });
            })
        .function(
            "modify_erase",
            +[](CadEngine& e, std::string ids) {
                return json_guarded([&] { return e.modify_erase(ids); });
            })
        // Direct transforms, draw order and property matching
        .function(
            "modify_move",
            +[](CadEngine& e, std::string ids, double fx, double fy, double tx, double ty) {
                return json_guarded([&] { return e.modify_move(ids, fx, fy, tx, ty); });
            })
        .function(
            "modify_copy",
            +[](CadEngine& e, std::string ids, double fx, double fy, double tx, double ty) {
                return json_guarded([&] { return e.modify_copy(ids, fx, fy, tx, ty); });
            })
        .function(
            "modify_rotate",
            +[](CadEngine& e, std::string ids, double bx, double by, double degrees) {
                return json_guarded([&] { return e.modify_rotate(ids, bx, by, degrees); });
            })
        .function(
            "modify_scale",
            +[](CadEngine& e, std::string ids, double bx, double by, double factor) {
                return json_guarded([&] { return e.modify_scale(ids, bx, by, factor); });
            })
        .function(
            "modify_mirror",
            +[](CadEngine& e, std::string ids, double x1, double y1, double x2, double y2,
                bool keep) {
                return json_guarded([&] { return e.modify_mirror(ids, x1, y1, x2, y2, keep); });
            })
        .function(
            "modify_stretch",
            +[](CadEngine& e, std::string ids, double x1, double y1, double x2, double y2,
                double dx, double dy) {
                return json_guarded([&] { return e.modify_stretch(ids, x1, y1, x2, y2, dx, dy); });
            })
        .function(
            "modify_draworder",
            +[](CadEngine& e, std::string ids, std::string order, std::string reference) {
                return json_guarded([&] { return e.modify_draworder(ids, order, reference); });
            })
        .function(
            "modify_matchprop",
            +[](CadEngine& e, std::string source, std::string targets) {
                return json_guarded([&] { return e.modify_matchprop(source, targets); });
            })
        .function("modify_explode",
                  +[](CadEngine& e, std::string ids) {
                      return json_guarded([&] { return e.modify_explode(ids); });
                  })
        .function(
            "modify_align",
            +[](CadEngine& e, std::string ids, double sx1, double sy1, double sx2, double sy2,
                double tx1, double ty1, double tx2, double ty2) {
                return json_guarded(
                    [&] { return e.modify_align(ids, sx1, sy1, sx2, sy2, tx1, ty1, tx2, ty2); });
            })
        // Curve edits
        .function(
            "modify_trim",
            +[](CadEngine& e, std::string edges, std::string targets, double x, double y) {
                return json_guarded([&] { return e.modify_trim(edges, targets, x, y); });
            })
        .function(
            "modify_extend",
            +[](CadEngine& e, std::string boundaries, std::string target, bool start) {
                return json_guarded([&] { return e.modify_extend(boundaries, target, start); });
            })
        .function(
            "modify_offset",
            +[](CadEngine& e, std::string ids, double distance, double x, double y) {
                return json_guarded([&] { return e.modify_offset(ids, distance, x, y); });
            })
        .function(
            "modify_lengthen",
            +[](CadEngine& e, std::string ids, std::string mode, double value, bool at_end) {
                return json_guarded([&] { return e.modify_lengthen(ids, mode, value, at_end); });
            })
        // The second point is optional: both arities are registered.
        .function(
            "modify_break",
            +[](CadEngine& e, std::string id, double x1, double y1) {
                return json_guarded(
                    [&] { return e.modify_break(id, x1, y1, std::nullopt, std::nullopt); });
            })
        .function(
            "modify_break",
            +[](CadEngine& e, std::string id, double x1, double y1, val x2, val y2) {
                return json_guarded([&] {
                    std::optional<double> a, b;
                    if (x2.isNumber()) a = x2.as<double>();
                    if (y2.isNumber()) b = y2.as<double>();
                    return e.modify_break(id, x1, y1, a, b);
                });
            })
        .function(
            "modify_join",
            +[](CadEngine& e, std::string ids) {
                return json_guarded([&] { return e.modify_join(ids); });
            })
        // Undo
        .function(
            "undo", +[](CadEngine& e) { return json_guarded([&] { return e.undo(); }); })
        .function(
            "redo", +[](CadEngine& e) { return json_guarded([&] { return e.redo(); }); })
        .function("can_undo", &CadEngine::can_undo)
        .function("can_redo", &CadEngine::can_redo)
        // Commands and interaction
        .function(
            "begin_command",
            +[](CadEngine& e, std::string text) {
                return json_guarded([&] { return e.begin_command(text); });
            })
        .function(
            "click", +[](CadEngine& e, double x, double y,
                         bool shift) { return json_guarded([&] { return e.click(x, y, shift); }); })
        .function(
            "right_click",
            +[](CadEngine& e, double x, double y) {
                return json_guarded([&] { return e.right_click(x, y); });
            })
        .function(
            "enter_text",
            +[](CadEngine& e, std::string text) {
                return json_guarded([&] { return e.enter_text(text); });
            })
        .function(
            "pointer_move",
            +[](CadEngine& e, double x, double y) {
                return json_guarded([&] { return e.pointer_move(x, y); });
            })
        .function(
            "cancel_command",
            +[](CadEngine& e) { return json_guarded([&] { return e.cancel_command(); }); })
        .function(
            "command_state",
            +[](const CadEngine& e) { return json_guarded([&] { return e.command_state(); }); })
        .function(
            "repeat_last_command",
            +[](CadEngine& e) { return json_guarded([&] { return e.repeat_last_command(); }); })
        .function(
            "last_command_name", +[](const CadEngine& e) { return e.last_command_name(); })
        // Command words and aliases
        .function("resolve_command_name", &CadEngine::resolve_command_name)
        .function(
            "command_table",
            +[](const CadEngine& e) { return json_guarded([&] { return e.command_table(); }); })
        .function(
            "alias_list",
            +[](const CadEngine& e) { return json_guarded([&] { return e.alias_list(); }); })
        .function(
            "alias_add",
            +[](CadEngine& e, std::string alias, std::string command) {
                return json_guarded([&] { return e.alias_add(alias, command); });
            })
        .function(
            "alias_remove",
            +[](CadEngine& e, std::string alias) {
                return json_guarded([&] { return e.alias_remove(alias); });
            })
        .function("alias_export_pgp", &CadEngine::alias_export_pgp)
        .function(
            "alias_import_pgp",
            +[](CadEngine& e, std::string text) {
                return json_guarded([&] { return e.alias_import_pgp(text); });
            })
        // The drawing's own linetypes
        .function(
            "linetype_names",
            +[](const CadEngine& e) { return json_guarded([&] { return e.linetype_names(); }); })
        // Multiline styles
        .function(
            "mlstyle_list",
            +[](const CadEngine& e) { return json_guarded([&] { return e.mlstyle_list(); }); })
        .function(
            "mlstyle_set",
            +[](CadEngine& e, std::string name, std::string description, std::string elements,
                double flags) {
                return json_guarded([&] {
                    const double f = std::isfinite(flags) ? std::trunc(flags) : 0.0;
                    return e.mlstyle_set(name, description, elements,
                                         static_cast<std::int32_t>(std::clamp(f, 0.0, 65535.0)));
                });
            })
        .function(
            "mlstyle_remove",
            +[](CadEngine& e, std::string name) {
                return json_guarded([&] { return e.mlstyle_remove(name); });
            })
        .function(
            "mlstyle_set_current",
            +[](CadEngine& e, std::string name) {
                return json_guarded([&] { return e.mlstyle_set_current(name); });
            })
        .function(
            "executeCommandString",
            +[](CadEngine& e, std::string text) {
                return guarded([&] {
                    auto result = e.execute_command_string(text);
                    if (!result.ok) throw std::runtime_error(result.text);
                    return result.text;
                });
            })
        .function(
            "regen_dimensions",
            +[](CadEngine& e) { return json_guarded([&] { return e.regen_dimensions(); }); })
        // Dimensions from their points
        .function(
            "dim_linear",
            +[](CadEngine& e, double x1, double y1, double x2, double y2, double dx, double dy) {
                return json_guarded([&] { return e.dim_linear(x1, y1, x2, y2, dx, dy); });
            })
        .function(
            "dim_aligned",
            +[](CadEngine& e, double x1, double y1, double x2, double y2, double dx, double dy) {
                return json_guarded([&] { return e.dim_aligned(x1, y1, x2, y2, dx, dy); });
            })
        .function(
            "dim_radius",
            +[](CadEngine& e, double cx, double cy, double r) {
                return json_guarded([&] { return e.dim_radius(cx, cy, r); });
            })
        .function(
            "dim_diameter",
            +[](CadEngine& e, double cx, double cy, double d) {
                return json_guarded([&] { return e.dim_diameter(cx, cy, d); });
            })
        // View
        .function(
            "view_json", +[](const CadEngine& e) { return guarded([&] { return e.view_json(); }); })
        .function(
            "set_view", +[](CadEngine& e, double s, double x, double y) { e.set_view(s, x, y); })
        .function(
            "set_canvas_size", +[](CadEngine& e, double w, double h) { e.set_canvas_size(w, h); })
        .function(
            "zoom_at", +[](CadEngine& e, double f, double x, double y) { e.zoom_at(f, x, y); })
        .function(
            "pan", +[](CadEngine& e, double dx, double dy) { e.pan(dx, dy); })
        .function(
            "zoom_extents",
            +[](CadEngine& e) { return json_guarded([&] { return e.zoom_extents(); }); })
        .function(
            "zoom_previous",
            +[](CadEngine& e) { return json_guarded([&] { return e.zoom_previous(); }); })
        .function(
            "zoom_window",
            +[](CadEngine& e, double x1, double y1, double x2, double y2) {
                return json_guarded([&] { return e.zoom_window(x1, y1, x2, y2); });
            })
        // The height is optional: the page leaves it out, so both arities are registered.
        .function(
            "zoom_center",
            +[](CadEngine& e, double x, double y) {
                return json_guarded([&] { return e.zoom_center(x, y, std::nullopt); });
            })
        .function(
            "zoom_center",
            +[](CadEngine& e, double x, double y, val height) {
                return json_guarded([&] {
                    std::optional<double> h;
                    if (height.isNumber()) h = height.as<double>();
                    return e.zoom_center(x, y, h);
                });
            })
        .function(
            "zoom_scale",
            +[](CadEngine& e, double factor, bool relative) {
                return json_guarded([&] { return e.zoom_scale(factor, relative); });
            })
        .function(
            "world_to_screen",
            +[](const CadEngine& e, double x, double y) {
                return guarded([&] { return e.world_to_screen(x, y); });
            })
        .function(
            "screen_to_world",
            +[](const CadEngine& e, double x, double y) {
                return guarded([&] { return e.screen_to_world(x, y); });
            })
        // Selection and grips
        .function(
            "select_window",
            +[](CadEngine& e, double x1, double y1, double x2, double y2, bool crossing) {
                return guarded([&] { return e.select_window(x1, y1, x2, y2, crossing); });
            })
        .function(
            "clear_selection",
            +[](CadEngine& e) { return json_guarded([&] { return e.clear_selection(); }); })
        .function(
            "select_by_ids",
            +[](CadEngine& e, std::string ids) {
                return guarded([&] { return e.select_by_ids(ids); });
            })
        .function(
            "selection_ids",
            +[](const CadEngine& e) { return guarded([&] { return e.selection_ids(); }); })
        .function(
            "grips_for",
            +[](CadEngine& e, std::string id) { return guarded([&] { return e.grips_for(id); }); })
        .function(
            "grip_select",
            +[](CadEngine& e, int index) {
                return json_guarded([&] { return e.grip_select(index); });
            })
        .function(
            "grip_cycle_mode",
            +[](CadEngine& e) { return json_guarded([&] { return e.grip_cycle_mode(); }); })
        .function(
            "grip_edit_drag",
            +[](CadEngine& e, double x, double y) {
                return json_guarded([&] { return e.grip_edit_drag(x, y); });
            })
        // Layers
        .function(
            "layers_json",
            +[](const CadEngine& e) { return guarded([&] { return e.layers_json(); }); })
        .function(
            "create_layer",
            +[](CadEngine& e, std::string name) {
                return json_guarded([&] { return e.create_layer(name); });
            })
        .function(
            "delete_layer",
            +[](CadEngine& e, std::string name) {
                return json_guarded([&] { return e.delete_layer(name); });
            })
        .function(
            "rename_layer",
            +[](CadEngine& e, std::string from, std::string to) {
                return json_guarded([&] { return e.rename_layer(from, to); });
            })
        .function(
            "set_current_layer",
            +[](CadEngine& e, std::string name) {
                return json_guarded([&] { return e.set_current_layer(name); });
            })
        .function(
            "set_layer_property",
            +[](CadEngine& e, std::string name, std::string key, std::string value) {
                return json_guarded([&] { return e.set_layer_property(name, key, value); });
            })
        // Blocks, purge and external references
        .function(
            "register_block_definition",
            +[](CadEngine& e, std::string name, std::string ids) {
                return json_guarded([&] { return e.register_block_definition(name, ids); });
            })
        .function(
            "purge", +[](CadEngine& e,
                         std::string what) { return json_guarded([&] { return e.purge(what); }); })
        .function(
            "xref_command",
            +[](CadEngine& e, std::string action, std::string args) {
                return json_guarded([&] { return e.xref_command(action, args); });
            })
        // Layouts and spaces
        .function(
            "layout_list",
            +[](const CadEngine& e) { return json_guarded([&] { return e.layout_list(); }); })
        .function(
            "layout_create",
            +[](CadEngine& e, std::string name) {
                return json_guarded([&] { return e.layout_create(name); });
            })
        .function(
            "layout_remove",
            +[](CadEngine& e, std::uint64_t id) {
                return json_guarded([&] { return e.layout_remove(id); });
            })
        .function(
            "layout_rename",
            +[](CadEngine& e, std::uint64_t id, std::string name) {
                return json_guarded([&] { return e.layout_rename(id, name); });
            })
        .function(
            "layout_set_current",
            +[](CadEngine& e, std::uint64_t id) {
                return json_guarded([&] { return e.layout_set_current(id); });
            })
        .function(
            "get_current_layout",
            +[](const CadEngine& e) {
                return json_guarded([&] { return e.get_current_layout(); });
            })
        .function(
            "enter_model_space",
            +[](CadEngine& e) { return json_guarded([&] { return e.enter_model_space(); }); })
        .function(
            "enter_paper_space",
            +[](CadEngine& e, std::uint64_t id) {
                return json_guarded([&] { return e.enter_paper_space(id); });
            })
        .function(
            "set_layout_page_setup",
            +[](CadEngine& e, std::uint64_t id, std::string paper, std::string orientation,
                double scale, double left, double right, double top, double bottom) {
                return json_guarded([&] {
                    return e.set_layout_page_setup(id, paper, orientation, scale, left, right, top,
                                                   bottom);
                });
            })
        // Plotting, page setups and paper-space viewports
        .function(
            "plot_to_svg",
            +[](const CadEngine& e) { return json_guarded([&] { return e.plot_to_svg(); }); })
        .function(
            "get_page_setup",
            +[](const CadEngine& e, std::uint64_t id) {
                return json_guarded([&] { return e.get_page_setup(id); });
            })
        .function(
            "set_page_setup",
            +[](CadEngine& e, std::uint64_t id, std::string setup) {
                return json_guarded([&] { return e.set_page_setup(id, setup); });
            })
        .function(
            "viewport_list",
            +[](const CadEngine& e) { return json_guarded([&] { return e.viewport_list(); }); })
        .function(
            "viewport_create",
            +[](CadEngine& e, double x1, double y1, double x2, double y2) {
                return json_guarded([&] { return e.viewport_create(x1, y1, x2, y2); });
            })
        .function(
            "viewport_set_scale",
            +[](CadEngine& e, std::string id, std::string scale) {
                return json_guarded([&] { return e.viewport_set_scale(id, scale); });
            })
        .function(
            "viewport_set_lock",
            +[](CadEngine& e, std::string id, bool locked) {
                return json_guarded([&] { return e.viewport_set_lock(id, locked); });
            })
        .function(
            "viewport_delete",
            +[](CadEngine& e, std::string id) {
                return json_guarded([&] { return e.viewport_delete(id); });
            })
        .function(
            "viewport_set_view",
            +[](CadEngine& e, std::string id, double x, double y) {
                return json_guarded([&] { return e.viewport_set_view(id, x, y); });
            })
        .function(
            "viewport_set_clip",
            +[](CadEngine& e, std::string id, double x1, double y1, double x2, double y2) {
                return json_guarded([&] { return e.viewport_set_clip(id, x1, y1, x2, y2); });
            })
        // Model space worked through a viewport of a paper layout
        .function(
            "enter_viewport",
            +[](CadEngine& e, std::string id) {
                return json_guarded([&] { return e.enter_viewport(id); });
            })
        .function(
            "active_viewport",
            +[](const CadEngine& e) { return json_guarded([&] { return e.active_viewport(); }); })
        .function(
            "orbit3d", +[](CadEngine& e, double dx, double dy) { e.orbit3d(dx, dy); })
        .function(
            "set_visual_style", +[](CadEngine& e, std::string name) { e.set_visual_style(name); })
        .function(
            "camera_json", +[](const CadEngine& e) { return e.camera_json(); })
        // Entity exchange: the page's clipboard
        .function(
            "export_entities_json",
            +[](const CadEngine& e, std::string ids) {
                return json_guarded([&] { return e.export_entities_json(ids); });
            })
        .function(
            "import_entities_json",
            +[](CadEngine& e, std::string json, double dx, double dy) {
                return json_guarded([&] { return e.import_entities_json(json, dx, dy); });
            })
        // Display lists: a failure to build the text list answers the empty list.
        .function(
            "save_dxf_to_string",
            +[](const CadEngine& e) { return guarded([&] { return e.save_dxf_to_string(); }); })
        .function(
            "wblock_to_dxf_string",
            +[](const CadEngine& e, std::string ids) {
                return json_guarded([&] { return e.wblock_to_dxf_string(ids); });
            })
        .function(
            "wblock_block_to_dxf_string",
            +[](const CadEngine& e, std::string name) {
                return json_guarded([&] { return e.wblock_block_to_dxf_string(name); });
            })
        .function(
            "display_list",
            +[](const CadEngine& e) {
                try {
                    return e.display_list();
                } catch (...) {
                    return std::string("[]");
                }
            })
        .function(
            "display_list_binary",
            +[](const CadEngine& e) {
                return guarded([&] { return list_to_js(e.display_list_binary()); });
            })
        .function(
            "display_list_binary_fast",
            +[](const CadEngine& e) {
                return guarded([&] { return list_view(e.display_list_binary_fast()); });
            })
        .function(
            "display_list_delta",
            +[](CadEngine& e, std::uint64_t since) {
                return guarded([&] { return e.display_list_delta(since); });
            })
        // System variables
        .function(
            "get_sysvar",
            +[](const CadEngine& e, std::string name) {
                return guarded([&] { return e.get_sysvar(name); });
            })
        .function(
            "set_sysvar",
            +[](CadEngine& e, std::string name, std::string value) {
                return guarded([&] { return e.set_sysvar(name, value); });
            })
        .function(
            "sysvar_names",
            +[](const CadEngine& e) { return guarded([&] { return e.sysvar_names(); }); })
        .function(
            "set_osmode", +[](CadEngine& e, std::uint64_t modes) { e.set_osmode(modes); })
        .function(
            "set_language", +[](CadEngine& e, std::string name) { return e.set_language(name); })
        .function(
            "query_snap", +[](CadEngine& e, double x,
                              double y) { return guarded([&] { return e.query_snap(x, y); }); })
        .function(
            "query_snap_candidates",
            +[](CadEngine& e, double x, double y) {
                return guarded([&] { return e.query_snap_candidates(x, y); });
            })
        .function(
            "tracking_json",
            +[](const CadEngine& e) { return guarded([&] { return e.tracking_json(); }); })
        // Corner and polyline edits
        .function(
            "modify_fillet",
            +[](CadEngine& e, std::string first, std::string second, double radius, double x1,
                double y1, double x2, double y2) {
                return json_guarded(
                    [&] { return e.modify_fillet(first, second, radius, x1, y1, x2, y2); });
            })
        .function(
            "modify_chamfer",
            +[](CadEngine& e, std::string first, std::string second, double d1, double d2) {
                return json_guarded([&] { return e.modify_chamfer(first, second, d1, d2); });
            })
        .function(
            "modify_pedit",
            +[](CadEngine& e, std::string ids, std::string operation) {
                return json_guarded([&] { return e.modify_pedit(ids, operation); });
            })
        .function(
            "run_lisp",
            +[](CadEngine& e, std::string text) {
                return json_guarded([&] { return e.run_lisp(text); });
            })
        .function(
            "lisp_answer",
            +[](CadEngine& e,
                std::string text) { return json_guarded([&] { return e.lisp_answer(text); }); })
        .function(
            "lisp_cancel",
            +[](CadEngine& e) { return json_guarded([&] { return e.lisp_cancel(); }); })
        .function(
            "lisp_waiting", +[](const CadEngine& e) { return e.lisp_waiting(); });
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
        val ctx = WebGlDevice::context_of(canvas, false, "无法获取 WebGL2 上下文");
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
        .function("present_epoch", &WebGlEntityLayer::present_epoch)
        .function("max_epoch", &WebGlEntityLayer::max_epoch)
        .function("bump_epoch", &WebGlEntityLayer::bump_epoch)
        .function("finish_deferred", &WebGlEntityLayer::finish_deferred)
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
