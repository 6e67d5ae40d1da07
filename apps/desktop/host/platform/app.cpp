// Window-layer helpers shared by every backend.
#include "platform/app.h"

namespace vexlora::host::platform {

std::optional<MainWindow> main_window(App& app) {
    Window* window = app.get_window("main");
    if (!window) return std::nullopt;
    const auto views = window->webviews();
    if (views.empty()) return std::nullopt;
    // A view under another label means this is no plain web-view window, so the caller gets
    // nothing rather than a possibly wrong view.
    for (WebView* view : views)
        if (view->label() != window->label()) return std::nullopt;
    return MainWindow{window, views.front()};
}

}  // namespace vexlora::host::platform
