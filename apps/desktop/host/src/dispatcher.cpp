// Name matching, argument reading and inline/task dispatch of the host commands.
#include "src/dispatcher.h"

#include <fmt/format.h>

#include "src/logging.h"
#include "src/task_runtime.h"

namespace vexlora::host {

namespace {

// Turns a page's command name into a table row, reads the arguments that row lists, and runs the
// body registered for it. dispatch_command is the way in: match_command finds the row,
// HostCommands supplies the body, read_arguments collects the strings, and answer passes the
// result to the call's responder. Row numbers tie it together, so this enum, command_table and the
// slots in HostCommands must keep the same order. Bodies have to be registered before calls for
// them arrive, as a row without one is declined.
enum Row : std::size_t {
    kDebugLog,
    kSetAppLocale,
    kShowAboutDialog,
    kCreateNewWindow,
    kCheckForUpdates,
    kReadDxfFile,
    kWriteDxfFile,
    kWriteTempBytes,
    kConvertDwgToDxf,
    kCheckDwgConverter,
    kNativeOpenDxf,
    kOpenFileDialog,
    kSaveFileDialog,
    kGetClipboard,
    kSetClipboard,
};

// A real number as the JSON reader names it: always with a decimal point.
std::string float_text(double v) {
    // A whole number can print without a point, so 3.0 may come out as "3" and is turned back into
    // "3.0". The "n" in the search leaves "nan" and "inf" alone, and "e" does the same for
    // exponents such as "1e+30".
    std::string s = fmt::format("{}", v);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string unexpected(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
            return "unit value";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", float_text(v.get<double>()));
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        // Strings are accepted before this function is called, so they do not come through here in
        // this use.
        default:
            return "value";
    }
}

void answer(Responder& responder, CommandResult result) {
    if (result.ok)
        responder.resolve_json(std::move(result.payload));
    else
        responder.reject(std::move(result.payload));
}

// Reads the page arguments in order; the first error is answered and ends the call.
std::optional<std::vector<std::string>> read_arguments(const CommandRoute& route,
                                                       CommandCall& call) {
    // Reading follows the order of the route's keys, and the bodies pick arguments by that
    // position. For "write_dxf_file" the path is element 0 and the content element 1; if both are
    // missing, only the path is reported.
    std::vector<std::string> args;
    for (std::string_view key : route.keys) {
        auto read = read_page_argument(route.name, call.body, key);
        if (read.index() == 1) {
            call.responder->reject(std::get<1>(std::move(read)));
            return std::nullopt;
        }
        args.push_back(std::get<0>(std::move(read)));
    }
    return args;
}

}  // namespace

const std::vector<CommandRoute>& command_table() {
    static const std::vector<CommandRoute> table = {
        {"debug_log", {"msg"}, true},
        {"set_app_locale", {"locale"}, true},
        {"show_about_dialog", {}, false},
        {"create_new_window", {"title"}, false},
        {"check_for_updates", {}, false},
        {"read_dxf_file", {"path"}, false},
        {"write_dxf_file", {"path", "content"}, false},
        {"write_temp_bytes", {"fileName", "base64"}, false},
        {"convert_dwg_to_dxf", {"path"}, false},
        {"check_dwg_converter", {}, false},
        {"native_open_dxf", {}, false},
        {"open_file_dialog", {}, false},
        {"save_file_dialog", {}, false},
        {"get_clipboard", {}, false},
        {"set_clipboard", {"text"}, false},
    };
    return table;
}

std::optional<std::size_t> match_command(std::string_view name) {
    auto is = [&](std::size_t row) -> std::optional<std::size_t> {
        // Compares the full name even though the length already fits, so an unknown name of a
        // known length still yields nothing.
        if (name == command_table()[row].name) return row;
        return std::nullopt;
    };
    auto first = [](std::optional<std::size_t> a, std::optional<std::size_t> b,
                    std::optional<std::size_t> c = std::nullopt) {
        return a ? a : b ? b : c;
    };
    // These lengths are tied to the spelling in command_table. A renamed command must move to the
    // case of its new length, or it will no longer be found: "read_dxf_file" has 13 bytes,
    // "write_dxf_file" 14.
    switch (name.size()) {
        case 9:
            return is(kDebugLog);
        case 13:
            return first(is(kReadDxfFile), is(kGetClipboard), is(kSetClipboard));
        case 14:
            return first(is(kWriteDxfFile), is(kSetAppLocale));
        case 15:
            return is(kNativeOpenDxf);
        case 16:
            return first(is(kOpenFileDialog), is(kSaveFileDialog), is(kWriteTempBytes));
        case 17:
            return first(is(kShowAboutDialog), is(kCreateNewWindow), is(kCheckForUpdates));
        case 18:
            return is(kConvertDwgToDxf);
        case 19:
            return is(kCheckDwgConverter);
        default:
            return std::nullopt;
    }
}

bool HostCommands::set_body(std::string_view name, CommandBody body) {
    const auto row = match_command(name);
    if (!row) return false;
    bodies_[*row] = std::move(body);
    return true;
}

const CommandBody* HostCommands::body(std::string_view name) const {
    const auto row = match_command(name);
    if (!row || !bodies_[*row]) return nullptr;
    // The pointer leads into this object's own array, so it is valid only while the object lives,
    // and a later set_body for the same name changes what it points to.
    return &bodies_[*row];
}

std::variant<std::string, std::string> read_page_argument(std::string_view command,
                                                          const CallBody& body,
                                                          std::string_view key) {
    auto error = [&](const std::string& cause) {
        // Both alternatives are std::string, so the index has to be given explicitly: 0 is the
        // value read, 1 the error text.
        return std::variant<std::string, std::string>(
            std::in_place_index<1>,
            fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause));
    };
    if (std::holds_alternative<RawBytes>(body)) {
        return error(fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload", command,
            key));
    }
    const auto& json = std::get<nlohmann::json>(body);
    // The object test guards the lookup: a body that is an array, a number or null is reported as
    // a missing key.
    if (!json.is_object() || !json.contains(key))
        return error(fmt::format("command {} missing required key {}", command, key));
    const auto& value = json.at(std::string(key));
    // Nothing is converted to text. A path sent as 7 is refused with "invalid type: integer `7`,
    // expected a string".
    if (!value.is_string())
        return error(fmt::format("invalid type: {}, expected {}", unexpected(value), "a string"));
    return std::variant<std::string, std::string>(std::in_place_index<0>, value.get<std::string>());
}

