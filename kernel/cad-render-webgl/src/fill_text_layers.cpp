// The fill and text layers: colour buckets with epochs and a barrier, glyph batches sampled from
// the one-channel distance-field atlas.
#include <fmt/format.h>

#include <algorithm>

#include "bucket_epochs.h"
#include "cad/gl/fill_text_layers.h"

namespace cad::gl {

namespace {

// The names here must match the input list given to make_program: a_position reads two floats at
// offset 0 and a_color four at offset 2 of each vertex. The colour travels with the vertex, so
// triangles of different colours could share one draw.
constexpr const char* kFillVertex = R"(#version 300 es
precision highp float;
in vec2 a_position;
in vec4 a_color;
uniform mat3 u_transform;
out vec4 v_color;
void main() {
  vec3 p = u_transform * vec3(a_position, 1.0);
  gl_Position = vec4(p.x, p.y, 0.0, 1.0);
  v_color = a_color;
}
)";

constexpr const char* kFillFragment = R"(#version 300 es
precision highp float;
in vec4 v_color;
out vec4 fragColor;
void main() {
  fragColor = v_color;
}
)";

// a_sdf_scale carries the px_per_em of add_glyph_quad. The fragment stage only compares it with
// 1.0e5 to choose between sampling the atlas and solid colour; the edge softness comes from fwidth
// instead.
constexpr const char* kTextVertex = R"(#version 300 es
precision highp float;
in vec2 a_position;
in vec2 a_uv;
in vec4 a_color;
in float a_sdf_scale;
uniform mat3 u_transform;
out vec2 v_uv;
out vec4 v_color;
out float v_sdf_scale;
void main() {
  vec3 p = u_transform * vec3(a_position, 1.0);
  gl_Position = vec4(p.x, p.y, 0.0, 1.0);
  v_uv = a_uv;
  v_color = a_color;
  v_sdf_scale = a_sdf_scale;
}
)";

// A quad whose distance scale is huge is a decoration band (underline, fraction bar): solid.
constexpr const char* kTextFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in float v_sdf_scale;
uniform sampler2D u_atlas;
out vec4 fragColor;
void main() {
  float alpha = 1.0;
  if (v_sdf_scale < 1.0e5) {
    float d = texture(u_atlas, v_uv).r;
    float w = fwidth(d) * 0.5 + 1e-5;
    alpha = smoothstep(0.5 - w, 0.5 + w, d);
  }
  if (alpha < 0.003) discard;
  fragColor = vec4(v_color.rgb, v_color.a * alpha);
}
)";

// Batch limits in floats. 131072 is not a multiple of 3, so a fill bucket stops at 43690
// triangles, which is 131070 vertices: one more would pass the limit, and a triangle is never
// split between buckets.
constexpr std::size_t kFillBatchFloats = kMaxBatchVertices * kFillStride;
constexpr std::size_t kTextBatchFloats = kMaxBatchVertices * kTextStride;

}  // namespace

WebGlFillLayer::WebGlFillLayer(std::shared_ptr<GlDevice> device, double width, double height)
    : device_(std::move(device)) {
    try {
        program_ = device_->make_program(
            {kFillVertex, kFillFragment, {{"a_position", 2, 0}, {"a_color", 4, 2}}, kFillStride});
    } catch (const GlError& e) {
        // Device errors leave the layer as std::runtime_error carrying the shared layer text, so
        // callers need not know GlError.
        throw std::runtime_error(layer_error_text(e));
    }
    // Set only once the program exists. Drawing and deletion both test this flag, because the
    // program number alone does not tell whether it is still usable.
    program_live_ = true;
    gpu_ = RetainedBuffers(*device_, program_);
    view_.resize(width, height);
}

// Works through the GPU copies held inside the buckets, so it has to run before buckets_ is
// cleared.
void WebGlFillLayer::free_buffers() {
    for (auto& bucket : buckets_) gpu_.release(bucket.gpu);
    gpu_.delete_spares();
}

