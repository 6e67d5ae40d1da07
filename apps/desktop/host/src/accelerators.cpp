// Matching key presses against menu accelerators, and the page side that reports them.
#include "src/accelerators.h"

#include <vector>

namespace vexlora::host {

namespace {

// Brings menu accelerators and key presses into one spelling, such as "Ctrl+Alt+Shift+S", so that
// they can be compared as plain texts. menu_item_for_key spells the press once and returns the
// first enabled item whose accelerator comes out the same. Both sides use key_name and join, so a
// change of spelling belongs in those helpers, or the two would stop matching. The script at the
// end runs in the page and posts keydowns with the same fields a KeyPress has.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The fixed order of the modifiers is what makes "Shift+Ctrl+S" and "Ctrl+Shift+S" equal.
std::string join(bool ctrl, bool alt, bool shift, const std::string& key) {
    std::string out;
    if (ctrl) out += "Ctrl+";
    if (alt) out += "Alt+";
    if (shift) out += "Shift+";
    return out + key;
}

// The key named the way accelerator texts name it.
std::string key_name(std::string_view key) {
    // The plus key has to be written "Plus" in a menu text, because the sign itself separates the
    // parts.
    const std::string u = upper(std::string(key));
    if (key == " " || u == "SPACE" || u == "SPACEBAR") return "Space";
    if (u == "PLUS") return "+";
    return u;
}

}  // namespace

// Gives no value for an empty part, a second key or a text without a key. "shift+cmd+s" gives
// "Ctrl+Shift+S"; "Ctrl++" is refused for its empty parts, while "Ctrl+Plus" gives "Ctrl++".
std::optional<std::string> canonical_accelerator(std::string_view text) {
    bool ctrl = false, alt = false, shift = false;
    std::string key;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        const std::string_view part =
            text.substr(start, plus == text.npos ? text.npos : plus - start);
        const std::string u = upper(std::string(part));
        if (u == "CMDORCTRL" || u == "COMMANDORCONTROL" || u == "CTRL" || u == "CONTROL" ||
            u == "CMD" || u == "COMMAND" || u == "SUPER" || u == "META")
            ctrl = true;
        else if (u == "ALT" || u == "OPTION")
            alt = true;
        else if (u == "SHIFT")
            shift = true;
        else if (!part.empty() && key.empty())
            key = key_name(part);
        else
            return std::nullopt;
        if (plus == text.npos) break;
        start = plus + 1;
    }
    // Modifiers alone, such as "Ctrl+Shift", are no accelerator.
    if (key.empty()) return std::nullopt;
    return join(ctrl, alt, shift, key);
}

std::optional<std::string> accelerator_of(const KeyPress& press) {
    // Pressing a modifier by itself sends a key event too, which must not match anything.
    if (press.key == "Control" || press.key == "Shift" || press.key == "Alt" ||
        press.key == "Meta" || press.key.empty())
        return std::nullopt;
    std::string key = key_name(press.key);
    // Shifted or layout-dependent keys fall back to the physical key: Ctrl+Shift+S reports "S",
    // and "=" on its key even when the layout prints "+" with Shift.
    const std::string& code = press.code;
    // "KeyS" gives "S" and "Digit1" gives "1", so Shift+1 counts as "1" even though the key
    // reports "!".
    if (code.size() == 4 && code.rfind("Key", 0) == 0)
        key = code.substr(3);
    else if (code.size() == 6 && code.rfind("Digit", 0) == 0)
        key = code.substr(5);
    else if (code == "Equal")
        key = "=";
    else if (code == "Minus")
        key = "-";
    else if (code == "Space")
        key = "Space";
    // Meta counts as Ctrl, just as canonical_accelerator folds Cmd and Super into it.
    return join(press.ctrl || press.meta, press.alt, press.shift, key);
}

std::optional<std::string> menu_item_for_key(const platform::MenuLayout& menu,
                                             const KeyPress& press) {
    // From here on the press has a value, so a menu text that cannot be read, which gives none,
    // never equals it.
    const auto pressed = accelerator_of(press);
    if (!pressed) return std::nullopt;
    for (const auto& sub : menu.submenus)
        for (const auto& item : sub.items)
            if (item.enabled && item.accelerator &&
                canonical_accelerator(*item.accelerator) == pressed)
                return item.id;
    return std::nullopt;
}

// Without a modifier only space and the function keys are posted. In a text field Ctrl+C stays
// with the page, while Ctrl+S still goes to the menu.
const char* key_forwarding_script() {
    // Runs after the page's own handlers (the check waits until the event has been dispatched):
    // a key the page prevented, or typing and editing keys in a text field, never reach the menu.
    return R"JS((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vexlora_keys;
  if (!channel) return;
  const editingKeys = new Set(['a', 'c', 'v', 'x', 'y', 'z']);
  function editable(target) {
    if (!target || target.nodeType !== 1) return false;
    if (target.isContentEditable) return true;
    const tag = target.tagName;
    if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
    if (tag !== 'INPUT') return false;
    const type = (target.type || 'text').toLowerCase();
    return !['button', 'checkbox', 'radio', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(type);
  }
  window.addEventListener('keydown', (e) => {
    if (e.isComposing || e.repeat) return;
    const modified = e.ctrlKey || e.metaKey || e.altKey;
    if (!modified && e.key !== ' ' && !/^F\d{1,2}$/.test(e.key)) return;
    const target = e.target;
    setTimeout(() => {
      if (e.defaultPrevented) return;
      if (editable(target)) {
        if (!modified) return;
        if ((e.ctrlKey || e.metaKey) && !e.altKey && editingKeys.has(String(e.key).toLowerCase())) return;
      }
      channel.postMessage(JSON.stringify({
        key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey,
      }));
    }, 0);
  }, false);
})();
)JS";
}

}  // namespace vexlora::host
