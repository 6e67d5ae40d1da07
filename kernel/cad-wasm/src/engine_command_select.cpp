// The object-selecting side of running commands: clicks at a step that collects objects pick
// entities where they were made (no object snap), windows go to the command, a command that can
// act on the pre-selection at once runs within its start, and the UNDO and REDO rows (with their
// aliases and counts) step the engine's own history: the one place those words are carried out.
#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
#include "cad/wasm/cad_engine.h"
#include "engine_command_reply.h"

namespace cad::wasm {

using nlohmann::json;
using namespace cad::cmd;

bool CommandsService::command_selects_objects() const {
    const auto& running = state().interaction.running;
    if (!running) return false;
    const auto prompt = running->prompt();
    return prompt && prompt->selects_objects;
}

double CommandsService::pick_aperture() const {
    return std::min(8.0 / engine_.view().view().scale, 50.0);
}

json CommandsService::command_pick(double x, double y) {
    auto& s = state().interaction;
    // The command picks what lies under the pick box at the pointer itself, as the idle prompt
    // does. Through a worked viewport it gets the model point the viewport shows there.
    double reach = pick_aperture();
    if (const auto at = engine_.layouts().selection_point(x, y)) {
        x = at->x, y = at->y;
        reach *= at->units;
    }
    const ScopedClickReach scope(reach);
    json reply = deliver(
        [&](core::Document& doc) { return s.running->on_input(CommandInput::point(x, y), doc); });
    reply["snap"] = nullptr;
    finish_if_done();
    return reply;
}

std::optional<json> CommandsService::command_window(double x1, double y1, double x2, double y2,
                                                    bool crossing) {
    auto& s = state().interaction;
    if (!s.running) return std::nullopt;
    bool unhandled = false;
    json reply = deliver([&](core::Document& doc) {
        CommandResult r = s.running->on_window(x1, y1, x2, y2, crossing, doc);
        unhandled = r.kind == CommandResult::Kind::Unhandled;
        return r;
    });
    if (unhandled) return std::nullopt;
    reply["commandWindow"] = true;
    finish_if_done();
    return reply;
}

std::optional<json> CommandsService::run_confirmed(const std::string& word) {
    auto& s = state().interaction;
    if (!s.running || !s.running->confirm_with_selection()) return std::nullopt;
    json reply = deliver([&](core::Document& doc) { return s.running->on_text("", doc); });
    if (s.running && is_finished(s.running->status())) {
        s.running.reset();
        s.last_point.reset();
        s.last_command = word;
        engine_.history().end_run_step();
    }
    return reply;
}

std::optional<json> CommandsService::history_command(const std::string& name,
                                                     std::string_view rest) {
    if (name != "UNDO" && name != "REDO") return std::nullopt;
    const bool redo_steps = name == "REDO";
    // "UNDO 3" takes back three steps; a count that is no positive number is one step.
    std::size_t count = 1;
    rest = trim(rest);
    if (!rest.empty()) {
        std::size_t n = 0;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        if (ec == std::errc() && end == rest.data() + rest.size() && n > 0) count = n;
    }
    std::size_t done = 0;
    while (done < count &&
           (redo_steps ? engine_.history().can_redo() : engine_.history().can_undo())) {
        if (redo_steps)
            engine_.history().redo();
        else
            engine_.history().undo();
        ++done;
    }
    // Enter after a run repeats the command that ran, not the undo taken inside it.
    if (!state().interaction.running) state().interaction.last_command = name;
    json reply{{"status", "ok"},
               {"action", "completed"},
               {"command", name},
               {"count", done},
               {"canUndo", engine_.history().can_undo()},
               {"canRedo", engine_.history().can_redo()}};
    if (done == 0) {
        reply["action"] = "status";
        reply["message"] = redo_steps ? "Nothing to redo" : "Nothing to undo";
    } else {
        reply["message"] = redo_steps ? "Redoing last operation..." : "Undoing last operation...";
    }
    return reply;
}

}  // namespace cad::wasm