void WebGlFillLayer::begin_frame(double scale, double offset_x, double offset_y) {
    view_.begin(scale, offset_x, offset_y);
    // The copies are handed back before the buckets that own them are cleared; in the other order
    // their buffers could no longer be reached for reuse.
    for (auto& bucket : buckets_) gpu_.recycle(bucket.gpu);
    buckets_.clear();
    open_.clear();
    reset_stats();
    epoch_ = 0;
    in_frame_ = true;
}

void WebGlFillLayer::add_triangle(double x1, double y1, double x2, double y2, double x3, double y3,
                                  double r, double g, double b, double a) {
    if (!in_frame_) return;
    // Colours that agree to three decimals share a bucket: 0.5001 and 0.5004 both give 0.500. Each
    // vertex still stores its own unrounded colour, so the key affects grouping and draw order,
    // not the shade.
    std::string key = fmt::format("{:.3f},{:.3f},{:.3f},{:.3f}", r, g, b, a);
    auto it = open_.find(key);
    std::size_t index;
    // 18 floats are one triangle: three vertices of x, y, r, g, b, a.
    if (it != open_.end() && buckets_[it->second].vertices.size() + 18 <= kFillBatchFloats) {
        index = it->second;
    } else {
        // A full bucket stays kept and drawn; its key goes on in a fresh one.
        if (it != open_.end()) buckets_[it->second].sealed = true;
        index = buckets_.size();
        buckets_.push_back({key, {}, epoch_, false, {}});
        // The key is moved only after the bucket has taken its copy. For a full bucket this
        // overwrites the old entry, so later triangles of the colour find the new one.
        open_[std::move(key)] = index;
    }
    auto& v = buckets_[index].vertices;
    const float fr = float(r), fg = float(g), fb = float(b), fa = float(a);
    for (auto [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}, std::pair{x3, y3}}) {
        // The origin is subtracted in double before narrowing. Near 5000000 a float only has steps
        // of 0.5, so 5000000.25 would lose its fraction, while 0.25 relative to an origin of
        // 5000000 is kept exactly.
        v.push_back(static_cast<float>(x - view_.origin_x));
        v.push_back(static_cast<float>(y - view_.origin_y));
        v.push_back(fr);
        v.push_back(fg);
        v.push_back(fb);
        v.push_back(fa);
    }
}

void WebGlFillLayer::bump_epoch() {
    ++epoch_;
    // With no open buckets, the next triangle of a known colour starts a bucket in the new epoch
    // instead of joining one that is drawn earlier.
    open_.clear();
    if (!barrier_) return;
    try {
        barrier_();
    } catch (...) {
        // The barrier only advances the stroke layer; the fills' epoch has moved all the same.
    }
}

void WebGlFillLayer::draw_bucket(FillBucket& bucket) {
    if (bucket.vertices.empty() || !program_live_) return;
    DrawCall call;
    call.program = program_;
    call.primitive = Primitive::triangles;
    call.data = bucket.vertices.data();
    call.floats = bucket.vertices.size();
    gpu_.prepare(bucket.gpu, call);
    call.transform = view_.matrix();
    device_->set_blending();
    device_->draw(call);
    ++draw_calls_;
    vertices_drawn_ += static_cast<std::uint32_t>(bucket.vertices.size() / kFillStride);
}

// Closes the frame, so add_triangle ignores further calls until begin_frame. The counters were
// reset there, and the result covers this frame's draws.
std::uint32_t WebGlFillLayer::end_frame() {
    in_frame_ = false;
    DrawRun run(*device_);
    for (auto& bucket : buckets_) draw_bucket(bucket);
    return draw_calls_;
}

std::uint32_t WebGlFillLayer::present() {
    reset_stats();
    DrawRun run(*device_);
    for (auto& bucket : buckets_) draw_bucket(bucket);
    return draw_calls_;
}

