// Each engine method that changes the drawing is one undo step: one call, one undo gives the
// drawing back member by member and one redo the drawing after the call. Every public method of
// the engine is named here, so that a new one must say whether it changes the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"
#include "engine_inputs.h"

using namespace engine_test;

namespace {

// The names of the public methods the engine's services declare (the edit scope's own and the
// `edit` template left out: they are the means, not the actions).
std::set<std::string> method_undo_public_names() {
    std::set<std::string> names;
    const std::filesystem::path dir(VEXLORA_SOURCE_DIR "/kernel/cad-wasm/include/cad/wasm");
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with("_service.h")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string header = text.str();
        const auto start = header.find(" : public EngineService {");
        if (start == std::string::npos) continue;
        header = header.substr(start);
        // The nested scope class is no part of the engine's own surface, and its private part
        // is not where the service's own begins.
        const auto scope = header.find("class EditScope");
        if (scope != std::string::npos) header.erase(scope, header.find("};", scope) + 2 - scope);
        header = header.substr(0, std::min(header.find("private:"), header.find("\n};")));
        // Members stand four spaces in; deeper lines are bodies.
        const std::regex declaration(R"(\n    (?:[\w:<>,]+[ \t&*]+)+(\w+)\()");
        for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end;
             ++it) {
            const std::string name = (*it)[1];
            if (name != "edit" && !name.ends_with("Service")) names.insert(name);
        }
    }
    return names;
}

// Methods that read the drawing or change only what is no part of it (view, selection, grips
// picked, aliases, the command run's own state, which its inputs' steps cover), or replace it
// with a new history (load, clear).
const std::set<std::string>& method_undo_not_steps() {
    static const std::set<std::string> names = {
        // Reads.
        "filename",
        "command_table",
        "language",
        "active_document",
        "documents_json",
        "memory_in_use",
        // Reads a drawing of its own and drops it.
        "warm_up_reader",
        // The interface language of replies, not the drawing.
        "set_language",
        // Which open drawing is active: each keeps its own history.
        "create_document",
        "open_dxf_document",
        "open_dxf_document_buffer",
        "open_dwg_document",
        // Reading a drawing in steps: the drawing shown is untouched until the last makes a new
        // document, as open_dxf_document does.
        "open_dxf_begin",
        "open_dxf_step",
        "open_dxf_cancel",
        "opening",
        "switch_document",
        "close_document",
        "is_modified",
        "entity_count",
        "entities_by_type",
        "entity_json",
        "extents_json",
        "document",
        "data_version",
        "can_undo",
        "can_redo",
        // They bound a step the calls between them make; the page word test counts those.
        "begin_edit_group",
        "end_edit_group",
        "close_edit_group",
        "view_json",
        "world_to_screen",
        "screen_to_world",
        "view",
        "selection_ids",
        "selection_ids_packed",
        "selection",
        "grips_for",
        "layers_json",
        "linetype_names",
        "xref_actions",
        "layout_list",
        "get_current_layout",
        "plot_to_svg",
        "get_page_setup",
        "viewport_list",
        "camera_json",
        "active_viewport",
        "save_dxf_to_string",
        "wblock_to_dxf_string",
        "wblock_block_to_dxf_string",
        "display_list",
        "display_list_binary",
        "display_list_binary_fast",
        "display_list_blocks",
        "release_display_list_blocks",
        "display_list_blocks_kept",
        "display_list_delta",
        "get_sysvar",
        "sysvar_names",
        "query_snap",
        "query_snap_candidates",
        "query_snap_best",
        "tracking_json",
        "snap_state",
        "command_state",
        "last_command_name",
        "command_catalog",
        "resolve_command_name",
        "alias_list",
        "alias_export_pgp",
        "mlstyle_list",
        "lisp_waiting",
        "export_entities_json",
        // View, selection, grip state, aliases and the page's preferences.
        "set_view",
        "set_canvas_size",
        "zoom_at",
        "pan",
        "zoom_extents",
        "zoom_previous",
        "zoom_window",
        "zoom_center",
        "zoom_scale",
        "select_window",
        "select_window_packed",
        "clear_selection",
        "select_by_ids",
        "set_selection",
        "grip_select",
        "grip_cycle_mode",
        "orbit3d",
        "set_visual_style",
        "enter_viewport",
        "alias_add",
        "alias_remove",
        "alias_import_pgp",
        "set_filename",
        // The snap modes are a setting, switched for single clicks (set_sysvar of a drawing
        // variable is a step, below).
        "set_osmode",
        // A whole new drawing with a history of its own.
        "clear",
        "replace_document",
        "load_dxf",
        "load_dxf_buffer",
        "load_dwg_bytes",
        // Memory the page writes a drawing's text into, not the drawing.
        "dxf_text_buffer",
        "dxf_text_buffer_view",
        "take_dxf_buffer",
        // What a read made becomes a new drawing with a history of its own.
        "install_dxf_read",
        // The history and the steps themselves.
        "undo",
        "redo",
        "commit_changes",
        "record_run_input",
        "end_run_step",
        "refresh_run_step",
        "publish_changes",
        "push_undo_step",
        "follow_hatches",
        "mark_full_resync",
        "request_full_resync",
        "open_run_input",
        "run_open_input",
        "close_run_input",
        "drop_run_input",
        // Commands: each input is a step of the run (engine_command_run_undo_test.cpp).
        "begin_command",
        "click",
        "right_click",
        "enter_text",
        "pointer_move",
        "cancel_command",
        "repeat_last_command",
        // An edit in steps is one step of the run, whole or not at all
        // (engine_stepped_edit_test.cpp).
        "command_step",
        "edit_working",
        "finish_working_edit",
        "leaves_edit_working",
        "methods_leaving_edit_working",
        "before_method",
        "set_stepped_edit_limits",
        // LISP: a program's changes are one step (engine_lisp_test.cpp).
        "lisp_answer",
        "lisp_cancel",
        // What the services call on each other: the active document, the reply language, the
        // entities in a window, the selection pruned, the snap fitted to the view and the
        // viewport model space is worked through.
        "active",
        "reply_language",
        "entities_in_window",
        "prune_selection",
        "fit_snap_to_view",
        "worked_viewport",
        "selection_point",
        "command_window",
    };
    return names;
}

