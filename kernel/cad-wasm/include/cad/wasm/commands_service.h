// Commands and pointer interaction: starting, feeding and ending the running command, picks
// and windows, and the language of prompts and messages.
#pragma once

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
};

}  // namespace cad::wasm
