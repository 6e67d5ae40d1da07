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
 * segments, a word's glyphs) as the layer adds them, and the chunks are filed in a uniform grid
 * over the batch at the first clipped draw. Chunks made after the grid (a patch appends an item)
 * are read by every query, until they are many and the grid is made again. Primitives the layer
 * did not note are gathered from the vertices when a query meets them. Vertices changed in place
 * must stay inside their chunk's box: a patch only collapses an erased item onto one of its own
 * vertices, which does.
 */
class ClipIndex {
public:
    using Box = std::array<float, 4>;

    /** Forgets everything: the next query indexes the batch afresh. */
    void clear() { *this = ClipIndex{}; }

    /**
     * Chunks grow no wider or taller than this (drawing units), so that a chunk is about what a
     * small clip meets; none set, the first query takes a share of the batch's extent.
     */
    void set_limit(float limit) { limit_ = limit > 0 ? limit : 0; }

    /**
     * Notes primitives [first, end) of the batch, just added, lying in `box`. Primitives noted out
     * of turn are ignored (the query gathers them from the vertices).
     */
    void note(std::size_t first, std::size_t end, const Box& box) {
        if (first != indexed_ || end <= first || limit_ == 0) return;
        add(first, end, box);
    }

    /**
     * Calls `draw(first, count)` (in vertices) for the runs of consecutive primitives of `floats`
     * whose box meets `clip` (min x, min y, max x, max y), in their order, as few runs as they
     * make. The pixels inside the clip are those a draw of everything gives.
     */
    template <class Draw>
    void draw(const std::vector<float>& floats, std::size_t stride, std::size_t per,
              const std::array<double, 4>& clip, Draw&& draw) {
        const std::size_t step = stride * per, total = floats.size() / step;
        if (total < indexed_) clear();
        if (limit_ == 0) limit_ = share_of_extent(floats, stride, per, total);
        if (total > indexed_) gather(floats, step, stride, per, total);
        if (firsts_.size() - gridded_ > kMaxLoose + firsts_.size() / 8 || (grid_ == 0 && total))
            make_grid();
        const float x0 = float(clip[0]), y0 = float(clip[1]), x1 = float(clip[2]),
                    y1 = float(clip[3]);
        found_.clear();
        if (grid_ > 0) {
            // A clip beyond the grid reads its edge cells, which is more than it needs, never less.
            const int c0 = clamp_cell(x0, gx0_), c1 = clamp_cell(x1, gx0_);
            const int r0 = clamp_cell(y0, gy0_), r1 = clamp_cell(y1, gy0_);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    const std::size_t at = std::size_t(r) * grid_ + std::size_t(c);
                    found_.insert(found_.end(), cells_.begin() + cell_start_[at],
                                  cells_.begin() + cell_start_[at + 1]);
                }
        }
        found_.insert(found_.end(), wide_.begin(), wide_.end());
        for (std::size_t k = gridded_; k < firsts_.size(); ++k) found_.push_back(std::uint32_t(k));
        std::sort(found_.begin(), found_.end());
        found_.erase(std::unique(found_.begin(), found_.end()), found_.end());
        std::size_t start = 0, run = 0;
        for (const std::uint32_t k : found_) {
            const Box& b = boxes_[k];
            if (!(b[2] >= x0 && b[0] <= x1 && b[3] >= y0 && b[1] <= y1)) continue;
            const std::size_t end = k + 1 < firsts_.size() ? firsts_[k + 1] : indexed_;
            for (std::size_t i = firsts_[k]; i < end; ++i) {
                const Box p = box_of(floats.data() + i * step, stride, per);
                if (!(p[2] >= x0 && p[0] <= x1 && p[3] >= y0 && p[1] <= y1)) continue;
                if (run && start + run == i) {
                    ++run;
                    continue;
                }
                if (run) draw(start * per, run * per);
                start = i, run = 1;
            }
        }
        if (run) draw(start * per, run * per);
    }

    /** Chunks held, and those read by every query (wide ones and those made since the grid). */
    std::size_t chunks() const { return firsts_.size(); }
    std::size_t loose() const { return wide_.size() + firsts_.size() - gridded_; }

    static Box box_of(const float* p, std::size_t stride, std::size_t per) {
        Box b{p[0], p[1], p[0], p[1]};
        for (std::size_t v = 1; v < per; ++v) {
            b[0] = std::min(b[0], p[v * stride]), b[1] = std::min(b[1], p[v * stride + 1]);
            b[2] = std::max(b[2], p[v * stride]), b[3] = std::max(b[3], p[v * stride + 1]);
        }
        return b;
    }

