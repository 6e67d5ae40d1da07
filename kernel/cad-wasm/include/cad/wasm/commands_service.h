// Commands and pointer interaction: starting, feeding and ending the running command, picks
// and windows, and the language of prompts and messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "cad/cmd/command_catalog.h"
#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class CommandsService : public EngineService {
public:
    using EngineService::EngineService;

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
    cmd::CommandCatalog& command_catalog() { return catalog_; }
    const cmd::CommandCatalog& command_catalog() const { return catalog_; }
    // The language replies are written in.
    cmd::Language reply_language() const { return language_; }
    // Brings every associative dimension up to date with what it measures, as one undo step;
    // {"count","status"}.
    std::string regen_dimensions();
    // A window for the running command; none when there is none or it leaves the window to the
    // engine's own selection.
    std::optional<nlohmann::json> command_window(double x1, double y1, double x2, double y2,
                                                 bool crossing);

    // An input that ends a command's steps on a large selection (MOVE's second point, ERASE's
    // Enter) answers {"status":"working","progress","command"}: the edit goes on in steps, each
    // command_step working for about `budget_ms` and answering the same until the last, which
    // answers what that input would have answered had it done all at once. The edit is one
    // undo step; cancel_command while it works puts back all it changed. {"status":"idle"}
    // when no edit is working.
    std::string command_step(double budget_ms);
    bool edit_working() const { return working_ != nullptr; }
    // Runs a working edit to its end at once: every engine method but those that leave it
    // working calls it first, so that no other call sees the drawing half edited.
    void finish_working_edit();
    // Whether an engine method of that name leaves a working edit as it is: the steps and
    // Escape themselves, and those that read or set nothing of the drawing.
    static bool leaves_edit_working(std::string_view method);
    static std::span<const std::string_view> methods_leaving_edit_working();
    // Called by the binding layer before each engine method: finishes a working edit unless
    // the method leaves it working.
    void before_method(std::string_view method) {
        if (working_ && !leaves_edit_working(method)) finish_working_edit();
    }
    // Past how many objects an edit goes in steps (0: never), how many each slice takes and at
    // most how many slices one step works through (0: as many as its time allows); 0, 0, 0 sets
    // the usual limits again. For tests, which keep their drawings small.
    void set_stepped_edit_limits(std::uint32_t threshold, std::uint32_t slice,
                                 std::uint32_t slices_per_step);
    // While one lives, inputs do all their work in the call that gives them (LISP's command
    // calls, a whole command line): callers that read the answer at once never see "working".
    class OneCallRoad {
    public:
        explicit OneCallRoad(CommandsService& commands) : commands_(commands) {
            ++commands_.one_call_depth_;
        }
        ~OneCallRoad() { --commands_.one_call_depth_; }
        OneCallRoad(const OneCallRoad&) = delete;
        OneCallRoad& operator=(const OneCallRoad&) = delete;

    private:
        CommandsService& commands_;
    };

private:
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
    // The reply to a step that threw and was rolled back: the reason, and the command ended.
    nlohmann::json failed_step_reply(const cmd::Message& why);
    // After a click or typed input: the command that chains on (the next LINE segment, with the
    // reply saying so) or the finished one dropped.
    void finish_step(nlohmann::json& reply);
    // Drops the running command once it is Completed or Cancelled, remembering its name.
    void finish_if_done();
    // Ends the running command before its end: what it may take back, as one edit, then cancel.
    void abandon_running();
    std::string pick_at(double x, double y, bool shift);
    // Whether the running command's step collects objects.
    bool command_selects_objects() const;
    // A click at such a step: the point as clicked goes to the command.
    nlohmann::json command_pick(double x, double y);
    // The pick box's reach in drawing units at the current view: 8 pixels, 50 units at most.
    double pick_aperture() const;
    // A command just started that can act on its pre-selection at once runs to its end here.
    std::optional<nlohmann::json> run_confirmed(const std::string& word);
    // UNDO and REDO (with an optional count) step the history; none for any other name.
    std::optional<nlohmann::json> history_command(const std::string& name, std::string_view rest);
    cmd::CommandCatalog catalog_ = cmd::register_commands();
    cmd::Language language_ = cmd::kDefaultLanguage;
    // The last pointer position: the direction of a bare typed distance.
    core::Point2D pointer_{};
    // The edit of a large selection under way, if any, and the run input that records it.
    struct WorkingEdit;
    std::shared_ptr<WorkingEdit> working_;
    int one_call_depth_ = 0;
    // After an input: the edit it handed over, if any, started (and with a one-call caller run
    // to its end); none when the input did all its work.
    std::optional<nlohmann::json> start_working_edit();
    // One step of the working edit; the last answers the input's reply.
    nlohmann::json step_working_edit(std::chrono::nanoseconds budget);
    nlohmann::json working_reply() const;
    // Puts back all the working edit changed, if there is one; the command stays.
    void drop_working_edit();
};

}  // namespace cad::wasm
