// The browser side of the GPU layers: programs, stream uploads and draw calls on a WebGL2
// context, a handful of calls per draw whatever its vertex count.
#ifdef __EMSCRIPTEN__

#include "cad/gl/webgl_device.h"

#include <emscripten/val.h>

#include <stdexcept>
#include <string>

namespace cad::gl {

using emscripten::typed_memory_view;
using emscripten::val;

namespace {

// WebGL2 enumerants.
constexpr int GL_TRIANGLES = 0x0004;
constexpr int GL_LINES = 0x0001;
constexpr int GL_SRC_ALPHA = 0x0302;
constexpr int GL_ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr int GL_BLEND = 0x0BE2;
constexpr int GL_DEPTH_TEST = 0x0B71;
constexpr int GL_COLOR_BUFFER_BIT = 0x4000;
constexpr int GL_ARRAY_BUFFER = 0x8892;
constexpr int GL_STREAM_DRAW = 0x88E0;
constexpr int GL_STATIC_DRAW = 0x88E4;
constexpr int GL_FLOAT = 0x1406;
constexpr int GL_FRAGMENT_SHADER = 0x8B30;
constexpr int GL_VERTEX_SHADER = 0x8B31;
constexpr int GL_COMPILE_STATUS = 0x8B81;
constexpr int GL_LINK_STATUS = 0x8B82;
constexpr int GL_TEXTURE_2D = 0x0DE1;
constexpr int GL_TEXTURE0 = 0x84C0;
constexpr int GL_TEXTURE_MAG_FILTER = 0x2800;
constexpr int GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr int GL_TEXTURE_WRAP_S = 0x2802;
constexpr int GL_TEXTURE_WRAP_T = 0x2803;
constexpr int GL_LINEAR = 0x2601;
constexpr int GL_CLAMP_TO_EDGE = 0x812F;
constexpr int GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr int GL_UNPACK_FLIP_Y_WEBGL = 0x9240;
constexpr int GL_R8 = 0x8229;
constexpr int GL_RED = 0x1903;
constexpr int GL_UNSIGNED_BYTE = 0x1401;

// The info log calls return null on a lost context, which as<std::string> could not convert.
std::string text_or_empty(const val& v) {
    return v.isString() ? v.as<std::string>() : std::string();
}

}  // namespace

WebGlDevice::WebGlDevice(val context) : gl_(std::move(context)) {}

// Gets the canvas's WebGL2 context, or throws the caller's message when getContext gives none, as
// it does without WebGL2 support or when the canvas already has a context of another kind. The
// options count only on the first getContext call for a canvas; later calls return the same
// context and ignore them.
val WebGlDevice::context_of(val canvas, bool layer_options, const char* unavailable) {
    val ctx = val::null();
    if (layer_options) {
        val options = val::object();
        // Keeps the drawn pixels after the browser has composited them; by default the drawing
        // buffer is cleared and a canvas not redrawn would lose its content.
        options.set("preserveDrawingBuffer", true);
        options.set("antialias", true);
        // No layer tests depth or stencil: without them the multisampled drawing buffer carries
        // no depth and stencil samples to allocate, resolve and keep.
        options.set("depth", false);
        options.set("stencil", false);
        ctx = canvas.call<val>("getContext", std::string("webgl2"), options);
    } else {
        ctx = canvas.call<val>("getContext", std::string("webgl2"));
    }
    if (ctx.isNull() || ctx.isUndefined()) throw std::runtime_error(unavailable);
    val kind = val::global("WebGL2RenderingContext");
    // A value that is not a WebGL2 context is thrown as the JavaScript exception itself, not as a
    // C++ runtime_error.
    if (kind.isUndefined() || !ctx.instanceof (kind)) ctx.throw_();
    return ctx;
}

// Returns a shader object the caller has to delete. Failures leave as a GlError whose kind tells a
// refused object from a source that did not compile.
val WebGlDevice::compile(int type, const char* source) {
    val shader = gl_.call<val>("createShader", type);
    if (shader.isNull() || shader.isUndefined()) throw GlError(GlFailure::create_shader, "");
    gl_.call<void>("shaderSource", shader, std::string(source));
    gl_.call<void>("compileShader", shader);
    if (!gl_.call<val>("getShaderParameter", shader, GL_COMPILE_STATUS).as<bool>()) {
        // The log belongs to the shader object, so it is read before the delete.
        std::string log = text_or_empty(gl_.call<val>("getShaderInfoLog", shader));
        gl_.call<void>("deleteShader", shader);
        throw GlError(GlFailure::compile, log);
    }
    return shader;
}

// Builds everything one program needs to draw: the linked program, its uniform locations, and a
// vertex array and buffer of its own for streamed batches. The result is the index in programs_,
// which stays valid because delete_program blanks a slot and does not erase it.
int WebGlDevice::make_program(const ProgramSource& source) {
    val vs = compile(GL_VERTEX_SHADER, source.vertex_source);
    val fs = compile(GL_FRAGMENT_SHADER, source.fragment_source);
    Program p;
    p.program = gl_.call<val>("createProgram");
    if (p.program.isNull() || p.program.isUndefined()) throw GlError(GlFailure::create_program, "");
    gl_.call<void>("attachShader", p.program, vs);
    gl_.call<void>("attachShader", p.program, fs);
    gl_.call<void>("linkProgram", p.program);
    if (!gl_.call<val>("getProgramParameter", p.program, GL_LINK_STATUS).as<bool>()) {
        std::string log = text_or_empty(gl_.call<val>("getProgramInfoLog", p.program));
        gl_.call<void>("deleteProgram", p.program);
        throw GlError(GlFailure::link, log);
    }
    // A shader that is still attached is only flagged here; GL keeps it until the program goes.
    gl_.call<void>("deleteShader", vs);
    gl_.call<void>("deleteShader", fs);
    // A uniform without a name, or one the linked program does not use, becomes null, and draw
    // skips setting it.
    auto location = [&](const char* name) {
        if (!name) return val::null();
        val loc = gl_.call<val>("getUniformLocation", p.program, std::string(name));
        return loc.isUndefined() ? val::null() : loc;
    };
    p.transform = location(source.transform_uniform);
    p.dash = location(source.dash_uniform);
    p.color = location(source.color_uniform);
    p.sampler = location(source.sampler_uniform);
    p.vertex_array = gl_.call<val>("createVertexArray");
    if (p.vertex_array.isNull() || p.vertex_array.isUndefined())
        throw GlError(GlFailure::create_vertex_array, "");
    p.buffer = gl_.call<val>("createBuffer");
    if (p.buffer.isNull() || p.buffer.isUndefined()) throw GlError(GlFailure::create_buffer, "");
    p.stride = source.stride;
    for (const auto& a : source.attributes) {
        const int index = gl_.call<int>("getAttribLocation", p.program, std::string(a.name));
        // The index is -1 for an attribute the linker dropped. It is left out, as point_inputs
        // would otherwise enable an invalid index.
        if (index >= 0) p.inputs.push_back({index, a.size, a.offset});
    }
    point_inputs(p, p.vertex_array, p.buffer);
    if (source.texture) {
        p.texture = gl_.call<val>("createTexture");
        if (p.texture.isNull() || p.texture.isUndefined())
            throw GlError(GlFailure::create_texture, "");
        gl_.call<void>("bindTexture", GL_TEXTURE_2D, p.texture);
        // The default minifying filter expects mipmaps. Only level 0 is ever uploaded, so without
        // this the texture would be incomplete and sample as black.
        gl_.call<void>("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_.call<void>("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_.call<void>("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_.call<void>("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl_.call<void>("bindTexture", GL_TEXTURE_2D, val::null());
    }
    programs_.push_back(std::move(p));
    return static_cast<int>(programs_.size() - 1);
}

// Records the program's attribute layout in a vertex array, reading from the given buffer.
// vertexAttribPointer captures the buffer bound at that moment, so the buffer must be bound first.
// Strides and offsets are counted in floats and become bytes here: a stride of 9 is 36 bytes, an
// offset of 2 is 8.
void WebGlDevice::point_inputs(const Program& p, const val& vertex_array, const val& buffer) {
    // The binds below go past the cache in run_. Zero matches no array, so the next draw binds its
    // own again.
    run_.vertex_array = 0;
    gl_.call<void>("bindVertexArray", vertex_array);
    gl_.call<void>("bindBuffer", GL_ARRAY_BUFFER, buffer);
    for (const auto& [index, size, offset] : p.inputs) {
        gl_.call<void>("enableVertexAttribArray", index);
        gl_.call<void>("vertexAttribPointer", index, size, GL_FLOAT, false, p.stride * 4,
                       offset * 4);
    }
    gl_.call<void>("bindVertexArray", val::null());
}

// Makes a buffer that keeps a batch on the GPU between draws, tied to the layout of one program.
// The handle is the slot index plus one, which leaves 0 to say that there is no buffer.
int WebGlDevice::make_buffer(int program) {
    if (program < 0 || program >= static_cast<int>(programs_.size())) return 0;
    const Program& p = programs_[program];
    if (p.program.isNull()) return 0;
    Retained r;
    r.vertex_array = gl_.call<val>("createVertexArray");
    r.buffer = gl_.call<val>("createBuffer");
    if (r.vertex_array.isNull() || r.vertex_array.isUndefined() || r.buffer.isNull() ||
        r.buffer.isUndefined()) {
        // A lost context gives no objects: the batch streams instead.
        return 0;
    }
    point_inputs(p, r.vertex_array, r.buffer);
    r.program = program;
    // Deleted slots are filled first: with handles 1 to 3 made and 2 deleted, the next call
    // returns 2. A handle must therefore not be used after its deletion, since it may come to name
    // another batch.
    for (std::size_t i = 0; i < retained_.size(); ++i) {
        if (retained_[i].program < 0) {
            retained_[i] = std::move(r);
            return static_cast<int>(i + 1);
        }
    }
    retained_.push_back(std::move(r));
    return static_cast<int>(retained_.size());
}

// Handles out of range or already deleted are ignored. The slot itself stays in the vector, so the
// other handles keep their meaning.
void WebGlDevice::delete_buffer(int buffer) {
    if (buffer <= 0 || buffer > static_cast<int>(retained_.size())) return;
    Retained& r = retained_[buffer - 1];
    if (r.program < 0) return;
    // GL unbinds a deleted vertex array if it is current, so the cached binding no longer holds.
    run_.vertex_array = 0;
    gl_.call<void>("deleteBuffer", r.buffer);
    gl_.call<void>("deleteVertexArray", r.vertex_array);
    r = Retained{};
}

// Frees the program with its own buffer, array and texture. Buffers from make_buffer are not
// touched and need their own delete_buffer.
void WebGlDevice::delete_program(int program) {
    if (program < 0 || program >= static_cast<int>(programs_.size())) return;
    Program& p = programs_[program];
    run_.vertex_array = 0;
    // Forgetting the program as well makes the next draw of a run call useProgram again.
    run_.program = -1;
    if (!p.buffer.isNull()) gl_.call<void>("deleteBuffer", p.buffer);
    if (!p.vertex_array.isNull()) gl_.call<void>("deleteVertexArray", p.vertex_array);
    if (!p.texture.isNull()) gl_.call<void>("deleteTexture", p.texture);
    if (!p.program.isNull()) gl_.call<void>("deleteProgram", p.program);
    p = Program{};
}

void WebGlDevice::set_viewport(int width, int height) {
    gl_.call<void>("viewport", 0, 0, width, height);
}

void WebGlDevice::set_blending() {
    gl_.call<void>("enable", GL_BLEND);
    // The cache is written only while a run is open, so it cannot go stale outside one.
    if (run_.open) run_.blend = 1;
    gl_.call<void>("blendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl_.call<void>("disable", GL_DEPTH_TEST);
}

void WebGlDevice::set_line_width(float width) {
    gl_.call<void>("lineWidth", width);
    if (run_.open) run_.line_width = width;
}

void WebGlDevice::clear() {
    gl_.call<void>("clearColor", 0, 0, 0, 0);
    gl_.call<void>("clear", GL_COLOR_BUFFER_BIT);
}

// Draws one batch, skipping GL state that run_ already records as set. Outside a run those values
// are not recorded, so nothing is carried from one draw to the next. The order matters: uniform
// calls act on the program in use, and drawArrays reads through the bound vertex array.
void WebGlDevice::draw(const DrawCall& call) {
    if (call.program < 0 || call.program >= static_cast<int>(programs_.size())) return;
    Program& p = programs_[call.program];
    if (p.program.isNull() || call.floats == 0) return;
    const Retained* kept = nullptr;
    // A handle that is stale or made for another program is not used: the batch then streams
    // through the program's own buffer.
    if (call.buffer > 0 && call.buffer <= static_cast<int>(retained_.size()) &&
        retained_[call.buffer - 1].program == call.program)
        kept = &retained_[call.buffer - 1];
    const int blend = call.blend ? 1 : 0;
    if (run_.blend != blend) {
        gl_.call<void>(call.blend ? "enable" : "disable", GL_BLEND);
        if (run_.open) run_.blend = blend;
    }
    if (run_.program != call.program) {
        gl_.call<void>("useProgram", p.program);
        if (run_.open) run_.program = call.program;
    }
    // One number names either kind of array: retained buffers by their positive handle, a
    // program's own array as -1 minus its index (program 0 is -1, program 2 is -3). Zero is left
    // for none bound.
    const int vertex_array = kept ? call.buffer : -1 - call.program;
    if (run_.vertex_array != vertex_array) {
        gl_.call<void>("bindVertexArray", kept ? kept->vertex_array : p.vertex_array);
        if (run_.open) run_.vertex_array = vertex_array;
    }
    // Streamed batches go up on each draw, kept ones only when the caller asks. The bind is needed
    // even with the array bound, because the array buffer binding is not part of vertex array
    // state.
    if (!kept || call.upload) {
        gl_.call<void>("bindBuffer", GL_ARRAY_BUFFER, kept ? kept->buffer : p.buffer);
        // Ranges are half-open and counted in floats: {18, 27} sends 9 floats starting at byte 72.
        if (kept && !call.ranges.empty()) {
            // The buffer holds the batch but for these ranges: only they go up.
            for (const auto& [begin, end] : call.ranges)
                gl_.call<void>("bufferSubData", GL_ARRAY_BUFFER, int(begin * sizeof(float)),
                               val(typed_memory_view(end - begin, call.data + begin)));
        } else if (kept && call.capacity > call.floats) {
            // Reserves the full capacity, then fills its front: with a capacity of 1000 and 900
            // floats, 4000 bytes are allocated and 3600 written. Ranges sent later can then reach
            // past the present end without a new allocation, which bufferSubData cannot make.
            gl_.call<void>("bufferData", GL_ARRAY_BUFFER, double(call.capacity * sizeof(float)),
                           GL_STATIC_DRAW);
            gl_.call<void>("bufferSubData", GL_ARRAY_BUFFER, 0,
                           val(typed_memory_view(call.floats, call.data)));
        } else {
            // The memory view points straight into the WebAssembly heap and copies nothing. GL
            // takes its copy during the call, so call.data has to live only until then.
            gl_.call<void>("bufferData", GL_ARRAY_BUFFER,
                           val(typed_memory_view(call.floats, call.data)),
                           kept ? GL_STATIC_DRAW : GL_STREAM_DRAW);
        }
    }
    // Uniform values belong to the program and survive switching programs, so they are compared
    // per program and not reset with the run.
    if (!p.transform.isNull() && p.transform_value != call.transform) {
        gl_.call<void>("uniformMatrix3fv", p.transform, false,
                       val(typed_memory_view(call.transform.size(), call.transform.data())));
        p.transform_value = call.transform;
    }
    // A call without a dash leaves the last one set in place.
    if (!p.dash.isNull() && call.dash && p.dash_value != call.dash) {
        gl_.call<void>("uniform2f", p.dash, (*call.dash)[0], (*call.dash)[1]);
        p.dash_value = call.dash;
    }
    if (!p.color.isNull() && call.color && p.color_value != call.color) {
        const auto& c = *call.color;
        gl_.call<void>("uniform4f", p.color, c[0], c[1], c[2], c[3]);
        p.color_value = call.color;
    }
    if (call.bind_texture) {
        gl_.call<void>("activeTexture", GL_TEXTURE0);
        gl_.call<void>("bindTexture", GL_TEXTURE_2D, p.texture);
        if (!p.sampler.isNull()) gl_.call<void>("uniform1i", p.sampler, 0);
    }
    // Width means nothing to triangles, so they neither set nor disturb it.
    if (call.primitive == Primitive::lines && run_.line_width != call.line_width) {
        gl_.call<void>("lineWidth", call.line_width);
        if (run_.open) run_.line_width = call.line_width;
    }
    // A count of 0 means the whole batch: 108 floats at a stride of 9 give 12 vertices.
    gl_.call<void>("drawArrays", call.primitive == Primitive::lines ? GL_LINES : GL_TRIANGLES,
                   static_cast<int>(call.first),
                   static_cast<int>(call.count ? call.count : call.floats / p.stride));
    // Outside a run the array is unbound at once; inside one, when the run ends.
    if (!run_.open) gl_.call<void>("bindVertexArray", val::null());
}

// Starts a group of draws that share cached state. GL state changed by other code during a run
// would go unnoticed, and draws would skip calls they need. A run still open is ended first.
void WebGlDevice::begin_run() {
    end_run();
    run_.open = true;
}

// Unbinds the array that draw left bound and forgets the cached state. Without an open run it only
// resets.
void WebGlDevice::end_run() {
    if (run_.open && run_.vertex_array != 0) gl_.call<void>("bindVertexArray", val::null());
    run_ = RunState{};
}

// Replaces the program's texture with a single-channel image. The caller must supply width times
// height bytes; false means only that the program index is out of range.
bool WebGlDevice::upload_texture(int program, const std::uint8_t* bytes, std::uint32_t width,
                                 std::uint32_t height) {
    if (program < 0 || program >= static_cast<int>(programs_.size())) return false;
    const Program& p = programs_[program];
    gl_.call<void>("bindTexture", GL_TEXTURE_2D, p.texture);
    // Rows are tightly packed. The default alignment of 4 would expect padding after each row
    // whenever the width is not a multiple of 4.
    gl_.call<void>("pixelStorei", GL_UNPACK_ALIGNMENT, 1);
    // Puts the first row of bytes at the top, v = 1. The setting is context-wide, so it is turned
    // off again after the upload.
    gl_.call<void>("pixelStorei", GL_UNPACK_FLIP_Y_WEBGL, true);
    gl_.call<void>("texImage2D", GL_TEXTURE_2D, 0, GL_R8, static_cast<int>(width),
                   static_cast<int>(height), 0, GL_RED, GL_UNSIGNED_BYTE,
                   val(typed_memory_view(std::size_t(width) * height, bytes)));
    gl_.call<void>("pixelStorei", GL_UNPACK_FLIP_Y_WEBGL, false);
    gl_.call<void>("bindTexture", GL_TEXTURE_2D, val::null());
    return true;
}

bool WebGlDevice::context_lost() const { return gl_.call<bool>("isContextLost"); }

}  // namespace cad::gl

#endif
