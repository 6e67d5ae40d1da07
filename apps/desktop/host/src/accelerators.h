// Menu accelerators as the page's unclaimed key presses reach them: the page sees every key
// first, and only a key it did not take (and that is not text editing in a field) picks an item.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"

namespace vexlora::host {

struct KeyPress {
    std::string key;   // the page's KeyboardEvent.key
    std::string code;  // the page's KeyboardEvent.code
    bool ctrl = false, shift = false, alt = false, meta = false;
};

// "CmdOrCtrl+Shift+s" -> "Ctrl+Shift+S": modifiers in a fixed order, the key upper-cased.
std::optional<std::string> canonical_accelerator(std::string_view text);

// The same form for a key press; nothing for a bare modifier key.
std::optional<std::string> accelerator_of(const KeyPress& press);

// The id of the menu item whose accelerator the press matches, if any.
std::optional<std::string> menu_item_for_key(const platform::MenuLayout& menu,
                                             const KeyPress& press);

// The script injected into every page that reports unclaimed key presses to the host.
const char* key_forwarding_script();

}  // namespace vexlora::host
