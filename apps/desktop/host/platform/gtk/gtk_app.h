// The GTK 3 / WebKitGTK backend of the window layer: the application with its event loop,
// windows holding one web view each, the asset scheme, page calls and the host services.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/host_config.h"
#include "platform/app.h"
#include "src/command_call.h"

namespace vexlora::host::platform::gtk {

// The page origin of the program's own pages.
inline constexpr const char* kScheme = "vexlora";
inline constexpr const char* kAppOrigin = "vexlora://app";
// The event that carries the paths of files dropped on a window to its page.
inline constexpr const char* kDropEvent = "shell://drag-drop";

using SetupRoutine = std::function<Status(App&)>;
using CommandHandler = std::function<bool(CommandCall)>;  // false: declined

// Collects what the application is built from, in the order start-up registers it.
class AppBuilder {
public:
    AppBuilder& service(std::string name);
    AppBuilder& on_second_instance(std::function<void(App&)> callback);
    AppBuilder& setup(SetupRoutine routine);
    AppBuilder& command_handler(CommandHandler handler);
    // Called with the main window's web view once the application runs (smoke checks).
    AppBuilder& on_started(std::function<void(App&)> callback);

    // Builds the application from the context and runs its event loop on this thread; returns
    // the exit code. Panics when the application cannot be built or set up.
    int run(HostContext context);

    const std::vector<std::string>& services() const { return services_; }

private:
    std::vector<std::string> services_;
    std::function<void(App&)> second_instance_;
    SetupRoutine setup_;
    CommandHandler handler_;
    std::function<void(App&)> started_;
};

// Routes GLib's log records (GTK, WebKit) into the host's log subscriber.
void forward_glib_log_records();

}  // namespace vexlora::host::platform::gtk
