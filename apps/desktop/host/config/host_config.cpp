// The values of the built-in configuration.
#include "config/host_config.h"

#ifndef VEXLORA_AUTH_ORIGINS
// Fills the start-up context from built-in values, with the page assets as the only input handed
// in. A build that defines this macro itself replaces the two local addresses.
#define VEXLORA_AUTH_ORIGINS "http://127.0.0.1:8787 http://localhost:8787"
#endif

namespace vexlora::host {

std::string base_content_security_policy(const std::string& auth_origins) {
    std::string connect = "connect-src 'self'";
    // With an empty string connect-src stays at 'self'; otherwise the text is appended as it is,
    // so it must already be a space-separated list of policy sources.
    if (!auth_origins.empty()) connect += " " + auth_origins;
    return "default-src 'self'; "
           "script-src 'self' 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob:; "
           "font-src 'self' data:; " +
           connect;
}

HostContext create_app_context(PageAssetTable assets) {
    HostContext ctx;
    // The default label "main" is the one the grants of build_access_tables name.
    ctx.config.windows.push_back(WindowConfig{});
    ctx.config.security.csp = base_content_security_policy(VEXLORA_AUTH_ORIGINS);
    ctx.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                               "icons/icon.icns", "icons/icon.ico"};
    ctx.assets = std::move(assets);
    ctx.default_window_icon = default_window_icon();
    ctx.tray_icon = tray_icon_image();
    ctx.access = build_access_tables();
    ctx.page_scripts = global_page_scripts();
    return ctx;
}

}  // namespace vexlora::host
