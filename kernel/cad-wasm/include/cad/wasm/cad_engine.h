// CadEngine: the kernel's single exported engine object. It owns the open drawings, each with its
// undo and redo history, view, selection and grips, one of them active, and the data version; it
// answers the page with JSON text, plain text, numbers and bytes. Its methods are spread over
// engine_*.cpp by concern.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/cmd/command_session.h"
#include "cad/core/change_journal.h"
#include "cad/core/change_record.h"
#include "cad/core/document.h"
#include "cad/core/layer.h"
#include "cad/render/binary_display_list.h"
#include "cad/snap/snap_state.h"
#include "cad/wasm/interaction_state.h"
#include "cad/wasm/view2d.h"

namespace cad::wasm {

class EngineLispHost;
struct LispWaiting;

class CadEngine {
public:
    CadEngine();

    // ---- Document (engine_document.cpp) ----
    void clear();
    const std::optional<std::string>& filename() const { return doc_.file_name; }
    void set_filename(const std::string& name) {
        core::edit_member<&core::Document::file_name>(doc_) = name;
    }
    bool is_modified() const { return doc_.modified; }
    std::uint32_t entity_count() const;
    std::string entities_by_type(const std::string& type) const;
    std::string entity_json(const std::string& id) const;
    std::string set_entity_property(const std::string& id, const std::string& key,
                                    const std::string& value);
    std::string extents_json();
    // One property of several entities as one undo step (the property panel's edit of a
    // selection): every entity is checked first, and nothing changes unless all take the value.
    std::string set_entities_property(const std::string& ids_json, const std::string& key,
                                      const std::string& value);
    std::string modify_erase(const std::string& ids_json);

    // ---- Direct transforms, draw order and property matching (engine_modify_select.cpp) ----
    // Ids come as a JSON array or separated by commas, spaces or semicolons; each replies
    // {"status":"ok","command":<word>,"count":n} and is one undo step.
    std::string modify_move(const std::string& ids, double from_x, double from_y, double to_x,
                            double to_y);
    std::string modify_copy(const std::string& ids, double from_x, double from_y, double to_x,
                            double to_y);
    std::string modify_rotate(const std::string& ids, double base_x, double base_y, double degrees);
    std::string modify_scale(const std::string& ids, double base_x, double base_y, double factor);
    std::string modify_mirror(const std::string& ids, double x1, double y1, double x2, double y2,
                              bool keep_source);
    std::string modify_stretch(const std::string& ids, double x1, double y1, double x2, double y2,
                               double dx, double dy);
    std::string modify_draworder(const std::string& ids, const std::string& order,
                                 const std::string& reference);
    std::string modify_matchprop(const std::string& source, const std::string& targets);
    // Explodes each listed entity in order, passing over those that cannot be exploded; the
    // count is the number of pieces made.
    std::string modify_explode(const std::string& ids);
    // Moves, turns and scales the entities so that (sx1, sy1) lands on (tx1, ty1) and the
    // source direction becomes the target direction; the count is the number of ids given.
    std::string modify_align(const std::string& ids, double sx1, double sy1, double sx2, double sy2,
                             double tx1, double ty1, double tx2, double ty2);

    // ---- Curve edits (engine_modify_curves.cpp) ----
    // Each is one undo step; ids come as JSON arrays of id texts.
    std::string modify_trim(const std::string& edges_json, const std::string& targets_json,
                            double x, double y);
    std::string modify_extend(const std::string& boundaries_json, const std::string& target,
                              bool start);
    std::string modify_offset(const std::string& ids_json, double distance, double x, double y);
    // mode: "delta", "percent" or "total".
    std::string modify_lengthen(const std::string& ids_json, const std::string& mode, double value,
                                bool at_end);
    // Breaks at (x1, y1), or between the two points when x2 and y2 are given.
    std::string modify_break(const std::string& id, double x1, double y1, std::optional<double> x2,
                             std::optional<double> y2);
    std::string modify_join(const std::string& ids_json);

