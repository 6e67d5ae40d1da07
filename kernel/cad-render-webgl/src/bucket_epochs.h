// The walks over a layer's buckets that the stroke and fill layers share: drawing one epoch's
// buckets in order, the last epoch used, and whether anything is held at all.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace cad::gl {

/** Draws the non-empty buckets of one epoch in the order they were opened; returns how many. */
template <class Bucket, class Draw>
std::uint32_t draw_epoch(std::vector<Bucket>& buckets, std::uint32_t epoch, Draw&& draw) {
    std::uint32_t drawn = 0;
    for (Bucket& bucket : buckets) {
        if (bucket.epoch != epoch || bucket.vertices.empty()) continue;
        draw(bucket);
        ++drawn;
    }
    return drawn;
}

/**
 * Draws only the primitives of `floats` (`per` vertices of `stride` floats each, positions first)
 * whose box meets `clip` (min x, min y, max x, max y), in their order, as few runs of
 * consecutive ones; `draw(first, count)` draws `count` vertices from vertex `first`. The pixels
 * inside the clip are those a draw of everything gives.
 */
template <class Draw>
void draw_clipped(const std::vector<float>& floats, std::size_t stride, std::size_t per,
                  const std::array<double, 4>& clip, Draw&& draw) {
    const std::size_t step = stride * per, total = floats.size() / step;
    const float x0 = float(clip[0]), y0 = float(clip[1]), x1 = float(clip[2]), y1 = float(clip[3]);
    std::size_t start = 0, run = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const float* p = floats.data() + i * step;
        float a = p[0], b = p[0], c = p[1], d = p[1];
        for (std::size_t k = 1; k < per; ++k) {
            a = std::min(a, p[k * stride]), b = std::max(b, p[k * stride]);
            c = std::min(c, p[k * stride + 1]), d = std::max(d, p[k * stride + 1]);
        }
        if (b >= x0 && a <= x1 && d >= y0 && c <= y1) {
            if (run == 0) start = i;
            ++run;
        } else if (run) {
            draw(start * per, run * per);
            run = 0;
        }
    }
    if (run) draw(start * per, run * per);
}

template <class Bucket>
std::uint32_t last_epoch(const std::vector<Bucket>& buckets) {
    std::uint32_t m = 0;
    for (const Bucket& bucket : buckets) m = std::max(m, bucket.epoch);
    return m;
}

template <class Bucket>
bool holds_vertices(const std::vector<Bucket>& buckets) {
    return std::any_of(buckets.begin(), buckets.end(),
                       [](const Bucket& b) { return !b.vertices.empty(); });
}

}  // namespace cad::gl
