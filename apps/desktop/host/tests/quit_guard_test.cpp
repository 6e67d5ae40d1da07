// Quitting with unsaved drawings: the pages are asked, the user confirms, nothing is lost silently.
#include "src/quit_guard.h"

#include <gtest/gtest.h>

#include "fake_app.h"
#include "src/app_menu.h"

namespace vexlora::host {
namespace {

// Drives quitting through a fake application: the menu event runs a script in the window's page,
// the answer decides whether a dialog appears, and the pressed button decides whether an exit code
// is set. The page's answer and the button are both preset, so each case runs without a real
// window.
struct QuitCase {
    const char* name;
    std::optional<std::string> page_answer;  // nothing: the page cannot answer
    std::string pressed;
    bool asked;
    bool quits;
};

TEST(QuitGuard, AsksOnlyWhenAPageHoldsUnsavedDrawings) {
    // An empty list quits without a dialog. No answer, or one that is not a list, still asks, so
    // unsaved work is not passed over.
    const QuitCase cases[] = {
        {"nothing modified", "[]", "", false, true},
        {"modified, the user quits", R"(["plan.dxf","Drawing1"])", "退出(_Q)", true, true},
        {"modified, the user cancels", R"(["plan.dxf"])", "取消", true, false},
        {"modified, the dialog is closed", R"(["plan.dxf"])", "", true, false},
        {"the page does not answer", std::nullopt, "", true, false},
        {"the page answers nonsense", "{\"a\":1}", "退出(_Q)", true, true},
    };
    for (const auto& c : cases) {
        // A new application per case starts the dialog list and exit code empty.
        testing::FakeApp app;
        auto& window = app.add_window("main");
        window.view_.function_answer = c.page_answer;
        app.message_dialog_answer = c.pressed;
        handle_menu_event(app, "quit");
        EXPECT_EQ(window.view_.functions,
                  std::vector<std::string>{std::string(kUnsavedDrawingsScript)})
            << c.name;
        EXPECT_EQ(app.message_dialogs.size(), c.asked ? 1u : 0u) << c.name;
        EXPECT_EQ(app.exit_code.has_value(), c.quits) << c.name;
    }
}

TEST(QuitGuard, NamesTheDrawingsAndDefaultsToStaying) {
    const auto zh = unsaved_question(false, {"plan.dxf", "Drawing1"}, false);
    EXPECT_NE(zh.message.find("plan.dxf"), std::string::npos);
    EXPECT_NE(zh.message.find("Drawing1"), std::string::npos);
    // Staying comes first among the buttons and quitting second, in both languages.
    EXPECT_EQ(zh.buttons.front(), "取消");
    const auto en = unsaved_question(true, {"plan.dxf"}, true);
    EXPECT_NE(en.message.find("could not be checked"), std::string::npos);
    EXPECT_EQ(en.buttons, (std::vector<std::string>{"Cancel", "_Quit"}));
    std::vector<std::string> many(25, "x.dxf");
    const auto long_list = unsaved_question(false, many, false);
    EXPECT_NE(long_list.message.find("…"), std::string::npos);
}

TEST(QuitGuard, ASecondRequestWhileAskingIsIgnored) {
    testing::FakeApp app;
    auto& window = app.add_window("main");
    window.view_.function_answer = R"(["plan.dxf"])";
    // Keeps the dialog open until unanswered_message supplies the button, which leaves room for a
    // second request.
    app.hold_messages = true;
    int proceeded = 0;
    confirm_quit(app, [&] { ++proceeded; });
    confirm_quit(app, [&] { ++proceeded; });
    EXPECT_EQ(app.message_dialogs.size(), 1u);
    EXPECT_EQ(proceeded, 0);
    app.unanswered_message("退出(_Q)");
    // One call and not two: the second request was dropped, not queued behind the first.
    EXPECT_EQ(proceeded, 1);
    // The answer ended the first question, so a new request may ask again.
    confirm_quit(app, [&] { ++proceeded; });
    EXPECT_EQ(app.message_dialogs.size(), 2u);
    app.unanswered_message("");
    EXPECT_EQ(proceeded, 1);
}

}  // namespace
}  // namespace vexlora::host
