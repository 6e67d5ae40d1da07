// The native menu in both languages, its event table, the locale file and the setup routine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "fake_app.h"
#include "file_test_support.h"
#include "src/app_locale.h"
#include "src/app_menu.h"
#include "src/setup.h"

namespace vexlora::host {
namespace {

namespace fs = std::filesystem;

using testing::read_bytes;

// Runs the menu, locale and setup code against a FakeApp that records events, installed menus,
// trays and window requests, so no desktop session takes part. A menu built for a locale supplies
// the ids, handle_menu_event turns an id into an event or an exit, and setup_app ties the stored
// locale, menu, tray and handler together. TempConfig gives a test its own configuration path and
// removes it afterwards; the inner folder is not created, so a test that needs it beforehand must
// make it.
struct TempConfig {
    fs::path dir;
    TempConfig() {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vexlora-locale-XXXXXX";
        dir = fs::path(mkdtemp(tmpl)) / "com.vexlora.desktop";
    }
    // The parent is the folder mkdtemp made; removing only dir would leave that one behind.
    ~TempConfig() { fs::remove_all(dir.parent_path()); }
};

TEST(AppMenu, BothLanguagesShareIdsAndAccelerators) {
    const auto zh = build_app_menu("zh-CN");
    const auto en = build_app_menu("en");
    ASSERT_EQ(zh->submenus.size(), 5u);
    const char* sub_ids[] = {"file", "edit", "view", "tools", "help"};
    const char* en_titles[] = {"File", "Edit", "View", "Tools", "Help"};
    const char* zh_titles[] = {"文件", "编辑", "视图", "工具", "帮助"};
    std::set<std::string> ids;
    std::vector<std::string> no_accelerator;
    for (std::size_t s = 0; s < 5; ++s) {
        EXPECT_EQ(zh->submenus[s].id, sub_ids[s]);
        EXPECT_EQ(en->submenus[s].title, en_titles[s]);
        EXPECT_EQ(zh->submenus[s].title, zh_titles[s]);
        // An ASSERT, because the loop below uses one index for both languages and would run past
        // the shorter list.
        ASSERT_EQ(zh->submenus[s].items.size(), en->submenus[s].items.size());
        for (std::size_t i = 0; i < zh->submenus[s].items.size(); ++i) {
            const auto& a = zh->submenus[s].items[i];
            const auto& b = en->submenus[s].items[i];
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.accelerator, b.accelerator);
            EXPECT_TRUE(a.enabled);
            ids.insert(a.id);
            if (!a.accelerator) no_accelerator.push_back(a.id);
        }
    }
    // The set merges duplicates, so 24 also proves that at least that many distinct ids exist;
    // they are the 23 event items plus quit.
    EXPECT_EQ(ids.size(), 24u);
    // Submenu ids must stay apart from item ids, since an item's id alone selects the action.
    for (const char* s : sub_ids) EXPECT_EQ(ids.count(s), 0u);
    // The ids were collected in menu order, so moving one of these items past another also fails
    // here.
    EXPECT_EQ(no_accelerator, (std::vector<std::string>{"tool_rect", "tool_trim", "tool_offset",
                                                        "check_update", "about"}));
}

TEST(AppMenu, LabelsAndAcceleratorsOfTheTable) {
    const auto en = build_app_menu("en");
    const auto zh = build_app_menu("zh-CN");
    // An unknown id yields a default item, so a missing entry shows up as a wrong label and not as
    // a crash.
    auto find = [](const platform::Menu& m, const std::string& id) {
        for (const auto& s : m->submenus)
            for (const auto& i : s.items)
                if (i.id == id) return i;
        return platform::MenuItemLayout{};
    };
    struct Row {
        const char *id, *zh, *en, *acc;
    };
    const Row rows[] = {
        {"save_as", "另存为...", "Save As...", "CmdOrCtrl+Shift+S"},
        {"quit", "退出", "Quit", "CmdOrCtrl+Q"},
        {"zoom_in", "放大", "Zoom In", "CmdOrCtrl+="},
        {"zoom_out", "缩小", "Zoom Out", "CmdOrCtrl+-"},
        {"zoom_fit", "缩放至全屏", "Zoom Extents", "CmdOrCtrl+0"},
        {"pan", "平移", "Pan", "Space"},
        {"tool_line", "直线 (L)", "Line (L)", "CmdOrCtrl+L"},
        {"tool_rect", "矩形 (REC)", "Rectangle (REC)", nullptr},
        {"docs", "在线文档", "Online Docs", "F1"},
        {"about", "关于 Morvanta", "About Morvanta", nullptr},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(find(zh, r.id).label, r.zh);
        EXPECT_EQ(find(en, r.id).label, r.en);
        EXPECT_EQ(find(en, r.id).accelerator,
                  r.acc ? std::optional<std::string>(r.acc) : std::nullopt)
            << r.id;
    }
    const auto& help = en->submenus[4].items;
    EXPECT_EQ(help[0].label, "Check for Updates");
    EXPECT_EQ(help[1].label, "Online Docs");
    EXPECT_EQ(help[2].label, "About Morvanta");
    // Only the exact text en selects English; other case, blanks, a region suffix and the empty
    // string all fall back to Chinese.
    for (const char* other : {"EN", "en-US", "en ", " en", "english", ""})
        EXPECT_EQ(build_app_menu(other)->submenus[0].title, "文件") << other;
}

TEST(MenuEvents, TwentyThreeEventsAndQuit) {
    testing::FakeApp app;
    const auto menu = build_app_menu("en");
    for (const auto& s : menu->submenus)
        for (const auto& item : s.items) {
            // Cleared for each item, so the size check below counts the events of this item alone.
            app.events.clear();
            handle_menu_event(app, item.id);
            // Quit is the one item that sends the page nothing; its effect is the exit code
            // checked after the loop.
            if (item.id == "quit") {
                EXPECT_TRUE(app.events.empty());
                continue;
            }
            // The event name is the id with a prefix and dashes for underscores: save_as becomes
            // menu-save-as.
            std::string expected = "menu-" + item.id;
            for (char& c : expected)
                if (c == '_') c = '-';
            ASSERT_EQ(app.events.size(), 1u) << item.id;
            EXPECT_EQ(app.events[0].first, expected);
            EXPECT_TRUE(app.events[0].second.is_null());
        }
    EXPECT_EQ(app.exit_code, 0);
    app.events.clear();
    app.exit_code.reset();
    // A submenu id, a different case, stray blanks and the dashed spelling used in event names
    // must neither send an event nor end the app.
    for (const char* id : {"file", "Open", " open", "open ", "zoom-in"}) handle_menu_event(app, id);
    EXPECT_TRUE(app.events.empty());
    EXPECT_FALSE(app.exit_code);
}

TEST(AppLocale, FileContentCases) {
    // Surrounding white space is trimmed, including the ideographic space U+3000 and the no-break
    // space U+00A0, but a byte order mark is not, so a marked file falls back to zh-CN. The
    // literals are split because the e of "en" would otherwise be read as another hex digit of the
    // escape before it. The UTF-16 case passes its length, 6, as its zero bytes would end a plain
    // C string early.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"en", "en"},
        {"en\n", "en"},
        {"en\r\n", "en"},
        {"  en\t", "en"},
        {"\xe3\x80\x80"
         "en\xc2\xa0",
         "en"},
        {"zh-CN", "zh-CN"},
        {"EN", "zh-CN"},
        {"en-US", "zh-CN"},
        {"english", "zh-CN"},
        {"zh", "zh-CN"},
        {"", "zh-CN"},
        {"  \n", "zh-CN"},
        {"\xef\xbb\xbf"
         "en",
         "zh-CN"},
        {std::string("\xff\xfe"
                     "e\0n\0",
                     6),
         "zh-CN"},
        {std::nullopt, "zh-CN"},
    };
    for (const auto& [content, locale] : cases)
        EXPECT_EQ(locale_from_file_content(content), locale) << content.value_or("<none>");
}

