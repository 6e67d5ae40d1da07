// Edits of large selections worked through in steps: the input that starts one answers
// "working", each command_step goes on for about the page's frame budget, Escape puts back all
// it changed, and any other engine call finishes it first.
#include <algorithm>
#include <array>
#include <exception>
#include <new>

#include <nlohmann/json.hpp>

#include "cad/cmd/stepped_edit.h"
#include "cad/core/change_journal.h"
#include "cad/wasm/cad_engine.h"
#include "engine_command_reply.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;
using namespace cad::cmd;

struct CommandsService::WorkingEdit {
    std::unique_ptr<SteppedEdit> edit;
    HistoryService::RunInput input;
};

std::optional<json> CommandsService::start_working_edit() {
    auto& s = state().interaction;
    if (!s.running) return std::nullopt;
    std::unique_ptr<SteppedEdit> edit = s.running->take_stepped_edit();
    if (!edit) return std::nullopt;
    working_ = std::make_shared<WorkingEdit>();
    working_->edit = std::move(edit);
    working_->input = engine_.history().open_run_input();
    if (one_call_depth_ == 0) return working_reply();
    json reply;
    while (working_) reply = step_working_edit(std::chrono::hours(1));
    return reply;
}

json CommandsService::working_reply() const {
    json reply{{"status", "working"}, {"progress", working_->edit->fraction()}};
    if (state().interaction.running) reply["command"] = state().interaction.running->name();
    return reply;
}

std::string CommandsService::command_step(double budget_ms) {
    if (!finite_arguments({budget_ms})) return not_finite_reply(language_);
    if (!working_) return json{{"status", "idle"}}.dump();
    // A budget the page could not mean is a frame's worth of work.
    if (!(budget_ms >= 1.0 && budget_ms <= 60000.0)) budget_ms = 16.0;
    const auto budget = std::chrono::duration<double, std::milli>(budget_ms);
    return step_working_edit(std::chrono::duration_cast<std::chrono::nanoseconds>(budget)).dump();
}

json CommandsService::step_working_edit(std::chrono::nanoseconds budget) {
    WorkingEdit& w = *working_;
    CommandResult result;
    bool finished = false;
    auto failed = [&](const Message& why) {
        drop_working_edit();
        json reply = failed_step_reply(why);
        finish_if_done();
        return reply;
    };
    try {
        engine_.history().run_open_input(w.input, [&](core::Document& doc) {
            if (!w.edit->step(doc, budget)) return;
            // The work the whole edit needs once (dimensions following, the command's answer)
            // runs with the last slice, inside the same journal.
            result = w.edit->finish(doc);
            finished = true;
        });
    } catch (const std::bad_alloc&) {
        return failed(msg(MsgId::kCommandOutOfMemory));
    } catch (const std::exception& e) {
        return failed(msg(MsgId::kCommandStepFailed, std::string(e.what())));
    }
    if (!finished) return working_reply();
    engine_.history().close_run_input(w.input);
    working_.reset();
    engine_.selection().prune_selection();
    json reply = step_reply(result);
    finish_step(reply);
    return reply;
}

void CommandsService::drop_working_edit() {
    if (!working_) return;
    engine_.history().drop_run_input(working_->input);
    working_.reset();
}

void CommandsService::finish_working_edit() {
    while (working_) step_working_edit(std::chrono::hours(1));
}

namespace {

// Kept in byte order for the binary search.
constexpr std::array<std::string_view, 12> kLeaveEditWorking = {
    "cancel_command", "command_state", "command_step",    "data_version",
    "memory_in_use",  "pan",           "screen_to_world", "set_canvas_size",
    "set_view",       "view_json",     "world_to_screen", "zoom_at",
};

}  // namespace

std::span<const std::string_view> CommandsService::methods_leaving_edit_working() {
    return kLeaveEditWorking;
}

bool CommandsService::leaves_edit_working(std::string_view method) {
    return std::binary_search(kLeaveEditWorking.begin(), kLeaveEditWorking.end(), method);
}

void CommandsService::set_stepped_edit_limits(std::uint32_t threshold, std::uint32_t slice,
                                              std::uint32_t slices_per_step) {
    SteppedEditLimits& limits = stepped_edit_limits();
    if (threshold == 0 && slice == 0 && slices_per_step == 0) {
        limits = SteppedEditLimits{};
        return;
    }
    limits.threshold = threshold;
    limits.slice = std::max<std::uint32_t>(slice, 1);
    limits.slices_per_step = slices_per_step;
}

}  // namespace cad::wasm