    // The drawing, for the command engine and the file readers.
    core::Document& document() { return doc_; }
    const core::Document& document() const { return doc_; }
    // Takes a loaded drawing as after a successful load: histories, selection and grips reset.
    void replace_document(core::Document doc);
    // DXF text read into a new drawing that replaces this one (engine_load_dxf.cpp): answers
    // {"entities", "layers", "status": "ok"}, or {"message", "status": "error"} and changes
    // nothing.
    std::string load_dxf(std::string text);
    // DWG bytes read by the kernel's own reader (engine_load_dwg.cpp), replacing the drawing or
    // merged into it: answers the DwgLoadReply; never throws, and a failure changes nothing.
    std::string load_dwg_bytes(const std::vector<std::uint8_t>& bytes, bool merge);

    // ---- Open documents (engine_documents.cpp) ----
    // Every open drawing stays a live document with its own undo and redo history, selection and
    // grips, running command, view and name; one is active, and every other method acts on it.
    // Ids start at 1 and are never handed out twice.
    std::uint32_t active_document() const { return active_document_; }
    // {"active": id, "documents": [{"active", "id", "modified", "name"}]}, oldest first; "name"
    // is null for a drawing without one.
    std::string documents_json() const;
    // A new empty drawing, made the active document; answers its id.
    std::uint32_t create_document();
    // A file read into a new document that becomes the active one: the reply of load_dxf or
    // load_dwg_bytes with "document": the new id. A failed read makes no document and leaves the
    // active one as it was.
    std::string open_dxf_document(const std::string& text);
    std::string open_dwg_document(const std::vector<std::uint8_t>& bytes);
    // Makes the document active, its drawing, history, selection and view as it left them:
    // {"active", "status": "ok"}, or {"message": "no such document", "status": "error"}.
    std::string switch_document(std::uint32_t id);
    // Closes the document and frees it. Closing the active one activates the oldest that
    // remains, or a new empty drawing when none does. {"active", "status": "ok"} or the error.
    std::string close_document(std::uint32_t id);
    // Bytes the allocator hands out now, every document and cache together: the module's heap
    // only grows, so this is the figure that shows a closed drawing was freed. It walks the
    // allocator's chunks, so it is for tests and benchmarks, not for every frame.
    static std::uint64_t memory_in_use();

    // ---- Undo history and data version (engine_undo.cpp) ----
    // Counter of changes; 1 for a new engine. The page re-reads the drawing when it grows.
    std::uint64_t data_version() const { return data_version_; }
    std::string undo();
    std::string redo();
    bool can_undo() const { return !undo_steps_.empty(); }
    bool can_redo() const { return !redo_steps_.empty(); }

    // Records one step (nothing when it is empty), drops the redo steps and raises the data
    // version. Edit scopes call it; nothing else records undo outside a command run.
    void commit_changes(core::UndoStep step);
    // Runs one input of the running command (or its discard) under the run's change journal:
    // whatever the whole run changed so far is the run's one undo step, which each input
    // replaces, while the display learns only of what this input changed. Whatever the command
    // took back within the run (LINE's U) is thus no part of the step at all.
    void record_run_input(const std::function<void(core::Document&)>& input);
    // Closes the run's undo step: the next command input starts a step of its own.
    void end_run_step();
    // Makes the run's undo step what the run has changed so far (no step when nothing).
    void refresh_run_step();
    // Lets the next display-list delta know of the step's changes and raises the data version.
    void publish_changes(const core::UndoStep& step);
    void push_undo_step(core::UndoStep step);
    // Hatches follow the objects they fill, inside the same step as the edit.
    void follow_hatches(core::UndoStep& step);
    // Raises the data version and makes the next display-list delta a full resync.
    void mark_full_resync();
    void request_full_resync() { mark_full_resync(); }

