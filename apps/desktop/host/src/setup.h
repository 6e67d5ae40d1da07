// Completing the start of the host (menu, tray, menu handler), window activation, and the
// registration of the command bodies that exist in this build.
#pragma once

#include <string>
#include <string_view>

#include "platform/app.h"
#include "src/dispatcher.h"

namespace vexlora::host {

// Locale, menu, tray icon, menu handler, "Vexlora Desktop initialized"; the failure of a step.
platform::Status setup_app(platform::App& app);

// A left-button release on the tray icon shows and focuses the main window.
void on_tray_click(platform::App& app, const platform::TrayClick& click);

// A second launch gives the main window the focus; its arguments are ignored.
void focus_main_on_second_instance(platform::App& app);

void register_host_commands(HostCommands& commands);

// Letters and digits (Unicode sense) and "-", "/", ":", "_"; the empty label passes.
bool valid_window_label(std::string_view label);

}  // namespace vexlora::host
