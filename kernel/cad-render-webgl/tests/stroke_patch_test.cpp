// Patching a built stroke frame: an edited item taken out and drawn again must show the picture a
// rebuild of the edited drawing shows, bucket by bucket in the same order, uploading only the
// buckets it touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "cad/gl/stroke_layer.h"
#include "recording_device.h"

namespace cad::gl {
namespace {

using testing::RecordingDevice;

struct Item {
    double x1, y1, x2, y2;
    double red = 1;
    double width = 1;
    double dash = 0;
};

using Primitive2 = std::vector<std::array<float, 2>>;

/** One draw as seen: its colour and dash, and its primitives that cover something, sorted. */
struct Shown {
    std::array<float, 4> color;
    std::optional<std::array<float, 2>> dash;
    std::vector<Primitive2> parts;
    bool operator==(const Shown&) const = default;
};

struct PatchFixture : ::testing::Test {
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    WebGlEntityLayer layer{device, 800, 600};

    void emit(std::uint32_t id, const Item& it) {
        layer.begin_item(id);
        layer.add_segment(it.x1, it.y1, it.x2, it.y2, it.red, 0, 0, it.dash, it.dash, it.width, 0);
        // A dashed item is drawn in two passes, as the page draws a pattern of two dashes.
        if (it.dash > 0)
            layer.add_segment(it.x1, it.y1, it.x2, it.y2, it.red, 0, 0, it.dash / 2, it.dash * 1.5,
                              it.width, 0);
    }

    void build(const std::vector<Item>& items) {
        layer.begin_frame(2, 400, 300, 0, 0, 0);
        for (std::size_t i = 0; i < items.size(); ++i) emit(std::uint32_t(i), items[i]);
        layer.end_frame();
    }

    std::vector<Shown> picture() {
        layer.present();
        std::vector<Shown> out;
        for (const auto& d : device->draws) {
            const std::size_t stride = std::size_t(device->strides[d.program]);
            const std::size_t per = d.primitive == Primitive::lines ? 2 : 3;
            Shown shown{d.color.value_or(std::array<float, 4>{}), d.dash, {}};
            for (std::size_t v = 0; v + per * stride <= d.floats.size(); v += per * stride) {
                Primitive2 p;
                for (std::size_t k = 0; k < per; ++k)
                    p.push_back({d.floats[v + k * stride], d.floats[v + k * stride + 1]});
                const bool covers =
                    per == 2 ? p[0] != p[1]
                             : std::abs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) -
                                        (p[2][0] - p[0][0]) * (p[1][1] - p[0][1])) > 1e-9;
                if (covers) shown.parts.push_back(p);
            }
            if (shown.parts.empty()) continue;
            // A batch drawn in several runs is one bucket seen.
            if (!out.empty() && out.back().color == shown.color && out.back().dash == shown.dash)
                out.back().parts.insert(out.back().parts.end(), shown.parts.begin(),
                                        shown.parts.end());
            else
                out.push_back(std::move(shown));
        }
        for (auto& shown : out) std::sort(shown.parts.begin(), shown.parts.end());
        return out;
    }
};

const std::vector<Item> kScene = {
    {0, 0, 10, 0, 1},           {0, 5, 10, 5, 0.5},       {0, 10, 10, 10, 1},
    {0, 15, 10, 15, 1, 4},      {0, 20, 10, 20, 1, 1, 2}, {0, 25, 10, 25, 0.5, 4},
    {-5, -5, 5, 5, 0.25, 1, 3},
};

