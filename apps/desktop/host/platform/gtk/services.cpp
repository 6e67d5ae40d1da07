// The host services on GTK: dialogs, the shell's open, the app and event members, the file
// system within its scope, file drops, accelerator texts, tray icons and the GLib log bridge.
#include <fmt/format.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "config/access_tables.h"
#include "platform/gtk/gtk_internal.h"
#include "src/dispatcher.h"
#include "src/file_access.h"
#include "src/logging.h"

namespace vexlora::host::platform::gtk {

namespace {

using nlohmann::json;

// Serves the calls a page makes to the host on GTK: handle_plugin_call splits a name such as
// "plugin:fs|exists" into module and command, and the matching branch answers through the call's
// Responder. Dialogs answer later, from GTK's response signal, so what they still need then sits
// in heap objects tied to that signal. A file drop goes the other way: drag-drop marks the widget,
// the following drag-data-received uses up the mark, grants the paths and dispatches an event into
// the page. Printing, tray, clipboard and log hooks stand apart and report through signals,
// callbacks or the log.
GtkWindow* main_gtk_window(GtkHostApp& app) {
    auto* window = static_cast<GtkHostWindow*>(app.get_window("main"));
    return window && window->widget() ? GTK_WINDOW(window->widget()) : nullptr;
}

std::string text_arg(const json& args, const char* key) {
    // A missing key, a value of another type and arguments that are no object all give "", so
    // callers cannot tell absent from empty. The contains test must come first, since reading a
    // missing key from a const json is undefined.
    if (args.is_object() && args.contains(key) && args[key].is_string())
        return args[key].get<std::string>();
    return "";
}

// The buttons of a message dialog, as the dialog member sends them; the first is the answer
// that means yes or ok.
std::vector<std::string> dialog_buttons(const json& buttons) {
    auto text = [](const json& v) {
        // The exception leaves plugin_message before any dialog has been created.
        if (!v.is_string()) throw std::invalid_argument("dialog button labels must be texts");
        return v.get<std::string>();
    };
    if (buttons.is_string()) {
        const auto s = buttons.get<std::string>();
        if (s == "OkCancel") return {"Ok", "Cancel"};
        if (s == "YesNo") return {"Yes", "No"};
        if (s == "YesNoCancel") return {"Yes", "No", "Cancel"};
        // Any other text, "Ok" included, gives the single button.
        return {"Ok"};
    }
    if (buttons.is_object()) {
        if (buttons.contains("OkCustom")) return {text(buttons["OkCustom"])};
        // The labels keep the order the page sent. An empty array falls through to the plain "Ok"
        // below, so the result always has at least one entry, which plugin_message needs for
        // front() and back().
        for (const char* key : {"OkCancelCustom", "YesNoCancelCustom"}) {
            if (!buttons.contains(key) || !buttons[key].is_array()) continue;
            std::vector<std::string> out;
            for (const auto& b : buttons[key]) out.push_back(text(b));
            if (!out.empty()) return out;
        }
    }
    return {"Ok"};
}

// Returns while the dialog is still open; the callback holds a share of the responder, which keeps
// it alive until the user answers.
void plugin_message(GtkHostApp& app, const json& args, std::shared_ptr<Responder> responder) {
    MessageDialogOptions options;
    options.buttons =
        dialog_buttons(args.is_object() && args.contains("buttons") ? args["buttons"] : json());
    const std::string kind = text_arg(args, "kind");
    // An unknown or missing kind is shown as information.
    options.kind = kind == "error"     ? MessageDialogOptions::Kind::Error
                   : kind == "warning" ? MessageDialogOptions::Kind::Warning
                                       : MessageDialogOptions::Kind::Info;
    options.title = text_arg(args, "title");
    options.message = text_arg(args, "message");
    // Closing the box without a button counts as the last (cancelling) button.
    const std::string fallback =
        options.buttons.size() > 1 ? options.buttons.back() : options.buttons.front();
    // The box reports a close without a button as an empty text. With YesNoCancel, pressing Escape
    // therefore answers "Cancel"; with a lone "Ok" it answers "Ok".
    app.show_message_dialog(options, [responder, fallback](std::string pressed) {
        responder->resolve(pressed.empty() ? fallback : pressed);
    });
}

void plugin_file_dialog(GtkHostApp& app, bool save, const json& args,
                        std::shared_ptr<Responder> responder) {
    // Options that are missing or no object become an empty object, so the lookups below need no
    // further check of the outer shape.
    const json o = args.is_object() && args.contains("options") && args["options"].is_object()
                       ? args["options"]
                       : json::object();
    FileDialogOptions options;
    options.save = save;
    options.title = text_arg(o, "title");
    options.directory =
        o.contains("directory") && o["directory"].is_boolean() && o["directory"].get<bool>();
    // A save dialog names one target, so the page's wish for several files is ignored there.
    options.multiple =
        !save && o.contains("multiple") && o["multiple"].is_boolean() && o["multiple"].get<bool>();
    options.default_path = text_arg(o, "defaultPath");
    if (o.contains("filters") && o["filters"].is_array()) {
        for (const auto& f : o["filters"]) {
            // A filter is kept even when it has no usable extensions; entries that are not texts
            // are skipped one by one.
            FileFilter filter{text_arg(f, "name"), {}};
            if (f.is_object() && f.contains("extensions") && f["extensions"].is_array())
                for (const auto& ext : f["extensions"])
                    if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
            options.filters.push_back(std::move(filter));
        }
    }
    // Copied out because options is a local that is gone by the time the user answers.
    const bool multiple = options.multiple;
    app.show_file_dialog(options,
                         [responder, multiple](std::optional<std::vector<std::string>> paths) {
                             // The page gets one of three shapes: null on cancel or when no path
                             // came back, an array when it asked for several files (even if one
                             // was picked), and a single text otherwise.
                             if (!paths || paths->empty()) return responder->resolve(nullptr);
                             if (multiple) return responder->resolve(*paths);
                             responder->resolve(paths->front());
                         });
}

// No value means the file could not be opened; an empty file gives an empty text, so callers must
// test the optional and not the text.
std::optional<std::string> read_whole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file-system service: a few commands, every path checked against the scope first.
void handle_fs(GtkHostApp& app, const std::string& command, const json& args,
               const std::shared_ptr<Responder>& responder) {
    // A missing path becomes "" and has to pass the scope check like any other.
    const std::string path = text_arg(args, "path");
    const auto vars = app_scope_variables(app.context().config.identifier);
    // The scope is tested before the command is looked at, so no branch below can touch a path
    // outside it. An unknown command on such a path is therefore answered as forbidden, not as not
    // found.
    if (!fs_path_in_scope(app.context().access.fs_scope, vars, path)) {
        responder->reject(fmt::format("forbidden path: {}", path));
        return;
    }
    std::error_code ec;
    if (command == "exists") {
        // With the error code passed in, a path that cannot be examined reads as false instead of
        // throwing.
        responder->resolve(std::filesystem::exists(path, ec));
    } else if (command == "mkdir") {
        const bool recursive = args.contains("options") && args["options"].is_object() &&
                               args["options"].value("recursive", false);
        // The recursive form also makes missing parents; the plain form fails without them. A
        // directory that already exists is no error in either form.
        if (recursive)
            std::filesystem::create_directories(path, ec);
        else
            std::filesystem::create_directory(path, ec);
        if (ec)
            responder->reject(ec.message());
        else
            responder->resolve(nullptr);
    } else if (command == "read_dir") {
        // If the directory cannot be opened, the iterator starts at its end and the loop does not
        // run; the error code then turns the empty list into a rejection.
        json entries = json::array();
        for (const auto& e : std::filesystem::directory_iterator(path, ec))
            entries.push_back({{"name", e.path().filename().string()},
                               {"isDirectory", e.is_directory()},
                               {"isFile", e.is_regular_file()},
                               {"isSymlink", e.is_symlink()}});
        if (ec)
            responder->reject(ec.message());
        else
            responder->resolve(entries);
    } else if (command == "read_file" || command == "read_text_file") {
        auto data = read_whole(path);
        // Tests the optional, so an empty file still resolves, as "" or as an empty array.
        if (!data)
            responder->reject(fmt::format("failed to open file at path: {}", path));
        else if (command == "read_text_file")
            responder->resolve(*data);
        else {
            json bytes = json::array();
            // The loop variable must be unsigned: byte 0xE9 goes out as 233, while a signed char
            // would send -23.
            for (unsigned char c : *data) bytes.push_back(c);
            responder->resolve(bytes);
        }
    } else if (command == "write_file") {
        std::string bytes;
        // Reverses the number array of read_file: the cast keeps the low eight bits, so 233
        // becomes byte 0xE9 again.
        if (args.contains("data") && args["data"].is_array())
            for (const auto& b : args["data"]) bytes += static_cast<char>(b.get<int>());
        // Opening cuts an existing file to length zero first, so the new bytes replace the old
        // content and are not laid over it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            responder->reject(fmt::format("failed to write file at path: {}", path));
        else
            responder->resolve(nullptr);
    } else {
        // Puts the full name back together, so the message has the same form as the one
        // handle_plugin_call gives for other modules.
        responder->reject(command_not_found("plugin:fs|" + command));
    }
}

}  // namespace

// True for a link with one of the four prefixes, in any letter case, and at least one character
// after it: "tel:" is refused, "TEL:1" is accepted. The length test also keeps the comparison
// inside the view, which need not end in a null byte.
bool is_outside_link(std::string_view url) {
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"})
        if (url.size() > prefix.size() &&
            g_ascii_strncasecmp(url.data(), prefix.data(), prefix.size()) == 0)
            return true;
    return false;
}

void open_with_system(const std::string& url) {
    GError* error = nullptr;
    // A failed launch reaches only the log; the shell branch of handle_plugin_call resolves with
    // null either way.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        log_error(fmt::format("cannot open {}: {}", url, error ? error->message : "unknown error"));
        if (error) g_error_free(error);
    }
}

