// The host command dispatcher: the fifteen command names, how their page arguments are read, and
// where each runs (inline on the event-loop thread, or as a task of the runtime).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/command_call.h"

namespace vexlora::host {

// What a body answers: a value as JSON text, or an error text.
struct CommandResult {
    bool ok = true;
    std::string payload;

    static CommandResult null() { return {true, "null"}; }
    static CommandResult value(const nlohmann::json& v) { return {true, v.dump()}; }
    static CommandResult error(std::string text) { return {false, std::move(text)}; }
};

// A body receives the call (for its application handle) and its page arguments, already read
// in the table's order.
using CommandBody =
    std::function<CommandResult(CommandCall& call, const std::vector<std::string>& args)>;

struct CommandRoute {
    std::string_view name;
    std::vector<std::string_view> keys;  // page arguments in reading order
    bool runs_inline = false;
};

// The fixed table of the fifteen commands.
const std::vector<CommandRoute>& command_table();

// The bodies that exist in this build. A command of the table without a body is declined like
// an unknown name, so the page never gets a fake answer.
class HostCommands {
public:
    // Returns false for a name outside the table.
    bool set_body(std::string_view name, CommandBody body);
    const CommandBody* body(std::string_view name) const;

private:
    std::array<CommandBody, 15> bodies_;
};

// Matches a name by byte length first, then against the at most three names of that length.
// Returns the row of the table, or nothing.
std::optional<std::size_t> match_command(std::string_view name);

// Reads one page argument; the error is the whole answer text ("invalid args `{}` ...").
std::variant<std::string, std::string> read_page_argument(std::string_view command,
                                                          const CallBody& body,
                                                          std::string_view key);

// Takes a call over: answers it inline or hands it to a task and returns true; returns false
// for a name it does not know (or has no body for), leaving the call unanswered for the caller
// to refuse with "Command {} not found".
bool dispatch_command(const HostCommands& commands, CommandCall call);

// "Command {} not found", the text the window layer answers on a declined call.
std::string command_not_found(std::string_view name);

// The body of `debug_log`: one INFO record "[web] {}" with control characters escaped.
CommandResult debug_log_body(CommandCall& call, const std::vector<std::string>& args);

}  // namespace vexlora::host
