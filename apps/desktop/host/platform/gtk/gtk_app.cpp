// The GTK application: event loop, window registry, web views on the asset scheme, the page
// call channel, menus, tray icons and events to pages.
#include "platform/gtk/gtk_app.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <map>

#include "config/access_tables.h"
#include "config/page_assets.h"
#include "platform/gtk/gtk_internal.h"
#include "src/accelerators.h"
#include "src/dispatcher.h"
#include "src/logging.h"
#include "src/panic_log.h"
#include "src/quit_guard.h"

namespace vexlora::host::platform::gtk {

namespace {

// The origin must be followed by the end of the address or a slash. A bare prefix test would also
// accept an address whose host merely begins with the origin's last word, as "apple" begins with
// "app".
bool is_own_page(std::string_view url) {
    const std::string_view origin = kAppOrigin;
    return url.substr(0, origin.size()) == origin &&
           (url.size() == origin.size() || url[origin.size()] == '/');
}

// The caller owns the returned pixbuf and must unref it; an icon without pixels gives null.
GdkPixbuf* pixbuf_from(const RgbaIcon& icon) {
    if (icon.pixels.empty()) return nullptr;
    // The bytes are wrapped, not copied, so the icon's pixel memory has to outlive the pixbuf. The
    // pixels are tightly packed RGBA, which makes a row width * 4 bytes: 64 for an icon 16 pixels
    // wide.
    GBytes* bytes = g_bytes_new_static(icon.pixels.data(), icon.pixels.size());
    GdkPixbuf* pb =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    return pb;
}

// Answers a page's request for an embedded file. The request is finished exactly once, either with
// a not-found error or with a complete response; HTML pages also get their own content policy
// here.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<GtkHostApp*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = app->context().assets.lookup_asset(path ? path : "/");
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::string bytes = std::move(asset->bytes);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The nonce is made anew for each HTML response and must be the same one in the page's bytes
    // and in its policy header, otherwise the page's own styles would not match the policy. When
    // the configuration turns hashes and nonces off, the configured policy is sent unchanged.
    if (is_html_page(asset->path)) {
        const std::string nonce = make_style_nonce();
        bytes = apply_style_nonce(std::move(bytes), nonce);
        const auto& security = app->context().config.security;
        const std::string policy =
            security.add_hashes_and_nonces
                ? page_policy(security.csp, app->context().assets.page_hashes(asset->path), nonce)
                : security.csp;
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    const std::string type(content_type_for(asset->path));
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    // Measured only now, because putting the nonce into the page can change its length, and the
    // length declared to WebKit has to match the stream.
    const gsize size = bytes.size();
    // Copies the data, so the stream can still be read after this function has returned and the
    // local string is gone.
    GBytes* body = g_bytes_new(bytes.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    // The response takes over the headers, which is why they are missing from the releases below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves the remaining kinds, such as decisions about a response, to WebKit's
    // default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    // Only a navigation inside the view can be accepted. A request for a new window falls through
    // and is ignored even for one of the program's own pages, so a page cannot open a second view
    // by itself.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_own_page(url) || url == "about:blank")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The view never leaves the program's pages; outside addresses that the user asked for
    // open in the system's browser.
    if (webkit_navigation_action_is_user_gesture(action) && is_outside_link(url))
        open_with_system(url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_ipc_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                        gpointer data) {
    auto* view = static_cast<GtkHostWebView*>(data);
    // The answer may come long after this handler returns; TRUE tells WebKit that the reply is
    // taken care of, and handle_page_call holds its own reference to it until then.
    view->app().handle_page_call(*view, value, reply);
    return TRUE;
}

// Receives the key reports of the forwarding script that create_window injects, and turns each
// into a KeyPress for the menu lookup.
void on_key_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* view = static_cast<GtkHostWebView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    // Parsing with exceptions off yields a discarded value for broken text, which then fails the
    // object test, so no exception can pass through the GTK signal.
    const auto message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (!message.is_object()) return;
    // A missing field or one of the wrong type reads as an empty text here and as false in the
    // next helper; a partial report is still looked up.
    auto text_of = [&](const char* key) {
        return message.contains(key) && message[key].is_string() ? message[key].get<std::string>()
                                                                 : std::string();
    };
    auto flag = [&](const char* key) {
        return message.contains(key) && message[key].is_boolean() && message[key].get<bool>();
    };
    KeyPress press;
    press.key = text_of("key");
    press.code = text_of("code");
    press.ctrl = flag("ctrl");
    press.shift = flag("shift");
    press.alt = flag("alt");
    press.meta = flag("meta");
    view->app().key_unclaimed(press);
}

void on_menu_item_activate(GtkMenuItem* item, gpointer data) {
    auto* app = static_cast<GtkHostApp*>(data);
    // The id was attached to the item by build_menu_bar; the item owns that copy of the text.
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vexlora-menu-id"));
    if (id) app->menu_picked(id);
}

// The frame's title follows the page's own title (the active drawing); an empty one, or one
// from a page that is not the program's, leaves the configured title.
void on_page_title(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* window = static_cast<GtkHostWindow*>(data);
    const char* title = webkit_web_view_get_title(view);
    const char* uri = webkit_web_view_get_uri(view);
    if (!window->widget() || !title || !title[0] || !uri || !is_own_page(uri)) return;
    gtk_window_set_title(GTK_WINDOW(window->widget()), title);
}

// Closing a window whose pages hold unsaved drawings asks first; the window goes only when the
// user confirms.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<GtkHostWindow*>(data);
    GtkHostApp& app = window->app();
    // The answer may arrive after this window has gone, so the continuation keeps the label and
    // looks the window up again instead of holding a pointer to it.
    const std::string label = window->label();
    confirm_unsaved_then(app, window->webviews(), [&app, label] {
        auto* w = static_cast<GtkHostWindow*>(app.get_window(label));
        // Destroying the widget directly does not raise delete-event, so the question is not asked
        // twice. It does raise destroy, which leads to window_destroyed.
        if (w && w->widget()) gtk_widget_destroy(w->widget());
    });
    // TRUE stops GTK from destroying the window at once, before the user has answered.
    return TRUE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<GtkHostWindow*>(data);
    window->app().window_destroyed(window->label());
}

}  // namespace

// ---- web view ----

GtkHostWebView::GtkHostWebView(GtkHostApp& app, std::string label, WebKitWebView* view)
    : app_(app), label_(std::move(label)), view_(view) {}

// Success means only that the script was handed over: no callback is given, so an error inside the
// script goes unreported. After the window has closed, view_ is null and the call fails with a
// text.
Status GtkHostWebView::evaluate_script(const std::string& script) {
    if (!view_) return std::string("the web view is closed");
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return std::nullopt;
}

// Gives an empty text when the view is closed or has loaded nothing. is_own_page rejects that, so
// a call checked against it does not count as coming from the program's pages.
std::string GtkHostWebView::url() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
}

