// The test renderer: view mapping, zoom about a fixed point, chord counts by on-screen radius and
// one batched line draw.
#include "cad/gl/test_renderer.h"

#include <cmath>
#include <numbers>
#include <string>

namespace cad::gl {

namespace {

// Collects coloured line segments in screen pixels and draws them as one batch. to_screen applies
// the view before a segment is stored, so pan and zoom affect only segments added afterwards.
// flush interleaves positions and colours, maps pixels to clip space and empties the lists once
// the draw has succeeded. draw_test_scene runs the whole path and reports failures of its final
// draw as RendererError.
constexpr const char* kLineVertex = R"(#version 300 es
precision highp float;
in vec2 a_position;
in vec4 a_color;
uniform mat3 u_projection;
out vec4 v_color;
out vec2 v_position;
void main() {
  vec3 pos = u_projection * vec3(a_position, 1.0);
  gl_Position = vec4(pos.x, pos.y, 0.0, 1.0);
  v_color = a_color;
  v_position = a_position;
}
)";

constexpr const char* kLineFragment = R"(#version 300 es
precision highp float;
in vec4 v_color;
out vec4 fragColor;
void main() {
  fragColor = v_color;
}
)";

// Counts floats, four to a segment. The first multiple of four to reach it is 131072, so a flush
// comes after 32768 segments, just when both reserved lists are full.
constexpr std::size_t kPositionLimit = 131069;

// The bounds are exclusive: a radius of exactly 50 pixels gets 16 chords, one slightly larger gets
// 32.
int chords_for(double screen_radius) {
    if (screen_radius > 200) return 64;
    if (screen_radius > 50) return 32;
    if (screen_radius > 10) return 16;
    return 8;
}

}  // namespace

// The base class is built first, so the message still reads detail_ before the last initializer
// moves it away.
RendererError::RendererError(Stage stage_, std::optional<GlFailure> failure_, std::string detail_)
    : std::runtime_error((stage_ == Stage::draw ? "draw failed: " : "program build failed: ") +
                         detail_),
      stage(stage_),
      failure(failure_),
      detail(std::move(detail_)) {}

WebGlRenderer::WebGlRenderer(std::shared_ptr<GlDevice> device, double width, double height)
    : device_(std::move(device)), width_(width), height_(height) {
    positions_.reserve(131072);
    colors_.reserve(262144);
    // Six floats per vertex, the position at 0 and the colour at 2, which is the order flush
    // writes.
    ProgramSource source{kLineVertex, kLineFragment, {{"a_position", 2, 0}, {"a_color", 4, 2}}, 6};
    source.transform_uniform = "u_projection";
    try {
        program_ = device_->make_program(source);
    } catch (const GlError& e) {
        throw RendererError(RendererError::Stage::build_program, e.kind, e.detail);
    }
    device_->set_blending();
    device_->set_line_width(1.5f);
}

void WebGlRenderer::resize(std::uint32_t w, std::uint32_t h) {
    width_ = w;
    height_ = h;
    device_->set_viewport(static_cast<int>(w), static_cast<int>(h));
}

void WebGlRenderer::pan(double dx, double dy) {
    offset_x_ += dx;
    offset_y_ += dy;
}

void WebGlRenderer::zoom(double factor) { zoom_at(width_ / 2, height_ / 2, factor); }

// Keeps the drawing point under x, y in place: with offset 0 and scale 1, doubling at x = 100
// moves the offset to -100, and -100 + 2 * 100 is 100 again. Both offsets need the old scale, so
// scale_ is written last.
void WebGlRenderer::zoom_at(double x, double y, double factor) {
    const double s = scale_, next = s * factor;
    offset_x_ = x - next * (x - offset_x_) / s;
    offset_y_ = y - next * (y - offset_y_) / s;
    scale_ = next;
}

// Undoes to_screen for a point on the screen's top row, as no sy is given. The row matters only
// when the view is rotated.
double WebGlRenderer::screen_to_world_x(double sx) const {
    const double a = (sx - offset_x_) / scale_, b = offset_y_ / scale_;
    return a * std::cos(rotation_) + b * std::sin(rotation_);
}

// The counterpart for y, taken on the screen's left column.
double WebGlRenderer::screen_to_world_y(double sy) const {
    const double a = -offset_x_ / scale_, b = (offset_y_ - sy) / scale_;
    return b * std::cos(rotation_) - a * std::sin(rotation_);
}

