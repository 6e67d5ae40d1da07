// Starting, repeating, cancelling and describing commands, and running a whole command line.
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "cad/cmd/command_session.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/dimension_regen.h"
#include "cad/cmd/stepped_edit.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/library_messages.h"
#include "engine_command_reply.h"

namespace cad::wasm {

using nlohmann::json;
using namespace cad::cmd;

// A command lives as one object in the interaction state from its start until it finishes or is
// dropped, and the functions here create it, describe it and take it down. Starting splits off the
// word, lets UNDO and REDO through to the history, abandons what was running, then feeds arguments
// and pre-selection to the new object before it begins. A whole command line is run by starting
// its first word and typing the others into the running object one step at a time. The reply
// helpers turn prompts, messages and previews into JSON, with nested messages handled by
// recursion.
json message_json(const Message& message) {
    json args = json::array();
    for (const auto& arg : message.args) {
        if (const auto* text = std::get_if<std::string>(&arg)) {
            args.push_back(*text);
        } else if (const auto* real = std::get_if<double>(&arg)) {
            // Doubles and integers stay distinct in the reply: 2.0 is written as 2.0 and an
            // integer 2 as 2.
            args.push_back(*real);
        } else if (const auto* integer = std::get_if<std::int64_t>(&arg)) {
            args.push_back(*integer);
        } else {
            const auto& nested = std::get<std::shared_ptr<const Message>>(arg);
            // A null nested message still takes its place as a JSON null, so the arguments after
            // it keep their positions.
            args.push_back(nested ? message_json(*nested) : json(nullptr));
        }
    }
    return json{{"id", std::string(message_key(message.id))}, {"args", std::move(args)}};
}

void add_message_fields(json& reply, const Message& message, const std::string& fallback,
                        Language language) {
    // Plain text carries no id or arguments, so the presence of "messageId" tells the two kinds of
    // message apart.
    if (message.empty()) {
        reply["message"] = fallback;
        return;
    }
    reply["message"] = message_text(message, language);
    json parts = message_json(message);
    reply["messageId"] = std::move(parts["id"]);
    reply["messageArgs"] = std::move(parts["args"]);
}

void add_prompt_fields(json& reply, const Command& command, Language language) {
    auto prompt = command.prompt();
    reply["command"] = command.name();
    // Three cases: a catalogue prompt gives translated text with id and arguments, a plain prompt
    // gives its text alone, and no prompt gives null.
    if (prompt && !prompt->msg.empty()) {
        reply["prompt"] = message_text(prompt->msg, language);
        json parts = message_json(prompt->msg);
        reply["promptId"] = std::move(parts["id"]);
        reply["promptArgs"] = std::move(parts["args"]);
    } else {
        reply["prompt"] = prompt ? json(prompt->message) : json(nullptr);
    }
    json options = json::array();
    if (prompt) {
        for (std::size_t i = 0; i < prompt->options.size(); ++i) {
            // The translated options are matched to the plain ones by index and their list may be
            // shorter. With three options and one message, the first is translated and the other
            // two keep their plain text.
            const bool own = i < prompt->option_msgs.size() && !prompt->option_msgs[i].empty();
            options.push_back(own ? message_text(prompt->option_msgs[i], language)
                                  : prompt->options[i]);
        }
    }
    reply["options"] = std::move(options);
    // Each of these flags is false when there is no prompt, so the keys are present in either
    // case.
    reply["expectsValue"] = prompt && prompt->expects_value;
    reply["requiresInput"] = prompt && prompt->requires_input;
    reply["requiresPoint"] = prompt && prompt->requires_point;
    reply["selectsObjects"] = prompt && prompt->selects_objects;
    reply["windowEndsStep"] = prompt && prompt->window_ends_step;
    // What a selecting step holds is shown highlighted until the step ends, and so is the
    // object a later step works on; without either the page shows the drawing's selection.
    const auto held =
        is_finished(command.status()) ? std::vector<core::EntityId>{} : command.picked();
    // A selecting step that holds nothing yet sends an empty list, while a step with nothing to
    // highlight leaves the key out; the page can tell these apart.
    if ((prompt && prompt->selects_objects) || !held.empty()) {
        json picked = json::array();
        for (const auto& id : held) picked.push_back(id.to_string());
        reply["picked"] = std::move(picked);
    }
}

json empty_input_reply(const Command& command, Language language) {
    json reply{{"status", "ignored"}};
    add_message_fields(reply, cmd::msg(cmd::MsgId::kCommandEmptyInput), {}, language);
    add_prompt_fields(reply, command, language);
    return reply;
}

json preview_json(const std::optional<CommandPreview>& preview) {
    if (!preview) return nullptr;
    json points = json::array();
    for (const auto& p : preview->points) points.push_back({{"x", p.x}, {"y", p.y}});
    json out{{"points", points},
             {"closed", preview->closed},
             {"previewType", std::string(preview_type_name(preview->preview_type))}};
    // Reading the first or last of an empty list is undefined, so the end points are left out
    // then; a single point gives both ends the same coordinates.
    if (!preview->points.empty()) {
        const auto& a = preview->points.front();
        const auto& b = preview->points.back();
        out["x1"] = a.x;
        out["y1"] = a.y;
        out["x2"] = b.x;
        out["y2"] = b.y;
    }
    return out;
}

std::string CommandsService::begin_command(const std::string& text) {
    return start_command(text).dump();
}

json CommandsService::start_command(const std::string& text) {
    auto& s = state().interaction;
    std::string_view line = trim(text);
    std::string_view word_text = line;
    std::optional<std::string_view> rest;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\r') {
            word_text = line.substr(0, i);
            rest = trim(line.substr(i));
            break;
        }
    }
    const std::string word = upper(word_text);
    // UNDO and REDO step the history without ending a running command: during a run they take
    // back (or bring back) its newest input, as the page's Ctrl+Z does.
    if (auto reply = history_command(catalog_.resolve_command_name(word).value_or(word),
                                     rest.value_or(""))) {
        return *reply;
    }
    // A word that starts nothing here (unknown, or the page's) leaves a running command alone.
    std::unique_ptr<Command> command = catalog_.create_command(word);
    // No object means one of two things: a word the catalogue cannot resolve is an error, while
    // one it can resolve but has no factory for is reported as needing the page.
    if (!command) {
        if (!catalog_.resolve_command_name(word)) {
            return json{{"status", "error"}, {"message", fmt::format("Unknown command: {}", word)}};
        }
        return json{
            {"status", "ui_only"},
            {"message",
             fmt::format("Command {} requires UI interface (no command-line factory)", word)}};
    }
    // The old command has to be abandoned while its object still exists, since that calls into it;
    // the pointer is cleared afterwards.
    if (s.running) {
        abandon_running();
        s.running.reset();
    }
    s.last_point.reset();

    // Arguments and pre-selection go in before begin, so the command already has both when it
    // works out its first step.
    if (rest) command->apply_arguments(*rest);
    // The pre-selection reaches these commands whether they were typed by name or alias.
    if (!engine_.selection().selection().empty() && catalog_.word_has(word, command_flag::Pre)) {
        command->apply_selection(engine_.selection().selection().ids());
    }

    state().session.xrefs = &engine_.xrefs().xref_actions();
    // The previous run's step is closed before begin.
    engine_.history().end_run_step();
    command->begin(doc(), state().session);
    s.running = std::move(command);
    // A command that can act on its selection may finish and be released in this call, so its
    // reply has to be returned here; the lines below read the running object.
    if (auto reply = run_confirmed(word)) return *reply;
    json reply{{"status", "ok"}, {"state", std::string(status_name(s.running->status()))}};
    add_prompt_fields(reply, *s.running, language_);
    return reply;
}

