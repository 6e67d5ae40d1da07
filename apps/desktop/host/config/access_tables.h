// The permission tables: which framework and host-service commands ("plugin:module|command")
// the page may call, from which window, and the file-system service's path scope. The host's
// own commands are listed in neither.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlora::host {

enum class ExecutionContext { Local, Remote };

struct GrantEntry {
    ExecutionContext context = ExecutionContext::Local;
    std::vector<std::string> windows;   // patterns; "*" matches any run of characters
    std::vector<std::string> webviews;  // patterns; none here
    std::optional<std::string> scope_id;
    std::string permission;  // the permission that granted it, e.g. "dialog:allow-open"
};

// The web view's own storage (site data, caches, local storage) under the program's data and
// cache folders. The page must never read or write it through the file-system service.
inline constexpr std::string_view kWebViewStorageFolder = "webview";

struct FsScope {
    std::vector<std::string> allow;  // "$APPDATA", "$APPDATA/**"
    std::vector<std::string> deny;
};

struct AccessTables {
    bool app_commands_listed = false;
    std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
    FsScope fs_scope;
};

// The resolved grant of the window "main" and the fs scope.
AccessTables build_access_tables();

struct AccessDecision {
    bool allowed = false;
    std::vector<GrantEntry> entries;  // the matching grants of an allowed plugin call
    std::string error;                // "Command {} not allowed by ACL" when refused
};

// Decides one page call. `origin_is_local` is true for the program's own pages only.
AccessDecision check_page_call(const AccessTables& tables, std::string_view key,
                               std::string_view window_label, std::string_view webview_label,
                               bool origin_is_local);

// Glob match of a window pattern against a label.
bool pattern_matches(std::string_view pattern, std::string_view text);

// The directories behind the scope's variables ("APPCONFIG" -> ~/.config/com.vexlora.desktop).
using ScopeVariables = std::map<std::string, std::filesystem::path, std::less<>>;
ScopeVariables app_scope_variables(std::string_view identifier);

// A path is in scope when it matches an allow pattern and no deny pattern. The path is made
// absolute and normalised lexically first, so "..", "." and doubled separators cannot escape.
bool fs_path_in_scope(const FsScope& scope, const ScopeVariables& vars,
                      const std::filesystem::path& path);

}  // namespace vexlora::host
