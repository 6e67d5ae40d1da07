// The fill layer's buckets, barrier and counts, and the text layer's atlas checks.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/gl/fill_text_layers.h"
#include "recording_device.h"

namespace cad::gl {
namespace {

using testing::RecordingDevice;

struct FillFixture : ::testing::Test {
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    WebGlFillLayer fill{device, 800, 600};

    // The same triangle each time: only red and alpha vary, so they alone decide the bucket.
    void triangle(double r, double a) { fill.add_triangle(0, 0, 1, 0, 0, 1, r, 0, 0, a); }
};

// Bucket keys round to three decimals, so 0.3001 and 0.3004 both become 0.300 and share one, while
// alpha 0.5 opens a second. Three triangles thus end in two draws.
TEST_F(FillFixture, TrianglesShareBucketsByColourAndAlpha) {
    triangle(0.3, 1);
    EXPECT_EQ(fill.triangle_count(), 0u);  // outside a frame
    fill.begin_frame(1, 0, 0);
    triangle(0.3001, 1);
    triangle(0.3004, 1);
    triangle(0.3, 0.5);
    EXPECT_EQ(fill.buckets().size(), 2u);
    EXPECT_EQ(fill.buckets()[0].key, "0.300,0.000,0.000,1.000");
    EXPECT_EQ(fill.end_frame(), 2u);
    EXPECT_EQ(fill.triangle_count(), 3u);
    fill.begin_frame(1, 0, 0);
    EXPECT_EQ(fill.triangle_count(), 0u);
}

// The fill layer is bumped twice but the barrier is attached only after the first, so the fills
// reach epoch 2 and the strokes epoch 1.
TEST_F(FillFixture, BarrierAdvancesTheStrokeLayerAndSwallowsErrors) {
    WebGlEntityLayer stroke(device, 800, 600);
    stroke.begin_frame(1, 0, 0, 0, 0, 0);
    fill.begin_frame(1, 0, 0);
    fill.bump_epoch();  // no barrier yet: only the fills move on
    EXPECT_EQ(stroke.max_epoch(), 0u);
    int calls = 0;
    fill.attach_barrier([&] {
        ++calls;
        stroke.bump_epoch();
        // Thrown after the stroke layer has moved on: the exception must not leave
        // fill.bump_epoch, nor stop the fills from advancing.
        throw std::runtime_error("page error");
    });
    triangle(1, 1);
    fill.bump_epoch();
    triangle(1, 1);
    stroke.add_segment(0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fill.max_epoch(), 2u);
    EXPECT_EQ(stroke.max_epoch(), 1u);
    // One triangle was added on each side of the second bump, so each epoch has one draw.
    EXPECT_EQ(fill.present_epoch(1), 1u);
    EXPECT_EQ(fill.present_epoch(2), 1u);
}

TEST_F(FillFixture, PresentDoesNotClearTheCanvas) {
    fill.begin_frame(1, 0, 0);
    triangle(1, 1);
    fill.end_frame();
    // Read after end_frame, so that only a clear made by present would show.
    const int clears = device->clears;
    fill.set_view(3, 1, 1);
    EXPECT_EQ(fill.present(), 1u);
    EXPECT_EQ(device->clears, clears);
}

TEST_F(FillFixture, FreeResourcesDeletesTheProgramAndDropsGeometry) {
    fill.begin_frame(1, 0, 0);
    triangle(1, 1);
    fill.free_resources();
    EXPECT_FALSE(fill.has_geometry());
    EXPECT_EQ(device->deleted, 1);
}

struct TextFixture : ::testing::Test {
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    WebGlTextLayer text{device, 800, 600};
    // One byte per texel for a 16 by 8 atlas, 128 in all.
    std::vector<std::uint8_t> atlas = std::vector<std::uint8_t>(16 * 8, 200);