void GtkHostWebView::call_async_function(
    const std::string& body, std::function<void(std::optional<std::string>, std::string)> done) {
    // A closed view answers at once, before this method returns; otherwise the answer comes later
    // from the event loop. Callers must cope with both.
    if (!view_) {
        done(std::nullopt, "the web view is closed");
        return;
    }
    using Done = std::function<void(std::optional<std::string>, std::string)>;
    // The callback moves to the heap because it has to survive until WebKit finishes. The
    // completion lambda takes ownership again through a unique_ptr, which frees it on the error
    // path as well.
    auto* callback = new Done(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> cb(static_cast<Done*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                (*cb)(std::nullopt, error ? error->message : "the script failed");
                if (error) g_error_free(error);
                return;
            }
            // A string result is passed on as it is, and other values as JSON: the number 3
            // becomes 3 and an object with a set to 1 becomes {"a":1}. Undefined and null give an
            // empty text, which still counts as success because the optional is filled.
            std::string text;
            if (jsc_value_is_string(value)) {
                char* s = jsc_value_to_string(value);
                text = s;
                g_free(s);
            } else if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                char* s = jsc_value_to_json(value, 0);
                if (s) text = s;
                g_free(s);
            }
            g_object_unref(value);
            (*cb)(text, "");
        },
        callback);
}

// ---- window ----

GtkHostWindow::GtkHostWindow(GtkHostApp& app, std::string label)
    : app_(app), label_(std::move(label)) {}

Status GtkHostWindow::show() {
    if (!window_) return std::string("the window is closed");
    gtk_widget_show(window_);
    return std::nullopt;
}

Status GtkHostWindow::focus() {
    if (!window_) return std::string("the window is closed");
    gtk_window_present(GTK_WINDOW(window_));
    return std::nullopt;
}

