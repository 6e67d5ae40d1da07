// The stroke layer: tessellation of wide segments, round caps and joins in double precision
// relative to the frame's origin, buckets by appearance and epoch, and their draw calls.
#include "cad/gl/stroke_layer.h"

#include "bucket_epochs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace cad::gl {

namespace {

// Turns segments, joins and block instances into vertex batches, one bucket per appearance, and
// draws them through the device. In a frame, begin_frame empties the kept buckets, the add calls
// fill new ones through bucket_for, and end_frame draws them; present later draws the same buckets
// at the current view without tessellating again. Between begin_patch and end_patch the kept
// buckets are edited in place instead, guided by the runs that tell which item each stretch of
// vertices belongs to. Between begin_content and end_content the same add calls fill a block
// content, which add_instance then places by number.
constexpr const char* kStrokeVertex = R"(#version 300 es
precision highp float;
in vec2 a_position;
uniform mat3 u_transform;
void main() {
  vec3 p = u_transform * vec3(a_position, 1.0);
  gl_Position = vec4(p.x, p.y, 0.0, 1.0);
}
)";

constexpr const char* kStrokeFragment = R"(#version 300 es
precision highp float;
uniform vec4 u_color;
out vec4 fragColor;
void main() {
  fragColor = u_color;
}
)";

constexpr const char* kDashedStrokeVertex = R"(#version 300 es
precision highp float;
in vec2 a_position;
in float a_dist;
uniform mat3 u_transform;
out float v_dist;
void main() {
  vec3 p = u_transform * vec3(a_position, 1.0);
  gl_Position = vec4(p.x, p.y, 0.0, 1.0);
  v_dist = a_dist;
}
)";

constexpr const char* kDashedStrokeFragment = R"(#version 300 es
precision highp float;
in float v_dist;
uniform vec4 u_color;
uniform vec2 u_dash;
out vec4 fragColor;
void main() {
  float period = u_dash.x + u_dash.y;
  float t = mod(v_dist, period);
  if (t > u_dash.x) discard;
  fragColor = u_color;
}
)";

// NaN fails the comparison too and becomes 0.
double non_negative(double v) { return v >= 0 ? v : 0; }

/** An item whose runs lie in more than one bucket: its buckets are listed on the side. */
constexpr std::uint32_t kMultiBucket = 0xfffffffeu;

}  // namespace

// Rounding decides what shares a bucket: reds of 0.5001 and 0.5004 both print as 0.500, and the
// bucket keeps the colour of whichever came first.
std::string stroke_bucket_key(double r, double g, double b, double dash_on, double dash_off,
                              double width_px) {
    return fmt::format("{:.3f},{:.3f},{:.3f}|{:.2f},{:.2f}|{:.2f}", r, g, b, dash_on, dash_off,
                       width_px);
}

// Only the compile and link texts carry the device's detail; a kind without a case falls through
// to the bare detail.
std::string layer_error_text(const GlError& e) {
    switch (e.kind) {
        case GlFailure::create_shader:
            return "createShader failed";
        case GlFailure::compile:
            return "compile failed: " + e.detail;
        case GlFailure::create_program:
            return "createProgram failed";
        case GlFailure::link:
            return "link failed: " + e.detail;
        case GlFailure::create_vertex_array:
            return "createVertexArray failed";
        case GlFailure::create_buffer:
            return "createBuffer failed";
        case GlFailure::create_texture:
            return "createTexture failed";
    }
    return e.detail;
}

WebGlEntityLayer::WebGlEntityLayer(std::shared_ptr<GlDevice> device, double width, double height)
    : device_(std::move(device)) {
    ProgramSource solid{kStrokeVertex, kStrokeFragment, {{"a_position", 2, 0}}, kSolidStrokeStride};
    solid.color_uniform = "u_color";
    // The distance is the third float of a dashed vertex, after x and y. push_vertex writes them
    // in that order, so the two must change together.
    ProgramSource dashed{kDashedStrokeVertex,
                         kDashedStrokeFragment,
                         {{"a_position", 2, 0}, {"a_dist", 1, 2}},
                         kDashedStrokeStride};
    dashed.color_uniform = "u_color";
    dashed.dash_uniform = "u_dash";
    // Callers see a std::runtime_error with the text alone; the failure kind survives only in its
    // wording.
    try {
        program_ = device_->make_program(solid);
        dashed_program_ = device_->make_program(dashed);
    } catch (const GlError& e) {
        throw std::runtime_error(layer_error_text(e));
    }
    // The pools come after the programs because each makes its buffers for the program given here.
    // A spare buffer stays within its pool, so solid and dashed batches never trade buffers.
    gpu_ = RetainedBuffers(*device_, program_);
    dashed_gpu_ = RetainedBuffers(*device_, dashed_program_);
    device_->set_blending();
    view_.resize(width, height);
}