// Returns the buckets drawn for this epoch. The counters are not reset, so they add up over the
// epochs presented in turn.
std::uint32_t WebGlFillLayer::present_epoch(std::uint32_t epoch) {
    DrawRun run(*device_);
    return draw_epoch(buckets_, epoch, [this](auto& bucket) { draw_bucket(bucket); });
}

std::uint32_t WebGlFillLayer::max_epoch() const { return last_epoch(buckets_); }

std::uint32_t WebGlFillLayer::triangle_count() const {
    std::size_t n = 0;
    for (const auto& bucket : buckets_) n += bucket.vertices.size() / 18;
    return static_cast<std::uint32_t>(n);
}

bool WebGlFillLayer::has_geometry() const { return holds_vertices(buckets_); }

// Buffers go first, while the buckets still hold their copies, and then the program. Clearing
// program_live_ prevents a second deletion and turns later draws into no-ops.
void WebGlFillLayer::free_resources() {
    free_buffers();
    buckets_.clear();
    open_.clear();
    if (program_live_) device_->delete_program(program_);
    program_live_ = false;
}

WebGlTextLayer::WebGlTextLayer(std::shared_ptr<GlDevice> device, double width, double height)
    : device_(std::move(device)) {
    ProgramSource source{
        kTextVertex,
        kTextFragment,
        {{"a_position", 2, 0}, {"a_uv", 2, 2}, {"a_color", 4, 4}, {"a_sdf_scale", 1, 8}},
        kTextStride};
    source.sampler_uniform = "u_atlas";
    source.texture = true;
    try {
        program_ = device_->make_program(source);
    } catch (const GlError& e) {
        throw std::runtime_error(layer_error_text(e));
    }
    program_live_ = true;
    gpu_ = RetainedBuffers(*device_, program_);
    device_->set_blending();
    view_.resize(width, height);
}

void WebGlTextLayer::free_buffers() {
    for (auto& copy : batch_gpu_) gpu_.release(copy);
    batch_gpu_.clear();
    gpu_.delete_spares();
}

void WebGlTextLayer::begin_frame(double scale, double offset_x, double offset_y) {
    in_frame_ = true;
    glyph_count_ = draw_calls_ = vertices_drawn_ = 0;
    // Copies are matched to batches by position, so both lists are emptied together and the new
    // frame's batch 0 starts with a fresh copy.
    for (auto& copy : batch_gpu_) gpu_.recycle(copy);
    batch_gpu_.clear();
    batches_.clear();
    batch_index_.clear();
    view_.begin(scale, offset_x, offset_y);
}

void WebGlTextLayer::upload_atlas(const std::uint8_t* bytes, std::size_t count, std::uint32_t width,
                                  std::uint32_t height) {
    // The atlas needs one byte per texel, so 256 by 256 takes at least 65536 bytes. A rejected
    // upload also turns off an earlier atlas: glyphs are neither added nor drawn until an upload
    // is accepted.
    if (width == 0 || height == 0 || count < std::size_t(width) * height || !program_live_) {
        atlas_ready_ = false;
        return;
    }
    atlas_width_ = width;
    atlas_height_ = height;
    device_->upload_texture(program_, bytes, width, height);
    atlas_ready_ = true;
}

void WebGlTextLayer::add_glyph(double x0, double y0, double x1, double y1, double u0, double v0,
                               double u1, double v1, double r, double g, double b, double a,
                               double px_per_em) {
    const double corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    add_glyph_quad(corners, u0, v0, u1, v1, r, g, b, a, px_per_em);
}

