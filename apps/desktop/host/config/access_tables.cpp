// The granted commands of the main window, the permission check of page calls and the fs scope.
#include "config/access_tables.h"

#include <fmt/format.h>

#include <cstdlib>

namespace vexlora::host {

namespace {

// Builds the table of commands the page may call and answers two questions: may this call run, and
// is this path within reach of the file-system service. build_access_tables turns the fixed grant
// list into a map keyed by command, and check_page_call looks a call up there, denials first.
// fs_path_in_scope tests a path against patterns whose leading variable stands for a directory
// from app_scope_variables. Apart from the grant list, which is built once, no state is kept here,
// so callers hold the tables and variables and pass them into each check.
struct Grant {
    const char* permission;
    const char* module;
    std::vector<const char*> commands;
};

// The grant of the window "main", resolved from its permissions: one entry per permission that
// allows a command.
const std::vector<Grant>& main_window_grants() {
    // Built on the first call and shared afterwards. The entries hold plain pointers, so they must
    // point to string literals or other text that lives as long as the program.
    static const std::vector<Grant> grants = {
        {"core:app:default",
         "app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          "shell_version", "supports_multiple_windows", "version"}},
        {"core:event:default", "event", {"emit", "emit_to", "listen", "unlisten"}},
        {"core:image:default", "image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"core:menu:default",
         "menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"core:path:default",
         "path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"core:resources:default", "resources", {"close"}},
        {"core:tray:default",
         "tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
          "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
          "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"core:webview:default",
         "webview",
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
        {"core:window:default",
         "window",
         {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
          "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
          "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
          "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
          "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
          "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
          "scale_factor",       "scene_identifier",   "theme",           "title"}},
        {"core:webview:allow-internal-toggle-devtools", "webview", {"internal_toggle_devtools"}},
        {"dialog:default/allow-message", "dialog", {"message"}},
        {"dialog:default/allow-save", "dialog", {"save"}},
        {"dialog:default/allow-open", "dialog", {"open"}},
        {"dialog:default/allow-ask", "dialog", {"message"}},
        {"dialog:allow-open", "dialog", {"open"}},
        {"dialog:allow-save", "dialog", {"save"}},
        {"dialog:allow-confirm", "dialog", {"message"}},
        {"fs:default/allow-mkdir", "fs", {"mkdir"}},
        {"fs:default/allow-read-dir", "fs", {"read_dir"}},
        {"fs:default/allow-read-file", "fs", {"read_file"}},
        {"fs:default/allow-read-text-file", "fs", {"read_text_file"}},
        {"fs:default/allow-read-text-file-lines",
         "fs",
         {"read_text_file_lines", "read_text_file_lines_next"}},
        {"fs:default/allow-read-text-file-lines-next", "fs", {"read_text_file_lines_next"}},
        {"fs:default/allow-exists", "fs", {"exists"}},
        {"fs:allow-read-file", "fs", {"read_file"}},
        {"fs:allow-write-file", "fs", {"write_file", "open", "write"}},
        {"fs:allow-read-dir", "fs", {"read_dir"}},
        {"fs:allow-mkdir", "fs", {"mkdir"}},
        {"fs:allow-exists", "fs", {"exists"}},
        {"shell:allow-open", "shell", {"open"}},
    };
    return grants;
}

// Takes the variable only when it holds an absolute path; an unset, empty or relative value falls
// back to the folder below HOME. With HOME unset or empty the root directory takes its place, so
// the result is "/.config" for the fallback ".config".
std::filesystem::path env_dir(const char* name, const char* fallback_below_home) {
    if (const char* v = std::getenv(name); v && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && home[0] ? home : "/") / fallback_below_home;
}

// Matches a path against "D", "D/*" (one level below) or "D/**" (anything below).
bool scope_pattern_matches(std::string_view pattern, const ScopeVariables& vars,
                           const std::filesystem::path& path) {
    if (pattern.empty() || pattern.front() != '$') return false;
    const std::size_t slash = pattern.find('/');
    const std::string_view var =
        pattern.substr(1, slash == std::string_view::npos ? pattern.npos : slash - 1);
    const std::string_view tail = slash == std::string_view::npos ? "" : pattern.substr(slash);
    const auto it = vars.find(var);
    // An unknown variable matches nothing, in allow and deny patterns alike, so each name used in
    // the scope must be one that app_scope_variables defines.
    if (it == vars.end()) return false;
    const std::filesystem::path base = it->second.lexically_normal();
    if (tail.empty()) return path == base;
    const std::filesystem::path rel = path.lexically_relative(base);
    if (rel.empty() || *rel.begin() == ".." || rel == ".") return false;
    if (tail == "/**") return true;
    // Counts path components: "a.txt" is one and matches, "sub/a.txt" is two and does not.
    if (tail == "/*") return std::distance(rel.begin(), rel.end()) == 1;
    // A literal path below the variable, ending in "/**".
    if (tail.size() > 3 && tail.substr(tail.size() - 3) == "/**") {
        const std::filesystem::path sub = base / std::string(tail.substr(1, tail.size() - 4));
        const std::filesystem::path inner = path.lexically_relative(sub.lexically_normal());
        return path == sub.lexically_normal() ||
               (!inner.empty() && *inner.begin() != ".." && inner != ".");
    }
    return path == (base / std::string(tail.substr(1))).lexically_normal();
}

}  // namespace

AccessTables build_access_tables() {
    AccessTables tables;
    for (const Grant& grant : main_window_grants()) {
        for (const char* command : grant.commands) {
            GrantEntry entry;
            entry.context = ExecutionContext::Local;
            entry.windows = {"main"};
            entry.permission = grant.permission;
            // Several permissions may allow one command, so entries are appended:
            // "plugin:dialog|message" collects three, from allow-message, allow-ask and
            // allow-confirm. check_page_call looks up exactly this spelling.
            tables.allowed[fmt::format("plugin:{}|{}", grant.module, command)].push_back(entry);
        }
    }
    tables.fs_scope.allow = {"$APPCONFIG",   "$APPDATA",      "$APPLOCALDATA",    "$APPCACHE",
                             "$APPLOG",      "$APPCONFIG",    "$APPCONFIG/**",    "$APPDATA",
                             "$APPDATA/**",  "$APPLOCALDATA", "$APPLOCALDATA/**", "$APPCACHE",
                             "$APPCACHE/**", "$APPLOG",       "$APPLOG/**"};
    const std::string storage(kWebViewStorageFolder);
    tables.fs_scope.deny = {"$APPLOCALDATA/EBWebView/**", "$APPDATA/" + storage + "/**",
                            "$APPLOCALDATA/" + storage + "/**", "$APPCACHE/" + storage + "/**"};
    return tables;
}

bool pattern_matches(std::string_view pattern, std::string_view text) {
    // Iterative glob with backtracking over the last "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a "*" in the pattern is a wildcard
        // even where the text holds a "*" too. It first stands for an empty run.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // For "ma*n" against "main" the star starts empty at "i", "n" fails there, the star
            // swallows "i", and "n" then matches the end.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up, so only trailing stars may be left over; an empty pattern matches only
    // an empty text.
    return p == pattern.size();
}

AccessDecision check_page_call(const AccessTables& tables, std::string_view key,
                               std::string_view window_label, std::string_view webview_label,
                               bool origin_is_local) {
    auto matches = [&](const GrantEntry& e) {
        const bool context_ok =
            e.context == (origin_is_local ? ExecutionContext::Local : ExecutionContext::Remote);
        // One matching pattern is enough, from either the window or the web view list. An entry
        // with both lists empty matches no caller.
        bool window_ok = false;
        for (const auto& w : e.windows) window_ok = window_ok || pattern_matches(w, window_label);
        for (const auto& w : e.webviews) window_ok = window_ok || pattern_matches(w, webview_label);
        return context_ok && window_ok;
    };
    const std::string refusal = fmt::format("Command {} not allowed by ACL", key);
    // Denials come first, so a matching one refuses the call whatever the allowed table holds.
    if (auto it = tables.denied.find(key); it != tables.denied.end())
        for (const auto& e : it->second)
            if (matches(e)) return {false, {}, refusal};

    AccessDecision decision;
    // Collects all matching grants instead of stopping at the first, so the caller can see each
    // permission behind the call.
    if (auto it = tables.allowed.find(key); it != tables.allowed.end())
        for (const auto& e : it->second)
            if (matches(e)) decision.entries.push_back(e);
    if (!decision.entries.empty()) {
        decision.allowed = true;
        return decision;
    }
    const bool plugin = key.substr(0, 7) == "plugin:";
    // Reached when no grant matched. A "plugin:" command is refused here even for a local page,
    // while any other command passes for a local page as long as app_commands_listed is false; its
    // decision then carries no entries.
    if (plugin || !origin_is_local || tables.app_commands_listed) return {false, {}, refusal};
    decision.allowed = true;  // the host's own commands, from the program's own pages
    return decision;
}

ScopeVariables app_scope_variables(std::string_view identifier) {
    const std::string id(identifier);
    const auto config = env_dir("XDG_CONFIG_HOME", ".config") / id;
    const auto data = env_dir("XDG_DATA_HOME", ".local/share") / id;
    const auto cache = env_dir("XDG_CACHE_HOME", ".cache") / id;
    // APPDATA and APPLOCALDATA name the same directory and APPLOG lies inside it, so a pattern for
    // one can also cover paths reached through another.
    return {{"APPCONFIG", config},
            {"APPDATA", data},
            {"APPLOCALDATA", data},
            {"APPCACHE", cache},
            {"APPLOG", data / "logs"}};
}

bool fs_path_in_scope(const FsScope& scope, const ScopeVariables& vars,
                      const std::filesystem::path& path) {
    // A relative path is refused, not completed from a working directory.
    if (!path.is_absolute()) return false;
    std::filesystem::path p = path.lexically_normal();
    // Normalising keeps a trailing slash, and "/a/b/" would not compare equal to "/a/b". The
    // parent of "/a/b/" is "/a/b", which drops it; the root has nothing to drop and stays as it
    // is.
    if (p.has_filename() == false && p != p.root_path()) p = p.parent_path();
    bool allowed = false;
    for (const auto& pattern : scope.allow)
        allowed = allowed || scope_pattern_matches(pattern, vars, p);
    if (!allowed) return false;
    for (const auto& pattern : scope.deny)
        if (scope_pattern_matches(pattern, vars, p)) return false;
    return true;
}

}  // namespace vexlora::host