private:
    /** A chunk holds at most this many primitives. */
    static constexpr std::size_t kChunkPrimitives = 64;
    static constexpr std::size_t kMaxLoose = 4096;
    /** A chunk over more cells than this is read by every query rather than filed in each. */
    static constexpr std::size_t kMaxCells = 16;
    static constexpr std::size_t kGridLimit = 512;

    int clamp_cell(float v, float origin) const {
        const float at = std::floor((v - origin) / cell_);
        return at > 0 ? int(std::min(at, float(grid_ - 1))) : 0;
    }

    /** Adds primitives [first, end) in `box` to the last chunk when it has room, else a new one. */
    void add(std::size_t first, std::size_t end, const Box& box) {
        if (firsts_.size() > gridded_ &&
            first - firsts_.back() + (end - first) <= kChunkPrimitives) {
            Box& b = boxes_.back();
            const Box u{std::min(b[0], box[0]), std::min(b[1], box[1]), std::max(b[2], box[2]),
                        std::max(b[3], box[3])};
            // NaN spans fail the test, so a chunk never grows around a vertex without place.
            if (u[2] - u[0] <= limit_ && u[3] - u[1] <= limit_) {
                b = u;
                indexed_ = end;
                return;
            }
        }
        firsts_.push_back(std::uint32_t(first));
        boxes_.push_back(box);
        indexed_ = end;
    }

    /** Chunks the primitives from `indexed_` to `total` from their vertices. */
    void gather(const std::vector<float>& floats, std::size_t step, std::size_t stride,
                std::size_t per, std::size_t total) {
        for (std::size_t i = indexed_; i < total; ++i)
            add(i, i + 1, box_of(floats.data() + i * step, stride, per));
    }

    /** About a sixteenth of the batch's extent, for chunks of a batch the layer gave no limit. */
    static float share_of_extent(const std::vector<float>& floats, std::size_t stride,
                                 std::size_t per, std::size_t total) {
        float lo_x = std::numeric_limits<float>::infinity(), lo_y = lo_x;
        float hi_x = -lo_x, hi_y = -lo_x;
        for (std::size_t i = 0; i < total * per; ++i) {
            const float x = floats[i * stride], y = floats[i * stride + 1];
            if (!(std::isfinite(x) && std::isfinite(y))) continue;
            lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
            lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
        }
        const float span = lo_x <= hi_x ? std::max(hi_x - lo_x, hi_y - lo_y) : 0;
        return span > 0 ? span / 16 : 1;
    }

    /** Files every chunk but the last (which may still grow) in a grid over their extent. */
    void make_grid() {
        gridded_ = firsts_.empty() ? 0 : firsts_.size() - 1;
        wide_.clear();
        float lo_x = std::numeric_limits<float>::infinity(), lo_y = lo_x;
        float hi_x = -lo_x, hi_y = -lo_x;
        for (std::size_t k = 0; k < gridded_; ++k) {
            const Box& b = boxes_[k];
            if (!(std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) &&
                  std::isfinite(b[3])))
                continue;
            lo_x = std::min(lo_x, b[0]), lo_y = std::min(lo_y, b[1]);
            hi_x = std::max(hi_x, b[2]), hi_y = std::max(hi_y, b[3]);
        }
        if (!(lo_x <= hi_x)) lo_x = hi_x = lo_y = hi_y = 0;
        const double span = std::max({double(hi_x) - lo_x, double(hi_y) - lo_y, 1e-6});
        // About four chunks a cell for chunks spread evenly, cells no smaller than a chunk.
        grid_ =
            std::clamp<std::size_t>(std::size_t(std::sqrt(double(gridded_) / 4.0)), 1, kGridLimit);
        grid_ = std::clamp<std::size_t>(std::min<double>(double(grid_), span / limit_), 1, grid_);
        gx0_ = lo_x, gy0_ = lo_y;
        cell_ = float(span / double(grid_));
        if (!(cell_ > 0)) cell_ = 1;
        const std::size_t cells = grid_ * grid_;
        cell_start_.assign(cells + 1, 0);
        // Twice over the chunks: count each cell's entries, then fill them in place.
        auto walk = [&](auto&& file) {
            for (std::size_t k = 0; k < gridded_; ++k) {
                const Box& b = boxes_[k];
                if (!(b[0] <= b[2] && b[1] <= b[3])) {
                    file(k, -1, -1, -1, -1);
                    continue;
                }
                file(k, clamp_cell(b[0], gx0_), clamp_cell(b[2], gx0_), clamp_cell(b[1], gy0_),
                     clamp_cell(b[3], gy0_));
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
                wide_.push_back(std::uint32_t(k));
                return;
            }
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    cells_[next[std::size_t(r) * grid_ + c]++] = std::uint32_t(k);
        });
    }

    /** First primitive and box of each chunk. */
    std::vector<std::uint32_t> firsts_;
    std::vector<Box> boxes_;
    /** Primitives gathered into chunks. */
    std::size_t indexed_ = 0;
    float limit_ = 0;
    /** The grid: `grid_` cells a side from (gx0_, gy0_), over the first `gridded_` chunks. */
    std::size_t grid_ = 0;
    std::size_t gridded_ = 0;
    float gx0_ = 0, gy0_ = 0, cell_ = 1;
    /** The chunks of each cell: those of cell i run from cell_start_[i] to cell_start_[i + 1]. */
    std::vector<std::uint32_t> cell_start_;
    std::vector<std::uint32_t> cells_;
    std::vector<std::uint32_t> wide_;
    std::vector<std::uint32_t> found_;
};

}  // namespace cad::gl
