// Bodies of the file commands, the dialogs they wait for, and their small text helpers.
#include "src/file_commands.h"

#include <fmt/format.h>

#include <future>
#include <memory>

#include "src/file_access.h"
#include "src/host_temp.h"
#include "src/logging.h"
#include "src/private_dir.h"

namespace vexlora::host {

namespace {

using Paths = std::optional<std::vector<std::string>>;

constexpr std::string_view kNoTempDirText = "没有可用的私有临时目录";

// The sending half of a one-shot channel: whoever holds the last copy and drops it without
// sending closes the channel, which the receiver sees as nothing.
template <typename T>
class Sender {
public:
    // Settles the promise with nothing if no value was sent. Otherwise the receiver's get() would
    // throw a broken-promise error instead of returning an empty result.
    ~Sender() {
        if (!sent_) promise_.set_value(std::nullopt);
    }
    // A promise accepts one value and throws on a second, so later sends are ignored and the first
    // answer stands.
    void send(T value) {
        if (sent_) return;
        sent_ = true;
        promise_.set_value(std::move(value));
    }
    // Call once per Sender: a promise hands out its future a single time.
    std::future<std::optional<T>> receiver() { return promise_.get_future(); }

private:
    std::promise<std::optional<T>> promise_;
    bool sent_ = false;
};

// Runs `work` on the event-loop thread and waits for its value; nothing when the loop dropped
// the work without running it (the application is ending).
template <typename T>
std::optional<T> on_main_and_wait(platform::App& app, std::function<T()> work) {
    // The channel is shared because the queued callable may be copied, while a promise can only be
    // moved.
    auto sender = std::make_shared<Sender<T>>();
    auto receiver = sender->receiver();
    app.run_on_main([sender, work = std::move(work)]() mutable { sender->send(work()); });
    // Gives up this thread's copy, leaving the queued work as the holder. If that work is dropped
    // unrun, the last copy dies and get() returns nothing; with this copy kept, it would wait
    // forever.
    sender.reset();
    return receiver.get();
}

// Shows a file dialog from the event-loop thread and waits for its answer: nothing when the
// dialog went away without answering; else the chosen paths, or nothing when cancelled.
std::optional<Paths> ask_file_dialog(platform::App& app, platform::FileDialogOptions options) {
    // The two levels of optional differ: an empty outer value means the dialog never answered, an
    // empty inner one means the user cancelled. Callers report the first as an error and the
    // second as null.
    auto sender = std::make_shared<Sender<Paths>>();
    auto receiver = sender->receiver();
    // The callback given to the dialog takes its own copy of sender, so the channel stays open
    // after this lambda has returned and closes when the callback is destroyed. The wait below
    // must not run on the event-loop thread, which has to show the dialog.
    app.run_on_main([&app, sender, options = std::move(options)] {
        app.show_file_dialog(options, [sender](Paths paths) { sender->send(std::move(paths)); });
    });
    sender.reset();
    return receiver.get();
}

// Same channel scheme as ask_file_dialog, but with one level of optional: the answer is the string
// passed to the callback, or nothing if the dialog went away.
std::optional<std::string> ask_message_dialog(platform::App& app,
                                              platform::MessageDialogOptions options) {
    auto sender = std::make_shared<Sender<std::string>>();
    auto receiver = sender->receiver();
    app.run_on_main([&app, sender, options = std::move(options)] {
        app.show_message_dialog(
            options, [sender](std::string pressed) { sender->send(std::move(pressed)); });
    });
    sender.reset();
    return receiver.get();
}

// The one path a single-choice dialog answered; nothing when the path has no text form.
std::optional<std::string> chosen_text(const std::vector<std::string>& paths) {
    // Callers turn this into a null result, the same reply as for a cancelled dialog.
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

// Texts from the page pass through here before logging, so that control characters such as line
// breaks do not split a log entry.
std::string logged(std::string_view page_text) { return escape_control_characters(page_text); }

// The grant is checked before the file is touched, and a refusal shares the reporting path of a
// failed read.
CommandResult read_dxf_file_body(const std::string& path) {
    log_info("Reading DXF file: " + logged(path));
    std::string why;
    std::optional<std::string> text;
    if (!user_path_granted(path))
        why = std::string(kPathNotGrantedText);
    else
        text = read_dxf_text_file(path, &why);
    // Returning here comes before the removal below, so a hand-over file that could not be read
    // stays in place for another try.
    if (!text) {
        log_error("Failed to read file: " + why);
        return CommandResult::error("读取文件失败: " + why);
    }
    // The open road's hand-over file has served its purpose once read.
    if (temp_use_of(path) == TempUse::ReadOnceByPage) remove_temp(path);
    return CommandResult::value(*text);
}

CommandResult write_dxf_file_body(const std::string& path, const std::string& content) {
    log_info("Writing DXF file: " + logged(path));
    std::optional<std::string> failure;
    if (!user_path_granted(path))
        failure = std::string(kPathNotGrantedText);
    else
        failure = replace_file_contents(path, content);
    if (failure) {
        log_error("Failed to write file: " + *failure);
        return CommandResult::error("写入文件失败: " + *failure);
    }
    return CommandResult::null();
}

// Checks the name and decodes the data before touching the disk, so bad input leaves nothing to
// clean up. Once the folder exists, a failure must remove it.
CommandResult write_temp_bytes_body(const FileServices& services, const std::string& file_name,
                                    const std::string& base64) {
    log_info(fmt::format("write_temp_bytes: name={} b64_len={}", logged(file_name), base64.size()));
    // A path is cut at its first NUL when handed to the system, so the stored name would differ
    // from the one logged.
    if (file_name.find('\0') != std::string::npos)
        return CommandResult::error("写入临时文件失败: 文件名含有 NUL 字符");
    const std::string name = reduce_upload_name(file_name);
    Base64Decoded decoded = decode_base64(base64);
    if (decoded.error) return CommandResult::error("base64 解码失败: " + *decoded.error);
    const auto dir = services.temp_dir();
    if (!dir) return CommandResult::error("写入临时文件失败: " + std::string(kNoTempDirText));
    // A folder of its own per upload keeps the file's name as the user knows it and apart from
    // every other upload.
    const TempPath folder = create_temp_folder(*dir, "vexlora-upload");
    if (!folder) return CommandResult::error("写入临时文件失败: " + folder.error);
    const TempPath file =
        create_file_in_temp_folder(folder.path, name, decoded.bytes, TempUse::ForPage);
    if (!file) {
        // The folder was made just for this upload, so it goes when its file cannot be created.
        remove_temp(folder.path);
        return CommandResult::error("写入临时文件失败: " + file.error);
    }
    const std::string path = utf8_lossy(file.path.string());
    log_info(fmt::format("Temp file written: {} ({} bytes)", logged(path), decoded.bytes.size()));
    // The page hands this path back to the read or convert command, where user_path_granted
    // accepts it as a temporary file without a grant.
    return CommandResult::value(path);
}

CommandResult convert_dwg_to_dxf_body(const FileServices& services, const std::string& path) {
    if (!user_path_granted(path)) {
        // convert_dwg_file logs its own steps, but a refused path does not get that far, so the
        // attempt is logged here.
        log_info("Converting DWG to DXF: " + logged(path));
        return CommandResult::error("DWG 转换失败: " + std::string(kPathNotGrantedText));
    }
    DwgConversion conversion = convert_dwg_file(path, services.dwg);
    // The error is already worded for the page and gets no prefix. An upload stays on disk after a
    // failure, so the conversion can be tried again.
    if (conversion.error) return CommandResult::error(*conversion.error);
    // An upload is used up once converted; a user's file may now be saved beside it as DXF.
    if (temp_use_of(path))
        remove_temp(path);
    else
        grant_user_path(dxf_path_for_dwg(path));
    // For a user's "/d/plan.DWG" the grant just made covers "/d/plan.dxf", so a later
    // write_dxf_file to that path is accepted.
    return CommandResult::value(conversion.text);
}

CommandResult open_file_dialog_body(platform::App& app) {
    log_info("open_file_dialog invoked");
    platform::FileDialogOptions options;
    options.title = "打开 CAD 文件";
    options.filters = {{"CAD Files", {"dxf", "dwg"}}, {"All Files", {"*"}}};
    options.over_main_window = true;
    const std::optional<Paths> answer = ask_file_dialog(app, std::move(options));
    if (!answer) return CommandResult::error("文件对话框异常关闭");
    if (!*answer) {
        log_info("File dialog cancelled");
        return CommandResult::null();
    }
    const std::optional<std::string> text = chosen_text(**answer);
    log_info("Selected file: " + debug_optional_text(text));
    if (!text) return CommandResult::null();
    // The grant must come before the reply, because the page's next step with this path is refused
    // without it.
    grant_user_path(*text);
    return CommandResult::value(*text);
}

CommandResult save_file_dialog_body(platform::App& app) {
    log_info("save_file_dialog invoked");
    platform::FileDialogOptions options;
    options.title = "保存 DXF 文件";
    options.filters = {{"DXF Files", {"dxf"}}};
    options.save = true;
    options.over_main_window = true;
    const std::optional<Paths> answer = ask_file_dialog(app, std::move(options));
    if (!answer) return CommandResult::error("保存对话框异常关闭");
    if (!*answer) {
        log_info("Save dialog cancelled");
        return CommandResult::null();
    }
    const std::optional<std::string> text = chosen_text(**answer);
    log_info("Save to: " + debug_optional_text(text));
    if (!text) return CommandResult::null();
    // The chosen file may not exist yet; the grant works on the path's text alone, so it also
    // covers a file still to be created.
    grant_user_path(*text);
    return CommandResult::value(*text);
}

// Waits for the dialog to close before replying. With one button there is no choice to report, so
// the answer is ignored.
CommandResult show_about_dialog_body(platform::App& app) {
    platform::MessageDialogOptions options;
    options.title = std::string(kAboutTitle);
    options.message = std::string(kAboutText);
    options.kind = platform::MessageDialogOptions::Kind::Info;
    options.buttons = {"确定"};
    options.over_main_window = false;
    (void)ask_message_dialog(app, std::move(options));
    return CommandResult::null();
}

// Runs the whole opening: choose, grant, read or convert, store the text in a temporary file, then
// tell the page by script. A failed read or conversion does not fail the command; its text travels
// to the page as the script's third argument.
CommandResult native_open_dxf_body(const FileServices& services, platform::App& app) {
    log_info("native_open_dxf invoked");
    platform::FileDialogOptions options;
    options.filters = {{"CAD Files", {"dxf", "dwg"}}};
    options.over_main_window = false;  // the user may go on working while choosing
    const std::optional<Paths> answer = ask_file_dialog(app, std::move(options));
    if (!answer) return CommandResult::error("channel closed");
    if (!*answer) return CommandResult::null();
    const std::optional<std::string> chosen = chosen_text(**answer);
    if (!chosen) return CommandResult::null();
    const std::string& path = *chosen;
    log_info("native_open_dxf selected: " + logged(path));
    grant_user_path(path);

    // After the branch below exactly one of these is set: content on success, error on failure.
    std::optional<std::string> content, error;
    std::string display = path;
    if (has_dwg_extension(path)) {
        DwgConversion conversion = convert_dwg_file(path, services.dwg);
        if (conversion.error) {
            error = std::move(conversion.error);
        } else {
            content = std::move(conversion.text);
            // The page is shown the DXF name, since the text it gets is DXF. That sibling is
            // granted too, so that saving under the shown name is accepted.
            display = dxf_path_for_dwg(path);
            grant_user_path(display);
        }
    } else {
        std::string why;
        content = read_dxf_text_file(path, &why);
        if (!content) error = "读取文件失败: " + why;
    }

    std::optional<std::string> temp_path;
    if (content) {
        // The script carries the path of this file instead of the drawing's text. ReadOnceByPage
        // makes read_dxf_file_body delete it after a successful read.
        const auto dir = services.temp_dir();
        const TempPath made =
            dir ? create_temp_file(*dir, "vexlora-open", ".dxf", *content, TempUse::ReadOnceByPage)
                : TempPath{{}, std::string(kNoTempDirText)};
        if (made)
            temp_path = utf8_lossy(made.path.string());
        else
            log_error("write open temp failed: " + made.error);
    }

    const std::string script = open_result_script(temp_path, display, error);
    // Separates "no main window" (window false) from "the script could not be run" (failure set).
    // Only the second becomes an error of the command.
    struct Handover {
        bool window = false;
        platform::Status failure;
    };
    // Capturing script by reference is sound because this call blocks until the work has run or
    // been dropped, so the local outlives its use.
    const std::optional<Handover> handover = on_main_and_wait<Handover>(app, [&app, &script] {
        auto main = platform::main_window(app);
        if (!main) return Handover{};
        return Handover{true, main->webview->evaluate_script(script)};
    });
    // An empty handover means the loop dropped the work. In that case, as with a missing window or
    // a failed script, the temporary file would have no reader and is removed.
    const bool handed = handover && handover->window && !handover->failure;
    if (!handed && temp_path) remove_temp(*temp_path);  // nobody will read it
    if (handover && handover->failure)
        return CommandResult::error("注入打开结果失败: " + *handover->failure);
    return CommandResult::null();
}

// Standard alphabet only: "A" is 0, "a" is 26, "0" is 52. The URL variant's "-" and "_" give -1
// and are rejected by decode_base64.
int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The byte shown as the character with its value (Latin-1), in UTF-8.
std::string latin1_character(unsigned char c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    // Splits the value into its top two and low six bits: 0xE9 becomes C3 A9. This keeps the error
    // message valid UTF-8 even when the offending byte alone is not.
    return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}

}  // namespace

FileServices default_file_services() {
    FileServices services;
    // Uploads and conversions each have their own temp_dir setting, so both must be filled in; the
    // converter lookup and time limit keep their defaults.
    services.temp_dir = host_private_dir;
    services.dwg.temp_dir = host_private_dir;
    return services;
}

void register_file_commands(HostCommands& commands, FileServices services) {
    // The bodies are called after this function has returned, so they share ownership of the
    // settings. Being const, one copy can serve several commands at once.
    auto s = std::make_shared<const FileServices>(std::move(services));
    using Args = const std::vector<std::string>&;
    // at() throws when the page sent too few arguments, where plain indexing would read past the
    // end.
    commands.set_body("read_dxf_file",
                      [](CommandCall&, Args a) { return read_dxf_file_body(a.at(0)); });
    commands.set_body("write_dxf_file",
                      [](CommandCall&, Args a) { return write_dxf_file_body(a.at(0), a.at(1)); });
    commands.set_body("write_temp_bytes", [s](CommandCall&, Args a) {
        return write_temp_bytes_body(*s, a.at(0), a.at(1));
    });
    commands.set_body("convert_dwg_to_dxf",
                      [s](CommandCall&, Args a) { return convert_dwg_to_dxf_body(*s, a.at(0)); });
    commands.set_body("check_dwg_converter", [s](CommandCall&, Args) {
        // The search is requested on each call and its result is not kept here, so the reply does
        // not rest on an earlier answer.
        return CommandResult::value(converter_check_reply(find_dwg_converter(s->dwg.lookup)));
    });
    commands.set_body("open_file_dialog",
                      [](CommandCall& c, Args) { return open_file_dialog_body(*c.app); });
    commands.set_body("save_file_dialog",
                      [](CommandCall& c, Args) { return save_file_dialog_body(*c.app); });
    commands.set_body("show_about_dialog",
                      [](CommandCall& c, Args) { return show_about_dialog_body(*c.app); });
    commands.set_body("native_open_dxf",
                      [s](CommandCall& c, Args) { return native_open_dxf_body(*s, *c.app); });
}

// Reduces any Unix or Windows style path to one file name that can be joined to a folder without
// leaving it. Both separators count on every platform: "C:\a\plan.dwg" gives "plan.dwg".
std::string reduce_upload_name(std::string_view file_name) {
    std::string_view rest = file_name;
    auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
        // A share (\\server\share) or a device path (\\?\C:) is a prefix, not a name.
        rest.remove_prefix(2);
        // Drops two parts with the separators after them. "\\srv\share\plan.dwg" loses "srv" and
        // "share" and leaves "plan.dwg"; "\\srv\share" alone leaves nothing and ends as
        // "upload.bin".
        for (int part = 0; part < 2 && !rest.empty(); ++part) {
            std::size_t end = 0;
            while (end < rest.size() && !is_sep(rest[end])) ++end;
            rest.remove_prefix(end);
            while (!rest.empty() && is_sep(rest.front())) rest.remove_prefix(1);
        }
    }
    // A drive letter need not be followed by a separator: "C:plan.dwg" becomes "plan.dwg".
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
        rest.remove_prefix(2);
    std::string_view last;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !is_sep(rest[end])) ++end;
        const std::string_view part = rest.substr(start, end - start);
        // Empty parts and "." are passed over, so "a/b/" yields "b". A ".." is kept as the last
        // part so that "dir/.." is refused below instead of yielding "dir".
        if (!part.empty() && part != ".") last = part;
        start = end + 1;
    }
    if (last.empty() || last == "..") return "upload.bin";
    return std::string(last);
}