// The list is empty only if no view was ever attached. A closed window still lists its view
// object, whose calls then report that it is closed.
std::vector<WebView*> GtkHostWindow::webviews() {
    if (!webview_) return {};
    return {webview_.get()};
}

// Replaces the window's menu bar; a null bar just removes the old one. box_ must already be set,
// since the bar is packed into it. The app_wide mark lets set_app_menu tell bars it may replace
// from those that belong to one window.
void GtkHostWindow::set_menu_bar(GtkWidget* bar, bool app_wide) {
    if (menubar_) gtk_widget_destroy(menubar_);
    menubar_ = bar;
    menu_is_app_wide_ = app_wide;
    if (bar) {
        gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
        // Packing puts the bar after whatever is already at the start of the box; position 0 keeps
        // it first.
        gtk_box_reorder_child(GTK_BOX(box_), bar, 0);
        gtk_widget_show_all(bar);
    }
}

// ---- application ----

GtkHostApp::GtkHostApp(HostContext context, CommandHandler handler)
    : context_(std::move(context)), handler_(std::move(handler)) {
    // The file-system scope denies exactly these folders to the page.
    const std::string storage(kWebViewStorageFolder);
    const std::string data_dir =
        std::string(g_get_user_data_dir()) + "/" + context_.config.identifier + "/" + storage;
    const std::string cache_dir =
        std::string(g_get_user_cache_dir()) + "/" + context_.config.identifier + "/" + storage;
    // The web context takes its own reference to the data manager, so the local one is dropped
    // right after the context is built. The manager has to be passed at construction because that
    // property cannot be changed later.
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context_ = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    // Has to be registered before a window loads its first page. The handler receives this object
    // as its data, so the application must live as long as the context does.
    webkit_web_context_register_uri_scheme(web_context_, kScheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Marks the scheme as secure, so that web features limited to secure contexts work on its
    // pages; the next line lets the scheme take part in cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    // Keys belong to the page first; F10 must not jump into the menu bar.
    g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", nullptr, nullptr);
    // An icon without pixels leaves the toolkit's default in place. GTK keeps its own reference to
    // the pixbuf, so ours is released.
    if (GdkPixbuf* icon = pixbuf_from(context_.default_window_icon)) {
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }
}

GtkHostApp::~GtkHostApp() = default;

// Finds open windows only, because window_destroyed takes closed ones out of the map; an unknown
// label gives null.
Window* GtkHostApp::get_window(std::string_view label) {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Window*> GtkHostApp::windows() {
    std::vector<Window*> out;
    for (auto& [label, w] : windows_) out.push_back(w.get());
    return out;
}

// Builds the frame, the script channel and the view, registers the window, and loads the page
// last, so that every script, signal and menu is in place before the page runs.
Status GtkHostApp::create_window(const WindowOptions& options) {
    if (windows_.count(options.label))
        return fmt::format("a window with label `{}` already exists", options.label);
    auto window = std::make_unique<GtkHostWindow>(*this, options.label);
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(top), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(top), options.width, options.height);
    // One minimum alone is enough to set the hint; the other then stays at 0.
    if (options.min_width > 0 || options.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = options.min_width;
        geometry.min_height = options.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(top), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(top), options.resizable);
    if (options.center) gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(top), box);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* allow[] = {"vexlora://app/*", nullptr};
    // The doubled braces are fmt's way to write single ones. Dumping the label as JSON quotes and
    // escapes it, so "main" gives an object holding windowLabel:"main", and a label with quotes in
    // it cannot break the script.
    const std::string meta = fmt::format(
        "Object.defineProperty(window,'__SHELL_METADATA__',{{value:Object.freeze({{windowLabel:{}}}"
        ")}});",
        nlohmann::json(options.label).dump());
    // Scripts run in the order they are added, so the page scripts can already read the window's
    // label from the metadata.
    std::vector<std::string> sources{meta};
    for (const auto& script : context_.page_scripts) sources.push_back(script.source);
    sources.push_back(key_forwarding_script());
    for (const auto& source : sources) {
        // Each script runs before the page's own code, in the top frame only, and just on
        // addresses matching the allow list, so embedded frames and foreign pages do not get the
        // call channel's helpers.
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "vexlora_ipc",
                                                                           nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "vexlora_keys");
    WebKitWebView* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                     "user-content-manager", content, nullptr));
    g_object_unref(content);
    // The view object must exist before the signals are connected, since its address is their
    // data. The content manager stays valid after the unref above because the view holds a
    // reference to it.
    window->webview_ = std::make_unique<GtkHostWebView>(*this, options.label, view);
    g_signal_connect(content, "script-message-with-reply-received::vexlora_ipc",
                     G_CALLBACK(on_ipc_message), window->webview_.get());
    g_signal_connect(content, "script-message-received::vexlora_keys", G_CALLBACK(on_key_message),
                     window->webview_.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    if (options.drag_drop) connect_file_drop(*window->webview_, view);

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_webgl(settings, TRUE);
    // Refuses windows that scripts open on their own. Those that follow a user's click still reach
    // on_decide_policy, which ignores them.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef VEXLORA_DEVTOOLS
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    if (log_page_console_)
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    // Both fields must be set before the menu bar is built, because set_menu_bar packs into box_.
    window->window_ = top;
    window->box_ = box;
    // The map takes ownership on the next line; the plain pointer stays valid for the signals
    // because window_destroyed moves the object to closed_ instead of deleting it.
    GtkHostWindow* raw = window.get();
    windows_[options.label] = std::move(window);
    // A window opened after the menu was installed needs a bar of its own, as a GTK widget can sit
    // in only one parent.
    if (app_menu_) raw->set_menu_bar(build_menu_bar(*app_menu_), true);
    g_signal_connect(top, "destroy", G_CALLBACK(on_window_destroy), raw);
    g_signal_connect(top, "delete-event", G_CALLBACK(on_window_delete), raw);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_page_title), raw);
    connect_print(view, top, print_to_pdf_);

    // Drops one leading slash so that "index.html" and "/index.html" both end in a single slash
    // and the file name after the origin.
    const std::string url =
        std::string(kAppOrigin) + "/" +
        (options.url.empty() || options.url.front() != '/' ? options.url : options.url.substr(1));
    webkit_web_view_load_uri(view, url.c_str());
    if (options.visible) gtk_widget_show_all(top);
    // Presenting would also show a hidden window, so focus is honoured only for a visible one.
    if (options.focus && options.visible) gtk_window_present(GTK_WINDOW(top));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return std::nullopt;
}