WebGlEntityLayer::~WebGlEntityLayer() {
    // Buffers still held by a bucket are deleted directly; delete_spares then covers those that
    // begin_frame recycled and no batch took up again.
    for (auto& bucket : buckets_) gpu_of(bucket).release(bucket.gpu);
    for (auto& content : contents_)
        for (auto& bucket : content) gpu_of(bucket).release(bucket.gpu);
    gpu_.delete_spares();
    dashed_gpu_.delete_spares();
}

std::string WebGlEntityLayer::unsupported_types() {
    // The two raw strings join into one JSON array, so the comma at the end of the first is
    // needed.
    return R"(["Text","MText","Dimension","Hatch","Solid","Wipeout","Tolerance","Underlay",)"
           R"("ViewportRect","Leader","MLeader","Table","Field"])";
}

void WebGlEntityLayer::resize(double w, double h) {
    view_.resize(w, h);
    // The viewport follows the size view_ holds after its own resize, not the arguments, cut to
    // whole pixels.
    device_->set_viewport(static_cast<int>(view_.width), static_cast<int>(view_.height));
}

void WebGlEntityLayer::set_view(double scale, double offset_x, double offset_y) {
    view_.set(scale, offset_x, offset_y);
}

void WebGlEntityLayer::begin_frame(double scale, double offset_x, double offset_y, double, double,
                                   double) {
    // Closing an open recording first puts its buckets into contents_ and the frame's back into
    // buckets_, so that the loops below reach the buffers of both.
    if (recording_) end_content();
    view_.begin(scale, offset_x, offset_y);
    // The buckets hold only buffer numbers, so these must go to the spares before the lists are
    // cleared. prepare treats a buffer taken from the spares as empty, hence nothing of the old
    // frame is drawn from it.
    for (auto& bucket : buckets_) gpu_of(bucket).recycle(bucket.gpu);
    buckets_.clear();
    for (auto& content : contents_)
        for (auto& bucket : content) gpu_of(bucket).recycle(bucket.gpu);
    contents_.clear();
    open_.clear();
    // Remembered bucket numbers point into the list just emptied.
    forget_recent_buckets();
    reset_stats();
    epoch_ = 0;
    in_frame_ = true;
    item_ = kNoItem;
    patching_ = false;
    dead_vertices_ = 0;
    runs_indexed_ = false;
    item_bucket_.clear();
    item_more_.clear();
    erased_from_.clear();
    device_->clear();
}

// Converts a width in pixels to half a width in drawing units: 4 px at scale 2 gives 1. The result
// is baked into the vertices, so wide strokes grow and shrink with the view when present draws
// them at another scale.
double WebGlEntityLayer::half_width(double width_px) const {
    // std::max would hand a NaN scale through as its first argument, hence the separate test; the
    // lower bound keeps the division finite for a zero or negative scale.
    const double scale = std::isnan(view_.scale) ? 1e-9 : std::max(view_.scale, 1e-9);
    return width_px * 0.5 / scale;
}

