// The permission tables: granted keys and entries, the decision per key, window and origin, and
// the file-system scope.
#include <glib.h>
#include <gtest/gtest.h>

#include "config/access_tables.h"

namespace vexlora::host {
namespace {

// Pins down what the page may call and which paths it may touch. The tests build the tables afresh
// with build_access_tables, then ask check_page_call about a key, window and origin, and
// fs_path_in_scope about a path. The counts are exact, so granting or withdrawing a permission has
// to be reflected here. The path tests use fixed folders first and then the ones GLib reports for
// the current user.
TEST(AccessTables, GrantOfTheMainWindowHas106KeysAnd116Entries) {
    const AccessTables tables = build_access_tables();
    std::size_t entries = 0;
    for (const auto& [key, list] : tables.allowed) entries += list.size();
    EXPECT_EQ(tables.allowed.size(), 106u);
    // The nine keys listed below with several entries explain the difference between the totals:
    // 116 - 106 = 10, two extra for message and one extra for each of the eight pairs.
    EXPECT_EQ(entries, 116u);
    // Nothing is denied by name, so the refusals in the next test come from a missing grant, the
    // wrong window or a remote origin.
    EXPECT_TRUE(tables.denied.empty());
    EXPECT_FALSE(tables.app_commands_listed);
    const std::pair<const char*, std::size_t> multi[] = {
        {"plugin:dialog|message", 3},
        {"plugin:dialog|open", 2},
        {"plugin:dialog|save", 2},
        {"plugin:fs|exists", 2},
        {"plugin:fs|mkdir", 2},
        {"plugin:fs|read_dir", 2},
        {"plugin:fs|read_file", 2},
        {"plugin:fs|read_text_file_lines_next", 2},
        {"plugin:webview|internal_toggle_devtools", 2},
        {"plugin:fs|write_file", 1},
        {"plugin:shell|open", 1},
    };
    // at() throws for a key that is absent, so a lost grant fails the test as well as a changed
    // count.
    for (const auto& [key, n] : multi) EXPECT_EQ(tables.allowed.at(key).size(), n) << key;
}

TEST(AccessTables, DecisionByKeyWindowAndOrigin) {
    const AccessTables tables = build_access_tables();
    struct Case {
        const char* key;
        const char* window;
        bool local;
        bool allowed;
    };
    // Names with the plugin: prefix need a grant and the window main. Plain command names pass
    // from main and Drawing2 alike, and even the unknown name x passes, because whether a command
    // exists is not decided here. A remote origin is refused for both kinds.
    const Case cases[] = {
        {"plugin:dialog|message", "main", true, true},
        {"plugin:dialog|open", "main", true, true},
        {"plugin:dialog|save", "main", true, true},
        {"plugin:dialog|confirm", "main", true, false},
        {"plugin:dialog|ask", "main", true, false},
        {"plugin:clipboard|read_text", "main", true, false},
        {"plugin:updater|check", "main", true, false},
        {"plugin:shell|open", "main", true, true},
        {"plugin:shell|execute", "main", true, false},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:window|title", "main", true, true},
        {"plugin:fs|remove", "main", true, false},
        {"plugin:fs|read_text_file", "main", true, true},
        {"plugin:event|listen", "main", true, true},
        {"plugin:dialog|message", "Drawing2", true, false},
        {"plugin:event|listen", "main2", true, false},
        {"plugin:dialog|message", "main", false, false},
        {"debug_log", "main", true, true},
        {"debug_log", "Drawing2", true, true},
        {"read_dxf_file", "main", true, true},
        {"debug_log", "main", false, false},
        {"x", "main", true, true},
    };
    for (const auto& c : cases) {
        // The label is given twice, so cases in which the two label arguments differ are not
        // covered by this table.
        const auto d = check_page_call(tables, c.key, c.window, c.window, c.local);
        EXPECT_EQ(d.allowed, c.allowed)
            << c.key << " from " << c.window << (c.local ? " local" : " remote");
        // The error text is the same whatever the reason for the refusal, so it does not tell the
        // page whether the key, the window or the origin was at fault.
        if (!c.allowed) {
            EXPECT_EQ(d.error, std::string("Command ") + c.key + " not allowed by ACL");
        }
    }
    // An allowed decision also carries the entries that granted it, here the same three that the
    // table holds for this key.
    EXPECT_EQ(check_page_call(tables, "plugin:dialog|message", "main", "main", true).entries.size(),
              3u);
}

// A pattern has to cover the whole label and respects case; a star stands for a run of characters
// and may occur more than once. In a*c*e against abcde the first star takes b and the second takes
// d.
TEST(AccessTables, WindowPatterns) {
    EXPECT_TRUE(pattern_matches("main", "main"));
    EXPECT_FALSE(pattern_matches("main", "main2"));
    EXPECT_FALSE(pattern_matches("main", "Main"));
    EXPECT_TRUE(pattern_matches("*", "anything"));
    EXPECT_TRUE(pattern_matches("doc-*", "doc-1"));
    EXPECT_FALSE(pattern_matches("doc-*", "main"));
    EXPECT_TRUE(pattern_matches("a*c*e", "abcde"));
}

TEST(AccessTables, FileSystemScopeIsTheApplicationsOwnDirectories) {
    const AccessTables tables = build_access_tables();
    // Fixed values keep the result independent of the machine. APPDATA and APPLOCALDATA name the
    // same folder, and APPLOG lies inside it, so a path can fall under several variables at once.
    const ScopeVariables vars = {{"APPCONFIG", "/home/u/.config/com.vexlora.desktop"},
                                 {"APPDATA", "/home/u/.local/share/com.vexlora.desktop"},
                                 {"APPLOCALDATA", "/home/u/.local/share/com.vexlora.desktop"},
                                 {"APPCACHE", "/home/u/.cache/com.vexlora.desktop"},
                                 {"APPLOG", "/home/u/.local/share/com.vexlora.desktop/logs"}};
    // Paths are compared by whole components after "." and ".." are resolved: desktop2 and
    // webviewer are not caught by their shorter neighbours, and drawings/../webview/x counts as
    // webview/x. The web view's folder is denied directly below a root only, so drawings/webview
    // stays in scope. A relative path is never in scope here.
    const std::pair<const char*, bool> cases[] = {
        {"/home/u/.config/com.vexlora.desktop", true},
        {"/home/u/.config/com.vexlora.desktop/locale.txt", true},
        {"/home/u/.config/com.vexlora.desktop/a/b/c.json", true},
        {"/home/u/.cache/com.vexlora.desktop/x", true},
        {"/home/u/.config", false},
        {"/home/u/.config/com.vexlora.desktop/../other/secret", false},
        {"/home/u/.config/com.vexlora.desktop2/x", false},
        {"/etc/passwd", false},
        {"relative/path", false},
        {"/home/u/.local/share/com.vexlora.desktop/EBWebView/x", false},
        {"/home/u/.local/share/com.vexlora.desktop/EBWebView", false},
        {"/home/u/.local/share/com.vexlora.desktop/drawings/a.dxf", true},
        // The web view's own storage on Linux: site data, local storage and caches.
        {"/home/u/.local/share/com.vexlora.desktop/webview", false},
        {"/home/u/.local/share/com.vexlora.desktop/webview/localstorage/vexlora_app_0.localstorage",
         false},
        {"/home/u/.local/share/com.vexlora.desktop/drawings/../webview/x", false},
        {"/home/u/.local/share/com.vexlora.desktop//webview/./x", false},
        {"/home/u/.cache/com.vexlora.desktop/webview", false},
        {"/home/u/.cache/com.vexlora.desktop/webview/CacheStorage/x", false},
        {"/home/u/.cache/com.vexlora.desktop/webviewer/x", true},
        {"/home/u/.local/share/com.vexlora.desktop/drawings/webview", true},
    };
    for (const auto& [path, in] : cases)
        EXPECT_EQ(fs_path_in_scope(tables.fs_scope, vars, path), in) << path;
}

// The folders the web view is given are the ones the scope denies, wherever XDG puts them.
TEST(AccessTables, TheWebViewsOwnFoldersAreOutOfScope) {
    const AccessTables tables = build_access_tables();
    const std::string id = "com.vexlora.desktop";
    const ScopeVariables vars = app_scope_variables(id);
    const std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / id;
    const std::filesystem::path cache = std::filesystem::path(g_get_user_cache_dir()) / id;
    // These two positive checks matter: without them a scope that refused everything would pass
    // the loop below.
    EXPECT_TRUE(fs_path_in_scope(tables.fs_scope, vars, data / "drawing.dxf"));
    EXPECT_TRUE(fs_path_in_scope(tables.fs_scope, vars, cache / "tile.bin"));
    // The folder itself and a path deep inside it are checked separately, since a pattern for the
    // contents need not match the folder.
    for (const auto& root : {data, cache}) {
        EXPECT_FALSE(fs_path_in_scope(tables.fs_scope, vars, root / kWebViewStorageFolder)) << root;
        EXPECT_FALSE(
            fs_path_in_scope(tables.fs_scope, vars, root / kWebViewStorageFolder / "storage" / "x"))
            << root;
    }
}

}  // namespace
}  // namespace vexlora::host
