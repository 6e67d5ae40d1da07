// The built-in configuration, the context's parts and the built-in icons.
#include <gtest/gtest.h>

#include "config/host_config.h"

namespace vexlora::host {
// Declared outside the unnamed namespace because inside it the name would have internal linkage
// and could not refer to a definition in vexlora::host.
PageAssetTable embedded_fixture_assets();

namespace {

TEST(HostConfig, MainWindowAndPackage) {
    const HostContext ctx = create_app_context(embedded_fixture_assets());
    // An ASSERT, not an EXPECT: with an empty list the test must stop before windows[0] is read
    // out of bounds.
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const WindowConfig& w = ctx.config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Morvanta");
    EXPECT_EQ(w.width, 1200);
    EXPECT_EQ(w.height, 800);
    EXPECT_EQ(w.min_width, 800);
    EXPECT_EQ(w.min_height, 600);
    EXPECT_TRUE(w.center);
    EXPECT_TRUE(w.drag_drop_enabled);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_EQ(ctx.config.identifier, "com.vexlora.desktop");
    EXPECT_EQ(ctx.config.product_name, "Morvanta");
    EXPECT_EQ(ctx.config.version, "0.2.0");
    EXPECT_EQ(ctx.package.description, "Morvanta Desktop Application");
    EXPECT_EQ(ctx.package.package_name, "vexlora-desktop");
    EXPECT_EQ(ctx.package.minor, 2u);
    EXPECT_EQ(ctx.config.tray.icon_path, "icons/icon.png");
    EXPECT_FALSE(ctx.config.tray.tooltip);
    EXPECT_EQ(ctx.access.allowed.size(), 106u);
    EXPECT_EQ(ctx.assets.files().size(), 6u);
}

TEST(HostConfig, PolicyReachesOnlyTheOwnOriginAndTheAccountService) {
    const HostContext ctx = create_app_context(embedded_fixture_assets());
    const std::string& csp = ctx.config.security.csp;
    // rfind with position 0 can match only at the very start, so this pins the opening directives
    // and leaves the rest of the policy open.
    EXPECT_EQ(csp.rfind("default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval'", 0),
              0u);
    EXPECT_NE(csp.find("connect-src 'self' "), std::string::npos);
    EXPECT_NE(csp.find(":8787"), std::string::npos);
    EXPECT_EQ(csp.find("https://*."), std::string::npos);
    // Cutting from the last semicolon compares the whole final directive, so connect-src must come
    // last here and list no source besides 'self'.
    EXPECT_EQ(base_content_security_policy("").substr(base_content_security_policy("").rfind(';')),
              "; connect-src 'self'");
}

TEST(HostConfig, AutomationScriptOnlyMarksTheWindow) {
    const PageScript script = automation_page_script();
    EXPECT_EQ(script.name, "automation");
    EXPECT_NE(script.source.find("__VEXLORA_AUTOMATION__"), std::string::npos);
    for (const auto& s : global_page_scripts()) EXPECT_NE(s.name, "automation");
}

TEST(HostConfig, FivePageScriptsInOrderThatDefineTheShellApi) {
    const auto scripts = global_page_scripts();
    // Stops on a wrong count, since the loops below index scripts up to 4.
    ASSERT_EQ(scripts.size(), 5u);
    const char* names[] = {"global-api", "dialog", "fs", "shell", "updater"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(scripts[i].name, names[i]);
    EXPECT_NE(scripts[0].source.find("'__SHELL__'"), std::string::npos);
    EXPECT_NE(scripts[0].source.find("invoke"), std::string::npos);
    EXPECT_NE(scripts[0].source.find("listen"), std::string::npos);
    // Starts at 1 because the first script is checked separately above; the other four must each
    // contain the early return for an absent shell object.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_NE(scripts[i].source.find("if (!shell) return;"), std::string::npos) << names[i];
    EXPECT_NE(scripts[1].source.find("window.confirm"), std::string::npos);
}

TEST(Icons, SizesCornersAndCentre) {
    const RgbaIcon small = default_window_icon();
    const RgbaIcon large = tray_icon_image();
    EXPECT_EQ(small.width, 16u);
    EXPECT_EQ(small.height, 16u);
    // Four bytes per pixel: 16 * 16 * 4 = 1024, and 512 * 512 * 4 = 1048576 for the large icon.
    EXPECT_EQ(small.pixels.size(), 1024u);
    EXPECT_EQ(large.width, 512u);
    EXPECT_EQ(large.height, 512u);
    EXPECT_EQ(large.pixels.size(), 1048576u);
    // Rows are stored top to bottom without padding, so pixel (8, 8) of the 16-wide icon starts at
    // byte (8 * 16 + 8) * 4 = 544.
    auto px = [](const RgbaIcon& icon, unsigned x, unsigned y) {
        const auto* p = &icon.pixels[(y * icon.width + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    for (const RgbaIcon* icon : {&small, &large}) {
        // Last valid index on both axes, 15 or 511; this relies on the icons being square.
        const unsigned m = icon->width - 1;
        for (auto [x, y] : {std::pair{0u, 0u}, {m, 0u}, {0u, m}, {m, m}})
            EXPECT_EQ(px(*icon, x, y), (std::array<int, 4>{0, 0, 0, 0})) << icon->width;
    }
    const auto centre = px(small, 8, 8);
    EXPECT_EQ(centre[3], 255);
    EXPECT_GT(centre[2], centre[0]);
    EXPECT_GT(centre[2], centre[1]);
    // Straight alpha: a half-covered edge pixel keeps its full colour values.
    bool edge_seen = false;
    // Row 16 must cross the shape's edge. The bound uses integer division: at alpha 130, blue has
    // to exceed 32.
    for (unsigned i = 0; i < 512; ++i) {
        const auto p = px(large, i, 16);
        if (p[3] > 0 && p[3] < 255) {
            edge_seen = true;
            EXPECT_GT(p[2], p[3] / 4);
        }
    }
    // Without this flag, a row with no partly transparent pixel would pass with nothing compared.
    EXPECT_TRUE(edge_seen);
}

}  // namespace
}  // namespace vexlora::host
