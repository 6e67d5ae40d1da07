// A small renderer of its own context that draws a fixed test scene under a view that pans,
// zooms about a point and rotates, and converts single coordinates between screen and drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cad/gl/gl_device.h"

namespace cad::gl {

/**
 * A failure of the test renderer: building its program or drawing the scene, with the device's
 * failure (none when the draw failed otherwise) and its detail (an info log, the failed draw's
 * text). The binding layer words it in the user's language; what() is a developer's text.
 */
struct RendererError : std::runtime_error {
    enum class Stage { build_program, draw };
    RendererError(Stage stage_, std::optional<GlFailure> failure_, std::string detail_);
    Stage stage;
    std::optional<GlFailure> failure;
    std::string detail;
};

class WebGlRenderer {
public:
    /** Throws RendererError (build_program) when its program cannot be built. */
    WebGlRenderer(std::shared_ptr<GlDevice> device, double width, double height);

    void resize(std::uint32_t w, std::uint32_t h);
    void pan(double dx, double dy);
    void zoom(double factor);
    void zoom_at(double x, double y, double factor);
    void rotate_view(double angle) { rotation_ += angle; }
    double screen_to_world_x(double sx) const;
    double screen_to_world_y(double sy) const;
    double world_to_screen_x(double x) const;
    double world_to_screen_y(double y) const;
    /** Draws the scene; throws RendererError (draw) on a drawing error. */
    void draw_test_scene();
    std::uint32_t draw_call_count() const { return draw_calls_; }
    std::uint32_t total_vertex_count() const { return vertices_drawn_; }
    void reset_stats() { draw_calls_ = vertices_drawn_ = 0; }

    double scale() const { return scale_; }
    double offset_x() const { return offset_x_; }
    double offset_y() const { return offset_y_; }
    /** Screen point of a drawing point under the full view mapping, rotation included. */
    std::array<double, 2> to_screen(double x, double y) const;

private:
    void add_segment(std::array<double, 2> p, std::array<double, 2> q,
                     const std::array<float, 4>& color);
    void flush();

    std::shared_ptr<GlDevice> device_;
    int program_ = 0;
    double scale_ = 1;
    double offset_x_ = 0;
    double offset_y_ = 0;
    double rotation_ = 0;
    double width_ = 1;
    double height_ = 1;
    std::vector<float> positions_;
    std::vector<float> colors_;
    std::uint32_t draw_calls_ = 0;
    std::uint32_t vertices_drawn_ = 0;
};

}  // namespace cad::gl