// Finds or opens the bucket for an appearance, with room for the given number of vertices, and
// notes the item's run at its present end. Callers must therefore push right after the call, no
// more than they announced, and read their start position from the bucket returned. The reference
// lasts only until buckets_ grows again.
StrokeBucket& WebGlEntityLayer::bucket_for(double r, double g, double b, double dash_on,
                                           double dash_off, double width_px, bool wide,
                                           std::size_t vertices) {
    // Comparing exact arguments spares formatting a key for repeated looks. The epoch is among
    // them, so a bucket remembered from another epoch does not match. A NaN never equals itself
    // and goes on to the key lookup.
    const std::array<double, 7> args{r, g, b, dash_on, dash_off, width_px, double(epoch_)};
    std::size_t index = static_cast<std::size_t>(-1);
    // An item erased in this patch goes back to a bucket it came from if look and room allow,
    // which keeps its place in the order of the batches; its vertices are appended at that
    // bucket's end.
    if (patching_ && item_ != kNoItem && erased_from_.count(item_)) {
        const std::string key = stroke_bucket_key(r, g, b, dash_on, dash_off, width_px);
        for (const std::uint32_t at : erased_from_[item_]) {
            StrokeBucket& old = buckets_[at];
            const std::size_t cap = kMaxBatchVertices * std::size_t(old.stride());
            if (old.key == key &&
                old.vertices.size() + vertices * std::size_t(old.stride()) <= cap) {
                note_run(old, at);
                // An empty range only marks the copy as changed. prepare adds the range itself,
                // from the float count last uploaded up to the new end.
                old.gpu.touch(old.vertices.size(), old.vertices.size());
                return old;
            }
        }
        // Its new look belongs in another bucket: only a rebuild puts it in its place there.
        patch_exact_ = false;
    }
    if (last_bucket_ < buckets_.size() && args == last_args_ && !buckets_[last_bucket_].sealed) {
        index = last_bucket_;
    } else if (const auto hit = std::find_if(recent_.begin(), recent_.begin() + recent_count_,
                                             [&](const RecentBucket& r) {
                                                 return r.args == args && !buckets_[r.index].sealed;
                                             });
               hit != recent_.begin() + recent_count_) {
        index = hit->index;
    } else {
        std::string key = stroke_bucket_key(r, g, b, dash_on, dash_off, width_px);
        auto it = open_.find(key);
        if (it != open_.end()) {
            index = it->second;
        } else {
            StrokeBucket bucket;
            bucket.key = key;
            bucket.color = {float(r), float(g), float(b), 1.0f};
            bucket.dash = float(non_negative(dash_on));
            bucket.gap = float(non_negative(dash_off));
            bucket.width = float(at_least(width_px, 0.5));
            bucket.epoch = epoch_;
            bucket.wide = wide;
            index = buckets_.size();
            buckets_.push_back(std::move(bucket));
            open_.emplace(std::move(key), index);
        }
        // A ring: once it is full, the oldest entry is overwritten. An entry may outlive the
        // sealing of its bucket, which is why the search above tests sealed as well.
        recent_[recent_next_] = {args, index};
        recent_next_ = (recent_next_ + 1) % recent_.size();
        recent_count_ = std::min(recent_count_ + 1, recent_.size());
    }
    const std::size_t stride = std::size_t(buckets_[index].stride());
    // The limit is in vertices, the storage in floats: a solid vertex takes two and a dashed one
    // three, so 54 solid vertices need 108 floats.
    const std::size_t floats = vertices * stride, max_floats = kMaxBatchVertices * stride;
    if (buckets_[index].vertices.size() + floats > max_floats) {
        // A full bucket is kept and drawn with the others; its key continues in a fresh one, so
        // that no draw call exceeds the batch limit and nothing drawn in the frame is lost.
        StrokeBucket next;
        next.key = buckets_[index].key;
        next.color = buckets_[index].color;
        next.dash = buckets_[index].dash;
        next.gap = buckets_[index].gap;
        next.width = buckets_[index].width;
        next.epoch = epoch_;
        next.wide = buckets_[index].wide;
        // The seal stops the lookups by arguments from returning to the full bucket, and the new
        // entry in open_ does the same for lookups by key. Everything is reached by number here
        // because push_back may move the buckets.
        buckets_[index].sealed = true;
        const std::size_t fresh = buckets_.size();
        open_[next.key] = fresh;
        buckets_.push_back(std::move(next));
        index = fresh;
    }
    // Stored after the overflow step, so that the next call with the same arguments goes straight
    // to the fresh bucket.
    last_args_ = args;
    last_bucket_ = index;
    StrokeBucket& bucket = buckets_[index];
    // Each reservation asks for double the size, at least 1024 floats and at most a full batch:
    // 1500 floats held lead to 3000.
    if (bucket.vertices.capacity() < bucket.vertices.size() + floats)
        bucket.vertices.reserve(
            std::min(max_floats, std::max<std::size_t>(1024, bucket.vertices.size() * 2)));
    note_run(bucket, index);
    // What a patch appends goes up alone, after what the buffer holds.
    if (patching_) bucket.gpu.touch(bucket.vertices.size(), bucket.vertices.size());
    return bucket;
}

