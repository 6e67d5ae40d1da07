// A spatial index over one batch of primitives, so that a clipped draw of a big frame visits the
// primitives near the clip instead of every vertex the batch holds.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace cad::gl {

/**
 * Consecutive primitives of a batch are gathered into chunks that stay small in space (an item's
 * segments, a word's glyphs), and the chunks are filed in a uniform grid over the batch. A batch
 * that grows after the index was made (a patch appends an item) has its new chunks kept on a
 * short list that every query reads, until they are many and the grid is made again. Vertices
 * changed in place must stay inside their chunk's box: a patch only collapses an erased item onto
 * one of its own vertices, which does.
 */
class ClipIndex {
public:
    /** Forgets everything: the next query indexes the batch afresh. */
    void clear() { *this = ClipIndex{}; }

    /**
     * Calls `draw(first, count)` (in vertices) for the runs of consecutive primitives of `floats`
     * whose box meets `clip` (min x, min y, max x, max y), in their order, as few runs as they
     * make. The pixels inside the clip are those a draw of everything gives.
     */
    template <class Draw>
    void draw(const std::vector<float>& floats, std::size_t stride, std::size_t per,
              const std::array<double, 4>& clip, Draw&& draw) {
        const std::size_t step = stride * per, total = floats.size() / step;
        if (total < indexed_ || (grid_ == 0 && total > 0) ||
            loose_.size() > kMaxLoose + chunks() / 8)
            build(floats, step, stride, per, total);
        else if (total > indexed_)
            chunk(floats, step, stride, per, total, true);
        const float x0 = float(clip[0]), y0 = float(clip[1]), x1 = float(clip[2]),
                    y1 = float(clip[3]);
        found_.clear();
        if (grid_ > 0) {
            // A clip beyond the grid reads its edge cells, which is more than it needs, never less.
            const int c0 = clamp_cell(x0, gx0_, cell_w_), c1 = clamp_cell(x1, gx0_, cell_w_);
            const int r0 = clamp_cell(y0, gy0_, cell_h_), r1 = clamp_cell(y1, gy0_, cell_h_);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const std::size_t at = std::size_t(r) * grid_ + std::size_t(c);
                    found_.insert(found_.end(), cells_.begin() + cell_start_[at],
                                  cells_.begin() + cell_start_[at + 1]);
                }
        }
        found_.insert(found_.end(), loose_.begin(), loose_.end());
        std::sort(found_.begin(), found_.end());
        found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
        std::size_t start = 0, run = 0;
        for (const std::uint32_t k : found_) {
            const auto& b = boxes_[k];
            if (!(b[2] >= x0 && b[0] <= x1 && b[3] >= y0 && b[1] <= y1)) continue;
            const std::size_t end = k + 1 < firsts_.size() ? firsts_[k + 1] : indexed_;
            for (std::size_t i = firsts_[k]; i < end; ++i) {
                const float* p = floats.data() + i * step;
                float a = p[0], bx = p[0], c = p[1], d = p[1];
                for (std::size_t v = 1; v < per; ++v) {
                    a = std::min(a, p[v * stride]), bx = std::max(bx, p[v * stride]);
                    c = std::min(c, p[v * stride + 1]), d = std::max(d, p[v * stride + 1]);
                }
                if (bx >= x0 && a <= x1 && d >= y0 && c <= y1) {
                    if (run && start + run == i) {
                        ++run;
                        continue;
                    }
                    if (run) draw(start * per, run * per);
                    start = i, run = 1;
                }
            }
        }
        if (run) draw(start * per, run * per);
    }

    /** Chunks held, and those read by every query (wide ones and those added since the grid). */
    std::size_t chunks() const { return firsts_.size(); }
    std::size_t loose() const { return loose_.size(); }