// Rewrites an accelerator text into GTK's own notation and lets GTK parse it: "CmdOrCtrl+Shift+S"
// becomes "<Control><Shift>S". Parts with no rule of their own, such as "F5", pass through
// unchanged.
bool parse_accelerator(std::string_view text, guint* key, GdkModifierType* mods) {
    std::string gtk;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        // The last part has no plus after it, so it runs to the end of the text.
        const std::string_view part =
            text.substr(start, plus == text.npos ? text.npos : plus - start);
        if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl")
            gtk += "<Control>";
        else if (part == "Shift")
            gtk += "<Shift>";
        else if (part == "Alt")
            gtk += "<Alt>";
        else if (part == "Space")
            gtk += "space";
        else if (part == "=")
            gtk += "equal";
        else if (part == "-")
            gtk += "minus";
        else
            gtk += std::string(part);
        if (plus == text.npos) break;
        start = plus + 1;
    }
    *key = 0;
    gtk_accelerator_parse(gtk.c_str(), key, mods);
    // GTK reports a text it cannot read by setting the key to 0, so callers may use the key only
    // when this returns true.
    return *key != 0;
}

namespace {

// Sets the mark that on_drag_data_received looks for. Returning FALSE lets WebKit's own drop
// handling go on, which is what then asks for the data.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext*, gint, gint, guint, gpointer) {
    g_object_set_data(G_OBJECT(widget), "vexlora-dropping", GINT_TO_POINTER(1));
    return FALSE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext*, gint x, gint y,
                           GtkSelectionData* data, guint, guint, gpointer user) {
    // WebKit asks for the data while a drag moves over the page too; only a drop counts.
    if (!g_object_get_data(G_OBJECT(widget), "vexlora-dropping")) return;
    // Cleared before the data is looked at, so a drop without files uses up the mark too and a
    // later drag over the page is not taken for a drop.
    g_object_set_data(G_OBJECT(widget), "vexlora-dropping", nullptr);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    json paths = json::array();
    for (gchar** u = uris; *u; ++u) {
        // A link that is not a local file gives null here and is left out, as is a name that
        // cannot be turned into UTF-8. Both frees below accept null, so every turn ends the same
        // way.
        gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
        gchar* utf8 = file ? g_filename_to_utf8(file, -1, nullptr, nullptr, nullptr) : nullptr;
        if (utf8) {
            paths.push_back(utf8);
            grant_user_path(utf8);  // the page may now open (and save over) what the user dropped
        }
        g_free(utf8);
        g_free(file);
    }
    g_strfreev(uris);
    // A drop of web links alone sends no event to the page.
    if (paths.empty()) return;
    auto* target = static_cast<GtkHostWebView*>(user);
    // The script text is built from dumped JSON, so quotes and backslashes in file names arrive
    // escaped and cannot end the literal early.
    const json payload = {{"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
    (void)target->evaluate_script(
        fmt::format("window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.dispatch({}, {});",
                    json(kDropEvent).dump(), payload.dump()));
}

// Settled when the handler is connected: an empty pdf_path means each print shows the dialog, any
// other value sends it straight to that file. The widget pointer is borrowed.
struct PrintTarget {
    GtkWidget* top;
    std::string pdf_path;
};

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer) {
    log_error(fmt::format("print failed: {}", error ? error->message : "unknown error"));
}

void on_print_finished(WebKitPrintOperation*, gpointer) { log_info("print finished"); }

// Returns TRUE on every way out, which tells WebKit the print is handled; otherwise it would show
// its own dialog as well.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer user) {
    const auto* target = static_cast<const PrintTarget*>(user);
    // Connected before printing starts, because both ways below learn the outcome only through
    // these signals.
    g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), nullptr);
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), nullptr);
    // The page lays out its own margins (a plot sheet has them in the drawing); the printer's
    // paper, chosen in the dialog, is used whole.
    GtkPageSetup* page = gtk_page_setup_new();
    // The four setters share one signature, so a loop over the function pointers clears all
    // margins.
    for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                     gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin})
        set(page, 0, GTK_UNIT_MM);
    webkit_print_operation_set_page_setup(operation, page);
    // The operation holds its own reference to the page setup, so the local one is given back
    // here.
    g_object_unref(page);
    if (!target->pdf_path.empty()) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        gchar* uri = g_filename_to_uri(target->pdf_path.c_str(), nullptr, nullptr);
        // A relative path has no file URI. The print then ends with a log line, and no dialog
        // opens in its place.
        if (!uri) {
            g_object_unref(settings);
            log_error(fmt::format("print: not a file path: {}", target->pdf_path));
            return TRUE;
        }
        gtk_print_settings_set_printer(settings, "Print to File");
        // The file printer takes its format and target from these two settings, so both must be in
        // place before the operation gets the settings.
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
        webkit_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
        log_info(fmt::format("print to {}", target->pdf_path));
        webkit_print_operation_print(operation);
        return TRUE;
    }
    // The dialog belongs to the page's window, so it stays above it and closes with it.
    GtkWidget* top = target->top;
    // The type test is also false for null, so a missing or non-window top gives a dialog without
    // a parent.
    webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
    return TRUE;
}

}  // namespace