    // One user action on the drawing: while it lives, a change journal sees every change of
    // entities, drawing order, tables and the current layer; when it ends, what changed becomes
    // one undo step (none when nothing did). An inner scope adds to the outer one's step.
    class EditScope {
    public:
        explicit EditScope(CadEngine& engine);
        ~EditScope();
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        CadEngine& engine_;
        std::optional<core::ChangeJournal> journal_;  // none inside an outer scope
        std::optional<core::ScopedJournal> attach_;
    };
    // Runs `change` on the drawing inside one edit scope and answers what it answers.
    template <typename F>
    auto edit(F&& change) {
        EditScope scope(*this);
        return change(doc_);
    }

    // ---- View (engine_view.cpp) ----
    std::string view_json() const;
    void set_view(double scale, double offset_x, double offset_y);
    void set_canvas_size(double width, double height);
    void zoom_at(double factor, double x, double y);
    void pan(double dx, double dy);
    std::string zoom_extents();
    std::string zoom_previous();
    std::string zoom_window(double x1, double y1, double x2, double y2);
    std::string zoom_center(double x, double y, std::optional<double> height);
    std::string zoom_scale(double factor, bool relative);
    std::string world_to_screen(double x, double y) const;
    std::string screen_to_world(double x, double y) const;
    const View2D& view() const { return view_; }

    // ---- Selection and grips (engine_selection.cpp, engine_grips.cpp) ----
    std::string select_window(double x1, double y1, double x2, double y2, bool crossing);
    std::string clear_selection();
    std::string select_by_ids(const std::string& ids_json);
    std::string selection_ids() const;
    const std::vector<core::EntityId>& selection() const { return selection_; }
    void set_selection(std::vector<core::EntityId> ids);
    std::string grips_for(const std::string& id);
    std::string grip_select(int index);
    std::string grip_cycle_mode();
    std::string grip_edit_drag(double x, double y);

    // ---- Layers (engine_layers.cpp) ----
    std::string layers_json() const;
    std::string create_layer(const std::string& name);
    std::string delete_layer(const std::string& name);
    std::string rename_layer(const std::string& old_name, const std::string& new_name);
    std::string set_current_layer(const std::string& name);
    std::string set_layer_property(const std::string& name, const std::string& key,
                                   const std::string& value);
    // The linetypes of the drawing's own table beyond the nine every drawing has, by name:
    // {"status":"ok","names":[...]}.
    std::string linetype_names() const;

    // ---- Blocks, purge and external references (engine_blocks.cpp, engine_xrefs.cpp) ----
    // Defines a new block from the entities (ids as a JSON array), which stay as they are; the
    // base point is the lower left corner of their box. {"status","message","name","count"}.
    std::string register_block_definition(const std::string& name, const std::string& ids_json);
    // "ALL", or a JSON array of kind names:
    // {"status","purged_count","purged","skipped_referenced"}.
    std::string purge(const std::string& what);
    // attach, overlay, detach, unload, reload, bind, insert, list with {name, path, content,
    // files} as JSON text; see engine_xrefs.cpp.
    std::string xref_command(const std::string& action, const std::string& args_json);
    // What the command-line reference commands call: the actions above, with the drawings the
    // page already gave for a path (by file name) read again when a command needs them.
    cmd::XrefActions& xref_actions();

    // ---- Layouts and spaces (engine_layouts.cpp) ----
    std::string layout_list() const;
    std::string layout_create(const std::string& name);
    std::string layout_remove(std::uint64_t id);
    std::string layout_rename(std::uint64_t id, const std::string& name);
    std::string layout_set_current(std::uint64_t id);
    std::string get_current_layout() const;
    std::string enter_model_space();
    std::string enter_paper_space(std::uint64_t layout_id);
    std::string set_layout_page_setup(std::uint64_t id, const std::string& paper,
                                      const std::string& orientation, double scale, double left,
                                      double right, double top, double bottom);