// Rotates about the drawing's origin, scales, then shifts; y is subtracted because pixels count
// downwards.
std::array<double, 2> WebGlRenderer::to_screen(double x, double y) const {
    const double c = std::cos(rotation_), s = std::sin(rotation_);
    return {offset_x_ + scale_ * (x * c - y * s), offset_y_ - scale_ * (x * s + y * c)};
}

double WebGlRenderer::world_to_screen_x(double x) const { return to_screen(x, 0)[0]; }

double WebGlRenderer::world_to_screen_y(double y) const { return to_screen(0, y)[1]; }

void WebGlRenderer::add_segment(std::array<double, 2> p, std::array<double, 2> q,
                                const std::array<float, 4>& color) {
    if (positions_.size() >= kPositionLimit) {
        try {
            flush();
        } catch (...) {
            // The segments stay listed and go out with the next successful draw.
        }
    }
    positions_.insert(positions_.end(), {float(p[0]), float(p[1]), float(q[0]), float(q[1])});
    // Once for each end of the segment, since colours are stored per vertex.
    colors_.insert(colors_.end(), color.begin(), color.end());
    colors_.insert(colors_.end(), color.begin(), color.end());
}

void WebGlRenderer::flush() {
    if (positions_.empty()) return;
    const std::size_t count = positions_.size() / 2;
    std::vector<float> interleaved;
    interleaved.reserve(count * 6);
    for (std::size_t i = 0; i < count; ++i) {
        interleaved.push_back(positions_[2 * i]);
        interleaved.push_back(positions_[2 * i + 1]);
        interleaved.insert(interleaved.end(), colors_.begin() + 4 * i, colors_.begin() + 4 * i + 4);
    }
    DrawCall call;
    call.program = program_;
    call.primitive = Primitive::lines;
    call.data = interleaved.data();
    call.floats = interleaved.size();
    // Column by column: x becomes 2x / width - 1 and y becomes 1 - 2y / height, so pixel 400 of
    // 800 lands at 0.
    call.transform = {float(2 / width_), 0, 0, 0, float(-2 / height_), 0, -1, 1, 1};
    call.line_width = 1.5f;
    device_->draw(call);
    // Cleared only after the draw returns; if it throws, the segments remain for the next attempt.
    positions_.clear();
    colors_.clear();
    ++draw_calls_;
    vertices_drawn_ += static_cast<std::uint32_t>(count);
}

void WebGlRenderer::draw_test_scene() {
    constexpr double pi = std::numbers::pi;
    const std::array<float, 4> red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1},
        white{1, 1, 1, 1}, yellow{1, 1, 0, 1};
    add_segment(to_screen(-100, 0), to_screen(100, 0), red);
    add_segment(to_screen(0, -100), to_screen(0, 100), green);
    auto arc = [&](double r, double start, double end, bool full, const std::array<float, 4>& c) {
        const int n = chords_for(r * scale_);
        // An arc that ends before it starts runs through zero: 270 to 90 degrees becomes 270 to
        // 450.
        if (!full && end < start) end += 2 * pi;
        auto at = [&](int k) {
            const double a = full ? 2 * pi * k / n : start + (end - start) * k / n;
            return to_screen(r * std::cos(a), r * std::sin(a));
        };
        for (int k = 0; k < n; ++k) add_segment(at(k), at(k + 1), c);
    };
    arc(50, 0, 2 * pi, true, blue);
    const std::array<std::array<double, 2>, 4> box{{{-30, -20}, {30, -20}, {30, 20}, {-30, 20}}};
    for (std::size_t i = 0; i < box.size(); ++i) {
        const auto& a = box[i];
        const auto& b = box[(i + 1) % box.size()];
        add_segment(to_screen(a[0], a[1]), to_screen(b[0], b[1]), white);
    }
    arc(70, 0, pi / 2, false, yellow);
    try {
        flush();
    } catch (const GlError& e) {
        // A device error keeps its kind; other exceptions are reported without one.
        throw RendererError(RendererError::Stage::draw, e.kind, e.detail);
    } catch (const std::exception& e) {
        throw RendererError(RendererError::Stage::draw, std::nullopt, e.what());
    }
}

}  // namespace cad::gl