void connect_print(WebKitWebView* view, GtkWidget* top, std::string pdf_path) {
    // The closure owns the PrintTarget and deletes it when the handler goes, normally together
    // with the view.
    g_signal_connect_data(
        view, "print", G_CALLBACK(on_print), new PrintTarget{top, std::move(pdf_path)},
        [](gpointer data, GClosure*) { delete static_cast<PrintTarget*>(data); }, GConnectFlags{});
}

// Both handlers must sit on the same view, since the mark that links them is stored on that
// widget. The webview is passed as a bare address and has to outlive the connection.
void connect_file_drop(GtkHostWebView& webview, WebKitWebView* view) {
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &webview);
}

// Each branch answers the responder itself or passes it on, so a new branch must return after
// answering; otherwise the rejection at the end would answer a second time.
void handle_plugin_call(GtkHostApp& app, CommandCall call) {
    const std::string key = call.name;
    const std::size_t bar = key.find('|');
    // Skips the seven characters of "plugin:". In "plugin:fs|exists" the bar is at 9, so two
    // characters are taken and the module is "fs". The name must have at least seven characters,
    // or substr throws.
    const std::string module =
        key.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
    const std::string command = bar == std::string::npos ? "" : key.substr(bar + 1);
    // A body that is not JSON counts as an empty object, so each argument reads as missing.
    const json args =
        std::holds_alternative<json>(call.body) ? std::get<json>(call.body) : json::object();
    auto& responder = call.responder;
    const auto& config = app.context().config;
    if (module == "dialog" && command == "message") return plugin_message(app, args, responder);
    if (module == "dialog" && (command == "open" || command == "save"))
        return plugin_file_dialog(app, command == "save", args, responder);
    if (module == "shell" && command == "open") {
        const std::string target = text_arg(args, "path");
        // Only web, mail and phone links go to the system; a local path or a file: link is
        // rejected.
        if (!is_outside_link(target)) {
            responder->reject(fmt::format("not allowed to open path {}", target));
            return;
        }
        open_with_system(target);
        responder->resolve(nullptr);
        return;
    }
    if (module == "app") {
        if (command == "name") return responder->resolve(config.product_name);
        if (command == "version") return responder->resolve(config.version);
        if (command == "identifier") return responder->resolve(config.identifier);
    }
    if (module == "event") {
        if (command == "emit" || command == "emit_to") {
            // Both commands take the same way, and a target named in the arguments is not read. A
            // missing payload is sent as null.
            app.emit(text_arg(args, "event"),
                     args.is_object() && args.contains("payload") ? args["payload"] : json());
            return responder->resolve(nullptr);
        }
        // Answered so that the page's call completes; nothing is recorded on this side.
        if (command == "listen" || command == "unlisten") return responder->resolve(nullptr);
    }
    if (module == "fs") return handle_fs(app, command, args, responder);
    // Also reached by a known module with an unknown command, such as "plugin:app|x"; fs rejects
    // its own.
    responder->reject(command_not_found(key));
}

