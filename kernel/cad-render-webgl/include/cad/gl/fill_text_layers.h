// The fill layer (solid triangles batched by colour, ordered against strokes by epochs and a
// barrier) and the text layer (signed-distance-field glyph quads from the page's atlas), both on
// the stroke layer's context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/gl/clip_index.h"
#include "cad/gl/gl_device.h"
#include "cad/gl/stroke_layer.h"

namespace cad::gl {

inline constexpr int kFillStride = 6;
inline constexpr int kTextStride = 9;

struct FillBucket {
    std::string key;
    std::vector<float> vertices;
    std::uint32_t epoch = 0;
    bool sealed = false;
    GpuCopy gpu{};
};

class WebGlFillLayer {
public:
    WebGlFillLayer(std::shared_ptr<GlDevice> device, double width, double height);
    ~WebGlFillLayer() { free_buffers(); }
    WebGlFillLayer(const WebGlFillLayer&) = delete;
    WebGlFillLayer& operator=(const WebGlFillLayer&) = delete;

    void resize(double w, double h) { view_.resize(w, h); }
    void set_view(double scale, double offset_x, double offset_y) {
        view_.set(scale, offset_x, offset_y);
    }
    void begin_frame(double scale, double offset_x, double offset_y);
    void add_triangle(double x1, double y1, double x2, double y2, double x3, double y3, double r,
                      double g, double b, double a);
    /** The callback is called by every bump_epoch; whatever it throws is dropped. */
    void attach_barrier(std::function<void()> barrier) { barrier_ = std::move(barrier); }
    void bump_epoch();
    std::uint32_t end_frame();
    std::uint32_t present();
    std::uint32_t present_epoch(std::uint32_t epoch);
    std::uint32_t max_epoch() const;
    void finish_deferred() { in_frame_ = false; }
    void reset_stats() { draw_calls_ = vertices_drawn_ = 0; }
    std::uint32_t draw_call_count() const { return draw_calls_; }
    std::uint32_t triangle_count() const;
    bool has_geometry() const;
    bool is_context_lost() const { return device_->context_lost(); }
    void free_resources();

    const std::vector<FillBucket>& buckets() const { return buckets_; }

private:
    void draw_bucket(FillBucket& bucket);
    void free_buffers();

    std::shared_ptr<GlDevice> device_;
    int program_ = 0;
    RetainedBuffers gpu_;
    bool program_live_ = false;
    LayerView view_;
    std::vector<FillBucket> buckets_;
    std::unordered_map<std::string, std::size_t> open_;
    std::function<void()> barrier_;
    std::uint32_t draw_calls_ = 0;
    std::uint32_t vertices_drawn_ = 0;
    std::uint32_t epoch_ = 0;
    bool in_frame_ = false;
};

class WebGlTextLayer {
public:
    WebGlTextLayer(std::shared_ptr<GlDevice> device, double width, double height);
    ~WebGlTextLayer() { free_buffers(); }
    WebGlTextLayer(const WebGlTextLayer&) = delete;
    WebGlTextLayer& operator=(const WebGlTextLayer&) = delete;

    void resize(double w, double h) { view_.resize(w, h); }
    void set_view(double scale, double offset_x, double offset_y) {
        view_.set(scale, offset_x, offset_y);
    }
    void begin_frame(double scale, double offset_x, double offset_y);
    void upload_atlas(const std::uint8_t* bytes, std::size_t count, std::uint32_t width,
                      std::uint32_t height);
    /** An axis-aligned glyph quad between two corners. */
    void add_glyph(double x0, double y0, double x1, double y1, double u0, double v0, double u1,
                   double v1, double r, double g, double b, double a, double px_per_em);
    /**
     * A glyph quad through four corners (lower left, lower right, upper right, upper left), so
     * that the text of rotated, slanted or mirrored items turns with them.
     */
    void add_glyph_quad(const double (&corners)[8], double u0, double v0, double u1, double v1,
                        double r, double g, double b, double a, double px_per_em);
    std::uint32_t end_frame();
    std::uint32_t present();
    /** Limits what present draws to the glyphs meeting a drawing-unit box, as the stroke layer's.
     */
    void set_clip(double x0, double y0, double x1, double y1) {
        clip_ = {x0 - view_.origin_x, y0 - view_.origin_y, x1 - view_.origin_x,
                 y1 - view_.origin_y};
        clipped_ = true;
    }
    void clear_clip() { clipped_ = false; }
    std::uint32_t glyph_count() const { return glyph_count_; }
    std::uint32_t vertex_count() const { return vertices_drawn_; }
    std::uint32_t draw_call_count() const { return draw_calls_; }
    bool has_geometry() const;
    bool is_context_lost() const { return device_->context_lost(); }
    bool atlas_ready() const { return atlas_ready_; }
    void free_resources();

private:
    void draw_glyphs();
    void free_buffers();

    std::shared_ptr<GlDevice> device_;
    int program_ = 0;
    RetainedBuffers gpu_;
    bool program_live_ = false;
    LayerView view_;
    /** Batches of glyph vertices; a batch never exceeds the vertex limit of one draw call. */
    std::vector<std::vector<float>> batches_;
    /** The GPU copy of each batch, by index. */
    std::vector<GpuCopy> batch_gpu_;
    /** Where each batch's glyphs lie, made at its first clipped draw. */
    std::vector<ClipIndex> batch_index_;
    std::uint32_t atlas_width_ = 0;
    std::uint32_t atlas_height_ = 0;
    std::uint32_t draw_calls_ = 0;
    std::uint32_t vertices_drawn_ = 0;
    std::uint32_t glyph_count_ = 0;
    std::array<double, 4> clip_{};
    bool clipped_ = false;
    bool atlas_ready_ = false;
    bool in_frame_ = false;
};

}  // namespace cad::gl