bool dispatch_command(const HostCommands& commands, CommandCall call) {
    const auto row = match_command(call.name);
    if (!row) return false;
    const CommandBody* body = commands.body(call.name);
    // Both refusals come before the call is moved or answered. The responder is shared, so a
    // caller that keeps its own pointer to it can still send the refusal text.
    if (!body) return false;
    const CommandRoute& route = command_table()[*row];
    if (route.runs_inline) {
        auto args = read_arguments(route, call);
        if (args) answer(*call.responder, (*body)(call, *args));
        return true;
    }
    // The task may run after this function has returned, so it owns copies of the route and the
    // body and takes over the call itself. Nothing in it refers to the commands object.
    CommandBody task_body = *body;
    spawn_task([route, task_body = std::move(task_body), call = std::move(call)]() mutable {
        // Arguments are read inside the task, so a bad argument of such a command is answered from
        // there and dispatch_command has already returned true.
        auto args = read_arguments(route, call);
        if (args) answer(*call.responder, task_body(call, *args));
    });
    return true;
}

std::string command_not_found(std::string_view name) {
    return fmt::format("Command {} not found", name);
}

CommandResult debug_log_body(CommandCall&, const std::vector<std::string>& args) {
    log_info("[web] " + escape_control_characters(args.at(0)));
    return CommandResult::null();
}

}  // namespace vexlora::host
