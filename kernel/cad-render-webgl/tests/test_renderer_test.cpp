// The test renderer's view conversions and scene batching.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cad/gl/test_renderer.h"
#include "recording_device.h"

namespace cad::gl {
namespace {

using testing::RecordingDevice;

// Members are initialised in declaration order, so the device must stay above the renderer that is
// built from it.
struct RendererFixture : ::testing::Test {
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    WebGlRenderer renderer{device, 800, 600};
};

TEST_F(RendererFixture, ViewConversionsRoundTrip) {
    struct Case {
        const char* name;
        double pan_x, pan_y, zoom, zoom_x, zoom_y;
        double world_x, world_y, screen_x, screen_y;
    };
    // Screen x is offset plus zoom times world x; screen y is offset minus zoom times world y, as
    // y points up in the world. Zooming by 2 about (100, 50) moves the offsets to (-100, -50), so
    // world (10, 10) shows at -100 + 20 = -80 and -50 - 20 = -70.
    const Case cases[] = {
        {"fresh view", 0, 0, 1, 0, 0, 10, 10, 10, -10},
        {"pan", 30, -20, 1, 0, 0, 10, 10, 40, -30},
        {"zoom about a point", 0, 0, 2, 100, 50, 10, 10, -80, -70},
        {"pan then zoom", 100, 200, 4, 0, 0, 1, 1, 404, 796},
    };
    for (const Case& c : cases) {
        // A new renderer for each case keeps one row's pan and zoom out of the next.
        WebGlRenderer r(device, 800, 600);
        r.pan(c.pan_x, c.pan_y);
        if (c.zoom != 1) r.zoom_at(c.zoom_x, c.zoom_y, c.zoom);
        EXPECT_NEAR(r.world_to_screen_x(c.world_x), c.screen_x, 1e-9) << c.name;
        EXPECT_NEAR(r.world_to_screen_y(c.world_y), c.screen_y, 1e-9) << c.name;
        EXPECT_NEAR(r.screen_to_world_x(c.screen_x), c.world_x, 1e-9) << c.name;
        EXPECT_NEAR(r.screen_to_world_y(c.screen_y), c.world_y, 1e-9) << c.name;
    }
}

TEST_F(RendererFixture, ZoomKeepsTheCentrePointAndRotationRoundTrips) {
    // The pan puts world (277, -345) at the canvas centre, so a zoom about the world origin would
    // fail here.
    renderer.pan(123, -45);
    const double wx = renderer.screen_to_world_x(400), wy = renderer.screen_to_world_y(300);
    renderer.zoom(2);
    EXPECT_NEAR(renderer.screen_to_world_x(400), wx, 1e-9);
    EXPECT_NEAR(renderer.screen_to_world_y(300), wy, 1e-9);
    renderer.rotate_view(std::numbers::pi / 2);
    renderer.rotate_view(-std::numbers::pi / 2);
    EXPECT_NEAR(renderer.world_to_screen_x(wx), 400, 1e-9);
}

TEST_F(RendererFixture, RotatedSceneDrawsTheRedLineVertical) {
    renderer.rotate_view(std::numbers::pi / 2);
    renderer.draw_test_scene();
    const auto& f = device->draws.at(0).floats;  // the red line comes first
    // The line's two ends start six floats apart, x then y: equal x with y differing by the full
    // length means vertical.
    EXPECT_NEAR(f[0], f[6], 1e-4);
    EXPECT_NEAR(std::abs(f[1] - f[7]), 200, 1e-3);
}

TEST_F(RendererFixture, ChordCountFollowsTheScreenRadius) {
    // Lines 2 + circle + box 4 + arc: at scale 1 the circle (50 px) has 16 chords and the arc
    // (70 px) 32; at scale 5 both have 64.
    renderer.draw_test_scene();
    EXPECT_EQ(renderer.total_vertex_count(), 2u * (2 + 16 + 4 + 32));
    // Without the reset the next count would include the 108 vertices of the first scene.
    renderer.reset_stats();
    renderer.zoom(5);
    renderer.draw_test_scene();
    EXPECT_EQ(renderer.total_vertex_count(), 2u * (2 + 64 + 4 + 64));
    renderer.draw_test_scene();
    // Two scenes since the reset, one batched draw call for each.
    EXPECT_EQ(renderer.draw_call_count(), 2u);
}

// The binding layer words the failure for the user from its stage and the device's failure.
TEST(RendererConstruction, ShaderFailuresNameTheirStageAndFailure) {
    auto device = std::make_shared<RecordingDevice>();
    // Must be set before construction, since the constructor itself is expected to throw.
    device->fail = GlFailure::create_program;
    try {
        WebGlRenderer r(device, 10, 10);
        FAIL();
    } catch (const RendererError& e) {
        EXPECT_EQ(e.stage, RendererError::Stage::build_program);
        EXPECT_EQ(e.failure, GlFailure::create_program);
    }
}

}  // namespace
}  // namespace cad::gl