TEST(AppLocale, SetWritesExactBytesAndInstallsTheMenu) {
    TempConfig tmp;
    testing::FakeApp app;
    app.config_dir = tmp.dir;
    // Nothing has been written yet and even the folder is missing, which reads as the default
    // locale.
    EXPECT_EQ(read_app_locale(app), "zh-CN");
    // A value sent by the page is not trimmed: " en" is stored as zh-CN, whereas the same text
    // found in the file reads as en further down.
    const std::pair<const char*, const char*> cases[] = {
        {"en", "en"},     {"zh-CN", "zh-CN"}, {"EN", "zh-CN"},
        {" en", "zh-CN"}, {"fr", "zh-CN"},    {"", "zh-CN"},
    };
    int installed = 0;
    for (const auto& [sent, stored] : cases) {
        EXPECT_FALSE(set_app_locale(app, sent));
        EXPECT_EQ(read_bytes(tmp.dir / "locale.txt"), stored);
        // The menu is installed again on every call, also when the stored locale stays the same,
        // as with EN straight after zh-CN.
        EXPECT_EQ(app.menus_installed, ++installed);
        EXPECT_EQ(app.menu()->submenus[0].title, std::string(stored) == "en" ? "File" : "文件");
        EXPECT_EQ(read_app_locale(app), stored);
    }
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the next line reads it.
    std::ofstream(tmp.dir / "locale.txt") << " en\n";
    EXPECT_EQ(read_app_locale(app), "en");
    app.menu_error = "menu broke";
    EXPECT_EQ(set_app_locale(app, "en"), std::optional<std::string>("menu broke"));
    // The file is written although installing the menu failed: the " en\n" placed above has become
    // plain en.
    EXPECT_EQ(read_bytes(tmp.dir / "locale.txt"), "en");
    app.config_dir.reset();
    app.menu_error.reset();
    // Without a configuration folder setting the locale still succeeds, but nothing is remembered
    // and the next read gives the default.
    EXPECT_FALSE(set_app_locale(app, "en"));
    EXPECT_EQ(read_app_locale(app), "zh-CN");
}

