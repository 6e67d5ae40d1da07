// The GTK backend's classes, shared by its source files only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_app.h"
#include "src/accelerators.h"

namespace vexlora::host::platform::gtk {

class GtkHostApp;

class GtkHostWebView final : public WebView {
public:
    GtkHostWebView(GtkHostApp& app, std::string label, WebKitWebView* view);
    std::string label() const override { return label_; }
    Status evaluate_script(const std::string& script) override;
    std::string url() const override;
    void call_async_function(
        const std::string& body,
        std::function<void(std::optional<std::string>, std::string)> done) override;
    GtkHostApp& app() { return app_; }
    WebKitWebView* view() { return view_; }

private:
    friend class GtkHostApp;
    GtkHostApp& app_;
    std::string label_;
    WebKitWebView* view_;
};

class GtkHostWindow final : public Window {
public:
    GtkHostWindow(GtkHostApp& app, std::string label);
    std::string label() const override { return label_; }
    Status show() override;
    Status focus() override;
    std::vector<WebView*> webviews() override;
    GtkHostApp& app() { return app_; }
    GtkWidget* widget() { return window_; }
    void set_menu_bar(GtkWidget* bar, bool app_wide);

private:
    friend class GtkHostApp;
    GtkHostApp& app_;
    std::string label_;
    GtkWidget* window_ = nullptr;
    GtkWidget* box_ = nullptr;
    GtkWidget* menubar_ = nullptr;
    bool menu_is_app_wide_ = false;
    std::unique_ptr<GtkHostWebView> webview_;
};

class GtkHostApp final : public App {
public:
    GtkHostApp(HostContext context, CommandHandler handler);
    ~GtkHostApp() override;

    Window* get_window(std::string_view label) override;
    std::vector<Window*> windows() override;
    Status create_window(const WindowOptions& options) override;
    Status set_app_menu(Menu menu, Menu* previous) override;
    void on_menu_event(std::function<void(App&, const std::string&)> handler) override;
    Status create_tray(TrayOptions options) override;
    Menu app_menu() const override { return app_menu_; }
    void read_clipboard_text(
        std::function<void(std::optional<std::string>, std::string)> done) override;
    Status write_clipboard_text(const std::string& text) override;
    void show_file_dialog(
        const FileDialogOptions& options,
        std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void show_message_dialog(const MessageDialogOptions& options,
                             std::function<void(std::string)> done) override;
    void emit(const std::string& event, const nlohmann::json& payload) override;
    std::optional<std::filesystem::path> app_config_dir() override;
    void exit(int code) override;
    void run_on_main(std::function<void()> work) override;
    void run_later(int milliseconds, std::function<void()> work) override;

    const HostContext& context() const { return context_; }
    void handle_page_call(GtkHostWebView& view, JSCValue* value, WebKitScriptMessageReply* reply);
    void menu_picked(const std::string& id);
    void key_unclaimed(const KeyPress& press);
    void window_destroyed(const std::string& label);
    void set_log_page_console(bool on) { log_page_console_ = on; }
    void set_print_to_pdf(std::string path) { print_to_pdf_ = std::move(path); }
    int run_loop();

private:
    GtkWidget* build_menu_bar(const MenuLayout& layout);

    HostContext context_;
    CommandHandler handler_;
    WebKitWebContext* web_context_ = nullptr;
    std::map<std::string, std::unique_ptr<GtkHostWindow>> windows_;
    std::vector<std::unique_ptr<GtkHostWindow>> closed_;
    Menu app_menu_;
    std::vector<std::function<void(App&, const std::string&)>> menu_handlers_;
    std::vector<GObject*> trays_;
    bool log_page_console_ = false;
    std::string print_to_pdf_;
    bool running_ = false;
    bool exit_requested_early_ = false;
    int exit_code_ = 0;
};

// Web, mail and phone addresses, which open with the system's handler.
bool is_outside_link(std::string_view url);
void open_with_system(const std::string& url);

// "CmdOrCtrl+Shift+S" -> key and modifiers.
bool parse_accelerator(std::string_view text, guint* key, GdkModifierType* mods);

// Files dropped on the view reach its page as the drop event with their paths.
void connect_file_drop(GtkHostWebView& webview, WebKitWebView* view);

// The page's print (window.print) runs WebKit's print operation with the system print dialog
// over the window `top`. With `pdf_path` (the automation driver's choice) it prints straight to
// that PDF file instead, with no dialog, so a driver can check what the page printed.
void connect_print(WebKitWebView* view, GtkWidget* top, std::string pdf_path);

// Answers a "plugin:module|command" call that the permission check let through.
void handle_plugin_call(GtkHostApp& app, CommandCall call);

// The tray icon the configuration declares (id "main", the tray image, no tooltip).
void create_config_tray(GtkHostApp& app);

// Returns false when another instance runs: this one has handed over and must exit with 0.
bool start_single_instance(GtkHostApp& app, std::function<void(App&)> on_second_instance);

}  // namespace vexlora::host::platform::gtk