Base64Decoded decode_base64(std::string_view text) {
    Base64Decoded out;
    if (text.size() / 4 * 3 > 0) out.bytes.reserve(text.size() / 4 * 3);
    // `held` stores the `bits` low bits not yet output. For "TWFu", T (19) and W (22) make 1238
    // with 12 bits; the top eight give 77, "M", and 4 bits stay. F then completes "a" and u
    // completes "n".
    std::uint32_t held = 0;
    int bits = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // White space and "=" are skipped wherever they stand, so padding is optional: "TQ==" and
        // "TQ" both decode to "M".
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') continue;
        const int v = base64_value(c);
        if (v < 0) {
            // A failed decode hands back no partial bytes, only the error.
            out.bytes.clear();
            out.error = "非法 base64 字符: " + latin1_character(c);
            return out;
        }
        held = (held << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.bytes.push_back(static_cast<char>((held >> bits) & 0xFF));
        }
        // Clears the bits already output. At most six remain, so the next shift cannot overflow.
        held &= (1u << bits) - 1;
    }
    // Leftover bits short of a byte are dropped; in "TQ" these are the last four.
    return out;
}

// Gives the log a quoted form in which a missing value (None) differs from an empty text
// (Some("")).
std::string debug_optional_text(const std::optional<std::string>& text) {
    if (!text) return "None";
    std::string out = "Some(\"";
    for (const char ch : *text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += ch;
        }
    }
    return out + "\")";
}

std::string open_result_script(const std::optional<std::string>& temp_path,
                               const std::string& display_path,
                               const std::optional<std::string>& error) {
    // JSON quoting turns each text into one complete script literal, so quotes and backslashes in
    // a path cannot end the argument early. dump() throws on text that is not UTF-8, so callers
    // must pass valid UTF-8.
    auto value = [](const std::optional<std::string>& v) {
        return v ? nlohmann::json(*v).dump() : std::string("null");
    };
    // The guard before the call makes the script do nothing when the page has not defined the
    // function.
    return fmt::format("window.__vexlora_open_result && window.__vexlora_open_result({}, {}, {})",
                       value(temp_path), nlohmann::json(display_path).dump(), value(error));
}

}  // namespace vexlora::host