    // ---- Plotting, page setups and paper-space viewports (engine_plot.cpp) ----
    // {"status":"ok","svg":...} or {"message":...,"status":"error"}.
    std::string plot_to_svg() const;
    // The whole page-setup record of a layout; setting takes any subset of its fields as JSON.
    std::string get_page_setup(std::uint64_t layout_id) const;
    std::string set_page_setup(std::uint64_t layout_id, const std::string& setup_json);
    // The current paper layout's viewports; a new one covers the rectangle (paper units) and shows
    // the whole model; scale texts as VPORT takes them ("1:100", "2xp").
    std::string viewport_list() const;
    std::string viewport_create(double x1, double y1, double x2, double y2);
    std::string viewport_set_scale(const std::string& id, const std::string& scale);
    std::string viewport_set_lock(const std::string& id, bool locked);
    // A viewport removed; its view centre moved (refused while locked); its window cropped to a
    // rectangle of the paper, the model staying where it was on the paper. Each one undo step.
    std::string viewport_delete(const std::string& id);
    std::string viewport_set_view(const std::string& id, double x, double y);
    std::string viewport_set_clip(const std::string& id, double x1, double y1, double x2,
                                  double y2);
    // The 3D camera and visual style ("wireframe", "shaded", "hidden", "2d"); the drawing stays
    // a plan view, so they are kept for the page and reported by camera_json.
    void orbit3d(double dx, double dy);
    void set_visual_style(const std::string& name);
    std::string camera_json() const;

    // ---- Model space worked through a viewport (engine_viewport_space.cpp) ----
    // Enters the model through a viewport of the current paper layout (an empty id: the last one
    // entered, else the layout's first that shows the model): clicks and windows inside its
    // window then select model entities, the pick mapped through the viewport's view. Leaving
    // the layout or entering its paper space ends it.
    std::string enter_viewport(const std::string& id);
    // {"status":"ok","viewport": id or null}.
    std::string active_viewport() const;

    // ---- Display lists (engine_display.cpp) ----
    // ---- DXF writing (engine_dxf_write.cpp) ----
    // The drawing as DXF text; throws with the writer's message when it fails.
    std::string save_dxf_to_string() const;
    std::string wblock_to_dxf_string(const std::string& ids_json) const;
    std::string wblock_block_to_dxf_string(const std::string& name) const;

    std::string display_list() const;
    render::BinaryDisplayList display_list_binary() const;
    render::BinaryDisplayList display_list_binary_fast() const;
    std::string display_list_delta(std::uint64_t since);

    // ---- System variables (engine_sysvars.cpp) ----
    std::string get_sysvar(const std::string& name) const;
    std::string set_sysvar(const std::string& name, const std::string& value);
    std::string sysvar_names() const;
    void set_osmode(std::uint64_t modes);

    // ---- Object snap and tracking (snap.cpp) ----
    // The best point of the fixed snap set near (x, y) as JSON, or null.
    std::string query_snap(double x, double y);
    // Every point of the OSMODE snap set near (x, y), best first: {"candidates", "count"}.
    std::string query_snap_candidates(double x, double y);
    // {"trackingLines": [...]} of the acquired tracking points.
    std::string tracking_json() const;
    // What pointer moves and clicks resolve their positions through.
    snap::SnapState& snap_state() { return snap_; }

    // ---- Commands and interaction (engine_commands.cpp, engine_interaction.cpp) ----
    // The language of the prompts and messages in replies: "zh-CN" (the default) or "en".
    // Answers false, changing nothing, for another name.
    bool set_language(const std::string& name);
    std::string language() const;
    // Starts a command by name or alias, with the rest of the line as its arguments.
    std::string begin_command(const std::string& text);
    // A point for the running command, or, with none, a pick of the entity under the point.
    std::string click(double x, double y, bool shift);
    // Enter for the running command; with none, the last command again.
    std::string right_click(double x, double y);
    std::string enter_text(const std::string& text);
    std::string pointer_move(double x, double y);
    std::string cancel_command();
    std::string command_state() const;
    std::string repeat_last_command();
    std::string last_command_name() const;
    // A whole command line at once ("LINE 0 0 10 10"); a failure carries the message that the
    // binding throws.
    struct CommandLineResult {
        bool ok = false;
        std::string text;  // the reply, or the failure's message
    };
    CommandLineResult execute_command_string(const std::string& text);
    cmd::CommandCatalog& command_catalog() { return interaction_.catalog; }