// Opens a run when the item differs from that of the bucket's last run. A run reaches to the start
// of the next one or to the end of the vertices: two thin solid segments of item 7 followed by
// item 9 give runs starting at floats 0 and 8. Vertices ahead of the first run belong to no item,
// and block contents get no runs.
void WebGlEntityLayer::note_run(StrokeBucket& bucket, std::size_t index) {
    if (recording_ || (bucket.runs.empty() ? item_ == kNoItem : bucket.runs.back().item == item_))
        return;
    bucket.runs.push_back({item_, static_cast<std::uint32_t>(bucket.vertices.size())});
    // Bucket number and start are kept instead of a pointer, since both lists may still move as
    // they grow. end_patch finds the run again by its start.
    if (patching_)
        patch_runs_.emplace_back(static_cast<std::uint32_t>(index), bucket.runs.back().first);
    // The index from items to buckets exists only once erase_item has asked for it; from then on
    // each new run must be entered here, or a later erase would miss it.
    if (!runs_indexed_ || item_ == kNoItem) return;
    if (item_ >= item_bucket_.size()) item_bucket_.resize(std::size_t(item_) + 1, kNoItem);
    const auto at = static_cast<std::uint32_t>(index);
    std::uint32_t& slot = item_bucket_[item_];
    if (slot == kNoItem) {
        slot = at;
    } else if (slot == kMultiBucket) {
        auto& more = item_more_[item_];
        if (std::find(more.begin(), more.end(), at) == more.end()) more.push_back(at);
    } else if (slot != at) {
        // The slot is read before it is overwritten: an item in bucket 3 that now enters bucket 5
        // gets the list 3, 5 and the multi-bucket mark in its slot.
        item_more_[item_] = {slot, at};
        slot = kMultiBucket;
    }
}

// Builds the index from the runs already there. item_ is borrowed as the loop variable and put
// back at the end, so the caller's current item survives.
void WebGlEntityLayer::index_runs() {
    item_bucket_.clear();
    item_more_.clear();
    runs_indexed_ = true;
    const std::uint32_t item = item_;
    for (std::size_t at = 0; at < buckets_.size(); ++at) {
        for (const ItemRun& run : buckets_[at].runs) {
            if (run.item == kNoItem) continue;
            // note_run's bookkeeping without a new run: the runs are there already.
            item_ = run.item;
            if (item_ >= item_bucket_.size()) item_bucket_.resize(std::size_t(item_) + 1, kNoItem);
            std::uint32_t& slot = item_bucket_[item_];
            const auto b = static_cast<std::uint32_t>(at);
            if (slot == kNoItem) {
                slot = b;
            } else if (slot == kMultiBucket) {
                auto& more = item_more_[item_];
                // Buckets are visited in ascending order, so a repeated one can only be the last
                // listed. note_run may return to an earlier bucket and has to search the whole
                // list.
                if (more.back() != b) more.push_back(b);
            } else if (slot != b) {
                item_more_[item_] = {slot, b};
                slot = kMultiBucket;
            }
        }
    }
    item_ = item;
}

// Takes effect with the next bucket taken; an item that adds nothing leaves no run.
void WebGlEntityLayer::begin_item(std::uint32_t item) { item_ = item; }

// Reopens the kept frame for changes without clearing anything, so the add calls append to what is
// there. It does nothing during a recording or inside another patch.
void WebGlEntityLayer::begin_patch() {
    if (recording_ || patching_) return;
    patching_ = true;
    patch_exact_ = true;
    in_frame_ = true;
    item_ = kNoItem;
    erased_from_.clear();
    patch_runs_.clear();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inside out: the first vertex sets all four sides, and a patch that touches
    // nothing leaves the minimum above the maximum.
    patch_box_ = {inf, inf, -inf, -inf};
    forget_recent_buckets();
}

// first and end count floats, not vertices. Stepping by the stride goes from one x to the next and
// passes over the dash distance.
void WebGlEntityLayer::grow_patch_box(const StrokeBucket& bucket, std::size_t first,
                                      std::size_t end) {
    const auto& v = bucket.vertices;
    const std::size_t stride = std::size_t(bucket.stride());
    for (std::size_t k = first; k + 1 < end; k += stride) {
        patch_box_[0] = std::min(patch_box_[0], double(v[k]));
        patch_box_[1] = std::min(patch_box_[1], double(v[k + 1]));
        patch_box_[2] = std::max(patch_box_[2], double(v[k]));
        patch_box_[3] = std::max(patch_box_[3], double(v[k + 1]));
    }
}

// Adds back the origin that the add calls subtracted: a vertex stored at 5 with the origin at 1000
// is reported as 1005.
std::array<double, 4> WebGlEntityLayer::patch_box() const {
    return {patch_box_[0] + view_.origin_x, patch_box_[1] + view_.origin_y,
            patch_box_[2] + view_.origin_x, patch_box_[3] + view_.origin_y};
}