// Shows the box and returns at once. The callback gets the label of the pressed button, or an
// empty text when the box was closed another way.
void GtkHostApp::show_message_dialog(const MessageDialogOptions& options,
                                     std::function<void(std::string)> done) {
    const GtkMessageType type =
        options.kind == MessageDialogOptions::Kind::Error     ? GTK_MESSAGE_ERROR
        : options.kind == MessageDialogOptions::Kind::Warning ? GTK_MESSAGE_WARNING
                                                              : GTK_MESSAGE_INFO;
    // The message goes in as an argument of "%s", so a percent sign in it is shown and not read as
    // a format. Without the main window as parent the box is not modal.
    GtkWidget* dialog =
        gtk_message_dialog_new(options.over_main_window ? main_gtk_window(*this) : nullptr,
                               options.over_main_window ? GTK_DIALOG_MODAL : GtkDialogFlags(0),
                               type, GTK_BUTTONS_NONE, "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.empty()
                                                 ? context().config.product_name.c_str()
                                                 : options.title.c_str());
    // Owned by the response handler's closure and deleted with it.
    struct Pending {
        std::vector<std::string> buttons;
        std::function<void(std::string)> done;
    };
    // The labels are copied because the caller's options may be gone when the user answers. A
    // label's index serves as its response id: for Yes, No, Cancel the ids are 0, 1 and 2.
    auto* pending = new Pending{options.buttons, std::move(done)};
    // GTK lays buttons out right to left in the order added; the first button is the default.
    for (std::size_t i = pending->buttons.size(); i-- > 0;)
        gtk_dialog_add_button(GTK_DIALOG(dialog), pending->buttons[i].c_str(),
                              static_cast<gint>(i));
    if (!pending->buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            std::string pressed;
            // GTK's own responses, such as closing the window, are negative and leave the text
            // empty.
            if (response >= 0 && static_cast<std::size_t>(response) < p->buttons.size())
                pressed = p->buttons[static_cast<std::size_t>(response)];
            // Taken out before the dialog is destroyed, because that drops the handler and Pending
            // with it; p must not be used afterwards. The callback runs last, so it can open
            // another dialog.
            auto done = std::move(p->done);
            gtk_widget_destroy(GTK_WIDGET(d));
            if (done) done(pressed);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
}

// Returns at once; the callback later gets the chosen paths as UTF-8, or no value on cancel.
void GtkHostApp::show_file_dialog(
    const FileDialogOptions& options,
    std::function<void(std::optional<std::vector<std::string>>)> done) {
    // Null for the title and the button labels leaves those texts to GTK. Saving takes precedence
    // when both save and directory are set.
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                    options.over_main_window ? main_gtk_window(*this) : nullptr,
                                    options.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                    : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                        : GTK_FILE_CHOOSER_ACTION_OPEN,
                                    nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), options.over_main_window);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                         options.multiple && !options.save);
    if (options.save)
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    for (const auto& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // Needs its own case: the general rule would make "*.*", which misses names without a
            // dot.
            if (ext == "*") {
                gtk_file_filter_add_pattern(filter, "*");
                continue;
            }
            // Extensions match in any letter case: "dxf" takes "plan.DXF" too.
            std::string pattern = "*.";
            // Builds one bracket pair for each letter and leaves other characters alone: "dxf"
            // gives "*.[dD][xX][fF]" and "7z" gives "*.7[zZ]".
            for (char c : ext) {
                const char lo = g_ascii_tolower(c), up = g_ascii_toupper(c);
                pattern += lo == up ? std::string(1, c) : std::string("[") + lo + up + "]";
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    // The same option is used as the proposed file name when saving and as the starting folder
    // otherwise.
    if (!options.default_path.empty()) {
        if (options.save)
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser),
                                              options.default_path.c_str());
        else
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser),
                                                options.default_path.c_str());
    }
    using Done = std::function<void(std::optional<std::vector<std::string>>)>;
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
            auto& done = *static_cast<Done*>(data);
            std::optional<std::vector<std::string>> answer;
            if (response == GTK_RESPONSE_ACCEPT) {
                answer.emplace();
                GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                for (GSList* it = files; it; it = it->next) {
                    gchar* utf8 = g_filename_to_utf8(static_cast<char*>(it->data), -1, nullptr,
                                                     nullptr, nullptr);
                    // A name that cannot be converted is left out. If that empties the list,
                    // plugin_file_dialog answers null, as on cancel.
                    if (utf8) answer->push_back(utf8);
                    g_free(utf8);
                }
                g_slist_free_full(files, g_free);
            }
            // Moved out first, because the unref below gives back the reference held since
            // creation and can free the chooser, its closure and the stored callback.
            Done finish = std::move(done);
            g_object_unref(d);
            if (finish) finish(std::move(answer));
        }),
        new Done(std::move(done)),
        [](gpointer data, GClosure*) { delete static_cast<Done*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

Status GtkHostApp::create_tray(TrayOptions options) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStatusIcon* icon = gtk_status_icon_new_from_icon_name("applications-graphics");
    static int counter = 0;
    // The process id and the running number keep names apart between processes and within one,
    // such as "4100-1" and "4100-2".
    gtk_status_icon_set_name(icon, fmt::format("{}-{}", getpid(), ++counter).c_str());
    gtk_status_icon_set_tooltip_text(icon, options.tooltip.c_str());
    gtk_status_icon_set_visible(icon, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto* handler = new std::function<void(const TrayClick&)>(std::move(options.on_event));
    auto on_button = +[](GtkStatusIcon*, GdkEventButton* e, gpointer data) -> gboolean {
        TrayClick click;
        click.kind =
            e->type == GDK_2BUTTON_PRESS ? TrayClick::Kind::DoubleClick : TrayClick::Kind::Click;
        click.button = e->button == 3   ? TrayClick::Button::Right
                       : e->button == 2 ? TrayClick::Button::Middle
                                        : TrayClick::Button::Left;
        // GDK sends a double click in addition to the two single presses, so a listener sees both
        // Click events before DoubleClick. A double click counts as Down, since only a release is
        // Up.
        click.state = e->type == GDK_BUTTON_RELEASE ? TrayClick::State::Up : TrayClick::State::Down;
        auto& fn = *static_cast<std::function<void(const TrayClick&)>*>(data);
        if (fn) fn(click);
        return FALSE;
    };
    g_signal_connect(icon, "button-press-event", G_CALLBACK(on_button), handler);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(on_button), handler);
    trays_.push_back(G_OBJECT(icon));
    // Where no notification area exists the icon never shows; say so once instead of failing.
    g_timeout_add_seconds(
        3,
        +[](gpointer data) -> gboolean {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (!gtk_status_icon_is_embedded(GTK_STATUS_ICON(data)))
                log_info("no system tray is available: the tray icon is not shown");
            G_GNUC_END_IGNORE_DEPRECATIONS
            return G_SOURCE_REMOVE;
        },
        icon);
    return std::nullopt;
}