    // ---- Command words and aliases (engine_aliases.cpp) ----
    // The command name a typed word or alias stands for; "" when it stands for none.
    std::string resolve_command_name(const std::string& word) const;
    // {"status","commands":[...]}: every row of the command table in table order, with its
    // aliases (upper case), category (null when unlisted), description, kind ("kernel", "page",
    // "synonym"), standsFor (synonyms) and the per-command facts takesPreselection, transparent,
    // pageHandles, nameOnly and promptOnly. The page files its handlers by these names.
    std::string command_table() const;
    // {"status","aliases":[{"alias","command"}]}: every alias of the name map, sorted.
    std::string alias_list() const;
    // Maps the alias to the command (both upper-cased); an alias equal to its command removes it.
    std::string alias_add(const std::string& alias, const std::string& command);
    std::string alias_remove(const std::string& alias);
    // One "ALIAS,\t*COMMAND" line per alias.
    std::string alias_export_pgp() const;
    // Reads "ALIAS, *COMMAND" lines (";" starts a comment):
    // {"status","imported","skipped","message"}.
    std::string alias_import_pgp(const std::string& text);

    // ---- Multiline styles (engine_mlstyles.cpp) ----
    // {"status","styles":[{"name","description","elements":[{"offset","color","linetype"}],
    // "flags"}],"current"}.
    std::string mlstyle_list() const;
    // Creates or replaces a style from its elements' JSON [{"offset","color","linetype"}];
    // {"status","message"}.
    std::string mlstyle_set(const std::string& name, const std::string& description,
                            const std::string& elements, std::int32_t flags);
    // "Standard" stays; removing the current style makes "Standard" current.
    std::string mlstyle_remove(const std::string& name);
    std::string mlstyle_set_current(const std::string& name);
    // Brings every associative dimension up to date with what it measures, as one undo step;
    // {"count","status"}.
    std::string regen_dimensions();

    // ---- Dimensions from their points (engine_dimensions.cpp) ----
    // Each adds one dimension as one undo step and answers {"entityId","message","status"};
    // points that are not finite, or a size that is not above 0, answer an error.
    // A linear (horizontal or vertical) or aligned dimension of the two points, its line
    // through (dx, dy).
    std::string dim_linear(double x1, double y1, double x2, double y2, double dx, double dy);
    std::string dim_aligned(double x1, double y1, double x2, double y2, double dx, double dy);
    // A radius or diameter dimension of the circle at (cx, cy).
    std::string dim_radius(double cx, double cy, double r);
    std::string dim_diameter(double cx, double cy, double d);

    // ---- LISP (engine_lisp.cpp) ----
    // Evaluates typed LISP text; answers {"created","ids","status"}, {"message","status"} or,
    // when the program asks the user for input, {"input","prompt","status":"input"}.
    std::string run_lisp(const std::string& text);
    // The answer to a waiting program's request: the typed line, or a click's point as "x,y".
    std::string lisp_answer(const std::string& text);
    // Escape while a program waits: the program ends with its error and changes nothing.
    std::string lisp_cancel();
    bool lisp_waiting() const;

    // ---- Entity exchange (engine_exchange.cpp) ----
    // The records of the listed entities as exchange JSON: {"count","entities","status"}. A
    // text that is no JSON array lists nothing; ids that are no id or name no entity are skipped.
    std::string export_entities_json(const std::string& ids_json) const;
    // Adds the records of an exchange JSON document as new entities moved by (dx, dy), as one
    // undo step: {"count","ids","status"}, or {"message","status":"error"} changing nothing.
    std::string import_entities_json(const std::string& json_text, double dx, double dy);