// Runs while GTK tears the frame down. It clears the widget pointers, which makes later calls on
// the window and its view fail with a text instead of touching destroyed widgets. Closing the last
// window ends the program with code 0.
void GtkHostApp::window_destroyed(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    it->second->window_ = nullptr;
    it->second->box_ = nullptr;
    it->second->menubar_ = nullptr;
    if (it->second->webview_) it->second->webview_->view_ = nullptr;
    // Pending replies may still point at the view object; it is released with the app.
    closed_.push_back(std::move(it->second));
    windows_.erase(it);
    if (windows_.empty()) exit(0);
}

// Builds a fresh bar for one window from the layout; the caller hands it to set_menu_bar, which
// puts it into the window.
GtkWidget* GtkHostApp::build_menu_bar(const MenuLayout& layout) {
    GtkWidget* bar = gtk_menu_bar_new();
    GtkAccelGroup* accel = gtk_accel_group_new();
    for (const auto& sub : layout.submenus) {
        GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
        gtk_widget_set_sensitive(top, sub.enabled);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel);
        for (const auto& item : sub.items) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
            gtk_widget_set_sensitive(entry, item.enabled);
            // The item gets its own copy of the id, freed with it, so the layout may be replaced
            // while the bar still exists.
            g_object_set_data_full(G_OBJECT(entry), "vexlora-menu-id", g_strdup(item.id.c_str()),
                                   g_free);
            if (item.accelerator) {
                guint key = 0;
                GdkModifierType mods{};
                // This only displays the shortcut beside the label; the key itself is handled
                // through key_unclaimed. An accelerator that cannot be parsed leaves the item
                // without a displayed shortcut, yet still clickable.
                if (parse_accelerator(*item.accelerator, &key, &mods))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(entry))),
                                              key, mods);
            }
            g_signal_connect(entry, "activate", G_CALLBACK(on_menu_item_activate), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    // The submenus hold their own references to the group.
    g_object_unref(accel);
    return bar;
}

Status GtkHostApp::set_app_menu(Menu menu, Menu* previous) {
    if (!menu) return std::string("no menu to install");
    // Windows that carry a menu bar of their own keep it; those with the application's bar, or
    // with none, get a new one.
    for (auto& [label, window] : windows_)
        if (window->menu_is_app_wide_ || !window->menubar_)
            window->set_menu_bar(build_menu_bar(*menu), true);
    // The old menu has to be handed out before it is overwritten; on the first installation the
    // caller receives an empty pointer.
    if (previous) *previous = app_menu_;
    app_menu_ = std::move(menu);
    return std::nullopt;
}

