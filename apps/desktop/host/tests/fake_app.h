// A window layer without windows for the logic tests: records what the host asks of it.
#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "platform/app.h"

namespace vexlora::host::testing {

// Stands in for the page. Scripts are recorded and never run, so tests judge their text. An empty
// Status means success and a filled one carries the error.
class FakeWebView : public platform::WebView {
public:
    explicit FakeWebView(std::string label) : label_(std::move(label)) {}
    std::string label() const override { return label_; }
    // A script that is refused is not recorded, so `scripts` holds just those that reached the
    // page.
    platform::Status evaluate_script(const std::string& script) override {
        if (script_error) return script_error;
        scripts.push_back(script);
        return std::nullopt;
    }
    std::string url() const override { return "vexlora://app/index.html"; }
    // `done` is called before this function returns, with either an answer or an error text. The
    // body is recorded in both cases.
    void call_async_function(
        const std::string& body,
        std::function<void(std::optional<std::string>, std::string)> done) override {
        functions.push_back(body);
        if (function_answer)
            done(*function_answer, "");
        else
            done(std::nullopt, "not in a fake");
    }
    std::vector<std::string> scripts;
    std::vector<std::string> functions;
    std::optional<std::string> function_answer;  // set: the page's async functions answer this
    platform::Status script_error;               // set: scripts cannot be handed over

private:
    std::string label_;
};

// A window with exactly one view. The view's label may differ from the window's, so code that
// confuses the two can be caught.
class FakeWindow : public platform::Window {
public:
    FakeWindow(std::string label, std::string view_label)
        : label_(std::move(label)), view_(std::move(view_label)) {}
    std::string label() const override { return label_; }
    // The request is recorded even when an error is returned, unlike a refused script in the view.
    platform::Status show() override {
        requests.push_back("show");
        return show_error;
    }
    platform::Status focus() override {
        requests.push_back("focus");
        return focus_error;
    }
    // The pointer leads to a member of this window and is valid for as long as the window lives.
    std::vector<platform::WebView*> webviews() override { return {&view_}; }
    std::vector<std::string> requests;
    platform::Status show_error, focus_error;

private:
    std::string label_;

public:
    FakeWebView view_;
};

// Dialogs and clipboard reads answer inside the call unless a switch below holds or drops them.
// Work for the main thread waits in a queue until a test pumps it. Just that queue has a lock; the
// other fields are meant for one thread.
class FakeApp : public platform::App {
public:
    platform::Window* get_window(std::string_view label) override {
        auto it = windows_.find(std::string(label));
        return it == windows_.end() ? nullptr : it->second.get();
    }
    std::vector<platform::Window*> windows() override {
        std::vector<platform::Window*> out;
        // The map is ordered by label, so the windows come out alphabetically and not in the order
        // they were made.
        for (auto& [l, w] : windows_) out.push_back(w.get());
        return out;
    }
    // A label already in use is refused, and then nothing is recorded in `created`.
    platform::Status create_window(const platform::WindowOptions& options) override {
        if (windows_.count(options.label))
            return "a window with label `" + options.label + "` already exists";
        windows_[options.label] = std::make_unique<FakeWindow>(options.label, options.label);
        created.push_back(options);
        return std::nullopt;
    }
    // Puts a window in place without noting it in `created`. The reference stays valid while other
    // windows are added, because the map holds pointers. Adding the same label again destroys the
    // earlier window and leaves its references dangling.
    FakeWindow& add_window(const std::string& label, const std::string& view_label = "") {
        auto w = std::make_unique<FakeWindow>(label, view_label.empty() ? label : view_label);
        auto& ref = *w;
        windows_[label] = std::move(w);
        return ref;
    }
    platform::Status set_app_menu(platform::Menu menu, platform::Menu* previous) override {
        if (menu_error) return menu_error;
        // The old menu has to be copied out before the next line overwrites it. If an error is
        // set, neither the menu nor `previous` is touched.
        if (previous) *previous = menu_;
        menu_ = std::move(menu);
        ++menus_installed;
        return std::nullopt;
    }
    void on_menu_event(std::function<void(platform::App&, const std::string&)> h) override {
        menu_handlers.push_back(std::move(h));
    }
    platform::Status create_tray(platform::TrayOptions options) override {
        if (tray_error) return tray_error;
        trays.push_back(std::move(options));
        return std::nullopt;
    }
    platform::Menu app_menu() const override { return menu_; }
    void read_clipboard_text(
        std::function<void(std::optional<std::string>, std::string)> done) override {
        if (clipboard)
            done(*clipboard, "");
        else
            done(std::nullopt, "no text on the clipboard");
    }
    // The text replaces what the next clipboard read answers. On an error the earlier text stays.
    platform::Status write_clipboard_text(const std::string& text) override {
        if (clipboard_write_error) return clipboard_write_error;
        clipboard = text;
        return std::nullopt;
    }
    // An unset answer means the user cancelled; an empty list means a choice without a usable
    // path. With `drop_dialogs` the callback is destroyed uncalled, which is how callers meet a
    // dialog that closed abnormally.
    void show_file_dialog(
        const platform::FileDialogOptions& options,
        std::function<void(std::optional<std::vector<std::string>>)> done) override {
        file_dialogs.push_back(options);
        if (!drop_dialogs) done(file_dialog_answer);
    }
    void show_message_dialog(const platform::MessageDialogOptions& options,
                             std::function<void(std::string)> done) override {
        message_dialogs.push_back(options);
        // Holding comes before dropping when both are set. Only the latest held callback is kept,
        // so a second message replaces the first one's.
        if (hold_messages)
            unanswered_message = std::move(done);
        else if (!drop_dialogs)
            done(message_dialog_answer);
    }
    void emit(const std::string& event, const nlohmann::json& payload) override {
        events.emplace_back(event, payload);
    }
    std::optional<std::filesystem::path> app_config_dir() override { return config_dir; }
    void exit(int code) override { exit_code = code; }
    void run_on_main(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    // The delay is ignored: the work joins the same queue and runs in the order it was handed
    // over.
    void run_later(int, std::function<void()> work) override { run_on_main(std::move(work)); }
    // Runs what other threads handed to the "event loop".
    bool pump() {
        std::function<void()> job;
        {
            // The lock covers just the removal from the queue. The job runs after it is released,
            // so a job may queue further work without blocking itself.
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return false;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // One job runs for each call, and false means that the queue was empty, so calling this in
        // a loop until false drains it.
        job();
        return true;
    }

    platform::Menu menu() const { return menu_; }
    std::optional<std::filesystem::path> config_dir;
    std::optional<std::string> clipboard;
    std::vector<platform::FileDialogOptions> file_dialogs;
    std::optional<std::vector<std::string>> file_dialog_answer;
    std::vector<platform::MessageDialogOptions> message_dialogs;
    std::string message_dialog_answer;
    bool drop_dialogs = false;   // dialogs go away without answering
    bool hold_messages = false;  // message dialogs stay open until `unanswered_message` answers
    std::function<void(std::string)> unanswered_message;  // the last message dialog held open
    platform::Status clipboard_write_error;
    platform::Status menu_error, tray_error;
    int menus_installed = 0;
    // Stays empty until the host asks to exit, so leaving with code 0 can be told from not
    // leaving.
    std::optional<int> exit_code;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    std::vector<platform::TrayOptions> trays;
    std::vector<std::function<void(platform::App&, const std::string&)>> menu_handlers;
    std::vector<platform::WindowOptions> created;

private:
    std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
    platform::Menu menu_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace vexlora::host::testing