// Two lines meeting at (10,0), a circle round (50,50) and a closed square at (20,20)-(30,30).
struct MethodUndoScene {
    CadEngine e;
    EntityId a, b, circle, square;
    std::uint64_t paper = 0;  // a paper layout, when the call needs one
    std::string viewport;     // a viewport on it, likewise
    MethodUndoScene() {
        e.sysvars().set_sysvar("OSMODE", "0");
        e.layers().create_layer("Walls");
        a = add(e, line(0, 0, 10, 0));
        b = add(e, line(10, 0, 10, 10));
        circle = add(e, new_circle({50, 50, 0}, 5), "Walls");
        square = add(e, new_polyline({{20, 20, 0}, {30, 20, 0}, {30, 30, 0}, {20, 30, 0}}, true));
    }
    std::string one(const EntityId& id) const { return json::array({id.to_string()}).dump(); }
    std::string two() const { return json::array({a.to_string(), b.to_string()}).dump(); }
};

// The first layout that is not the model's.
std::uint64_t method_undo_paper(CadEngine& e) {
    const json layouts = j(e.layouts().layout_list());
    for (const json& l : layouts["layouts"]) {
        if (!l["is_model"].get<bool>()) return l["id"].get<std::uint64_t>();
    }
    return j(e.layouts().layout_create("Sheet"))["id"].get<std::uint64_t>();
}

// A viewport on the first paper layout, made current; answers its id.
std::string method_undo_viewport(CadEngine& e) {
    e.layouts().enter_paper_space(method_undo_paper(e));
    return j(e.plot().viewport_create(0, 0, 100, 100))["viewport"]["id"].get<std::string>();
}

}  // namespace