TEST_F(PatchFixture, APatchedFrameShowsWhatARebuildOfTheEditedDrawingShows) {
    struct Edit {
        const char* what;
        std::vector<std::uint32_t> erased;
        std::vector<std::pair<std::uint32_t, Item>> drawn;
    };
    const std::vector<Edit> edits = {
        {"a thin line moved", {0}, {{0, {3, 1, 13, 1, 1}}}},
        {"a wide line moved", {3}, {{3, {2, 17, 12, 19, 1, 4}}}},
        {"a dashed line moved (two buckets)", {4}, {{4, {0, 21, 9, 22, 1, 1, 2}}}},
        {"an item erased", {1}, {}},
        {"two items moved, one erased", {0, 2, 5}, {{2, {1, 11, 4, 12, 1}}, {0, {0, 1, 9, 1, 1}}}},
        {"a new item of a colour held", {}, {{7, {0, 30, 10, 30, 0.5}}}},
        {"a new item of a new colour", {}, {{7, {0, 30, 10, 30, 0.75, 4}}}},
    };
    for (const Edit& e : edits) {
        build(kScene);
        layer.begin_patch();
        for (auto id : e.erased) layer.erase_item(id);
        for (const auto& [id, item] : e.drawn) emit(id, item);
        ASSERT_TRUE(layer.end_patch()) << e.what;
        const auto patched = picture();

        std::vector<std::optional<Item>> edited(kScene.begin(), kScene.end());
        for (auto id : e.erased) edited[id].reset();
        for (const auto& [id, item] : e.drawn) {
            if (id >= edited.size()) edited.resize(id + 1);
            edited[id] = item;
        }
        layer.begin_frame(2, 400, 300, 0, 0, 0);
        for (std::size_t i = 0; i < edited.size(); ++i)
            if (edited[i]) emit(std::uint32_t(i), *edited[i]);
        layer.end_frame();
        EXPECT_EQ(patched, picture()) << e.what;
    }
}

TEST_F(PatchFixture, AnItemThatChangesItsLookNeedsARebuild) {
    build(kScene);
    layer.begin_patch();
    layer.erase_item(0);
    emit(0, {0, 0, 10, 0, 0.5});
    EXPECT_FALSE(layer.end_patch());
}

TEST_F(PatchFixture, OnlyTheTouchedBucketIsUploadedAgain) {
    build(kScene);
    layer.present();
    layer.begin_patch();
    layer.erase_item(1);
    emit(1, {0, 6, 10, 6, 0.5});
    ASSERT_TRUE(layer.end_patch());
    layer.present();
    std::size_t uploads = 0;
    for (const auto& d : device->draws) {
        if (!d.upload) continue;
        ++uploads;
        EXPECT_FLOAT_EQ((*d.color)[0], 0.5f);
    }
    EXPECT_EQ(uploads, 1u);
    EXPECT_EQ(layer.dead_vertex_count(), 2u);
    // A rebuild forgets what patches left behind.
    build(kScene);
    EXPECT_EQ(layer.dead_vertex_count(), 0u);
}

TEST_F(PatchFixture, ThePatchBoxHoldsWhereTheItemWasAndWhereItIsNow) {
    build(kScene);
    layer.begin_patch();
    layer.erase_item(3);  // wide: 4 px at 2 px a unit reach a unit either side
    emit(3, {20, 40, 30, 41, 1, 4});
    ASSERT_TRUE(layer.end_patch());
    const auto box = layer.patch_box();
    EXPECT_NEAR(box[0], -1, 1e-3);
    EXPECT_NEAR(box[1], 14, 1e-3);
    EXPECT_NEAR(box[2], 31, 1e-2);
    EXPECT_NEAR(box[3], 42, 1e-2);
    layer.begin_patch();
    EXPECT_TRUE(layer.end_patch());
    EXPECT_GT(layer.patch_box()[0], layer.patch_box()[2]);
}

TEST_F(PatchFixture, AClippedPresentDrawsEveryStrokeMeetingTheClipAndLittleElse) {
    // A grid of short lines in two colours, some wide: 40 × 40 of them, 5 units apart.
    std::vector<Item> grid;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            grid.push_back({i * 5.0, j * 5.0, i * 5.0 + 3, j * 5.0 + 1, (i + j) % 2 ? 1.0 : 0.5,
                            j % 3 ? 1.0 : 4.0});
    build(grid);
    const std::array<double, 4> clip{48, 48, 56, 53};
    const auto meets = [&](const Primitive2& p) {
        float a = p[0][0], b = p[0][0], c = p[0][1], d = p[0][1];
        for (const auto& v : p) {
            a = std::min(a, v[0]), b = std::max(b, v[0]), c = std::min(c, v[1]),
            d = std::max(d, v[1]);
        }
        // Vertices are kept relative to the frame's origin, the clip in drawing units.
        const auto o = layer.view();
        return b + o.origin_x >= clip[0] && a + o.origin_x <= clip[2] &&
               d + o.origin_y >= clip[1] && c + o.origin_y <= clip[3];
    };
    std::vector<Shown> expected;
    std::size_t all = 0;
    for (Shown shown : picture()) {
        all += shown.parts.size();
        std::erase_if(shown.parts, [&](const Primitive2& p) { return !meets(p); });
        if (!shown.parts.empty()) expected.push_back(std::move(shown));
    }
    layer.set_clip(clip[0], clip[1], clip[2], clip[3]);
    const auto clipped = picture();
    std::size_t drawn = 0;
    for (const auto& shown : clipped) drawn += shown.parts.size();
    EXPECT_EQ(clipped, expected);
    EXPECT_LT(drawn * 20, all);
    layer.clear_clip();
    EXPECT_EQ(picture().size(), 4u);
}

