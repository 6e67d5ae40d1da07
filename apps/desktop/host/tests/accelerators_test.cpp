// Menu accelerators reached by the page's unclaimed key presses.
#include <gtest/gtest.h>

#include "src/accelerators.h"
#include "src/app_menu.h"

namespace vexlora::host {
namespace {

// Checks how a menu's accelerator text is brought to one canonical spelling, and which menu item a
// key press from the page then selects. The helper here fills in the character, the key code, Ctrl
// and Shift, and leaves the rest of KeyPress at its defaults. Lookup runs against menus from
// build_app_menu, so changing an accelerator there means changing the table here.
KeyPress press(std::string key, std::string code, bool ctrl, bool shift = false) {
    KeyPress p;
    p.key = std::move(key);
    p.code = std::move(code);
    p.ctrl = ctrl;
    p.shift = shift;
    return p;
}

TEST(Accelerators, CanonicalForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"CmdOrCtrl+O", "Ctrl+O"},
        {"CmdOrCtrl+Shift+S", "Ctrl+Shift+S"},
        {"Shift+CmdOrCtrl+s", "Ctrl+Shift+S"},
        {"CmdOrCtrl+=", "Ctrl+="},
        {"CmdOrCtrl+-", "Ctrl+-"},
        {"CmdOrCtrl+0", "Ctrl+0"},
        {"Space", "Space"},
        {"F1", "F1"},
    };
    // Modifier order and letter case vanish: Shift+CmdOrCtrl+s and CmdOrCtrl+Shift+S both come out
    // as Ctrl+Shift+S.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(canonical_accelerator(in), std::optional<std::string>(out)) << in;
    // A modifier without a key, or two keys joined together, gives no value.
    EXPECT_FALSE(canonical_accelerator("CmdOrCtrl"));
    EXPECT_FALSE(canonical_accelerator("A+B"));
}

TEST(Accelerators, KeyPressesPickTheirItemsInEitherLanguage) {
    for (const char* locale : {"en", "zh-CN"}) {
        const auto menu = build_app_menu(locale);
        struct Case {
            KeyPress p;
            const char* id;
        };
        // Shift decides between neighbours: Ctrl+S is save and Ctrl+Shift+S is save_as. A "+"
        // typed on the Equal key must still reach zoom_in, although its accelerator is written
        // with "=".
        const Case cases[] = {
            {press("o", "KeyO", true), "open"},
            {press("S", "KeyS", true, true), "save_as"},
            {press("s", "KeyS", true), "save"},
            {press("N", "KeyN", true, true), "new_window"},
            {press("q", "KeyQ", true), "quit"},
            {press("=", "Equal", true), "zoom_in"},
            {press("+", "Equal", true, false), "zoom_in"},
            {press("-", "Minus", true), "zoom_out"},
            {press("0", "Digit0", true), "zoom_fit"},
            {press(" ", "Space", false), "pan"},
            {press("F1", "F1", false), "docs"},
            {press("C", "KeyC", true, true), "tool_circle"},
            {press("c", "KeyC", true), "copy"},
            {press("l", "KeyL", true), "tool_line"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(menu_item_for_key(*menu, c.p), std::optional<std::string>(c.id))
                << c.p.key << " " << locale;
        // Near misses: the right key without Ctrl, Ctrl pressed alone, and keys no menu item uses.
        for (const KeyPress& none :
             {press("o", "KeyO", false), press("Control", "ControlLeft", true),
              press("F2", "F2", false), press("k", "KeyK", true)})
            EXPECT_FALSE(menu_item_for_key(*menu, none)) << none.key;
    }
}

}  // namespace
}  // namespace vexlora::host