void GtkHostApp::on_menu_event(std::function<void(App&, const std::string&)> handler) {
    menu_handlers_.push_back(std::move(handler));
}

// A key that matches a menu item takes the same path as a click on it. Before a menu is installed,
// keys are dropped.
void GtkHostApp::key_unclaimed(const KeyPress& press) {
    if (!app_menu_) return;
    if (auto id = menu_item_for_key(*app_menu_, press)) menu_picked(*id);
}

// Runs the handlers in the order they were registered. A handler must not register another one
// from here, because growing the list would invalidate this loop.
void GtkHostApp::menu_picked(const std::string& id) {
    for (auto& handler : menu_handlers_) handler(*this, id);
}

void GtkHostApp::emit(const std::string& event, const nlohmann::json& payload) {
    // The leading test makes the script do nothing on a page that lacks the internals object, such
    // as a blank one. Event name and payload are written as JSON, which is valid as JavaScript
    // arguments.
    const std::string script =
        fmt::format("window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.dispatch({}, {});",
                    nlohmann::json(event).dump(), payload.dump());
    // A view that cannot take the script is skipped without an error, so one closed page does not
    // keep the event from the others.
    for (auto& [label, window] : windows_)
        if (window->webview_) (void)window->webview_->evaluate_script(script);
}

std::optional<std::filesystem::path> GtkHostApp::app_config_dir() {
    const char* dir = g_get_user_config_dir();
    if (!dir || !dir[0]) return std::nullopt;
    return std::filesystem::path(dir) / context_.config.identifier;
}

// Before the loop runs there is nothing to quit, so the request is remembered and run_loop returns
// at once. Clearing running_ keeps a repeated call from quitting twice, though the code given last
// is the one returned.
void GtkHostApp::exit(int code) {
    exit_code_ = code;
    if (running_)
        gtk_main_quit();
    else
        exit_requested_early_ = true;
    running_ = false;
}

// The work is always queued, even when called on the event-loop thread itself, so it never runs
// inside the caller. Work queued before the loop starts waits for it.
void GtkHostApp::run_on_main(std::function<void()> work) {
    auto* job = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Runs the job once; removing the source then calls the destroy function below, which
            // frees the job.
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The delay is a minimum, since a busy loop runs the work later. It must not be negative, because
// it is converted to an unsigned number.
void GtkHostApp::run_later(int milliseconds, std::function<void()> work) {
    auto* job = new std::function<void()>(std::move(work));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkHostApp::handle_page_call(GtkHostWebView& view, JSCValue* value,
                                  WebKitScriptMessageReply* reply) {
    // The reply and the script context are kept alive past the end of the signal handler, because
    // a command may answer much later. The job queued by deliver drops both references, so deliver
    // must run no more than once.
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    auto deliver = [this, reply, js](bool ok, std::string payload) {
        // A success payload must already be JSON text and is inserted as it stands: 5 gives
        // {"ok":true,"value":5}. An error is plain text and gets quoted and escaped by the JSON
        // library.
        std::string text = ok ? "{\"ok\":true,\"value\":" + payload + "}"
                              : nlohmann::json{{"ok", false}, {"error", payload}}.dump();
        // A command may answer from another thread, while the script objects belong to the
        // event-loop thread, so the answer is built there.
        run_on_main([reply, js, text = std::move(text)] {
            JSCValue* answer = jsc_value_new_string(js, text.c_str());
            webkit_script_message_reply_return_value(reply, answer);
            g_object_unref(answer);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        });
    };
    auto responder = std::make_shared<Responder>(std::move(deliver));

    // Stays null when the page sent something other than a string, and is a discarded value when
    // the text is not JSON; both are rejected by the check that follows.
    nlohmann::json message;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        message = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        responder->reject("malformed page call");
        return;
    }
    CommandCall call;
    call.name = message["cmd"].get<std::string>();
    // Binary arguments travel as base64 and take precedence over args. The explicit length
    // preserves zero bytes inside the data. A call with neither field gets an empty object, so
    // handlers do not meet a null body.
    if (message.contains("bytes") && message["bytes"].is_string()) {
        gsize len = 0;
        guchar* raw = g_base64_decode(message["bytes"].get<std::string>().c_str(), &len);
        call.body = RawBytes{std::string(reinterpret_cast<char*>(raw), len)};
        g_free(raw);
    } else {
        call.body = message.contains("args") ? message["args"] : nlohmann::json::object();
    }
    call.webview_label = view.label();
    call.app = this;
    call.responder = responder;

    // The check comes before any command code runs. The view's label stands for both window and
    // view, as the two are the same here, and the address is the one shown at the moment of the
    // call.
    const auto decision = check_page_call(context_.access, call.name, view.label(), view.label(),
                                          is_own_page(view.url()));
    if (!decision.allowed) {
        responder->reject(decision.error);
        return;
    }
    // A malformed argument must fail the one call, never unwind through the toolkit.
    try {
        if (call.name.rfind("plugin:", 0) == 0) {
            handle_plugin_call(*this, std::move(call));
            return;
        }
        // The name is copied first, because the call is moved into the handler and the error text
        // still needs it. A handler that returns false does not know the command.
        const std::string name = call.name;
        if (!handler_ || !handler_(std::move(call))) responder->reject(command_not_found(name));
    } catch (const PanicUnwind&) {
        throw;
    } catch (const std::exception& e) {
        responder->reject(std::string("invalid call: ") + e.what());
    }
}

// Blocks until exit() is called and returns its code. An exit requested during setup skips the
// loop altogether.
int GtkHostApp::run_loop() {
    if (exit_requested_early_) return exit_code_;
    running_ = true;
    gtk_main();
    running_ = false;
    return exit_code_;
}

// ---- builder ----

AppBuilder& AppBuilder::service(std::string name) {
    // Names add up over several calls, whereas each of the other setters replaces what was set
    // before. Nothing takes effect until run().
    services_.push_back(std::move(name));
    return *this;
}
AppBuilder& AppBuilder::on_second_instance(std::function<void(App&)> callback) {
    second_instance_ = std::move(callback);
    return *this;
}
AppBuilder& AppBuilder::setup(SetupRoutine routine) {
    setup_ = std::move(routine);
    return *this;
}
AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}
AppBuilder& AppBuilder::on_started(std::function<void(App&)> callback) {
    started_ = std::move(callback);
    return *this;
}

