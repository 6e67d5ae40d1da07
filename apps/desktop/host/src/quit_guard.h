// Quitting with unsaved drawings: every page is asked for the names of its modified drawings,
// and the user confirms before the program (or one of its windows) goes away with them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"

namespace vexlora::host {

// The page's answer: a JSON list of the titles of its drawings with unsaved changes.
inline constexpr std::string_view kUnsavedDrawingsScript =
    "return typeof window.__vexlora_unsaved === 'function' ? window.__vexlora_unsaved() : [];";

// The question and its buttons; the second button quits, the first (the default) stays.
platform::MessageDialogOptions unsaved_question(bool english, const std::vector<std::string>& names,
                                                bool unknown);

// Runs `proceed` at once when no page has unsaved drawings, otherwise only after the user
// confirms. A page that cannot answer counts as one that may hold changes. While the question
// is open, further requests are ignored.
void confirm_unsaved_then(platform::App& app, const std::vector<platform::WebView*>& pages,
                          std::function<void()> proceed);

// The same for every page of every window (quitting the program).
void confirm_quit(platform::App& app, std::function<void()> proceed);

}  // namespace vexlora::host