    // ---- Corner and polyline edits (engine_modify_corner.cpp) ----
    // Each is one undo step and answers {"command","count","status":"ok"} or
    // {"message","status":"error"}. Fillet: the two ids, the radius and the two pick points;
    // count is the number of entities added (the arc). Chamfer: the two ids and distances, with
    // the lines trimmed; the error is the chamfer error's text.
    std::string modify_fillet(const std::string& first, const std::string& second, double radius,
                              double x1, double y1, double x2, double y2);
    std::string modify_chamfer(const std::string& first, const std::string& second, double d1,
                               double d2);
    // Ids as a JSON array and an operation {"action", "x", "y", "index", "width"}: close, open,
    // simplify, insert_vertex, remove_vertex, move_vertex, width, fit, spline, decurve, reverse;
    // count is the number of polylines changed.
    std::string modify_pedit(const std::string& ids_json, const std::string& operation_json);

private:
    // Entities a window (inside) or crossing rectangle selects, in drawing order; with `space`,
    // only those of that space.
    std::vector<core::EntityId> entities_in_window(
        double x1, double y1, double x2, double y2, bool crossing,
        const std::optional<core::Space>& space = std::nullopt) const;
    friend class EngineLispHost;
    // A LISP program's changes as one undo step: the steps above `base` merged into one.
    void merge_undo_steps(std::size_t base);
    // Takes back and forgets the steps above `base`.
    void drop_undo_steps(std::size_t base);
    std::shared_ptr<LispWaiting> lisp_waiting_;  // the program waiting for input

    std::string add_dimension(core::DimensionEntity dim);

    // Forgets selection and grips of entities that are gone.
    void prune_selection();
    void reset_interaction();
    void remember_view();
    // The snap aperture in drawing units for the current view: APERTURE screen pixels.
    void fit_snap_to_view();

    // ---- Command steps (engine_commands.cpp, engine_interaction.cpp) ----
    // Replies are JSON values inside the engine, written out once by the public methods.
    nlohmann::json start_command(const std::string& text);
    nlohmann::json repeat_last();
    nlohmann::json type_text(const std::string& text);
    nlohmann::json press_enter_at(double x, double y);
    nlohmann::json unhandled_enter_reply();
    // Runs one step of the running command as a part of the run's undo step and answers the
    // step reply.
    nlohmann::json deliver(const std::function<cmd::CommandResult(core::Document&)>& step);
    nlohmann::json step_reply(const cmd::CommandResult& result);
    // After a click or typed input: the command that chains on (the next LINE segment, with the
    // reply saying so) or the finished one dropped.
    void finish_step(nlohmann::json& reply);
    // Drops the running command once it is Completed or Cancelled, remembering its name.
    void finish_if_done();
    // Ends the running command before its end: what it may take back, as one edit, then cancel.
    void abandon_running();
    std::string pick_at(double x, double y, bool shift);
    InteractionState interaction_;
    cmd::Language language_ = cmd::kDefaultLanguage;

    // The viewport model space is worked through, while it still is one of the current paper
    // layout that shows the model.
    const core::ViewportEntity* worked_viewport() const;
    // A point of the current layout as the selection sees it: through the worked viewport the
    // model point it shows (none outside the window), else the point itself; with the space
    // selected in and the drawing units per paper unit.
    struct SelectionPoint {
        double x = 0, y = 0, units = 1;
        core::Space space;
    };
    std::optional<SelectionPoint> selection_point(double x, double y) const;
    std::optional<core::EntityId> viewport_model_;

