// The few WebGL2 operations the GPU layers need, behind one interface: the browser's context in
// the WebAssembly build, a recording stand-in in the native tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cad::gl {

enum class Primitive { lines, triangles };

/** One vertex input of a program: its name, its float count and its offset in floats. */
struct VertexAttribute {
    const char* name;
    int size;
    int offset;
};

/** A program with its own vertex-array object and one array buffer (and a texture when asked). */
struct ProgramSource {
    const char* vertex_source;
    const char* fragment_source;
    std::vector<VertexAttribute> attributes;
    int stride;  // floats per vertex
    const char* transform_uniform = "u_transform";
    const char* dash_uniform = nullptr;
    const char* color_uniform = nullptr;
    const char* sampler_uniform = nullptr;
    bool texture = false;
};

enum class GlFailure {
    create_shader,
    compile,
    create_program,
    link,
    create_vertex_array,
    create_buffer,
    create_texture,
};

/** A failed program build; each layer turns it into its own message. */
struct GlError : std::runtime_error {
    GlError(GlFailure kind_, std::string detail_)
        : std::runtime_error(detail_), kind(kind_), detail(std::move(detail_)) {}
    GlFailure kind;
    std::string detail;
};

/**
 * One draw call. Without a retained buffer the vertices are streamed into the program's own
 * buffer; with one (from make_buffer) they are uploaded only when `upload` is set, so that a
 * frame drawn again at a new view costs a handful of calls whatever its vertex count.
 */
struct DrawCall {
    int program = 0;
    int buffer = 0;
    bool upload = true;
    Primitive primitive = Primitive::triangles;
    const float* data = nullptr;
    std::size_t floats = 0;
    std::array<float, 9> transform{};
    std::optional<std::array<float, 2>> dash;
    /** The colour of every vertex, for programs that take it as a uniform. */
    std::optional<std::array<float, 4>> color;
    float line_width = 1.0f;
    bool bind_texture = false;
    /** Blending with source alpha; off for opaque geometry, which then costs no blending. */
    bool blend = true;
    /** The vertices drawn: `count` from `first` (all of them when count is 0). */
    std::size_t first = 0;
    std::size_t count = 0;
    /**
     * An upload to a retained buffer that already holds the batch but for these ranges of floats
     * [begin, end): only they are sent. Empty: the whole batch goes up.
     */
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    /**
     * Floats the retained buffer is made to hold when the whole batch goes up, when more than the
     * batch: room for a patch to append without the buffer being made again.
     */
    std::size_t capacity = 0;
};

class GlDevice {
public:
    virtual ~GlDevice() = default;
    /** Compiles and links the program and sets its vertex inputs up; throws GlError. */
    virtual int make_program(const ProgramSource& source) = 0;
    /** Deletes the program's GL objects (shader program, vertex array, buffer, texture). */
    virtual void delete_program(int program) = 0;
    virtual void set_viewport(int width, int height) = 0;
    /** Blending with (source alpha, one minus source alpha) on, depth testing off. */
    virtual void set_blending() = 0;
    /** Line width for the line draws that follow. */
    virtual void set_line_width(float width) = 0;
    /** Clears the canvas to transparent black. */
    virtual void clear() = 0;
    virtual void draw(const DrawCall& call) = 0;
    /**
     * A vertex buffer of the program that keeps its contents on the GPU between draws, with its
     * own vertex-array object; 0 when none could be made (the draw then streams).
     */
    virtual int make_buffer(int program) = 0;
    virtual void delete_buffer(int buffer) = 0;
    /** Replaces the program's one-channel texture; false when the upload raised an error. */
    virtual bool upload_texture(int program, const std::uint8_t* bytes, std::uint32_t width,
                                std::uint32_t height) = 0;
    virtual bool context_lost() const = 0;
    /**
     * Opens a run of draws that nothing else interleaves with on the context (one layer showing
     * its batches): the state the draws share is set once per change instead of once per draw.
     * end_run() leaves the context as a draw outside a run leaves it.
     */
    virtual void begin_run() {}
    virtual void end_run() {}
};

/** A run of draws on a device for the scope's length. */
class DrawRun {
public:
    explicit DrawRun(GlDevice& device) : device_(device) { device_.begin_run(); }
    ~DrawRun() { device_.end_run(); }
    DrawRun(const DrawRun&) = delete;
    DrawRun& operator=(const DrawRun&) = delete;

private:
    GlDevice& device_;
};

/**
 * The column-major view matrix that places drawing point (x, y) at canvas pixel
 * (offset_x + scale·x, offset_y − scale·y), for vertices stored relative to (origin_x, origin_y):
 * the origin is folded into the translation in double precision, so that drawings far from the
 * drawing origin keep their sub-pixel placement in 32-bit vertices.
 */
std::array<float, 9> view_matrix(double scale, double offset_x, double offset_y, double width,
                                 double height, double origin_x, double origin_y);

/** The drawing point at the canvas centre for a view, 0 where the view is unusable. */
std::array<double, 2> view_origin(double scale, double offset_x, double offset_y, double width,
                                  double height);

/**
 * The GPU copy of one batch of a layer: a retained buffer and how many floats it holds. The
 * buffers of a layer's earlier frames are kept as spares and refilled by the next frame's batches,
 * so a rebuild creates no GL objects once the layer has seen a frame of that size.
 */
struct GpuCopy {
    int buffer = 0;
    const float* uploaded_data = nullptr;
    std::size_t uploaded_floats = 0;
    /** Floats the buffer has room for. */
    std::size_t capacity = 0;
    /**
     * Set when the batch was changed in place since it went up: only the `dirty` ranges and
     * whatever it gained at its end go up again, when the buffer has room for them.
     */
    bool changed = false;
    std::vector<std::pair<std::size_t, std::size_t>> dirty;
    /** Notes floats [begin, end) of the batch as changed in place. */
    void touch(std::size_t begin, std::size_t end);
};

class RetainedBuffers {
public:
    RetainedBuffers() = default;
    RetainedBuffers(GlDevice& device, int program) : device_(&device), program_(program) {}

    /**
     * Fills the call's buffer fields for a batch: a buffer of its own, uploaded when it changed,
     * only in the ranges touched when it was changed in place. `room` asks for a buffer with
     * spare floats when the whole batch goes up.
     */
    void prepare(GpuCopy& copy, DrawCall& call, bool room = false);
    /** Puts back what prepare took for an upload that was not drawn: it goes up at the next draw.
     */
    static void unprepare(GpuCopy& copy, const GpuCopy& before);
    /** Takes a batch's buffer back as a spare (its batch is discarded). */
    void recycle(GpuCopy& copy);
    /** Deletes every buffer, spares included; later draws stream. */
    void release(GpuCopy& copy);
    void delete_spares();
    std::size_t spare_count() const { return spares_.size(); }

private:
    GlDevice* device_ = nullptr;
    int program_ = 0;
    std::vector<int> spares_;
};

/** max(value, floor), NaN counting as `floor`. */
inline double at_least(double value, double floor) { return value >= floor ? value : floor; }

}  // namespace cad::gl