void create_config_tray(GtkHostApp& app) {
    const RgbaIcon& image = app.context().tray_icon;
    // An app without tray pixels gets no icon.
    if (image.pixels.empty()) return;
    // The pixels are wrapped, not copied, so the image in the app context must stay unchanged in
    // place while the pixbuf is in use.
    GBytes* bytes = g_bytes_new_static(image.pixels.data(), image.pixels.size());
    // Four bytes a pixel with no padding between rows: a 32 by 32 icon has rows of 128 bytes and
    // needs 4096 bytes in all.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4));
    g_bytes_unref(bytes);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    gtk_status_icon_set_name(icon, "main");
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(pixbuf);
    (void)icon;  // kept until the process ends, like the framework's own tray icon
}

void GtkHostApp::read_clipboard_text(
    std::function<void(std::optional<std::string>, std::string)> done) {
    using Done = std::function<void(std::optional<std::string>, std::string)>;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The text may arrive after this function has returned, so the callback moves to the heap.
    gtk_clipboard_request_text(
        clipboard,
        +[](GtkClipboard*, const gchar* text, gpointer data) {
            // GTK calls this once for each request; the unique_ptr frees the callback afterwards,
            // even if it throws.
            std::unique_ptr<Done> cb(static_cast<Done*>(data));
            if (text)
                (*cb)(std::string(text), "");
            else
                (*cb)(std::nullopt, "the clipboard holds no text");
        },
        new Done(std::move(done)));
}