// Collapses the item's vertices where they lie instead of removing them, so the starts of later
// runs and the numbering in the clip index stay valid and only the touched ranges need uploading.
// Returns the number of runs erased, which is 0 outside a patch or for an item that has none.
std::uint32_t WebGlEntityLayer::erase_item(std::uint32_t item) {
    if (!patching_ || item == kNoItem) return 0;
    if (!runs_indexed_) index_runs();
    if (item >= item_bucket_.size() || item_bucket_[item] == kNoItem) return 0;
    std::vector<std::uint32_t> at;
    if (item_bucket_[item] == kMultiBucket) {
        at = std::move(item_more_[item]);
        item_more_.erase(item);
    } else {
        at = {item_bucket_[item]};
    }
    // With the slot cleared, a second erase finds nothing, while strokes added again for the item
    // are indexed afresh by note_run.
    item_bucket_[item] = kNoItem;
    std::uint32_t erased = 0;
    for (const std::uint32_t b : at) {
        StrokeBucket& bucket = buckets_[b];
        auto& v = bucket.vertices;
        const std::size_t stride = std::size_t(bucket.stride());
        for (std::size_t i = 0; i < bucket.runs.size(); ++i) {
            if (bucket.runs[i].item != item) continue;
            const std::size_t first = bucket.runs[i].first;
            const std::size_t end =
                i + 1 < bucket.runs.size() ? bucket.runs[i + 1].first : v.size();
            grow_patch_box(bucket, first, end);
            // Every vertex on the first one: its lines have no length and its triangles no area.
            for (std::size_t k = first + stride; k + 1 < end; k += stride) {
                v[k] = v[first];
                v[k + 1] = v[first + 1];
            }
            dead_vertices_ += (end - first) / stride;
            // The run keeps its start and loses only its item, because the run before it ends
            // where this one begins.
            bucket.runs[i].item = kNoItem;
            bucket.gpu.touch(first, end);
            ++erased;
        }
        // bucket_for reads this list to put the item's new strokes back where the old ones were.
        erased_from_[item].push_back(b);
    }
    return erased;
}

// Closes the patch without drawing. True means that each erased item drawn again fitted into a
// bucket it came from; false means that one did not, or that no patch was open.
bool WebGlEntityLayer::end_patch() {
    if (!patching_) return false;
    patching_ = false;
    in_frame_ = false;
    item_ = kNoItem;
    // Appended runs are measured only now, because they were still empty when note_run listed
    // them. The first run starting beyond this one marks its end.
    for (const auto& [at, first] : patch_runs_) {
        const StrokeBucket& bucket = buckets_[at];
        const auto next =
            std::upper_bound(bucket.runs.begin(), bucket.runs.end(), first,
                             [](std::uint32_t f, const ItemRun& run) { return f < run.first; });
        grow_patch_box(bucket, first,
                       next == bucket.runs.end() ? bucket.vertices.size() : next->first);
    }
    patch_runs_.clear();
    erased_from_.clear();
    forget_recent_buckets();
    return patch_exact_;
}

// Erased vertices are included, since they still take up room; block contents are not.
std::size_t WebGlEntityLayer::held_vertex_count() const {
    std::size_t n = 0;
    for (const auto& bucket : buckets_) n += bucket.vertex_count();
    return n;
}

void WebGlEntityLayer::push_vertex(StrokeBucket& bucket, double x, double y, double dist) {
    auto& v = bucket.vertices;
    v.push_back(static_cast<float>(x));
    v.push_back(static_cast<float>(y));
    if (bucket.dashed()) v.push_back(static_cast<float>(dist));
}