// Takes four corners in order around the quad, so rotated or slanted glyphs work too, and writes
// them as two triangles sharing the diagonal from corner 0 to corner 2.
void WebGlTextLayer::add_glyph_quad(const double (&c)[8], double u0, double v0, double u1,
                                    double v1, double r, double g, double b, double a,
                                    double px_per_em) {
    if (!in_frame_ || !atlas_ready_) return;
    if (batches_.empty() || batches_.back().size() + 6 * kTextStride > kTextBatchFloats) {
        batches_.emplace_back();
        batches_.back().reserve(1024);
        batch_index_.resize(batches_.size());
        // Turns the chunk size from pixels into drawing units: at scale 2, 64 pixels are 32 units.
        // The lower bound on the scale avoids dividing by zero.
        batch_index_.back().set_limit(float(kChunkPixels / at_least(view_.scale, 1e-9)));
    }
    auto& v = batches_.back();
    // Taken before the vertices are pushed, so it is the number of the new glyph within its batch.
    const std::size_t glyph = v.size() / (6 * kTextStride);
    const double uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    for (int corner : {0, 1, 2, 0, 2, 3}) {
        v.push_back(static_cast<float>(c[2 * corner] - view_.origin_x));
        v.push_back(static_cast<float>(c[2 * corner + 1] - view_.origin_y));
        v.push_back(static_cast<float>(uv[2 * corner]));
        v.push_back(static_cast<float>(uv[2 * corner + 1]));
        v.push_back(float(r));
        v.push_back(float(g));
        v.push_back(float(b));
        v.push_back(float(a));
        v.push_back(float(px_per_em));
    }
    // The pointer is fetched after the pushes, since growing the vector may have moved its
    // storage.
    const float* quad = v.data() + glyph * 6 * kTextStride;
    batch_index_.back().note(glyph, glyph + 1, ClipIndex::box_of(quad, kTextStride, 6));
    ++glyph_count_;
}

void WebGlTextLayer::draw_glyphs() {
    if (!atlas_ready_ || !program_live_) return;
    if (batch_gpu_.size() < batches_.size()) batch_gpu_.resize(batches_.size());
    if (clipped_ && batch_index_.size() < batches_.size()) batch_index_.resize(batches_.size());
    DrawRun run(*device_);
    for (std::size_t i = 0; i < batches_.size(); ++i) {
        const auto& batch = batches_[i];
        if (batch.empty()) continue;
        DrawCall call;
        call.program = program_;
        call.primitive = Primitive::triangles;
        call.data = batch.data();
        call.floats = batch.size();
        gpu_.prepare(batch_gpu_[i], call);
        call.transform = view_.matrix();
        call.bind_texture = true;
        if (clipped_) {
            // The index calls back with each vertex range to draw for the clip box. The first draw
            // may upload the batch; the following ones switch the upload off and reuse that data.
            batch_index_[i].draw(batch, kTextStride, 6, clip_,
                                 [&](std::size_t first, std::size_t count) {
                                     call.first = first;
                                     call.count = count;
                                     device_->draw(call);
                                     call.upload = false;
                                 });
            // An upload still pending here means no range was drawn, so the data never reached the
            // GPU. Dropping the recorded pointer keeps the copy from passing as uploaded at the
            // next draw.
            if (call.upload) batch_gpu_[i].uploaded_data = nullptr;
        } else {
            device_->draw(call);
        }
        // Counted once per batch with all its vertices, even when clipping draws several ranges or
        // none.
        ++draw_calls_;
        vertices_drawn_ += static_cast<std::uint32_t>(batch.size() / kTextStride);
    }
}

std::uint32_t WebGlTextLayer::end_frame() {
    in_frame_ = false;
    draw_glyphs();
    return draw_calls_;
}

std::uint32_t WebGlTextLayer::present() {
    draw_calls_ = vertices_drawn_ = 0;
    draw_glyphs();
    return draw_calls_;
}

bool WebGlTextLayer::has_geometry() const {
    return std::any_of(batches_.begin(), batches_.end(),
                       [](const std::vector<float>& b) { return !b.empty(); });
}

void WebGlTextLayer::free_resources() {
    free_buffers();
    if (program_live_) device_->delete_program(program_);
    program_live_ = false;
    atlas_ready_ = false;
    batches_.clear();
    batch_index_.clear();
}

}  // namespace cad::gl
