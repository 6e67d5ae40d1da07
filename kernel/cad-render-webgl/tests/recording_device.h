// A device that records what the layers ask of the GPU, for tests without a browser.
#pragma once

#include <vector>

#include "cad/gl/gl_device.h"

namespace cad::gl::testing {

struct RecordedDraw {
    int program;
    Primitive primitive;
    std::vector<float> floats;
    std::array<float, 9> transform;
    std::optional<std::array<float, 2>> dash;
    float line_width;
    std::optional<std::array<float, 4>> color = std::nullopt;
    int buffer = 0;
    bool upload = true;
    bool blend = true;
    /** The ranges of floats an upload sent, when it sent only part of the batch. */
    std::vector<std::pair<std::size_t, std::size_t>> ranges = {};
};

class RecordingDevice : public GlDevice {
public:
    int make_program(const ProgramSource& source) override {
        if (fail) throw GlError(*fail, "bad shader");
        strides.push_back(source.stride);
        return static_cast<int>(strides.size() - 1);
    }
    void delete_program(int) override { ++deleted; }
    void set_viewport(int, int) override {}
    void set_blending() override {}
    void set_line_width(float) override {}
    void clear() override {
        ++clears;
        draws.clear();
    }
    void draw(const DrawCall& call) override {
        // A draw of part of its batch records that part only.
        const std::size_t stride = std::size_t(strides[call.program]);
        const float* from = call.data + (call.count ? call.first * stride : 0);
        const float* to = call.count ? from + call.count * stride : call.data + call.floats;
        draws.push_back({call.program,
                         call.primitive,
                         std::vector<float>(from, to),
                         call.transform,
                         call.dash,
                         call.line_width,
                         call.color,
                         call.buffer,
                         call.upload,
                         call.blend,
                         {}});
        if (!call.upload) return;
        if (call.ranges.empty()) {
            uploaded_floats += call.floats;
            return;
        }
        for (const auto& [begin, end] : call.ranges) uploaded_floats += end - begin;
        draws.back().ranges = call.ranges;
    }
    int make_buffer(int) override {
        ++live_buffers;
        return ++buffers_made;
    }
    void delete_buffer(int) override { --live_buffers; }
    bool upload_texture(int, const std::uint8_t*, std::uint32_t, std::uint32_t) override {
        ++uploads;
        return true;
    }
    bool context_lost() const override { return lost; }

    /** Vertices drawn since the last clear. */
    std::size_t vertices() const {
        std::size_t n = 0;
        for (const auto& d : draws) n += d.floats.size() / strides[d.program];
        return n;
    }

    std::optional<GlFailure> fail;
    std::vector<int> strides;
    std::vector<RecordedDraw> draws;
    int clears = 0;
    int buffers_made = 0;
    int live_buffers = 0;
    /** Floats sent to the GPU over the device's life. */
    std::size_t uploaded_floats = 0;
    int uploads = 0;
    int deleted = 0;
    bool lost = false;
};

/** Canvas pixel of a vertex (x, y) of a draw under its recorded matrix. */
inline std::array<double, 2> pixel_of(const RecordedDraw& d, double x, double y, double width,
                                      double height) {
    const auto& m = d.transform;
    const double cx = m[0] * x + m[3] * y + m[6];
    const double cy = m[1] * x + m[4] * y + m[7];
    return {(cx + 1) * width / 2, (1 - cy) * height / 2};
}

}  // namespace cad::gl::testing