    // ---- Selecting objects inside commands (engine_command_select.cpp) ----
    // Whether the running command's step collects objects.
    bool command_selects_objects() const;
    // A click at such a step: the point as clicked goes to the command.
    nlohmann::json command_pick(double x, double y);
    // A window for the running command; none when there is none or it leaves the window to the
    // engine's own selection.
    std::optional<nlohmann::json> command_window(double x1, double y1, double x2, double y2,
                                                 bool crossing);
    // A command just started that can act on its pre-selection at once runs to its end here.
    std::optional<nlohmann::json> run_confirmed(const std::string& word);
    // UNDO and REDO (with an optional count) step the history; none for any other name.
    std::optional<nlohmann::json> history_command(const std::string& name, std::string_view rest);

    // What the engine keeps for each document it is not working on: the same members as the
    // active document's below, swapped in place on a switch, so that nothing is copied and every
    // reference into the engine's members stays valid. A per-document member added below must be
    // added here and to swap_active_document as well.
    struct ParkedDocument {
        core::Document doc;
        std::deque<core::UndoStep> undo_steps;
        std::deque<core::UndoStep> redo_steps;
        std::unique_ptr<core::ChangeJournal> run_journal;
        bool run_step_recorded = false;
        std::vector<core::UndoStep> run_inputs;
        std::size_t run_inputs_undone = 0;
        View2D view;
        double orbit_azimuth = -std::numbers::pi / 2;
        double orbit_elevation = std::numbers::pi / 2;
        std::string visual_style = "2d";
        std::vector<View2D> previous_views;
        std::vector<core::EntityId> selection;
        std::optional<core::EntityId> grip_entity;
        std::optional<int> grip_index;
        int grip_mode = 0;
        snap::SnapState snap;
        std::map<std::string, std::string> xref_files;
        cmd::CommandSession session;
        std::unique_ptr<cmd::Command> running;
        std::string last_command;
        std::optional<core::Point2D> last_point;
        std::shared_ptr<LispWaiting> lisp_waiting;
        std::optional<core::EntityId> viewport_model;
    };
    void swap_active_document(ParkedDocument& parked);
    // Runs a load into a new active document; a reply other than "ok" discards it again.
    std::string open_into_new_document(const std::function<std::string()>& load);
    std::map<std::uint32_t, ParkedDocument> parked_documents_;
    std::uint32_t active_document_ = 1;
    std::uint32_t next_document_id_ = 2;

    core::Document doc_;

    std::deque<core::UndoStep> undo_steps_;
    std::deque<core::UndoStep> redo_steps_;
    // The journal of the command run under way, noting the drawing as it was before the run
    // first changed it; none between runs.
    std::unique_ptr<core::ChangeJournal> run_journal_;
    // Whether the last undo step is the run's own, which its next input replaces.
    bool run_step_recorded_ = false;
    // The changes of the run's inputs, oldest first: undo while the command runs takes back the
    // newest input alone, and redo brings it back into the run.
    std::vector<core::UndoStep> run_inputs_;
    // How many of the newest redo steps are inputs of the run taken back that way.
    std::size_t run_inputs_undone_ = 0;
    std::uint64_t data_version_ = 0;
    std::unordered_set<core::EntityId, core::UuidHash> changed_entity_ids_;
    bool full_resync_pending_ = false;

    View2D view_;
    double orbit_azimuth_ = -std::numbers::pi / 2;  // looking down from the top
    double orbit_elevation_ = std::numbers::pi / 2;
    std::string visual_style_ = "2d";
    std::vector<View2D> previous_views_;

    // Lengths of the last lists, so that the next one reserves its buffer at once.
    mutable std::size_t list_json_size_ = 0;
    mutable std::size_t binary_json_size_ = 0;

    std::vector<core::EntityId> selection_;
    std::optional<core::EntityId> grip_entity_;
    std::optional<int> grip_index_;
    int grip_mode_ = 0;

    snap::SnapState snap_;

    // Drawing texts given to xref_command, by lower-case file name, for the reference commands.
    std::map<std::string, std::string> xref_files_;
    std::unique_ptr<cmd::XrefActions> xref_actions_;
    // What commands keep between runs (PEDIT's mode and width) and the services they call.
    cmd::CommandSession session_;
};

}  // namespace cad::wasm
