// Driving the running command: clicks, right clicks, typed text, pointer moves and windows go to
// it step by step; each step's changes become one undo step and its answer the step reply.
#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "cad/cmd/command_helpers.h"
#include "cad/core/change_record.h"
#include "cad/core/entity_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/entity_text.h"
#include "cad/snap/pointer.h"
#include "cad/wasm/cad_engine.h"
#include "engine_command_reply.h"
#include "typed_input.h"

namespace cad::wasm {

using nlohmann::json;
using namespace cad::cmd;
using cad::core::Point2D;

namespace {

// The tables a command step may change besides entities, as they were before the step.
struct TablesBefore {
    core::LayerTable layers;
    std::optional<std::string> current_layer;
    std::vector<std::string> block_names;
};

TablesBefore tables_before(const core::Document& doc) {
    TablesBefore t{doc.layers, doc.sys_vars.get_sysvar_str("CLAYER"), {}};
    for (const auto& [name, entry] : doc.block_definitions.entries) t.block_names.push_back(name);
    return t;
}

// Records of the table changes of one step: new block definitions and layer changes first, so
// that undo, which runs backwards, takes the entities away before their layers and blocks.
void table_changes(const core::Document& doc, const TablesBefore& before, EngineStep& step) {
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        if (std::find(before.block_names.begin(), before.block_names.end(), name) ==
            before.block_names.end()) {
            step.records.push_back(core::BlockDefinitionAdded{entry.record});
        }
    }
    for (const auto& [name, entry] : before.layers.entries) {
        const core::Layer* now = core::find_layer_by_id(doc.layers, entry.record.id);
        if (!now) {
            step.records.push_back(core::LayerDeleted{entry.record});
            continue;
        }
        if (now->name != name) step.records.push_back(core::LayerRenamed{name, now->name});
        core::Layer renamed = entry.record;
        renamed.name = now->name;
        if (!(renamed == *now)) step.layer_edits.push_back({renamed, *now});
    }
    for (const auto& [name, entry] : doc.layers.entries) {
        if (!core::find_layer_by_id(before.layers, entry.record.id)) {
            step.records.push_back(core::LayerCreated{entry.record});
        }
    }
    auto current = doc.sys_vars.get_sysvar_str("CLAYER");
    if (current != before.current_layer) {
        step.records.push_back(
            core::CurrentLayerChanged{before.current_layer.value_or("0"), current.value_or("0")});
    }
}

// One undo step from what a command step changed. The journal sees every change the store
// made; what the object reported is checked against it, so that a change it forgot to report is
// recorded all the same, and one it reported is never recorded twice.
EngineStep build_step(const core::Document& doc, const TablesBefore& tables,
                      const core::EntityJournal& journal,
                      const std::vector<core::Entity>& before_images,
                      const std::vector<core::EntityId>& created) {
    EngineStep step;
    table_changes(doc, tables, step);
    std::unordered_set<core::EntityId, core::UuidHash> seen;
    for (auto& change : journal.changes(doc)) {
        seen.insert(change.id);
        if (!change.before) {
            step.records.push_back(core::Added{std::move(*change.after)});
        } else if (!change.after) {
            step.records.push_back(core::Removed{std::move(*change.before)});
        } else {
            step.records.push_back(
                core::Modified{std::move(*change.before), std::move(*change.after), change.id});
        }
    }
    for (const auto& before : before_images) {
        const core::EntityId id = core::entity_id(before);
        if (!seen.insert(id).second) continue;
        const core::Entity* now = core::get_entity(doc, id);
        if (!now) {
            step.records.push_back(core::Removed{before});
        } else if (core::debug_text(*now) != core::debug_text(before)) {
            step.records.push_back(core::Modified{before, *now, id});
        }
    }
    for (const auto& id : created) {
        if (!seen.insert(id).second) continue;
        if (const core::Entity* e = core::get_entity(doc, id)) step.records.push_back(core::Added{*e});
    }
    return step;
}

// The reply of a step that ended one LINE segment and started the next from its end.
void add_line_chain_fields(json& reply, const cad::cmd::Command& next) {
    add_prompt_fields(reply, next);
    reply["prompt"] = "指定下一点";
    reply["continued"] = true;
}

}  // namespace