TEST_F(PatchFixture, ErasingAnUnknownOrAlreadyErasedItemChangesNothing) {
    build(kScene);
    const auto before = picture();
    layer.begin_patch();
    EXPECT_EQ(layer.erase_item(99), 0u);
    EXPECT_EQ(layer.erase_item(kNoItem), 0u);
    EXPECT_TRUE(layer.end_patch());
    EXPECT_EQ(picture(), before);
    // Outside a patch nothing is erased.
    EXPECT_EQ(layer.erase_item(0), 0u);
    EXPECT_EQ(picture(), before);
    layer.begin_patch();
    EXPECT_EQ(layer.erase_item(0), 1u);
    EXPECT_EQ(layer.erase_item(0), 0u);
    EXPECT_TRUE(layer.end_patch());
}

TEST_F(PatchFixture, AnItemWhoseBucketIsFullNeedsARebuild) {
    layer.begin_frame(1, 0, 0, 0, 0, 0);
    for (std::uint32_t i = 0; i < kMaxBatchVertices / 2; ++i) {
        layer.begin_item(i);
        layer.add_segment(0, i, 1, i, 1, 1, 1, 0, 0, 1, 0);
    }
    layer.end_frame();
    layer.begin_patch();
    layer.erase_item(5);
    // The item comes back with more vertices than it gave up: they do not fit.
    layer.begin_item(5);
    layer.add_segment(0, 5, 1, 5, 1, 1, 1, 0, 0, 1, 0);
    layer.add_segment(1, 5, 2, 5, 1, 1, 1, 0, 0, 1, 0);
    EXPECT_FALSE(layer.end_patch());
}