private:
    /** A chunk holds at most this many primitives. */
    static constexpr std::size_t kChunkPrimitives = 64;
    static constexpr std::size_t kMaxLoose = 4096;
    /** A chunk over more cells than this is read by every query rather than filed in each. */
    static constexpr std::size_t kMaxCells = 16;

    static int cell(float v, float origin, float size) {
        const float at = std::floor((v - origin) / size);
        return at > 0 ? int(std::min(at, float(kGridLimit))) : 0;
    }
    int clamp_cell(float v, float origin, float size) const {
        return std::min(cell(v, origin, size), int(grid_) - 1);
    }
    static constexpr std::size_t kGridLimit = 512;

    template <class P>
    static std::array<float, 4> box_of(const P* p, std::size_t stride, std::size_t per) {
        std::array<float, 4> b{p[0], p[1], p[0], p[1]};
        for (std::size_t v = 1; v < per; ++v) {
            b[0] = std::min(b[0], p[v * stride]), b[1] = std::min(b[1], p[v * stride + 1]);
            b[2] = std::max(b[2], p[v * stride]), b[3] = std::max(b[3], p[v * stride + 1]);
        }
        return b;
    }

    /**
     * Gathers the primitives from `indexed_` to `total` into chunks no wider or taller than the
     * limit; `loose` files them on the short list instead of in the grid.
     */
    void chunk(const std::vector<float>& floats, std::size_t step, std::size_t stride,
               std::size_t per, std::size_t total, bool loose) {
        std::array<float, 4> box{};
        std::size_t count = 0;
        for (std::size_t i = indexed_; i < total; ++i) {
            const auto b = box_of(floats.data() + i * step, stride, per);
            if (count > 0) {
                const std::array<float, 4> u{std::min(box[0], b[0]), std::min(box[1], b[1]),
                                             std::max(box[2], b[2]), std::max(box[3], b[3])};
                // NaN spans fail the test, so a chunk never grows around a vertex without place.
                if (count < kChunkPrimitives && u[2] - u[0] <= limit_ && u[3] - u[1] <= limit_) {
                    box = u;
                    ++count;
                    continue;
                }
                boxes_.push_back(box);
                if (loose) loose_.push_back(std::uint32_t(boxes_.size() - 1));
            }
            firsts_.push_back(std::uint32_t(i));
            box = b;
            count = 1;
        }
        if (count > 0) {
            boxes_.push_back(box);
            if (loose) loose_.push_back(std::uint32_t(boxes_.size() - 1));
        }
        indexed_ = total;
    }

    void build(const std::vector<float>& floats, std::size_t step, std::size_t stride,
               std::size_t per, std::size_t total) {
        clear();
        if (total == 0) return;
        float lo_x = std::numeric_limits<float>::infinity(), lo_y = lo_x;
        float hi_x = -lo_x, hi_y = -lo_x;
        for (std::size_t i = 0; i < total * per; ++i) {
            const float x = floats[i * stride], y = floats[i * stride + 1];
            if (!(std::isfinite(x) && std::isfinite(y))) continue;
            lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
            lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
        }
        if (!(lo_x <= hi_x)) lo_x = hi_x = lo_y = hi_y = 0;
        const double span = std::max({double(hi_x) - lo_x, double(hi_y) - lo_y, 1e-6});
        // About four chunks a cell for primitives spread evenly; a chunk at most a cell wide.
        const std::size_t side = std::clamp<std::size_t>(
            std::size_t(std::sqrt(double(total) / (4.0 * 4.0))), 1, kGridLimit);
        limit_ = float(span / double(side));
        chunk(floats, step, stride, per, total, false);
        grid_ = side;
        gx0_ = lo_x, gy0_ = lo_y;
        cell_w_ = cell_h_ = limit_;
        const std::size_t cells = grid_ * grid_;
        cell_start_.assign(cells + 1, 0);
        // Twice over the chunks: count each cell's entries, then fill them in place.
        auto walk = [&](auto&& file) {
            for (std::size_t k = 0; k < boxes_.size(); ++k) {
                const auto& b = boxes_[k];
                if (!(b[0] <= b[2] && b[1] <= b[3])) {
                    file(k, -1, -1, -1, -1);
                    continue;
                }
                const int c0 = clamp_cell(b[0], gx0_, cell_w_),
                          c1 = clamp_cell(b[2], gx0_, cell_w_);
                const int r0 = clamp_cell(b[1], gy0_, cell_h_),
                          r1 = clamp_cell(b[3], gy0_, cell_h_);
                file(k, c0, c1, r0, r1);
            }
        };
        auto wide = [](int c0, int c1, int r0, int r1) {
            return c0 < 0 || std::size_t(c1 - c0 + 1) * std::size_t(r1 - r0 + 1) > kMaxCells;
        };
        walk([&](std::size_t, int c0, int c1, int r0, int r1) {
            if (wide(c0, c1, r0, r1)) return;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) ++cell_start_[std::size_t(r) * grid_ + c + 1];
        });
        for (std::size_t at = 0; at < cells; ++at) cell_start_[at + 1] += cell_start_[at];
        cells_.resize(cell_start_[cells]);
        std::vector<std::uint32_t> next(cell_start_.begin(), cell_start_.end() - 1);
        walk([&](std::size_t k, int c0, int c1, int r0, int r1) {
            if (wide(c0, c1, r0, r1)) {
                loose_.push_back(std::uint32_t(k));
                return;
            }
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    cells_[next[std::size_t(r) * grid_ + c]++] = std::uint32_t(k);
        });
    }

    /** First primitive and box of each chunk. */
    std::vector<std::uint32_t> firsts_;
    std::vector<std::array<float, 4>> boxes_;
    std::size_t indexed_ = 0;
    float limit_ = 0;
    std::size_t grid_ = 0;
    float gx0_ = 0, gy0_ = 0, cell_w_ = 1, cell_h_ = 1;
    /** The chunks of each cell: those of cell i run from cell_start_[i] to cell_start_[i + 1]. */
    std::vector<std::uint32_t> cell_start_;
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint32_t> loose_;
    std::vector<std::uint32_t> found_;
};

}  // namespace cad::gl