// Starts everything in a fixed order: toolkit, application object, services, configured windows,
// tray, setup routine, started callback, event loop. The setup routine can therefore already find
// the windows by label, and work it queues runs once the loop begins.
int AppBuilder::run(HostContext context) {
    if (!gtk_init_check(nullptr, nullptr))
        panic("error while running the application: cannot open the display");
    forward_glib_log_records();
    // Never destroyed: task commands still running when the loop ends answer through it while
    // the process exits.
    GtkHostApp* app = new GtkHostApp(std::move(context), handler_);
    // This setting and the PDF path below must be made before the first window, since
    // create_window reads them while building each view.
    app->set_log_page_console(std::getenv("VEXLORA_SMOKE") != nullptr);
    // An automation driver may have the page's prints written to a PDF file of its choice.
    if (const char* pdf = std::getenv("VEXLORA_PRINT_TO_PDF");
        pdf && pdf[0] && std::getenv("VEXLORA_AUTOMATION"))
        app->set_print_to_pdf(pdf);
    // When start_single_instance returns false, this process ends with code 0 before it has opened
    // a window. Other service names have no effect in this loop.
    for (const auto& name : services_)
        if (name == "single-instance" && !start_single_instance(*app, second_instance_)) return 0;

    for (const auto& config : app->context().config.windows) {
        // Entries marked this way are left out at start and can be opened later through
        // create_window.
        if (!config.create) continue;
        WindowOptions options;
        options.label = config.label;
        options.title = config.title;
        options.url = config.url;
        options.width = config.width;
        options.height = config.height;
        options.min_width = config.min_width;
        options.min_height = config.min_height;
        options.center = config.center;
        options.resizable = config.resizable;
        options.visible = config.visible;
        options.focus = config.focus;
        options.drag_drop = config.drag_drop_enabled;
        if (Status error = app->create_window(options)) panic("Failed to setup app: " + *error);
    }
    create_config_tray(*app);
    if (setup_) {
        if (Status error = setup_(*app))
            panic("Failed to setup app: error encountered during setup hook: " + *error);
    }
    if (started_) started_(*app);
    return app->run_loop();
}

}  // namespace vexlora::host::platform::gtk