// Up to 1.5 px a segment is a plain line of two vertices; above that it becomes 54 triangle
// vertices with round caps. Outside a frame or patch it is ignored.
void WebGlEntityLayer::add_segment(double x1, double y1, double x2, double y2, double r, double g,
                                   double b, double dash_on, double dash_off, double width_px,
                                   double phase) {
    if (!in_frame_) return;
    const double length = std::hypot(x2 - x1, y2 - y1);
    // Relative to the frame's origin, subtracted before anything is rounded to 32 bits.
    const double ax = x1 - view_.origin_x, ay = y1 - view_.origin_y;
    const double bx = x2 - view_.origin_x, by = y2 - view_.origin_y;
    // Written as a negation so that a NaN width also takes the thin path.
    if (!(width_px > 1.5)) {
        StrokeBucket& bucket = bucket_for(r, g, b, dash_on, dash_off, width_px, false, 2);
        const std::size_t start = bucket.vertices.size();
        push_vertex(bucket, ax, ay, phase);
        push_vertex(bucket, bx, by, phase + length);
        note_pushed(bucket, start);
        return;
    }
    // A wide segment without length has no direction to build its sides from, and the divisions
    // below would fail. The thin path needs no direction and keeps such segments.
    if (length < 1e-12) return;
    // 54 is 6 for the body's two triangles plus 8 steps of one triangle for each of the two caps,
    // 48 in all. The number must match what is pushed below.
    StrokeBucket& bucket = bucket_for(r, g, b, dash_on, dash_off, width_px, true, 54);
    const std::size_t start = bucket.vertices.size();
    const double ux = (x2 - x1) / length, uy = (y2 - y1) / length;
    const double nx = -uy, ny = ux;
    const double h = half_width(width_px);
    const double end = phase + length;
    auto v = [&](double x, double y, double d) { push_vertex(bucket, x, y, d); };
    v(ax + h * nx, ay + h * ny, phase);
    v(ax - h * nx, ay - h * ny, phase);
    v(bx + h * nx, by + h * ny, end);
    v(ax - h * nx, ay - h * ny, phase);
    v(bx - h * nx, by - h * ny, end);
    v(bx + h * nx, by + h * ny, end);
    constexpr double pi = std::numbers::pi;
    for (int k = 0; k < 8; ++k) {
        // The angle runs from 90 to 270 degrees, measured from the segment's direction towards its
        // normal, which is the half circle behind the start. Subtracting the same offsets at the
        // other end mirrors it into the end cap.
        const double a0 = pi / 2 + k * pi / 8, a1 = pi / 2 + (k + 1) * pi / 8;
        const double c0x = std::cos(a0) * ux + std::sin(a0) * nx;
        const double c0y = std::cos(a0) * uy + std::sin(a0) * ny;
        const double c1x = std::cos(a1) * ux + std::sin(a1) * nx;
        const double c1y = std::cos(a1) * uy + std::sin(a1) * ny;
        // All vertices of a cap carry one distance, so the dash test keeps or drops it whole: with
        // 4 on and 2 off, an end cap at distance 5 falls into the gap.
        v(ax, ay, phase);
        v(ax + h * c0x, ay + h * c0y, phase);
        v(ax + h * c1x, ay + h * c1y, phase);
        v(bx, by, end);
        v(bx - h * c0x, by - h * c0y, end);
        v(bx - h * c1x, by - h * c1y, end);
    }
    note_pushed(bucket, start);
}

// Fills the outer side of a corner between two wide segments, by a pointed tip where asked for and
// not too long, otherwise by a fan of eight triangles. The two directions need not be unit
// vectors.
void WebGlEntityLayer::add_join(double x, double y, double dx1, double dy1, double dx2, double dy2,
                                double r, double g, double b, double dash_on, double dash_off,
                                double width_px, double phase, bool miter) {
    if (!in_frame_ || !(width_px > 1.5)) return;
    const double l1 = std::hypot(dx1, dy1), l2 = std::hypot(dx2, dy2);
    if (l1 < 1e-12 || l2 < 1e-12) return;
    const double u1x = dx1 / l1, u1y = dy1 / l1, u2x = dx2 / l2, u2y = dy2 / l2;
    const double cross = u1x * u2y - u1y * u2x;
    // Directions that run straight on or turn right back have no outer side to choose.
    if (std::abs(cross) < 1e-6) return;
    // Picks the outer side: going right and then up is a left turn with a cross product of 1, so
    // the normals are flipped to the right-hand side, at angles -90 and 0 degrees.
    const double sigma = cross > 0 ? -1.0 : 1.0;
    const double t1 = std::atan2(sigma * u1x, sigma * -u1y);
    const double t2 = std::atan2(sigma * u2x, sigma * -u2y);
    constexpr double pi = std::numbers::pi;
    // Brought into the range from -180 to 180 degrees, so the fan goes the short way round: from
    // 170 to -170 degrees is a step of 20, not -340.
    double delta = t2 - t1;
    while (delta <= -pi) delta += 2 * pi;
    while (delta > pi) delta -= 2 * pi;
    if (std::abs(delta) < 1e-4) return;
    const double h = half_width(width_px);
    const double px = x - view_.origin_x, py = y - view_.origin_y;
    const double c = std::cos(std::abs(delta) / 2);
    // The tip lies h / c from the corner, 1.41 h for a right angle. It is allowed up to 20 h, a
    // turn of about 174 degrees, and the test on c ahead of it keeps the division away from zero.
    if (miter && c > 0.001 && 20 * h >= h / c) {
        // The sum of the two unit normals points halfway between them, towards the tip.
        const double mx = std::cos(t1) + std::cos(t2), my = std::sin(t1) + std::sin(t2);
        const double ml = std::hypot(mx, my);
        if (ml >= 1e-6) {
            StrokeBucket& bucket = bucket_for(r, g, b, dash_on, dash_off, width_px, true, 3);
            const std::size_t start = bucket.vertices.size();
            push_vertex(bucket, px + h * std::cos(t1), py + h * std::sin(t1), phase);
            push_vertex(bucket, px + h * std::cos(t2), py + h * std::sin(t2), phase);
            push_vertex(bucket, px + h / c * mx / ml, py + h / c * my / ml, phase);
            note_pushed(bucket, start);
            return;
        }
    }
    StrokeBucket& bucket = bucket_for(r, g, b, dash_on, dash_off, width_px, true, 8 * 3);
    const std::size_t start = bucket.vertices.size();
    for (int k = 0; k < 8; ++k) {
        const double p0 = t1 + delta * k / 8, p1 = t1 + delta * (k + 1) / 8;
        push_vertex(bucket, px, py, phase);
        push_vertex(bucket, px + h * std::cos(p0), py + h * std::sin(p0), phase);
        push_vertex(bucket, px + h * std::cos(p1), py + h * std::sin(p1), phase);
    }
    note_pushed(bucket, start);
}

