// The walks over a layer's buckets that the stroke and fill layers share: drawing one epoch's
// buckets in order, the last epoch used, and whether anything is held at all.
#pragma once

#include <algorithm>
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
