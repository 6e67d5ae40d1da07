// Asking the pages for unsaved drawings and the user before quitting.
#include "src/quit_guard.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "src/app_locale.h"
#include "src/logging.h"

namespace vexlora::host {

namespace {

// Collects the names of unsaved drawings from a set of pages and runs a continuation at once,
// after a confirmation, or not at all. confirm_quit gathers the pages and confirm_unsaved_then
// questions them; the last answer triggers the decision, which words its dialog with
// unsaved_question. This flag spans the whole round, from the first page call until the decision
// or the dialog's answer, and a request made meanwhile is dropped together with its continuation.
bool g_asking = false;

constexpr std::size_t kNamesShown = 10;

}  // namespace

platform::MessageDialogOptions unsaved_question(bool english, const std::vector<std::string>& names,
                                                bool unknown) {
    platform::MessageDialogOptions o;
    o.kind = platform::MessageDialogOptions::Kind::Warning;
    std::string list;
    // Twelve names give ten bullet lines and then a line with an ellipsis; exactly ten give no
    // ellipsis.
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) list += "\n  • " + names[i];
    if (names.size() > kNamesShown) list += "\n  …";
    if (english) {
        o.message = names.empty() ? "The drawings could not be checked for unsaved changes."
                                  : "These drawings have unsaved changes:" + list;
        if (unknown && !names.empty()) o.message += "\nOther drawings could not be checked.";
        o.message += "\n\nQuit anyway? Unsaved changes will be lost.";
        o.buttons = {"Cancel", "_Quit"};
    } else {
        o.message =
            names.empty() ? "无法确认图形是否有未保存的修改。" : "以下图形有未保存的修改：" + list;
        if (unknown && !names.empty()) o.message += "\n另有图形无法确认。";
        o.message += "\n\n仍要退出吗？未保存的修改将丢失。";
        o.buttons = {"取消", "退出(_Q)"};
    }
    return o;
}

void confirm_unsaved_then(platform::App& app, const std::vector<platform::WebView*>& pages,
                          std::function<void()> proceed) {
    if (g_asking) return;
    // Without pages no answer would ever arrive to start the decision, so this case proceeds
    // directly.
    if (pages.empty()) {
        proceed();
        return;
    }
    struct Round {
        std::size_t waiting = 0;
        std::vector<std::string> names;
        bool unknown = false;
        std::function<void()> proceed;
    };
    auto round = std::make_shared<Round>();
    // The full count is set before the first page is called, so an early answer cannot bring it to
    // zero while other pages are still to be asked.
    round->waiting = pages.size();
    round->proceed = std::move(proceed);
    g_asking = true;
    auto decide = [&app, round] {
        if (round->names.empty() && !round->unknown) {
            // The flag is cleared before the continuation runs, so that the continuation may
            // itself start a new round.
            g_asking = false;
            round->proceed();
            return;
        }
        auto question =
            unsaved_question(read_app_locale(app) == "en", round->names, round->unknown);
        // The pressed button is recognised by its label, so the quitting button must stay last in
        // unsaved_question and its label must differ from the other one.
        const std::string quit = question.buttons.back();
        log_info("Asking before quitting with unsaved drawings");
        app.show_message_dialog(question, [round, quit](std::string pressed) {
            g_asking = false;
            if (pressed == quit) round->proceed();
        });
    };
    for (platform::WebView* page : pages) {
        page->call_async_function(std::string(kUnsavedDrawingsScript),
                                  [round, decide](std::optional<std::string> text, std::string) {
                                      // Parsing with exceptions off turns malformed text into a
                                      // discarded value, which is not an array. It therefore
                                      // counts as unknown, just like a missing answer, which
                                      // becomes JSON null.
                                      const auto list =
                                          text ? nlohmann::json::parse(*text, nullptr, false)
                                               : nlohmann::json();
                                      if (list.is_array()) {
                                          for (const auto& name : list)
                                              if (name.is_string())
                                                  round->names.push_back(name.get<std::string>());
                                      } else {
                                          round->unknown = true;
                                      }
                                      if (--round->waiting == 0) decide();
                                  });
    }
}

void confirm_quit(platform::App& app, std::function<void()> proceed) {
    std::vector<platform::WebView*> pages;
    for (platform::Window* w : app.windows())
        for (platform::WebView* v : w->webviews()) pages.push_back(v);
    confirm_unsaved_then(app, pages, std::move(proceed));
}

}  // namespace vexlora::host
