// The host's own record of the interface language: locale.txt in the per-user configuration
// directory, read once at start and written by `set_app_locale`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "src/dispatcher.h"

namespace vexlora::host {

std::optional<std::filesystem::path> locale_file_path(platform::App& app);

// "en" only for a file whose content, trimmed of Unicode white space, is exactly "en".
std::string read_app_locale(platform::App& app);

// The decision over a file's bytes (nothing: the file could not be read).
std::string locale_from_file_content(const std::optional<std::string>& content);

// Stores the locale ("en" only for exactly "en") and installs a new menu in that language.
// Returns the failure text of building or installing the menu.
platform::Status set_app_locale(platform::App& app, std::string_view locale);

CommandResult set_app_locale_body(CommandCall& call, const std::vector<std::string>& args);

}  // namespace vexlora::host