TEST(Setup, InstallsMenuTrayAndHandlerInOrder) {
    TempConfig tmp;
    // An ofstream does not create folders, so the inner folder must exist before the locale file
    // is written.
    fs::create_directories(tmp.dir);
    std::ofstream(tmp.dir / "locale.txt") << "en\r\n";
    testing::FakeApp app;
    app.config_dir = tmp.dir;
    auto& main = app.add_window("main");
    EXPECT_FALSE(setup_app(app));
    EXPECT_EQ(app.menu()->submenus[0].title, "File");
    ASSERT_EQ(app.trays.size(), 1u);
    EXPECT_EQ(app.trays[0].tooltip, "Morvanta");
    ASSERT_EQ(app.menu_handlers.size(), 1u);
    // Calling the recorded handler directly shows that setup connected it to the menu events.
    app.menu_handlers[0](app, "save_as");
    EXPECT_EQ(app.events.back().first, "menu-save-as");

    using K = platform::TrayClick::Kind;
    using B = platform::TrayClick::Button;
    using S = platform::TrayClick::State;
    // Only the release of the left button in a plain click acts. Reacting to the press as well
    // would handle one click twice.
    const std::pair<platform::TrayClick, bool> clicks[] = {
        {{K::Click, B::Left, S::Up}, true},        {{K::Click, B::Left, S::Down}, false},
        {{K::Click, B::Right, S::Up}, false},      {{K::Click, B::Middle, S::Up}, false},
        {{K::DoubleClick, B::Left, S::Up}, false}, {{K::Enter, B::Left, S::Up}, false},
        {{K::Move, B::Left, S::Up}, false},        {{K::Leave, B::Left, S::Up}, false},
    };
    for (const auto& [click, acts] : clicks) {
        main.requests.clear();
        app.trays[0].on_event(click);
        const std::vector<std::string> expected =
            acts ? std::vector<std::string>{"show", "focus"} : std::vector<std::string>{};
        EXPECT_EQ(main.requests, expected);
    }
    main.requests.clear();
    // A failing show must not keep the focus request from being made.
    main.show_error = "gone";
    app.trays[0].on_event({K::Click, B::Left, S::Up});
    EXPECT_EQ(main.requests, (std::vector<std::string>{"show", "focus"}));
    main.requests.clear();
    // A second start asks for focus alone, without the show request that a tray click makes first.
    focus_main_on_second_instance(app);
    EXPECT_EQ(main.requests, std::vector<std::string>{"focus"});
}

TEST(Setup, FailingTrayEndsSetupBeforeTheHandler) {
    testing::FakeApp app;
    app.add_window("main");
    app.tray_error = "no tray service";
    EXPECT_EQ(setup_app(app), std::optional<std::string>("no tray service"));
    // The tray comes after the menu and before the handler, so its failure leaves one installed
    // menu and no handler.
    EXPECT_TRUE(app.menu_handlers.empty());
    EXPECT_EQ(app.menus_installed, 1);
}

TEST(Activation, OnlyThePlainMainWindowIsEverActivated) {
    testing::FakeApp app;
    auto& other = app.add_window("Drawing2");
    focus_main_on_second_instance(app);
    on_tray_click(app, {});
    EXPECT_TRUE(other.requests.empty());
    // A window may be labelled main and still not qualify: the second argument given here differs
    // from the label, and no request may reach it.
    testing::FakeApp odd;
    auto& main = odd.add_window("main", "other-view");
    focus_main_on_second_instance(odd);
    EXPECT_TRUE(main.requests.empty());
}

}  // namespace
}  // namespace vexlora::host