// An unknown name returns false and leaves the language as it was; a known one is also passed on
// to the GPU text, so both change together.
bool CommandsService::set_language(const std::string& name) {
    const auto language = language_from_name(name);
    if (!language) return false;
    language_ = *language;
    set_gpu_text_language(*language);
    return true;
}

std::string CommandsService::language() const { return std::string(language_name(language_)); }

std::string CommandsService::repeat_last_command() { return repeat_last().dump(); }

// Repeating goes through the normal start with the stored name alone. After an idle "UNDO 3" the
// stored word is "UNDO", so a repeat takes back one step, not three.
json CommandsService::repeat_last() {
    if (state().interaction.last_command.empty()) {
        json reply{{"status", "idle"}};
        add_message_fields(reply, cmd::msg(cmd::MsgId::kCommandNoPrevious), {}, language_);
        return reply;
    }
    return start_command(state().interaction.last_command);
}

std::string CommandsService::last_command_name() const { return state().interaction.last_command; }

// Needs a running command. The discard goes through the history as an input of the run, so it must
// come before the run's step is closed. The object is left in place for the caller to release,
// which lets cancelling still read its name.
void CommandsService::abandon_running() {
    engine_.history().record_run_input(
        [&](core::Document& doc) { state().interaction.running->discard(doc); });
    state().interaction.running->cancel();
    engine_.history().end_run_step();
}

std::string CommandsService::cancel_command() {
    auto& s = state().interaction;
    // With nothing running, a cancel clears the selection instead and replies with the empty list.
    if (!s.running) {
        engine_.selection().set_selection({});
        return json{{"status", "ok"}, {"selection", json::array()}}.dump();
    }
    // Escape while an edit works through its steps: all it changed is put back.
    drop_working_edit();
    abandon_running();
    // The name is taken before the object is released, so a cancelled command can be repeated with
    // Enter.
    s.last_command = s.running->name();
    s.running.reset();
    s.last_point.reset();
    return json{{"status", "cancelled"}}.dump();
}