void WebGlEntityLayer::note_pushed(StrokeBucket& bucket, std::size_t start) {
    // Block contents are drawn whole, never clipped.
    if (recording_) return;
    const std::size_t stride = std::size_t(bucket.stride());
    // The clip index counts whole lines or triangles: a wide solid segment adds 108 floats, at 6
    // per triangle, hence 18 entries. Each add call must therefore push complete primitives.
    const std::size_t step = stride * (bucket.wide ? 3 : 2), end = bucket.vertices.size();
    if (end <= start) return;
    // The chunk size is fixed while the index is still empty, by converting pixels to drawing
    // units at the scale of that moment.
    if (bucket.clip_index.chunks() == 0)
        bucket.clip_index.set_limit(float(kChunkPixels / at_least(view_.scale, 1e-9)));
    bucket.clip_index.note(
        start / step, end / step,
        ClipIndex::box_of(bucket.vertices.data() + start, stride, (end - start) / stride));
}

void WebGlEntityLayer::begin_content() {
    if (!in_frame_ || recording_) return;
    recording_ = true;
    // The content's buckets take the place of the frame's while it is recorded, in block
    // coordinates: its vertices are small numbers whatever the view.
    frame_buckets_ = std::move(buckets_);
    frame_open_ = std::move(open_);
    buckets_.clear();
    open_.clear();
    forget_recent_buckets();
    frame_origin_x_ = view_.origin_x;
    frame_origin_y_ = view_.origin_y;
    view_.origin_x = view_.origin_y = 0;
}

// The number returned is what add_instance expects and holds until begin_frame clears the
// contents. Without an open recording it is the largest 32-bit value.
std::uint32_t WebGlEntityLayer::end_content() {
    if (!recording_) return static_cast<std::uint32_t>(-1);
    recording_ = false;
    contents_.push_back(std::move(buckets_));
    buckets_ = std::move(frame_buckets_);
    open_ = std::move(frame_open_);
    frame_buckets_.clear();
    frame_open_.clear();
    forget_recent_buckets();
    view_.origin_x = frame_origin_x_;
    view_.origin_y = frame_origin_y_;
    return static_cast<std::uint32_t>(contents_.size() - 1);
}

// An instance is an entry of its own without vertices, placed in drawing order. It is not entered
// in open_, so no stroke lands in it, and it has no run for erase_item to find.
void WebGlEntityLayer::add_instance(std::uint32_t content, double a, double b, double c, double d,
                                    double e, double f) {
    if (!in_frame_ || recording_ || content >= contents_.size()) return;
    StrokeBucket instance;
    instance.instance_of = static_cast<std::int32_t>(content);
    instance.model = {a, b, c, d, e, f};
    instance.epoch = epoch_;
    buckets_.push_back(std::move(instance));
}

void WebGlEntityLayer::draw_entry(StrokeBucket& bucket) {
    if (bucket.instance_of < 0) {
        draw_bucket(bucket);
        return;
    }
    // The view after the instance's transform, composed in double precision: the instance may
    // lie far from the drawing origin while its content's vertices stay near their own.
    const double w = at_least(view_.width, 1), h = at_least(view_.height, 1);
    // Maps pixels to clip space: x runs from -1 at the left edge to 1 at the right, and the offset
    // in y is turned over because pixels count downwards while drawing coordinates count upwards.
    const double sx = 2 * view_.scale / w, sy = 2 * view_.scale / h;
    const double tx = 2 * view_.offset_x / w - 1, ty = 1 - 2 * view_.offset_y / h;
    const auto& m = bucket.model;
    // Column by column, as GL reads it: a point goes to a*x + c*y + e and b*x + d*y + f before the
    // view is applied.
    const std::array<float, 9> transform{float(sx * m[0]),      float(sy * m[1]),      0.0f,
                                         float(sx * m[2]),      float(sy * m[3]),      0.0f,
                                         float(sx * m[4] + tx), float(sy * m[5] + ty), 1.0f};
    // Instances of one content share its buffers, so after the first has uploaded them the others
    // only change the transform.
    for (auto& part : contents_[static_cast<std::size_t>(bucket.instance_of)])
        draw_batch(part, transform);
}

