// The stroke layer's buckets, widths, joins, epochs and kept frames, on a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cad/gl/stroke_layer.h"
#include "recording_device.h"

namespace cad::gl {
namespace {

using testing::RecordingDevice;

struct StrokeFixture : ::testing::Test {
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    WebGlEntityLayer layer{device, 800, 600};

    void segment(double width, double r = 1, double epoch_dash = 0) {
        layer.add_segment(0, 0, 10, 0, r, 0, 0, epoch_dash, epoch_dash, width, 0);
    }
};

TEST_F(StrokeFixture, SegmentsOutsideAFrameAreIgnored) {
    segment(1);
    EXPECT_FALSE(layer.has_geometry());
    layer.begin_frame(1, 0, 0, 0.1, 0.1, 0.1);
    layer.end_frame();
    segment(1);
    EXPECT_FALSE(layer.has_geometry());
}

TEST_F(StrokeFixture, WidthDecidesBetweenLinePairsAndTriangles) {
    struct Case {
        double width;
        double x2;
        std::size_t vertices;
        bool wide;
    };
    for (const Case& c : {Case{1.5, 10, 2, false}, Case{1.5001, 10, 54, true},
                          Case{1.0, 0, 2, false}, Case{4.0, 0, 0, true}}) {
        layer.begin_frame(1, 0, 0, 0, 0, 0);
        layer.add_segment(0, 0, c.x2, 0, 1, 1, 1, 0, 0, c.width, 0);
        const std::size_t vertices =
            layer.buckets().empty() ? 0 : layer.buckets()[0].vertex_count();
        EXPECT_EQ(vertices, c.vertices) << c.width;
        if (c.vertices) {
            EXPECT_EQ(layer.buckets()[0].wide, c.wide) << c.width;
        }
    }
}

// A bucket's colour is one uniform for all its vertices: the first call's, which differs from the
// others by less than an eighth of an 8-bit step.
TEST_F(StrokeFixture, ColoursEqualToThreeDecimalsShareABucketAndItsColour) {
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    layer.add_segment(0, 0, 1, 0, 0.5001, 0, 0, 0, 0, 1, 0);
    layer.add_segment(0, 1, 1, 1, 0.5004, 0, 0, 0, 0, 1, 0);
    layer.add_segment(0, 2, 1, 2, 0.6, 0.25, 0.75, 0, 0, 1, 0);
    ASSERT_EQ(layer.buckets().size(), 2u);
    EXPECT_EQ(layer.buckets()[0].key, "0.500,0.000,0.000|0.00,0.00|1.00");
    EXPECT_EQ(layer.end_frame(), 2u);
    ASSERT_EQ(device->draws.size(), 2u);
    EXPECT_EQ(device->draws[0].color, (std::array<float, 4>{0.5001f, 0, 0, 1}));
    EXPECT_EQ(device->draws[1].color, (std::array<float, 4>{0.6f, 0.25f, 0.75f, 1}));
    EXPECT_EQ(device->draws[0].floats.size(), std::size_t(4 * kSolidStrokeStride));
}

TEST_F(StrokeFixture, EpochsSeparateBucketsAndPresentInOrder) {
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    segment(1);
    layer.bump_epoch();
    segment(1);
    ASSERT_EQ(layer.buckets().size(), 2u);
    EXPECT_EQ(layer.max_epoch(), 1u);
    layer.finish_deferred();
    layer.clear_framebuffer();
    EXPECT_EQ(layer.present_epoch(0), 1u);
    EXPECT_EQ(layer.present_epoch(7), 0u);
    EXPECT_EQ(device->draws.size(), 1u);
}

TEST_F(StrokeFixture, DashesTravelInDrawingUnitsAcrossAPolyline) {
    layer.begin_frame(2, 0, 0, 0, 0, 0);
    layer.add_segment(0, 0, 3, 4, 1, 1, 1, 4, 2, 1, 0);
    layer.add_segment(3, 4, 3, 10, 1, 1, 1, 4, 2, 1, 5);
    layer.end_frame();
    ASSERT_EQ(device->draws.size(), 1u);
    const auto& d = device->draws[0];
    EXPECT_EQ(*d.dash, (std::array<float, 2>{4, 2}));
    ASSERT_EQ(device->strides.at(std::size_t(d.program)), kDashedStrokeStride);
    std::vector<float> dist;
    for (std::size_t i = 2; i < d.floats.size(); i += kDashedStrokeStride)
        dist.push_back(d.floats[i]);
    EXPECT_EQ(dist, (std::vector<float>{0, 5, 5, 11}));
}

TEST_F(StrokeFixture, JoinsAreMitredRoundOrNothing) {
    struct Case {
        double turn_deg;
        bool miter;
        std::size_t vertices;
    };
    // A right angle mitres in one triangle; a turn of 176 degrees would reach past 20 half widths
    // (the limit lies near 174.3 degrees) and goes round; collinear directions need no join.
    for (const Case& c : {Case{90, true, 3}, Case{170, true, 3}, Case{176, true, 24},
                          Case{90, false, 24}, Case{0, true, 0}}) {
        layer.begin_frame(1, 0, 0, 0, 0, 0);
        const double a = c.turn_deg * std::numbers::pi / 180;
        layer.add_join(5, 5, 1, 0, std::cos(a), std::sin(a), 1, 1, 1, 0, 0, 6, 0, c.miter);
        const std::size_t vertices =
            layer.buckets().empty() ? 0 : layer.buckets()[0].vertex_count();
        EXPECT_EQ(vertices, c.vertices) << c.turn_deg;
    }
}

TEST_F(StrokeFixture, ARightAngleMitreFillsTheOuterCorner) {
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    // Along +x, then turning left along +y at (10, 0): the outer corner is at (10 + h, -h).
    layer.add_join(10, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 4, 0, true);
    const auto& v = layer.buckets()[0].vertices;
    const double ox = layer.view().origin_x, oy = layer.view().origin_y;
    EXPECT_NEAR(v[2 * kSolidStrokeStride] + ox, 12, 1e-4);
    EXPECT_NEAR(v[2 * kSolidStrokeStride + 1] + oy, -2, 1e-4);
}

// Regression: a bucket that reached the batch limit during a frame was drawn at once and dropped,
// so it vanished at the next present (a pan) and under the epoch-ordered presentation.
TEST_F(StrokeFixture, BucketsFilledPastTheBatchLimitStayDrawnAfterPresent) {
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    const int segments = 70000;  // 140,000 vertices: more than one batch
    for (int i = 0; i < segments; ++i) layer.add_segment(i, 0, i, 1, 1, 1, 1, 0, 0, 1, 0);
    layer.end_frame();
    EXPECT_EQ(device->vertices(), std::size_t(2 * segments));
    for (const auto& d : device->draws)
        EXPECT_LE(d.floats.size() / kSolidStrokeStride, kMaxBatchVertices);
    layer.set_view(2, 10, 10);
    layer.present();
    EXPECT_EQ(device->vertices(), std::size_t(2 * segments));
    EXPECT_EQ(layer.vertex_count(), std::uint32_t(2 * segments));
}

// A pan or zoom shows the kept frame again: every bucket is drawn from its own retained buffer
// and nothing is uploaded; the next frame refills the same buffers instead of making new ones,
// and the layer deletes them when it goes.
TEST(StrokeLayerRetainedBuffers, PresentUploadsNothingAndFramesReuseTheirBuffers) {
    auto device = std::make_shared<RecordingDevice>();
    {
        WebGlEntityLayer layer(device, 800, 600);
        const auto frame = [&](int colours) {
            layer.begin_frame(1, 0, 0, 0, 0, 0);
            for (int i = 0; i < 3000; ++i)
                layer.add_segment(i, 0, i, 1, (i % colours) / 4.0, 0, 0, 0, 0, i % 2 ? 1 : 3, 0);
            layer.end_frame();
        };
        const auto held = [&] {
            std::size_t n = 0;
            for (const auto& bucket : layer.buckets()) n += bucket.vertices.size();
            return n;
        };
        frame(3);
        const std::size_t built = device->uploaded_floats;
        EXPECT_EQ(built, held());
        const int buffers = device->buffers_made;
        EXPECT_EQ(buffers, int(layer.buckets().size()));
        for (double scale : {2.0, 0.5, 3.0}) {
            layer.set_view(scale, 17, -4);
            layer.present();
            EXPECT_EQ(device->uploaded_floats, built) << scale;
            ASSERT_EQ(device->draws.size(), layer.buckets().size());
            for (const auto& d : device->draws) {
                EXPECT_GT(d.buffer, 0);
                EXPECT_FALSE(d.upload);
            }
            EXPECT_EQ(layer.present_epoch(0), layer.buckets().size());
            EXPECT_EQ(device->uploaded_floats, built);
        }
        // Fewer colours: fewer buckets, all of them in buffers of the frame before.
        frame(2);
        EXPECT_EQ(device->uploaded_floats, built + held());
        EXPECT_EQ(device->buffers_made, buffers);
    }
    EXPECT_EQ(device->live_buffers, 0);
}

// Items that take turns among a few colours find their buckets again, also past a full bucket and
// across an epoch, and every segment lands in the bucket of its own colour.
TEST_F(StrokeFixture, AlternatingColoursPastTheBatchLimitKeepEverySegmentInItsColour) {
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    const int segments = 260000;
    for (int i = 0; i < segments; ++i) {
        if (i == 240000) layer.bump_epoch();
        layer.add_segment(i, 0, i, 1, (i % 3) / 2.0, 0, 0, 0, 0, 1, 0);
    }
    std::size_t vertices = 0;
    for (const auto& bucket : layer.buckets()) {
        // Segment i stands at x = i: its bucket must be the one of its colour.
        for (std::size_t k = 0; k < bucket.vertices.size(); k += kSolidStrokeStride) {
            const auto i = std::lround(bucket.vertices[k] + layer.view().origin_x);
            EXPECT_EQ(float((i % 3) / 2.0), bucket.color[0]) << i;
        }
        vertices += bucket.vertex_count();
    }
    EXPECT_EQ(vertices, std::size_t(2 * segments));
    // Three colours in two epochs, one of them past a batch: more than six buckets, few more.
    EXPECT_GT(layer.buckets().size(), 6u);
    EXPECT_LT(layer.buckets().size(), 12u);
    layer.end_frame();
    EXPECT_EQ(device->vertices(), std::size_t(2 * segments));
    for (const auto& d : device->draws)
        EXPECT_LE(d.floats.size() / kSolidStrokeStride, kMaxBatchVertices);
}

// The recent-bucket cache holds indices into the frame's buckets: a new frame (another drawing,
// fewer colours) must not find a bucket of the frame before, which is gone.
TEST_F(StrokeFixture, ANewFrameForgetsTheBucketsOfTheFrameBefore) {
    const auto shade = [](int k) { return k / 40.0; };
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    for (int k = 0; k < 17; ++k) layer.add_segment(0, k, 1, k, shade(k), 0, 0, 0, 0, 1, 0);
    ASSERT_EQ(layer.buckets().size(), 17u);
    layer.end_frame();
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    layer.add_segment(0, 0, 1, 0, shade(5), 0, 0, 0, 0, 1, 0);
    layer.add_segment(0, 1, 1, 1, shade(16), 0, 0, 0, 0, 1, 0);
    ASSERT_EQ(layer.buckets().size(), 2u);
    for (const auto& bucket : layer.buckets()) {
        ASSERT_EQ(bucket.vertex_count(), 2u);
        const auto row = std::lround(bucket.vertices[1] + layer.view().origin_y);
        EXPECT_EQ(bucket.color[0], float(shade(row == 0 ? 5 : 16))) << row;
    }
    layer.end_frame();
    EXPECT_EQ(device->vertices(), 4u);
}

// Survey coordinates: vertices are kept relative to the frame's origin, so a point at 6,500,000
// lands on its pixel to a small fraction of a pixel even when zoomed in far.
TEST_F(StrokeFixture, CoordinatesFarFromTheOriginKeepSubPixelPlacement) {
    const double x = 6'512'345.678, y = 2'345'678.901, scale = 1000;  // 1 mm is a pixel
    const double offset_x = 400 - scale * x, offset_y = 300 + scale * y;
    layer.begin_frame(scale, offset_x, offset_y, 0, 0, 0);
    layer.add_segment(x, y, x + 0.1234, y + 0.0567, 1, 1, 1, 0, 0, 1, 0);
    layer.end_frame();
    const auto& d = device->draws.at(0);
    const auto a = testing::pixel_of(d, d.floats[0], d.floats[1], 800, 600);
    const auto b = testing::pixel_of(d, d.floats[2], d.floats[3], 800, 600);
    EXPECT_NEAR(a[0], 400, 0.01);
    EXPECT_NEAR(a[1], 300, 0.01);
    EXPECT_NEAR(b[0], 400 + 123.4, 0.01);
    EXPECT_NEAR(b[1], 300 - 56.7, 0.01);
}

TEST_F(StrokeFixture, ViewMatrixPlacesDrawingPointsOnCanvasPixels) {
    const auto m = view_matrix(2, 100, 50, 800, 600, 0, 0);
    testing::RecordedDraw d{0, Primitive::lines, {}, m, std::nullopt, 1};
    const auto p = testing::pixel_of(d, 10, 20, 800, 600);
    EXPECT_NEAR(p[0], 120, 1e-4);
    EXPECT_NEAR(p[1], 10, 1e-4);
}

TEST_F(StrokeFixture, InstancesDrawOneContentAtEachPlacementUploadingItOnce) {
    layer.resize(800, 600);
    layer.begin_frame(2, 100, 500, 0, 0, 0);
    layer.add_segment(0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0);  // drawn by itself, before the instances
    layer.begin_content();
    layer.add_segment(0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0);
    layer.add_segment(0, 0, 0, 5, 0, 1, 0, 0, 0, 1, 0);
    const std::uint32_t content = layer.end_content();
    EXPECT_EQ(content, 0u);
    EXPECT_EQ(layer.content_count(), 1u);
    // A quarter turn at scale 2 placed at (1000, -20), and the content as it stands.
    layer.add_instance(content, 0, 2, -2, 0, 1000, -20);
    layer.add_instance(content, 1, 0, 0, 1, 0, 0);
    layer.add_instance(7, 1, 0, 0, 1, 0, 0);  // no such content: nothing
    EXPECT_EQ(layer.end_frame(), 1u + 2 * 2);
    ASSERT_EQ(device->draws.size(), 5u);
    const auto& red = device->draws[1];
    // The content's end (10, 0) lands where the drawing point (1000, 0) is shown.
    const auto p = testing::pixel_of(red, 10, 0, 800, 600);
    EXPECT_NEAR(p[0], 100 + 2 * 1000, 1e-3);
    EXPECT_NEAR(p[1], 500 - 2 * 0, 1e-3);
    const auto q = testing::pixel_of(device->draws[3], 10, 0, 800, 600);
    EXPECT_NEAR(q[0], 100 + 2 * 10, 1e-3);
    EXPECT_NEAR(q[1], 500, 1e-3);
    // The second instance reuses the buffers the first one filled.
    EXPECT_TRUE(device->draws[1].upload);
    EXPECT_FALSE(device->draws[3].upload);
    EXPECT_EQ(device->draws[1].buffer, device->draws[3].buffer);
    // A pan shows the kept instances again; a new frame drops the contents.
    layer.set_view(2, 50, 500);
    EXPECT_EQ(layer.present(), 5u);
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    EXPECT_EQ(layer.content_count(), 0u);
    EXPECT_FALSE(layer.has_geometry());
}

TEST_F(StrokeFixture, UnsupportedTypesListsThirteenKinds) {
    EXPECT_EQ(WebGlEntityLayer::unsupported_types(),
              R"(["Text","MText","Dimension","Hatch","Solid","Wipeout","Tolerance","Underlay",)"
              R"("ViewportRect","Leader","MLeader","Table","Field"])");
}

TEST(StrokeLayerConstruction, ProgramFailuresCarryTheLayersTexts) {
    auto device = std::make_shared<RecordingDevice>();
    device->fail = GlFailure::compile;
    try {
        WebGlEntityLayer layer(device, 10, 10);
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "compile failed: bad shader");
    }
}

}  // namespace
}  // namespace cad::gl