    void glyph() { text.add_glyph(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0.1); }
};

// Glyphs added before an atlas is accepted are dropped, not queued, so the first one never counts.
// A later upload that is refused also withdraws the good atlas, and present then draws nothing.
TEST_F(TextFixture, GlyphsNeedAnAcceptedAtlas) {
    text.begin_frame(1, 0, 0);
    glyph();
    EXPECT_EQ(text.glyph_count(), 0u);
    text.upload_atlas(atlas.data(), atlas.size() - 1, 16, 8);  // one byte short
    EXPECT_FALSE(text.atlas_ready());
    text.upload_atlas(atlas.data(), atlas.size(), 16, 8);
    EXPECT_TRUE(text.atlas_ready());
    glyph();
    glyph();
    EXPECT_EQ(text.glyph_count(), 2u);
    EXPECT_EQ(text.end_frame(), 1u);  // every glyph of the frame in one call
    // Two quads of two triangles each, 6 vertices per quad.
    EXPECT_EQ(text.vertex_count(), 12u);
    text.upload_atlas(atlas.data(), atlas.size(), 0, 8);
    EXPECT_FALSE(text.atlas_ready());
    EXPECT_EQ(text.present(), 0u);
}

TEST_F(TextFixture, QuadCornersKeepTheirTextureCoordinates) {
    text.upload_atlas(atlas.data(), atlas.size(), 16, 8);
    text.begin_frame(1, 0, 0);
    text.add_glyph(2, 3, 4, 5, 0.1, 0.2, 0.3, 0.4, 1, 0, 0, 1, 0.5);
    text.end_frame();
    const auto& f = device->draws.at(0).floats;
    // Vertices are stored relative to this point: x = 4 is kept as -396 and y = 5 as 305, so
    // adding it back gives the drawing coordinates.
    const double ox = 400, oy = -300;  // the drawing point at the canvas centre at scale 1
    // Third vertex: the upper-right corner with (u1, v1).
    EXPECT_NEAR(f[2 * 9] + ox, 4, 1e-4);
    EXPECT_NEAR(f[2 * 9 + 1] + oy, 5, 1e-4);
    // Each vertex takes 9 floats: position at 0 and 1, texture coordinates at 2 and 3, and the
    // last argument of add_glyph at 8.
    EXPECT_FLOAT_EQ(f[2 * 9 + 2], 0.3f);
    EXPECT_FLOAT_EQ(f[2 * 9 + 3], 0.4f);
    EXPECT_FLOAT_EQ(f[2 * 9 + 8], 0.5f);
}

// A clipped present draws the glyphs meeting the clip, in their order, and nothing else: words
// of a few glyphs spread over a wide area, some turned, as a big drawing's texts are.
TEST_F(TextFixture, AClippedPresentDrawsTheGlyphsMeetingTheClipInTheirOrder) {
    text.upload_atlas(atlas.data(), atlas.size(), 16, 8);
    // The offsets are half the canvas size, so the origin is (0, 0) and the recorded floats can be
    // compared with the clip directly.
    text.begin_frame(2, 400, 300);
    std::uint32_t seed = 5;
    // A fixed seed repeats the same layout on each run. The 16 bits kept, divided by 65.536, give
    // values from 0 to just under 1000.
    auto r = [&] { return double((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65.536; };
    for (int word = 0; word < 3000; ++word) {
        // Every fifth word runs along a baseline turned by 0.7 radians; its quads themselves stay
        // upright.
        const double x = r(), y = r(), turn = word % 5 ? 0 : 0.7;
        for (int g = 0; g < 6; ++g) {
            const double gx = x + g * std::cos(turn), gy = y + g * std::sin(turn);
            const double c[8] = {gx, gy, gx + 1, gy, gx + 1, gy + 1, gx, gy + 1};
            text.add_glyph_quad(c, 0, 0, 1, 1, word % 2, 0, 0, 1, 12);
        }
    }
    text.end_frame();
    using Quad = std::vector<float>;
    // Cuts the recorded draws into quads of 54 floats, so the comparison does not depend on how
    // many draws present uses.
    const auto quads = [&] {
        std::vector<Quad> out;
        for (const auto& d : device->draws)
            for (std::size_t q = 0; q + 6 * 9 <= d.floats.size(); q += 6 * 9)
                out.emplace_back(d.floats.begin() + q, d.floats.begin() + q + 6 * 9);
        return out;
    };
    // Drops what end_frame drew, leaving only the quads of the unclipped present as the reference.
    device->draws.clear();
    text.present();
    const auto all = quads();
    ASSERT_EQ(all.size(), 18000u);
    // In turn: a small area inside, a corner overlapping the edge, a strip along the right side,
    // everything, and nothing. Glyphs reach no further than about 1006, well short of 4000.
    const std::vector<std::array<double, 4>> clips = {{500, 500, 503, 502},
                                                      {-40, -40, 2, 2},
                                                      {990, 0, 3000, 1000},
                                                      {-1e9, -1e9, 1e9, 1e9},
                                                      {4000, 4000, 4001, 4001}};
    for (const auto& clip : clips) {
        std::vector<Quad> expected;
        for (const Quad& q : all) {
            // The quad's bounding box over its six vertices. The test below is inclusive, so a
            // glyph that just touches the clip counts as meeting it.
            float a = q[0], b = q[0], c = q[1], d = q[1];
            for (int v = 1; v < 6; ++v)
                a = std::min(a, q[v * 9]), b = std::max(b, q[v * 9]), c = std::min(c, q[v * 9 + 1]),
                d = std::max(d, q[v * 9 + 1]);
            // Vertices are kept relative to the drawing point at the canvas centre: the origin
            // at this view.
            if (b >= clip[0] && a <= clip[2] && d >= clip[1] && c <= clip[3]) expected.push_back(q);
        }
        text.set_clip(clip[0], clip[1], clip[2], clip[3]);
        device->draws.clear();
        text.present();
        EXPECT_EQ(quads(), expected) << clip[0] << "," << clip[1];
        text.clear_clip();
    }
}

// Fills and glyphs are kept on the GPU like strokes: re-presenting them uploads nothing, and
// freeing a layer deletes its buffers.
TEST(FillTextRetainedBuffers, PresentUploadsNothingAndFreeDeletesTheBuffers) {
    auto device = std::make_shared<RecordingDevice>();
    WebGlFillLayer fill(device, 800, 600);
    WebGlTextLayer text(device, 800, 600);
    const std::uint8_t atlas[4] = {0, 64, 128, 255};
    text.upload_atlas(atlas, 4, 2, 2);
    // The second frame repeats the first, which shows that the buffers are reused: making new ones
    // would bring the count below to 6.
    for (int frame = 0; frame < 2; ++frame) {
        fill.begin_frame(1, 0, 0);
        text.begin_frame(1, 0, 0);
        for (int i = 0; i < 50; ++i) {
            // Red alternates between 0 and 0.5, which gives the two fill buckets.
            fill.add_triangle(i, 0, i + 1, 0, i, 1, (i % 2) * 0.5, 0, 0, 1);
            text.add_glyph(i, 0, i + 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 12);
        }
        fill.end_frame();
        text.end_frame();
    }
    EXPECT_EQ(device->buffers_made, 3);  // two fill colours and one glyph batch, made once
    // Taken after both frames, so any upload by the presents below would raise the total. A new
    // view changes only the matrix, not the vertices.
    const std::size_t built = device->uploaded_floats;
    fill.set_view(4, 10, 10);
    text.set_view(4, 10, 10);
    EXPECT_EQ(fill.present(), 2u);
    EXPECT_EQ(text.present(), 1u);
    EXPECT_EQ(device->uploaded_floats, built);
    EXPECT_EQ(device->live_buffers, 3);
    fill.free_resources();
    text.free_resources();
    EXPECT_EQ(device->live_buffers, 0);
}

}  // namespace
}  // namespace cad::gl
