// The host's built-in configuration and the context it hands the window layer at start: main
// window, security policy, tray, package record, icons, permission tables, page assets and the
// scripts injected into every page. The host reads no configuration file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/access_tables.h"
#include "config/icons.h"
#include "config/page_assets.h"

namespace vexlora::host {

inline constexpr const char* kIdentifier = "com.vexlora.desktop";
inline constexpr const char* kProductName = "Morvanta";
inline constexpr const char* kVersion = "0.2.0";

// The fields of the main window that this window layer maps; the others keep its defaults.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title = kProductName;
    int width = 1200, height = 800;
    int min_width = 800, min_height = 600;
    bool center = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool fullscreen = false, maximized = false;
    bool focus = true, visible = true, decorations = true;
    bool transparent = false, always_on_top = false, skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool javascript_disabled = false;
    std::optional<bool> devtools;  // not set: on in debug builds only
};

struct SecuritySettings {
    std::string csp;  // the base policy; hashes and a style nonce join it per page
    bool add_hashes_and_nonces = true;
    bool freeze_prototype = false;
};

struct TraySettings {
    std::string icon_path = "icons/icon.png";
    std::optional<std::string> id, title, tooltip;  // not set: id "main", no title or tooltip
    bool icon_as_template = true, menu_on_left_click = true, show_menu_on_left_click = true;
};

struct BuildSettings {
    std::string dev_url = "http://localhost:3000";
    std::string frontend_dist = "../../web/dist";
};

struct PackageRecord {
    std::string name = kProductName;
    unsigned major = 0, minor = 2, patch = 0;
    std::string authors;
    std::string description = "Morvanta Desktop Application";
    std::string package_name = "vexlora-desktop";
};

struct HostConfig {
    std::string product_name = kProductName;
    std::string version = kVersion;
    std::string identifier = kIdentifier;
    std::vector<WindowConfig> windows;
    SecuritySettings security;
    TraySettings tray;
    bool global_api = true;
    BuildSettings build;
    std::vector<std::string> bundle_icons;
};

struct PageScript {
    std::string name;
    std::string source;
};

struct HostContext {
    HostConfig config;
    PageAssetTable assets;
    RgbaIcon default_window_icon;
    RgbaIcon tray_icon;
    PackageRecord package;
    AccessTables access;
    std::vector<PageScript> page_scripts;  // injected at document start, in this order
};

// The base content-security policy. The account service's addresses join connect-src so that
// sign-in works inside the host; WebAssembly may compile.
std::string base_content_security_policy(const std::string& auth_origins);

// Assembles the whole context; no input besides the page assets, no side effect.
HostContext create_app_context(PageAssetTable assets);

// The five scripts injected into every page: the global `__SHELL__` API, then the dialog, file
// system, shell and update members.
std::vector<PageScript> global_page_scripts();
// The script that lets the page offer its automation hooks (set only when the host is started
// for automation).
PageScript automation_page_script();

}  // namespace vexlora::host
