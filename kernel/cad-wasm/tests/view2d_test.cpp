/*
 * Checks the mapping between world and screen coordinates and the operations that change it:
 * zooming about a cursor, panning and fitting a box. Screen y runs against world y, so the y
 * offset is where world zero lands and larger y values lie above it. Operations report success as
 * a bool, and a refused one must leave the view unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cad/wasm/view2d.h"

using cad::wasm::View2D;

TEST(View2D, ScreenAndWorldAreInverse) {
    View2D v{2.0, 100.0, 300.0, 800.0, 600.0};
    auto s = v.world_to_screen(10, 20);
    // With scale 2, x is 100 + 10 * 2 = 120 and y is 300 - 20 * 2 = 260.
    EXPECT_DOUBLE_EQ(s.x, 120.0);
    EXPECT_DOUBLE_EQ(s.y, 260.0);
    auto w = v.screen_to_world(s.x, s.y);
    EXPECT_DOUBLE_EQ(w.x, 10.0);
    EXPECT_DOUBLE_EQ(w.y, 20.0);
}

TEST(View2D, ZoomKeepsThePointUnderTheCursor) {
    View2D v{1.5, 40.0, 500.0, 800.0, 600.0};
    auto before = v.screen_to_world(200, 150);
    ASSERT_TRUE(v.zoom_at(1.25, 200, 150));
    auto after = v.screen_to_world(200, 150);
    EXPECT_NEAR(after.x, before.x, 1e-12);
    EXPECT_NEAR(after.y, before.y, 1e-12);
    EXPECT_DOUBLE_EQ(v.scale, 1.875);
}

TEST(View2D, UnusableZoomsLeaveTheViewAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e30 is finite and positive, yet it is refused too, so testing the factor's sign and
    // finiteness is not enough.
    for (double f : {0.0, -1.0, nan, std::numeric_limits<double>::infinity(), 1e30}) {
        View2D v;
        EXPECT_FALSE(v.zoom_at(f, 10, 10)) << f;
        EXPECT_EQ(v, View2D{}) << f;
    }
    View2D v;
    EXPECT_FALSE(v.pan(nan, 0));
    EXPECT_EQ(v, View2D{});
}

TEST(View2D, FitCentresTheBoxAndKeepsItInside) {
    View2D v{1.0, 0, 0, 800, 600};
    ASSERT_TRUE(v.fit(0, 0, 100, 50, 0.05));
    auto lo = v.world_to_screen(0, 0), hi = v.world_to_screen(100, 50);
    EXPECT_NEAR((lo.x + hi.x) / 2, 400, 1e-9);
    EXPECT_NEAR((lo.y + hi.y) / 2, 300, 1e-9);
    EXPECT_NEAR(hi.x - lo.x, 720, 1e-9);  // width-bound: 90 % of 800
    EXPECT_GT(lo.y, hi.y);                // y grows upwards on screen
    // A single point keeps the scale and is centred.
    View2D p{3.0, 0, 0, 800, 600};
    // A box without extent gives no scale to derive, so only the offsets change.
    ASSERT_TRUE(p.fit(5, 5, 5, 5, 0.05));
    EXPECT_DOUBLE_EQ(p.scale, 3.0);
    EXPECT_NEAR(p.world_to_screen(5, 5).x, 400, 1e-9);
}
