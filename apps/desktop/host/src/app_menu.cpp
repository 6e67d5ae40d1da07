// Menu items with their ids, labels in both languages and accelerators, and the event table.
#include "src/app_menu.h"

#include <array>

#include "src/logging.h"
#include "src/quit_guard.h"

namespace vexlora::host {

namespace {

// Keeps the menu as fixed rows of ids, labels in two languages and accelerators, and turns a
// picked id into an event for the pages. build_app_menu walks the rows and makes a fresh layout
// for one language, while handle_menu_event later receives the id of a picked item and looks it up
// in the event table. The two tables share nothing but the id text, so a new item needs a row in
// each. Only "quit" has no event row, as it is handled before the lookup.
struct ItemRow {
    const char* id;
    const char* zh;
    const char* en;
    const char* accelerator;  // nullptr: none
};

struct SubmenuRow {
    const char* id;
    const char* zh;
    const char* en;
    std::vector<ItemRow> items;
};

// Built once on the first call and kept until the program ends, so the returned reference stays
// valid. The order of the rows is the order in the menu.
const std::vector<SubmenuRow>& menu_rows() {
    static const std::vector<SubmenuRow> rows = {
        {"file",
         "文件",
         "File",
         {{"open", "打开", "Open", "CmdOrCtrl+O"},
          {"save", "保存", "Save", "CmdOrCtrl+S"},
          {"save_as", "另存为...", "Save As...", "CmdOrCtrl+Shift+S"},
          {"new_window", "新建窗口", "New Window", "CmdOrCtrl+Shift+N"},
          {"quit", "退出", "Quit", "CmdOrCtrl+Q"}}},
        {"edit",
         "编辑",
         "Edit",
         {{"undo", "撤销", "Undo", "CmdOrCtrl+Z"},
          {"redo", "重做", "Redo", "CmdOrCtrl+Y"},
          {"cut", "剪切", "Cut", "CmdOrCtrl+X"},
          {"copy", "复制", "Copy", "CmdOrCtrl+C"},
          {"paste", "粘贴", "Paste", "CmdOrCtrl+V"}}},
        {"view",
         "视图",
         "View",
         {{"zoom_in", "放大", "Zoom In", "CmdOrCtrl+="},
          {"zoom_out", "缩小", "Zoom Out", "CmdOrCtrl+-"},
          {"zoom_fit", "缩放至全屏", "Zoom Extents", "CmdOrCtrl+0"},
          {"pan", "平移", "Pan", "Space"},
          {"regen", "重生成", "Regen", "CmdOrCtrl+R"}}},
        {"tools",
         "工具",
         "Tools",
         {{"tool_line", "直线 (L)", "Line (L)", "CmdOrCtrl+L"},
          {"tool_circle", "圆 (C)", "Circle (C)", "CmdOrCtrl+Shift+C"},
          {"tool_arc", "圆弧 (A)", "Arc (A)", "CmdOrCtrl+Shift+A"},
          {"tool_rect", "矩形 (REC)", "Rectangle (REC)", nullptr},
          {"tool_trim", "修剪 (TR)", "Trim (TR)", nullptr},
          {"tool_offset", "偏移 (O)", "Offset (O)", nullptr}}},
        {"help",
         "帮助",
         "Help",
         {{"check_update", "检查更新", "Check for Updates", nullptr},
          {"docs", "在线文档", "Online Docs", "F1"},
          {"about", "关于 Morvanta", "About Morvanta", nullptr}}},
    };
    return rows;
}

// The array size is part of the type, so adding an event means raising 23 as well; with too small
// a number the code does not compile, and with too large a one empty pairs fill the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kEvents{{
    {"open", "menu-open"},
    {"save", "menu-save"},
    {"save_as", "menu-save-as"},
    {"new_window", "menu-new-window"},
    {"undo", "menu-undo"},
    {"redo", "menu-redo"},
    {"cut", "menu-cut"},
    {"copy", "menu-copy"},
    {"paste", "menu-paste"},
    {"zoom_in", "menu-zoom-in"},
    {"zoom_out", "menu-zoom-out"},
    {"zoom_fit", "menu-zoom-fit"},
    {"pan", "menu-pan"},
    {"regen", "menu-regen"},
    {"tool_line", "menu-tool-line"},
    {"tool_circle", "menu-tool-circle"},
    {"tool_arc", "menu-tool-arc"},
    {"tool_rect", "menu-tool-rect"},
    {"tool_trim", "menu-tool-trim"},
    {"tool_offset", "menu-tool-offset"},
    {"check_update", "menu-check-update"},
    {"docs", "menu-docs"},
    {"about", "menu-about"},
}};

}  // namespace

std::string menu_label(bool english, std::string_view chinese, std::string_view english_text) {
    return std::string(english ? english_text : chinese);
}

platform::Menu build_app_menu(std::string_view locale) {
    const bool english = locale == "en";
    auto menu = std::make_shared<platform::MenuLayout>();
    for (const auto& sub : menu_rows()) {
        platform::SubmenuLayout submenu{sub.id, menu_label(english, sub.zh, sub.en), true, {}};
        for (const auto& item : sub.items) {
            // The null test must come first, since a std::string cannot be made from a null
            // pointer. In English "save_as" becomes "Save As..." with "CmdOrCtrl+Shift+S", while
            // "tool_rect" gets no accelerator.
            submenu.items.push_back(
                {item.id, menu_label(english, item.zh, item.en),
                 item.accelerator ? std::optional<std::string>(item.accelerator) : std::nullopt,
                 true});
        }
        menu->submenus.push_back(std::move(submenu));
    }
    return menu;
}

// The returned view points at a string literal, so it outlives the call and the item id passed in.
std::optional<std::string_view> menu_event_for(std::string_view item_id) {
    for (const auto& [id, event] : kEvents)
        if (id == item_id) return event;
    return std::nullopt;
}

void handle_menu_event(platform::App& app, const std::string& item_id) {
    log_info("Menu event: " + item_id);
    if (item_id == "quit") {
        // The exit is handed over as a callback, so confirm_quit decides whether and when it runs.
        // The callback holds the application by reference, which must therefore still exist at
        // that time.
        confirm_quit(app, [&app] { app.exit(0); });
        return;
    }
    if (auto event = menu_event_for(item_id)) app.emit(std::string(*event), nullptr);
}

}  // namespace vexlora::host
