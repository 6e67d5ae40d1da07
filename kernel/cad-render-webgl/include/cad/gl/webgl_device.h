// The GPU layers' device on a browser WebGL2 context, reached through embind's JavaScript values
// (WebAssembly build only).
#pragma once

#ifdef __EMSCRIPTEN__

#include <emscripten/val.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "cad/gl/gl_device.h"

namespace cad::gl {

class WebGlDevice final : public GlDevice {
public:
    explicit WebGlDevice(emscripten::val context);

    /**
     * The "webgl2" context of a canvas; with `layer_options` it asks for a preserved drawing
     * buffer and antialiasing, without depth or stencil buffers. Throws
     * std::runtime_error("WebGL2 context unavailable") without a context; a context that is not
     * WebGL2 is thrown as it is.
     */
    static emscripten::val context_of(emscripten::val canvas, bool layer_options,
                                      const char* unavailable);

    const emscripten::val& context() const { return gl_; }

    int make_program(const ProgramSource& source) override;
    void delete_program(int program) override;
    void set_viewport(int width, int height) override;
    void set_blending() override;
    void set_line_width(float width) override;
    void clear() override;
    void draw(const DrawCall& call) override;
    int make_buffer(int program) override;
    void delete_buffer(int buffer) override;
    bool upload_texture(int program, const std::uint8_t* bytes, std::uint32_t width,
                        std::uint32_t height) override;
    bool context_lost() const override;
    void begin_run() override;
    void end_run() override;

private:
    struct Program {
        emscripten::val program = emscripten::val::null();
        emscripten::val vertex_array = emscripten::val::null();
        emscripten::val buffer = emscripten::val::null();
        emscripten::val texture = emscripten::val::null();
        emscripten::val transform = emscripten::val::null();
        emscripten::val dash = emscripten::val::null();
        emscripten::val sampler = emscripten::val::null();
        emscripten::val color = emscripten::val::null();
        int stride = 0;
        /** The uniform values last set: only this device sets its programs' uniforms. */
        std::optional<std::array<float, 9>> transform_value;
        std::optional<std::array<float, 2>> dash_value;
        std::optional<std::array<float, 4>> color_value;
        /** Attribute location, float count and float offset of each vertex input found. */
        std::vector<std::array<int, 3>> inputs;
    };
    /** A retained buffer and the vertex-array object that reads it. */
    struct Retained {
        emscripten::val vertex_array = emscripten::val::null();
        emscripten::val buffer = emscripten::val::null();
        int program = -1;
    };
    emscripten::val compile(int type, const char* source);
    /** Binds a fresh vertex-array object over `buffer` with the program's vertex inputs. */
    void point_inputs(const Program& p, const emscripten::val& vertex_array,
                      const emscripten::val& buffer);

    /**
     * The context state the draws of an open run have set; unknown (-1, 0) outside a run, where
     * other layers' devices may have changed it since. The vertex-array key is the retained
     * buffer's id, or minus one minus the program for a program's own array.
     */
    struct RunState {
        bool open = false;
        int program = -1;
        int blend = -1;
        float line_width = -1;
        int vertex_array = 0;
    };

    emscripten::val gl_;
    RunState run_;
    std::vector<Program> programs_;
    /** Retained buffers by id − 1; a deleted one leaves an empty slot for the next. */
    std::vector<Retained> retained_;
};

}  // namespace cad::gl

#endif