/** Items spread over a wide area in few colours, as a big drawing's buckets hold them. */
std::vector<Item> scattered(std::size_t n) {
    std::vector<Item> items;
    std::uint32_t seed = 11;
    auto r = [&] { return double((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65.536; };
    for (std::size_t i = 0; i < n; ++i) {
        const double x = r(), y = r();
        items.push_back({x, y, x + r() / 100, y + r() / 200, i % 3 ? 1.0 : 0.5, i % 7 ? 1.0 : 4.0,
                         i % 11 ? 0.0 : 2.0});
    }
    return items;
}

TEST_F(PatchFixture, AClippedPresentOfAnIndexedBucketDrawsWhatAFullOneShowsInTheClip) {
    const auto items = scattered(6000);
    const auto o = [&] { return layer.view(); };
    const auto expected_in = [&](const std::array<double, 4>& clip) {
        std::vector<Shown> expected;
        for (Shown shown : picture()) {
            std::erase_if(shown.parts, [&](const Primitive2& p) {
                float a = p[0][0], b = p[0][0], c = p[0][1], d = p[0][1];
                for (const auto& v : p)
                    a = std::min(a, v[0]), b = std::max(b, v[0]), c = std::min(c, v[1]),
                    d = std::max(d, v[1]);
                return !(b + o().origin_x >= clip[0] && a + o().origin_x <= clip[2] &&
                         d + o().origin_y >= clip[1] && c + o().origin_y <= clip[3]);
            });
            if (!shown.parts.empty()) expected.push_back(std::move(shown));
        }
        return expected;
    };
    const std::vector<std::array<double, 4>> clips = {
        {500, 500, 504, 503},      // a few items inside the grid
        {-50, -50, 3, 3},          // over the grid's lower corner and beyond it
        {990, 990, 2000, 2000},    // past the upper corner
        {-100, 300, 1100, 302},    // a strip across every cell of a row
        {-1e9, -1e9, 1e9, 1e9},    // everything
        {3000, 3000, 3001, 3001},  // nothing
    };
    build(items);
    for (int round = 0; round < 2; ++round) {
        for (const auto& clip : clips) {
            const auto expected = expected_in(clip);
            layer.set_clip(clip[0], clip[1], clip[2], clip[3]);
            EXPECT_EQ(picture(), expected) << clip[0] << "," << clip[1] << " round " << round;
            layer.clear_clip();
        }
        // The second round after a patch that moved items across the drawing: their new strokes
        // lie past what the index was made from.
        layer.begin_patch();
        for (std::uint32_t id : {5u, 42u, 777u, 4000u}) {
            layer.erase_item(id);
            Item moved = items[id];
            moved.x1 = 501 + id % 3, moved.x2 = moved.x1 + 1, moved.y1 = moved.y2 = 501;
            emit(id, moved);
        }
        ASSERT_TRUE(layer.end_patch());
    }
}

TEST_F(PatchFixture, AnEditInsideABucketSplitByItsSizeOrByAreaKeepsTheRebuildsDrawOrder) {
    // More items of one look than a batch takes: the look fills a bucket and goes on in a second,
    // drawn after a bucket of another look opened in between.
    std::vector<Item> items;
    const std::size_t full = kMaxBatchVertices / 2;
    for (std::size_t i = 0; i < full + 50; ++i)
        items.push_back({double(i % 1000), double(i / 1000), double(i % 1000) + 0.5,
                         double(i / 1000) + 0.5, i == full / 2 ? 0.5 : 1.0});
    struct Edit {
        const char* what;
        std::uint32_t id;
        Item item;
    };
    const std::vector<Edit> edits = {
        {"an item of the full bucket", 10, {10, 3, 11, 3, 1}},
        {"an item of the bucket that follows it", std::uint32_t(full + 20), {7, 7, 8, 8, 1}},
        {"the item of the other look between them", std::uint32_t(full / 2), {9, 9, 10, 9, 0.5}},
    };
    for (const Edit& e : edits) {
        build(items);
        const std::array<double, 4> clip{0, 0, 20, 20};
        layer.set_clip(clip[0], clip[1], clip[2], clip[3]);
        layer.present();  // the clip index is made from the built frame
        layer.clear_clip();
        layer.begin_patch();
        layer.erase_item(e.id);
        emit(e.id, e.item);
        const bool exact = layer.end_patch();
        if (e.id == 10) {
            // The full bucket has no room for the item's new strokes: only a rebuild shows it.
            EXPECT_FALSE(exact) << e.what;
            continue;
        }
        ASSERT_TRUE(exact) << e.what;
        const auto patched = picture();
        layer.set_clip(clip[0], clip[1], clip[2], clip[3]);
        const auto patched_clip = picture();
        layer.clear_clip();
        auto edited = items;
        edited[e.id] = e.item;
        build(edited);
        EXPECT_EQ(patched, picture()) << e.what;
        layer.set_clip(clip[0], clip[1], clip[2], clip[3]);
        EXPECT_EQ(patched_clip, picture()) << e.what;
        layer.clear_clip();
    }
}

TEST_F(PatchFixture, APatchUploadsOnlyTheVerticesItChanged) {
    const auto items = scattered(3000);
    build(items);
    layer.present();
    const std::size_t built = device->uploaded_floats;
    ASSERT_GT(built, 0u);
    struct Edit {
        const char* what;
        std::uint32_t id;
        Item item;
        std::size_t floats;  // erased in place and appended
    };
    const std::vector<Edit> edits = {
        {"a thin line moved", 1, {3, 1, 13, 1, 1}, 2 * 2 + 2 * 2},
        {"a thin line moved again", 1, {4, 1, 14, 1, 1}, 2 * 2 + 2 * 2},
        {"a wide line moved", 7, {20, 20, 30, 20, 1, 4}, 54 * 2 + 54 * 2},
    };
    for (const Edit& e : edits) {
        const std::size_t before = device->uploaded_floats;
        layer.begin_patch();
        layer.erase_item(e.id);
        emit(e.id, e.item);
        ASSERT_TRUE(layer.end_patch()) << e.what;
        layer.present();
        EXPECT_EQ(device->uploaded_floats - before, e.floats) << e.what;
        std::size_t partial = 0;
        for (const auto& d : device->draws) partial += !d.ranges.empty();
        EXPECT_EQ(partial, 1u) << e.what;
        // Nothing goes up again when the frame is shown once more.
        const std::size_t after = device->uploaded_floats;
        layer.present();
        EXPECT_EQ(device->uploaded_floats, after) << e.what;
    }
    auto edited = items;
    for (const Edit& e : edits) edited[e.id] = e.item;
    const auto patched = picture();
    build(edited);
    EXPECT_EQ(patched, picture());
}

}  // namespace
}  // namespace cad::gl