std::string CommandsService::command_state() const {
    const auto& s = state().interaction;
    if (!s.running) return json{{"status", "idle"}}.dump();
    // While an edit is working through its steps, its progress reply takes the place of the prompt
    // description.
    if (working_) return working_reply().dump();
    json reply{{"status", "active"}, {"state", std::string(status_name(s.running->status()))}};
    add_prompt_fields(reply, *s.running, language_);
    return reply.dump();
}

// Returns a success flag with a text: the last reply as JSON when the line succeeded, a plain
// message when it did not.
CommandsService::CommandLineResult CommandsService::execute_command_string(
    const std::string& text) {
    auto words = split_words(text);
    if (words.empty()) return {false, "empty command line"};
    const OneCallRoad one_call(*this);

    json reply = start_command(std::string(words.front()));
    const std::string status = reply.value("status", "");
    // These two replies mean that nothing was started, so a command already running is left as it
    // is and not cancelled.
    if (status == "error" || status == "ui_only") return {false, reply.value("message", status)};

    std::optional<std::string> entity_id;
    // The newest entity id is remembered because the reply that ends the command may not carry
    // one; it is added to the final reply at the end.
    auto note_entity = [&](const json& r) {
        if (r.contains("entityId") && r["entityId"].is_string()) entity_id = r["entityId"];
    };
    // Once the command has started, failures in the middle of the line leave through here, so a
    // half-fed command does not stay running.
    auto fail = [&](const std::string& message) -> CommandLineResult {
        if (state().interaction.running) cancel_command();
        return {false, message};
    };

    // Numbers after the word are inputs; two numbers in a row make a point where a point is
    // wanted ("LINE 0 0 10 10"). More points after a finished LINE draw the next segments from
    // its end, as typed points do.
    bool chained = false;
    std::size_t i = 1;
    while (i < words.size() && state().interaction.running) {
        std::string input(words[i]);
        auto prompt = state().interaction.running->prompt();
        const bool wants_point = prompt && prompt->requires_point && !prompt->expects_value;
        if (wants_point && i + 1 < words.size() && parse_finite(words[i]) &&
            parse_finite(words[i + 1])) {
            input += "," + std::string(words[i + 1]);
            ++i;
        }
        ++i;
        reply = type_text(input);
        note_entity(reply);
        // Overwritten by each input, so it tells whether the last one left a follow-on segment
        // running.
        chained = reply.value("continued", false);
        const std::string step = reply.value("status", "");
        if (step == "error") return fail(reply.value("message", "error"));
        if (step == "ignored") return fail(fmt::format("unsupported input: {}", input));
    }
    // The loop stops early when the command has ended, so words remaining here have nothing to
    // receive them and the line is reported as failed.
    if (i < words.size()) return {false, fmt::format("unexpected input: {}", words[i])};
    // The run is dropped without discard or cancel, and its history step is closed, so the
    // segments already drawn remain.
    if (state().interaction.running && chained) {
        // The segment the chain would start next was never asked for.
        state().interaction.running.reset();
        state().interaction.last_point.reset();
        engine_.history().end_run_step();
    } else if (state().interaction.running) {
        // A command that collects points until Enter ends here; one that takes no empty Enter
        // (POLYLINE, SPLINE) gets the right click that the page sends for Enter.
        reply = type_text("");
        if (state().interaction.running && reply.value("status", "") == "ignored") {
            // The right click needs a position; the last point is used, or the origin when there
            // is none.
            const core::Point2D at = state().interaction.last_point.value_or(core::Point2D{});
            reply = press_enter_at(at.x, at.y);
        }
        note_entity(reply);
        // Still running after the Enter means that input is missing, unless the reply was an
        // error, whose own message is then more precise; in both cases the command is cancelled.
        if (state().interaction.running) {
            if (reply.value("status", "") == "error") return fail(reply.value("message", "error"));
            return fail(fmt::format("incomplete command: {}", std::string(words.front())));
        }
        // The command can also have ended with an error of its own; there is nothing left to
        // cancel then.
        if (reply.value("status", "") == "error") return {false, reply.value("message", "error")};
    }
    if (entity_id && !reply.contains("entityId")) reply["entityId"] = *entity_id;
    return {true, reply.dump()};
}

// Regenerates the dimensions within one history edit and reports the number that the routine
// returns.
std::string CommandsService::regen_dimensions() {
    const std::size_t count =
        engine_.history().edit([](core::Document& doc) { return regenerate_dimensions(doc); });
    return json{{"status", "ok"}, {"count", count}}.dump();
}

}  // namespace cad::wasm