// Asks prepare for spare room, so that a patch can append without a new allocation: 16000 floats
// get space for 18024.
void WebGlEntityLayer::draw_bucket(StrokeBucket& bucket) {
    draw_batch(bucket, view_.matrix(), clipped_, true);
}

// The box is stored relative to the origin in force at this call, to be compared directly with the
// stored vertices.
void WebGlEntityLayer::set_clip(double x0, double y0, double x1, double y1) {
    clip_ = {x0 - view_.origin_x, y0 - view_.origin_y, x1 - view_.origin_x, y1 - view_.origin_y};
    clipped_ = true;
}

void WebGlEntityLayer::draw_batch(StrokeBucket& bucket, const std::array<float, 9>& transform,
                                  bool clip, bool room) {
    if (bucket.vertices.empty()) return;
    DrawCall call;
    call.program = bucket.dashed() ? dashed_program_ : program_;
    call.primitive = bucket.wide ? Primitive::triangles : Primitive::lines;
    call.data = bucket.vertices.data();
    call.floats = bucket.vertices.size();
    // prepare records the upload as done before any drawing happens, so the earlier state is kept
    // in case clipping leaves nothing to draw.
    const GpuCopy before = clip ? bucket.gpu : GpuCopy{};
    gpu_of(bucket).prepare(bucket.gpu, call, room);
    call.transform = transform;
    call.color = bucket.color;
    if (bucket.dashed()) call.dash = std::array<float, 2>{bucket.dash, bucket.gap};
    call.line_width = bucket.width;
    // Every stroke vertex is opaque: blending would change no pixel, only cost time.
    call.blend = false;
    if (clip) {
        const std::size_t per = bucket.wide ? 3 : 2;
        bucket.clip_index.draw(bucket.vertices, std::size_t(bucket.stride()), per, clip_,
                               [&](std::size_t first, std::size_t count) {
                                   call.first = first;
                                   call.count = count;
                                   device_->draw(call);
                                   // The batch went up with the first of its runs.
                                   call.upload = false;
                                   call.ranges.clear();
                               });
        // A batch of which nothing was drawn keeps its old copy: it goes up when next drawn.
        if (call.upload) RetainedBuffers::unprepare(bucket.gpu, before);
    } else {
        device_->draw(call);
    }
    // Counted once per batch with all its vertices, however many runs the clipping drew.
    ++draw_calls_;
    vertices_drawn_ += static_cast<std::uint32_t>(bucket.vertex_count());
    ++bucket_draws_;
}

std::uint32_t WebGlEntityLayer::end_frame() {
    if (recording_) end_content();
    in_frame_ = false;
    DrawRun run(*device_);
    for (auto& bucket : buckets_) draw_entry(bucket);
    return draw_calls_;
}

// Clears and counts afresh, then draws whatever buckets are held, patched ones included.
std::uint32_t WebGlEntityLayer::present() {
    device_->clear();
    reset_stats();
    DrawRun run(*device_);
    for (auto& bucket : buckets_) draw_entry(bucket);
    return draw_calls_;
}

// Draws on top of what is on screen and adds to the running counts, since it neither clears nor
// resets. An instance has no vertices of its own, so only plain buckets are skipped as empty.
std::uint32_t WebGlEntityLayer::present_epoch(std::uint32_t epoch) {
    std::uint32_t drawn = 0;
    DrawRun run(*device_);
    for (auto& bucket : buckets_) {
        if (bucket.epoch != epoch) continue;
        if (bucket.instance_of < 0 && bucket.vertices.empty()) continue;
        draw_entry(bucket);
        ++drawn;
    }
    return drawn;
}

std::uint32_t WebGlEntityLayer::max_epoch() const { return last_epoch(buckets_); }

void WebGlEntityLayer::reset_stats() {
    draw_calls_ = 0;
    vertices_drawn_ = 0;
    bucket_draws_ = 0;
}

// Collapsed vertices still count, so a layer whose items were all erased reports geometry.
bool WebGlEntityLayer::has_geometry() const {
    return std::any_of(buckets_.begin(), buckets_.end(), [&](const StrokeBucket& b) {
        return b.instance_of < 0
                   ? !b.vertices.empty()
                   : holds_vertices(contents_[static_cast<std::size_t>(b.instance_of)]);
    });
}

}  // namespace cad::gl
