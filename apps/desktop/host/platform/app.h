// The host's window layer seen from its logic: windows by label, their web views, the native
// menu, the tray, events to pages and the event loop. One backend (GTK/WebKitGTK) implements it;
// tests use a fake. Every call but `run_on_main` belongs to the event-loop thread.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlora::host::platform {

// An operation's failure, as its display text; empty means success.
using Status = std::optional<std::string>;

struct MenuItemLayout {
    std::string id;
    std::string label;
    std::optional<std::string> accelerator;  // "CmdOrCtrl+Shift+S", "Space", "F1"
    bool enabled = true;
};

struct SubmenuLayout {
    std::string id;
    std::string title;
    bool enabled = true;
    std::vector<MenuItemLayout> items;
};

struct MenuLayout {
    std::vector<SubmenuLayout> submenus;
};

using Menu = std::shared_ptr<const MenuLayout>;

struct TrayClick {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
    enum class Button { Left, Right, Middle } button = Button::Left;
    enum class State { Down, Up } state = State::Up;
};

struct TrayOptions {
    std::string tooltip;
    std::function<void(const TrayClick&)> on_event;
};

struct WindowOptions {
    std::string label;
    std::string title;
    std::string url = "index.html";  // a path of the embedded page
    int width = 1200;
    int height = 800;
    int min_width = 0;
    int min_height = 0;
    bool center = true;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool drag_drop = true;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct FileDialogOptions {
    std::string title;  // empty: the system's default title
    std::vector<FileFilter> filters;
    bool save = false;
    bool multiple = false;
    bool directory = false;
    std::string default_path;      // a folder to open in, or the proposed name when saving
    bool over_main_window = true;  // modal over the window "main" when it exists
};

struct MessageDialogOptions {
    std::string title;
    std::string message;
    enum class Kind { Info, Warning, Error } kind = Kind::Info;
    std::vector<std::string> buttons = {"Ok"};  // left to right; the last is the default
    bool over_main_window = true;               // modal over the window "main" when it exists
};

class WebView {
public:
    virtual ~WebView() = default;
    virtual std::string label() const = 0;
    // Hands a script to the page shown; does not wait for it to run.
    virtual Status evaluate_script(const std::string& script) = 0;
    // The address of the page shown.
    virtual std::string url() const = 0;
    // Runs `body` as an async function in the page and reports its value as text (or the
    // error's text); `done` runs on the event-loop thread.
    virtual void call_async_function(
        const std::string& body,
        std::function<void(std::optional<std::string> value, std::string error)> done) = 0;
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual Status show() = 0;
    virtual Status focus() = 0;
    // The window's web views; a plain web-view window has one, bearing the window's label.
    virtual std::vector<WebView*> webviews() = 0;
};

class App {
public:
    virtual ~App() = default;

    virtual Window* get_window(std::string_view label) = 0;
    virtual std::vector<Window*> windows() = 0;
    virtual Status create_window(const WindowOptions& options) = 0;

    // Installs the application menu on every window that shows it; answers the previous one.
    virtual Status set_app_menu(Menu menu, Menu* previous) = 0;
    virtual void on_menu_event(std::function<void(App&, const std::string& id)> handler) = 0;

    virtual Status create_tray(TrayOptions options) = 0;

    // The application menu installed now (nothing before setup).
    virtual Menu app_menu() const = 0;

    // The clipboard's text: `done` gets the text, or nothing and the service's error text when
    // the clipboard holds no text. Called and answered on the event-loop thread.
    virtual void read_clipboard_text(
        std::function<void(std::optional<std::string> text, std::string error)> done) = 0;
    // Replaces the clipboard's contents with the text.
    virtual Status write_clipboard_text(const std::string& text) = 0;

    // Native dialogs; each answers once, on the event-loop thread, without blocking it.
    // The file dialog answers the chosen paths as UTF-8 (a path that is not valid Unicode is
    // left out), or nothing when the user cancels.
    virtual void show_file_dialog(
        const FileDialogOptions& options,
        std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // The message dialog answers the label of the pressed button ("" when closed otherwise).
    virtual void show_message_dialog(const MessageDialogOptions& options,
                                     std::function<void(std::string pressed)> done) = 0;

    // Sends an event with its payload to every page.
    virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;

    // The per-user configuration directory of the application (XDG config dir joined with the
    // identifier); nothing when it cannot be told.
    virtual std::optional<std::filesystem::path> app_config_dir() = 0;

    // Ends the event loop; the process exits with `code`.
    virtual void exit(int code) = 0;

    // Thread-safe: runs `work` on the event-loop thread.
    virtual void run_on_main(std::function<void()> work) = 0;
    // Runs `work` on the event-loop thread after `milliseconds`.
    virtual void run_later(int milliseconds, std::function<void()> work) = 0;
};

// The window labelled "main" with its web view, when it is a plain web-view window.
struct MainWindow {
    Window* window = nullptr;
    WebView* webview = nullptr;
};
std::optional<MainWindow> main_window(App& app);

}  // namespace vexlora::host::platform