TEST(EngineMethodUndo, EveryDrawingChangeIsOneUndoStep) {
    using S = MethodUndoScene;
    struct Call {
        const char* method;
        std::function<void(S&)> prepare;  // beyond the shared scene
        std::function<std::string(S&)> call;
    };
    const auto none = [](S&) {};
    const auto paper = [](S& s) { s.paper = method_undo_paper(s.e); };
    const auto viewport = [](S& s) { s.viewport = method_undo_viewport(s.e); };
    const Call calls[] = {
        {"set_entity_property", none,
         [](S& s) { return s.e.drawing().set_entity_property(s.a.to_string(), "color", "1"); }},
        {"set_entities_property", none,
         [](S& s) { return s.e.drawing().set_entities_property(s.two(), "layer", "Walls"); }},
        {"modify_erase", none, [](S& s) { return s.e.drawing().modify_erase(s.two()); }},
        {"modify_move", none, [](S& s) { return s.e.modify().modify_move(s.two(), 0, 0, 5, 5); }},
        {"modify_copy", none, [](S& s) { return s.e.modify().modify_copy(s.two(), 0, 0, 5, 5); }},
        {"modify_rotate", none, [](S& s) { return s.e.modify().modify_rotate(s.two(), 0, 0, 90); }},
        {"modify_scale", none, [](S& s) { return s.e.modify().modify_scale(s.two(), 0, 0, 2); }},
        {"modify_mirror", none,
         [](S& s) { return s.e.modify().modify_mirror(s.two(), 0, -5, 10, -5, false); }},
        {"modify_stretch", none,
         [](S& s) { return s.e.modify().modify_stretch(s.two(), 8, -1, 12, 1, 3, 4); }},
        {"modify_draworder", none,
         [](S& s) { return s.e.modify().modify_draworder(s.one(s.circle), "back", ""); }},
        {"modify_matchprop", none,
         [](S& s) { return s.e.modify().modify_matchprop(s.circle.to_string(), s.two()); }},
        {"modify_explode", none, [](S& s) { return s.e.modify().modify_explode(s.one(s.square)); }},
        {"modify_align", none,
         [](S& s) { return s.e.modify().modify_align(s.two(), 0, 0, 10, 0, 5, 5, 5, 25); }},
        {"modify_trim", [](S& s) { s.a = add(s.e, line(5, 5, 15, 5)); },
         [](S& s) { return s.e.modify().modify_trim(s.one(s.b), s.one(s.a), 14, 5); }},
        {"modify_extend", [](S& s) { s.a = add(s.e, line(0, 5, 8, 5)); },
         [](S& s) { return s.e.modify().modify_extend(s.one(s.b), s.a.to_string(), false); }},
        {"modify_offset", none,
         [](S& s) { return s.e.modify().modify_offset(s.one(s.a), 2, 5, 5); }},
        {"modify_lengthen", none,
         [](S& s) { return s.e.modify().modify_lengthen(s.one(s.a), "delta", 3, true); }},
        {"modify_break", none,
         [](S& s) { return s.e.modify().modify_break(s.a.to_string(), 3, 0, 6.0, 0.0); }},
        {"modify_join", none, [](S& s) { return s.e.modify().modify_join(s.two()); }},
        {"modify_fillet", none,
         [](S& s) {
             return s.e.modify().modify_fillet(s.a.to_string(), s.b.to_string(), 2, 5, 0, 10, 5);
         }},
        {"modify_chamfer", none,
         [](S& s) { return s.e.modify().modify_chamfer(s.a.to_string(), s.b.to_string(), 1, 1); }},
        {"modify_pedit", none,
         [](S& s) { return s.e.modify().modify_pedit(s.one(s.square), R"({"action":"open"})"); }},
        {"grip_edit_drag", none,
         [](S& s) {
             s.e.selection().grips_for(s.a.to_string());
             s.e.selection().grip_select(0);
             return s.e.selection().grip_edit_drag(-3, -4);
         }},
        {"create_layer", none, [](S& s) { return s.e.layers().create_layer("Doors"); }},
        {"delete_layer", [](S& s) { s.e.layers().create_layer("Spare"); },
         [](S& s) { return s.e.layers().delete_layer("Spare"); }},
        {"rename_layer", none, [](S& s) { return s.e.layers().rename_layer("Walls", "Outer"); }},
        {"set_current_layer", none, [](S& s) { return s.e.layers().set_current_layer("Walls"); }},
        {"set_sysvar", none, [](S& s) { return s.e.sysvars().set_sysvar("LTSCALE", "2"); }},
        {"set_layer_property", none,
         [](S& s) { return s.e.layers().set_layer_property("Walls", "color", "5"); }},
        {"register_block_definition", none,
         [](S& s) { return s.e.blocks().register_block_definition("pair", s.two()); }},
        {"purge", [](S& s) { s.e.layers().create_layer("Spare"); },
         [](S& s) { return s.e.blocks().purge("ALL"); }},
        {"xref_command", none,
         [](S& s) {
             return s.e.xrefs().xref_command("attach", R"({"name":"site","path":"site.dxf"})");
         }},
        {"layout_create", none, [](S& s) { return s.e.layouts().layout_create("Sheet 2"); }},
        {"layout_remove", paper, [](S& s) { return s.e.layouts().layout_remove(s.paper); }},
        {"layout_rename", paper, [](S& s) { return s.e.layouts().layout_rename(s.paper, "Plan"); }},
        {"layout_set_current", paper,
         [](S& s) { return s.e.layouts().layout_set_current(s.paper); }},
        {"enter_paper_space", paper, [](S& s) { return s.e.layouts().enter_paper_space(s.paper); }},
        {"enter_model_space",
         [](S& s) {
             s.paper = method_undo_paper(s.e);
             s.e.layouts().enter_paper_space(s.paper);
         },
         [](S& s) { return s.e.layouts().enter_model_space(); }},
        {"set_layout_page_setup", paper,
         [](S& s) {
             return s.e.layouts().set_layout_page_setup(s.paper, "A3", "landscape", 1, 5, 5, 5, 5);
         }},
        {"set_page_setup", paper,
         [](S& s) { return s.e.plot().set_page_setup(s.paper, R"({"paper_size":"A3"})"); }},
        {"viewport_create",
         [](S& s) {
             s.paper = method_undo_paper(s.e);
             s.e.layouts().enter_paper_space(s.paper);
         },
         [](S& s) { return s.e.plot().viewport_create(10, 10, 60, 60); }},
        {"viewport_set_scale", viewport,
         [](S& s) { return s.e.plot().viewport_set_scale(s.viewport, "1:2"); }},
        {"viewport_set_lock", viewport,
         [](S& s) { return s.e.plot().viewport_set_lock(s.viewport, true); }},
        {"viewport_delete", viewport, [](S& s) { return s.e.plot().viewport_delete(s.viewport); }},
        {"viewport_set_view", viewport,
         [](S& s) { return s.e.plot().viewport_set_view(s.viewport, 20, 20); }},
        {"viewport_set_clip", viewport,
         [](S& s) { return s.e.plot().viewport_set_clip(s.viewport, 10, 10, 50, 50); }},
        {"mlstyle_set", none,
         [](S& s) {
             return s.e.mlstyles().mlstyle_set("Double", "", R"([{"offset":0.5},{"offset":-0.5}])",
                                               0);
         }},
        {"mlstyle_remove",
         [](S& s) {
             s.e.mlstyles().mlstyle_set("Double", "", R"([{"offset":0.5},{"offset":-0.5}])", 0);
         },
         [](S& s) { return s.e.mlstyles().mlstyle_remove("Double"); }},
        {"mlstyle_set_current",
         [](S& s) {
             s.e.mlstyles().mlstyle_set("Double", "", R"([{"offset":0.5},{"offset":-0.5}])", 0);
         },
         [](S& s) { return s.e.mlstyles().mlstyle_set_current("Double"); }},
        {"regen_dimensions",
         [](S& s) {
             s.e.dimensions().dim_linear(0, 0, 10, 0, 5, -5);
             s.e.history().edit([&](Document& doc) {
                 replace_entity(doc, s.a, Entity{line(0, 0, 12, 0)});
                 return 0;
             });
         },
         [](S& s) { return s.e.commands().regen_dimensions(); }},
        {"dim_linear", none, [](S& s) { return s.e.dimensions().dim_linear(0, 0, 10, 0, 5, -5); }},
        {"dim_aligned", none,
         [](S& s) { return s.e.dimensions().dim_aligned(0, 0, 10, 10, 0, 10); }},
        {"dim_radius", none, [](S& s) { return s.e.dimensions().dim_radius(50, 50, 5); }},
        {"dim_diameter", none, [](S& s) { return s.e.dimensions().dim_diameter(50, 50, 10); }},
        // A program is a step for each top-level form it evaluates: one form here, two
        // commands in it.
        {"run_lisp", none,
         [](S& s) {
             return s.e.lisp().run_lisp(
                 "(progn (command \"LINE\" \"0,40\" \"10,40\" \"\") "
                 "(command \"CIRCLE\" \"0,40\" \"2\"))");
         }},
        {"import_entities_json", none,
         [](S& s) {
             return s.e.exchange().import_entities_json(
                 j(s.e.exchange().export_entities_json(s.two()))["entities"].get<std::string>(), 0,
                 50);
         }},
        {"execute_command_string", none,
         [](S& s) { return s.e.commands().execute_command_string("LINE 0,60 10,60 10,70 ").text; }},
    };

    std::set<std::string> named = method_undo_not_steps();
    for (const Call& c : calls) named.insert(c.method);
    const std::set<std::string> declared = method_undo_public_names();
    ASSERT_GT(declared.size(), 100u) << "the header's methods were not found";
    for (const std::string& name : declared)
        EXPECT_TRUE(named.count(name)) << name << " is neither a step here nor said to be none";

    for (const Call& c : calls) {
        SCOPED_TRACE(c.method);
        EXPECT_TRUE(declared.count(c.method)) << "no such public method";
        S s;
        c.prepare(s);
        const Document before = s.e.document();
        const std::string reply = c.call(s);
        const Document after = s.e.document();
        if (undo_differences(after, before).empty()) {
            ADD_FAILURE() << "the call changed nothing\n" << reply;
            continue;
        }
        EXPECT_EQ(j(s.e.history().undo())["status"], "ok") << reply;
        EXPECT_EQ(undo_differences(s.e.document(), before), std::vector<std::string>{}) << reply;
        EXPECT_EQ(j(s.e.history().redo())["status"], "ok");
        EXPECT_EQ(undo_differences(s.e.document(), after), std::vector<std::string>{}) << reply;
    }
}