void CadEngine::take_before_images() {
    auto& s = interaction_;
    if (s.running) s.pending_before = s.running->before_images(doc_);
}

std::string CadEngine::deliver(const std::function<CommandResult(core::Document&)>& step) {
    auto& s = interaction_;
    const TablesBefore tables = tables_before(doc_);
    core::EntityJournal journal;
    CommandResult result;
    std::vector<core::EntityId> created;
    {
        core::ScopedJournal attach(doc_, journal);
        result = step(doc_);
        created = s.running->created_ids();
        if (!s.pending_before.empty() || !created.empty() || !journal.empty()) {
            s.running->reindex_changed(doc_);
        }
    }
    EngineStep changes = build_step(doc_, tables, journal, s.pending_before, created);
    s.pending_before.clear();
    if (!changes.records.empty() || !changes.layer_edits.empty()) commit_changes(std::move(changes));
    return step_reply(result);
}

std::string CadEngine::step_reply(const CommandResult& result) {
    auto& s = interaction_;
    const Command& command = *s.running;
    json reply;
    switch (result.kind) {
        case CommandResult::Kind::Unhandled: {
            const auto status = command.status();
            reply["status"] = status == CommandStatus::Completed   ? "completed"
                              : status == CommandStatus::Cancelled ? "cancelled"
                                                                   : "ok";
            reply["action"] = "none";
            if (!is_finished(status)) add_prompt_fields(reply, command);
            break;
        }
        case CommandResult::Kind::Continue:
            reply = {{"status", "ok"}, {"action", "redraw"}, {"rubberBand", preview_json(command.preview())}};
            add_prompt_fields(reply, command);
            break;
        case CommandResult::Kind::Created:
            // The step's journal has recorded the entity already (or it was made in an earlier
            // step, as DONUT's last ring): recording it again would add a step of its own.
            reply = {{"status", "ok"}, {"action", "completed"}, {"entityId", result.id.to_string()}};
            add_prompt_fields(reply, command);
            break;
        case CommandResult::Kind::Cancelled:
            reply = {{"status", "cancelled"}, {"action", "cancelled"}};
            break;
        case CommandResult::Kind::Error:
            reply = {{"status", "error"}, {"message", result.text}};
            break;
        case CommandResult::Kind::Message:
            reply = {{"status", "ok"}, {"action", "status"}, {"message", result.text}};
            break;
    }
    return reply.dump();
}

void CadEngine::finish_if_done() {
    auto& s = interaction_;
    if (s.running && is_finished(s.running->status())) {
        s.last_command = s.running->name();
        s.running.reset();
        s.last_point.reset();
    }
}

std::string CadEngine::click(double x, double y, bool shift) {
    auto& s = interaction_;
    if (!s.running) return pick_at(x, y, shift);

    // The command gets the point that object snap, tracking and the grid made of the click.
    const snap::PointerResolution resolved = snap::resolve_pointer(snap_, doc_, {x, y}, s.last_point);
    const Point2D p = resolved.effective;
    s.last_point = p;
    take_before_images();
    json reply = json::parse(
        deliver([&](core::Document& doc) { return s.running->on_input(CommandInput::point(p.x, p.y), doc); }));
    reply["snap"] = snap::found_snap_json(resolved.snap);

    if (chain_completed_line()) {
        add_line_chain_fields(reply, *s.running);
        return reply.dump();
    }
    finish_if_done();
    return reply.dump();
}

bool CadEngine::chain_completed_line() {
    auto& s = interaction_;
    if (!s.running || s.running->status() != CommandStatus::Completed || s.running->name() != "LINE") {
        return false;
    }
    // The next segment starts where this one ended (its end may have been squared by
    // ORTHOMODE), so that the chain stays connected.
    std::optional<std::string> line_id;
    if (auto id = s.running->created_id()) line_id = id->to_string();
    s.running.reset();
    s.last_command = "LINE";
    if (continue_line_chain(line_id)) return true;
    s.last_point.reset();
    return false;
}

