// Setup routine, tray and second-launch handlers, and the host commands of this build.
#include "src/setup.h"

#include <future>
#include <mutex>

#include "src/app_locale.h"
#include "src/app_menu.h"
#include "src/file_commands.h"
#include "src/logging.h"
#include "src/unicode_class.h"

namespace vexlora::host {

namespace {

// Runs `work` on the event-loop thread and waits for its answer (called from task threads).
template <typename T>
T on_main_and_wait(platform::App& app, std::function<T()> work) {
    // The promise is shared because std::promise cannot be copied, while the queued callback may
    // have to be; it also lives until that callback has set the value. The caller blocks in get,
    // so the event loop must be free to run the work.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    app.run_on_main([promise, work = std::move(work)] { promise->set_value(work()); });
    return future.get();
}

CommandResult check_for_updates_body(CommandCall&, const std::vector<std::string>&) {
    return CommandResult::error("更新检查在本地开发模式暂未启用");
}

// Uses its one argument as both label and title, so a title with a space, such as "My plan", is
// refused before any window is made. A missing argument makes at() throw.
CommandResult create_new_window_body(CommandCall& call, const std::vector<std::string>& args) {
    const std::string title = args.at(0);
    if (!valid_window_label(title)) {
        return CommandResult::error(
            "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, "
            "`:` and `_`.");
    }
    platform::App& app = *call.app;
    // The window is created on the event-loop thread while this task waits. An empty status means
    // success; otherwise it holds the error text passed back to the page.
    const platform::Status failure = on_main_and_wait<platform::Status>(app, [&app, title] {
        platform::WindowOptions options;
        options.label = title;
        options.title = title;
        options.url = "/index.html";
        options.width = 1200;
        options.height = 800;
        options.min_width = 800;
        options.min_height = 600;
        options.resizable = true;
        options.center = false;
        return app.create_window(options);
    });
    if (failure) return CommandResult::error(*failure);
    return CommandResult::null();
}

// The clipboard service takes one lock of its own, so calls run one after the other.
std::mutex& clipboard_lock() {
    static std::mutex m;
    return m;
}

CommandResult get_clipboard_body(CommandCall& call, const std::vector<std::string>&) {
    std::lock_guard lock(clipboard_lock());
    platform::App& app = *call.app;
    using Read = std::pair<std::optional<std::string>, std::string>;
    // The read delivers its text through a callback and not as a return value, so on_main_and_wait
    // does not fit. The promise is handed through both callbacks, and the lock stays held until
    // the answer has arrived.
    auto promise = std::make_shared<std::promise<Read>>();
    auto future = promise->get_future();
    app.run_on_main([&app, promise] {
        app.read_clipboard_text([promise](std::optional<std::string> text, std::string error) {
            promise->set_value({std::move(text), std::move(error)});
        });
    });
    auto [text, error] = future.get();
    // An absent text is a failure, whereas an empty one is a successful read that the page
    // receives as null.
    if (!text) return CommandResult::error("读取剪贴板失败: " + error);
    if (text->empty()) return CommandResult::null();
    return CommandResult::value(*text);
}

CommandResult set_clipboard_body(CommandCall& call, const std::vector<std::string>& args) {
    std::lock_guard lock(clipboard_lock());
    platform::App& app = *call.app;
    const std::string text = args.at(0);
    // The text is captured by value, and the status comes back only after the write call has
    // returned on the event loop.
    const platform::Status failure = on_main_and_wait<platform::Status>(
        app, [&app, text] { return app.write_clipboard_text(text); });
    if (failure) return CommandResult::error("设置剪贴板失败: " + *failure);
    return CommandResult::null();
}

}  // namespace

bool valid_window_label(std::string_view label) {
    std::size_t i = 0;
    while (i < label.size()) {
        char32_t cp = 0;
        // Steps by whole characters, not bytes: "图1" advances by 3 and then by 1. A length of 0
        // marks bytes that cannot be decoded; returning here also keeps the loop from standing
        // still.
        const std::size_t n = decode_utf8(label.substr(i), &cp);
        if (n == 0) return false;
        if (!(cp == '-' || cp == '/' || cp == ':' || cp == '_' || is_alphanumeric(cp)))
            return false;
        i += n;
    }
    return true;
}

// Runs the steps in order and stops at the first failure, returning its text; steps already done
// are not undone. An empty status means that all of them succeeded.
platform::Status setup_app(platform::App& app) {
    const std::string locale = read_app_locale(app);
    platform::Menu menu = build_app_menu(locale);
    if (!menu) return std::string("cannot build the menu");
    // Receives the menu that was replaced; it is not used further and goes away when this function
    // returns.
    platform::Menu previous;
    if (auto failure = app.set_app_menu(std::move(menu), &previous)) return failure;
    platform::TrayOptions tray;
    tray.tooltip = "Morvanta";
    // The handler keeps a reference to the app, so the app must outlive the tray icon.
    tray.on_event = [&app](const platform::TrayClick& click) { on_tray_click(app, click); };
    if (auto failure = app.create_tray(std::move(tray))) return failure;
    app.on_menu_event(handle_menu_event);
    log_info("Vexlora Desktop initialized");
    return std::nullopt;
}

void on_tray_click(platform::App& app, const platform::TrayClick& click) {
    // One press and release can arrive as separate events; acting on the release alone avoids
    // activating the window twice.
    if (click.kind != platform::TrayClick::Kind::Click ||
        click.button != platform::TrayClick::Button::Left ||
        click.state != platform::TrayClick::State::Up)
        return;
    auto main = platform::main_window(app);
    if (!main) return;
    (void)main->window->show();
    (void)main->window->focus();
}

void focus_main_on_second_instance(platform::App& app) {
    if (auto main = platform::main_window(app)) (void)main->window->focus();
}

// Binds bodies to the names the page passes to invoke, so renaming one here breaks its callers.
// The smoke self-test relies on debug_log and set_app_locale.
void register_host_commands(HostCommands& commands) {
    commands.set_body("debug_log", debug_log_body);
    commands.set_body("set_app_locale", set_app_locale_body);
    commands.set_body("check_for_updates", check_for_updates_body);
    commands.set_body("create_new_window", create_new_window_body);
    commands.set_body("get_clipboard", get_clipboard_body);
    commands.set_body("set_clipboard", set_clipboard_body);
    register_file_commands(commands);
}

}  // namespace vexlora::host