Status GtkHostApp::write_clipboard_text(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The length is passed along, so GTK does not have to look for the end of the text.
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    return std::nullopt;
}

void forward_glib_log_records() {
    // GLib allows the writer to be set only once in a process, so this must not be called again.
    g_log_set_writer_func(
        +[](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) -> GLogWriterOutput {
            LogLevel ours = LogLevel::Info;
            // The level is a set of bits that can carry extra flags such as fatal, so it is tested
            // by mask, gravest first, and not compared for equality.
            if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
                ours = LogLevel::Error;
            else if (level & G_LOG_LEVEL_WARNING)
                ours = LogLevel::Warn;
            else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))
                ours = LogLevel::Info;
            else
                ours = LogLevel::Debug;
            std::string domain = "glib", message;
            // Fields are looked up by name because their order is not fixed. A record without a
            // domain is logged under "glib".
            for (gsize i = 0; i < n; ++i) {
                if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].value)
                    domain = static_cast<const char*>(fields[i].value);
                else if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].value)
                    message = static_cast<const char*>(fields[i].value);
            }
            log_record(ours, domain, message);
            // Tells GLib the record is done with, so it does not fall back to its default writer.
            return G_LOG_WRITER_HANDLED;
        },
        nullptr, nullptr);
}

}  // namespace vexlora::host::platform::gtk