std::string CadEngine::right_click(double x, double y) {
    auto& s = interaction_;
    if (!s.running) return repeat_last_command();
    take_before_images();
    bool unhandled = false;
    std::string reply = deliver([&](core::Document& doc) {
        CommandResult r = s.running->on_input(CommandInput::right_click(x, y), doc);
        unhandled = r.kind == CommandResult::Kind::Unhandled;
        return r;
    });
    // A right click is the page's Enter: one the command does not take is answered as an empty
    // Enter is.
    if (unhandled && !is_finished(s.running->status())) reply = empty_input_reply(*s.running);
    finish_if_done();
    return reply;
}

std::string CadEngine::enter_text(const std::string& text) {
    auto& s = interaction_;
    if (!s.running) return json{{"status", "idle"}}.dump();

    const TypedRoute route = route_typed_text(text, s.running->prompt(), s.last_point, s.pointer);
    if (route.kind == TypedRoute::Kind::Unsupported) {
        json reply{{"status", "ignored"}, {"message", "unsupported text input"}};
        add_prompt_fields(reply, *s.running);
        return reply.dump();
    }
    take_before_images();
    std::string reply;
    switch (route.kind) {
        case TypedRoute::Kind::Empty: {
            bool unhandled = false;
            reply = deliver([&](core::Document& doc) {
                CommandResult r = s.running->on_text("", doc);
                unhandled = r.kind == CommandResult::Kind::Unhandled;
                return r;
            });
            if (unhandled && !is_finished(s.running->status())) reply = empty_input_reply(*s.running);
            break;
        }
        case TypedRoute::Kind::Number:
            reply = deliver([&](core::Document& doc) { return s.running->on_number(route.number, doc); });
            break;
        case TypedRoute::Kind::Text:
            reply = deliver([&](core::Document& doc) { return s.running->on_text(route.text, doc); });
            break;
        case TypedRoute::Kind::Point: {
            s.last_point = route.point;
            reply = deliver([&](core::Document& doc) {
                return s.running->on_input(CommandInput::point(route.point.x, route.point.y), doc);
            });
            break;
        }
        case TypedRoute::Kind::Unsupported:
            break;
    }
    // Typed input chains LINE as clicks do: "0,0" "10,0" "10,10" draws two segments.
    if (chain_completed_line()) {
        json chained = json::parse(reply);
        add_line_chain_fields(chained, *s.running);
        return chained.dump();
    }
    finish_if_done();
    return reply;
}

std::string CadEngine::pointer_move(double x, double y) {
    auto& s = interaction_;
    const snap::PointerResolution resolved = snap::resolve_pointer(snap_, doc_, {x, y}, s.last_point);
    s.pointer = resolved.effective;
    json reply = snap::pointer_reply_json(resolved, snap_);
    reply["rubberBand"] = nullptr;
    if (!s.running) return reply.dump();
    // A pointer move must not change the drawing; only a Continue brings a rubber band.
    const CommandResult r = s.running->on_input(
        CommandInput::move(resolved.effective.x, resolved.effective.y), doc_);
    if (r.kind == CommandResult::Kind::Continue) reply["rubberBand"] = preview_json(s.running->preview());
    return reply.dump();
}

std::string CadEngine::pick_at(double x, double y, bool shift) {
    const auto pickfirst = doc_.sys_vars.get_sysvar_int("PICKFIRST").value_or(1);
    const auto pickadd = doc_.sys_vars.get_sysvar_int("PICKADD").value_or(1);
    json reply{{"status", "ok"},
               {"pickfirst", pickfirst},
               {"pickadd", pickadd},
               {"pickfirst_disabled", pickfirst == 0},
               {"picked", nullptr}};
    if (pickfirst != 0) {
        const double tolerance = std::min(8.0 / view().scale, 50.0);
        auto picked = pick_entity_at_point(doc_, x, y, tolerance);
        std::vector<core::EntityId> ids = selection();
        if (picked) {
            reply["picked"] = picked->to_string();
            auto it = std::find(ids.begin(), ids.end(), *picked);
            if (shift) {
                if (it != ids.end()) ids.erase(it);
                else ids.push_back(*picked);
            } else if (pickadd == 0) {
                ids = {*picked};
            } else if (it == ids.end()) {
                ids.push_back(*picked);
            }
            set_selection(std::move(ids));
        } else if (!shift) {
            set_selection({});
        }
    }
    json selected = json::array();
    for (const auto& id : selection()) selected.push_back(id.to_string());
    reply["selection"] = selected;
    return reply.dump();
}

}  // namespace cad::wasm
