// The bilingual native menu (File, Edit, View, Tools, Help) and the events its picks send.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"

namespace vexlora::host {

// A copy of the English text when `english`, else of the Chinese one.
std::string menu_label(bool english, std::string_view chinese, std::string_view english_text);

// A complete new menu: English when the locale is exactly "en", Chinese otherwise.
platform::Menu build_app_menu(std::string_view locale);

// The event a menu item sends to the pages; nothing for "quit" and for ids outside the table.
std::optional<std::string_view> menu_event_for(std::string_view item_id);

// The application-wide menu handler: logs "Menu event: {}", exits with 0 on "quit", otherwise
// broadcasts the item's event with a null payload.
void handle_menu_event(platform::App& app, const std::string& item_id);

}  // namespace vexlora::host
