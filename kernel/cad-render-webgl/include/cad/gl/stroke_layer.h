// The stroke layer: segments with dashes in drawing units, widths in device pixels and joins,
// batched into buckets of like appearance per epoch and kept for re-presenting at a new view.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/gl/clip_index.h"
#include "cad/gl/gl_device.h"

namespace cad::gl {

/**
 * Floats per stroke vertex: x, y of a solid stroke, and the distance along the stroke after them
 * for a dashed one. A bucket's colour is the same for all its vertices: it is a uniform, not a
 * vertex input, which keeps a line's two vertices at 16 bytes instead of 56.
 */
inline constexpr int kSolidStrokeStride = 2;
inline constexpr int kDashedStrokeStride = 3;
/** No draw call carries more vertices than this. */
inline constexpr std::size_t kMaxBatchVertices = 131072;
/** The size in device pixels a chunk of a clip index grows to at most. */
inline constexpr double kChunkPixels = 64;
/** The item of vertices added outside any item, and of vertices whose item was erased. */
inline constexpr std::uint32_t kNoItem = 0xffffffffu;

/** Where one item's vertices start in a bucket (floats); they run to the next run's start. */
struct ItemRun {
    std::uint32_t item = kNoItem;
    std::uint32_t first = 0;
};

struct StrokeBucket {
    std::string key;
    std::vector<float> vertices;
    std::array<float, 4> color{};
    float dash = 0;
    float gap = 0;
    float width = 1;
    std::uint32_t epoch = 0;
    bool wide = false;
    /** The items whose vertices the bucket holds, in the order they were added. */
    std::vector<ItemRun> runs;
    /** Dashed buckets carry each vertex's distance along its stroke. */
    bool dashed() const { return dash > 0; }
    int stride() const { return dashed() ? kDashedStrokeStride : kSolidStrokeStride; }
    std::size_t vertex_count() const { return vertices.size() / std::size_t(stride()); }
    /** Full: later calls with its key start a new bucket (it stays kept and drawn). */
    bool sealed = false;
    GpuCopy gpu;
    /** Where its strokes lie, made at its first clipped draw. */
    ClipIndex clip_index;
    /**
     * An instance holds no vertices: it draws the buckets of block content `instance_of` through
     * `model` (x' = a x + c y + e, y' = b x + d y + f, as a, b, c, d, e, f).
     */
    std::int32_t instance_of = -1;
    std::array<double, 6> model{};
};

/** The view every layer keeps: scale, pixel offsets, canvas size and the vertices' origin. */
struct LayerView {
    double width = 1;
    double height = 1;
    double scale = 1;
    double offset_x = 0;
    double offset_y = 0;
    double origin_x = 0;
    double origin_y = 0;

    void resize(double w, double h);
    void set(double s, double ox, double oy) { scale = s, offset_x = ox, offset_y = oy; }
    /** Sets the view and moves the origin to the drawing point at the canvas centre. */
    void begin(double s, double ox, double oy);
    std::array<float, 9> matrix() const;
};

class WebGlEntityLayer {
public:
    /** Builds the stroke program on the device; throws std::runtime_error with the layer's texts.
     */
    WebGlEntityLayer(std::shared_ptr<GlDevice> device, double width, double height);
    ~WebGlEntityLayer();
    WebGlEntityLayer(const WebGlEntityLayer&) = delete;
    WebGlEntityLayer& operator=(const WebGlEntityLayer&) = delete;

    static std::string unsupported_types();

    void resize(double w, double h);
    void set_view(double scale, double offset_x, double offset_y);
    void begin_frame(double scale, double offset_x, double offset_y, double r, double g, double b);
    void add_segment(double x1, double y1, double x2, double y2, double r, double g, double b,
                     double dash_on, double dash_off, double width_px, double phase);
    void add_join(double x, double y, double dx1, double dy1, double dx2, double dy2, double r,
                  double g, double b, double dash_on, double dash_off, double width_px,
                  double phase, bool miter);
    /**
     * Block content: the segments and joins added between begin_content and end_content go into
     * buckets of their own in block coordinates, drawn only by add_instance, each instance with
     * its own transform and the content's vertices uploaded once. Contents last until the next
     * begin_frame. end_content answers the content's handle.
     */
    void begin_content();
    std::uint32_t end_content();
    /** Draws a content at this point of the frame through the transform; ignored outside one. */
    void add_instance(std::uint32_t content, double a, double b, double c, double d, double e,
                      double f);
    std::uint32_t content_count() const { return static_cast<std::uint32_t>(contents_.size()); }
    std::uint32_t end_frame();
    std::uint32_t present();
    std::uint32_t present_epoch(std::uint32_t epoch);
    std::uint32_t max_epoch() const;
    void bump_epoch() {
        ++epoch_;
        open_.clear();
        forget_recent_buckets();
    }
    void finish_deferred() { in_frame_ = false; }
    /**
     * Names the item that the following segments and joins belong to (kNoItem for none), so that
     * a later patch can take them out again and put the item's new shape in their place.
     */
    void begin_item(std::uint32_t item);
    /**
     * A patch of the built frame: between begin_patch and end_patch, erase_item takes an item's
     * vertices out (they become degenerate and draw nothing) and an item added again goes into
     * the bucket it had, so that it keeps its place under and over the others. New items go where
     * a rebuild would put them, after everything. Only the buckets touched are uploaded again.
     * end_patch answers false when an item could not be put back where a rebuild would put it
     * (its appearance changed, or its bucket is full): the frame must then be built again.
     */
    void begin_patch();
    std::uint32_t erase_item(std::uint32_t item);
    bool end_patch();
    /**
     * The drawing-unit box around what the last patch erased and added (min x, min y, max x,
     * max y), widths included; empty (min above max) when it touched nothing.
     */
    std::array<double, 4> patch_box() const;
    /**
     * Limits what present and present_epoch draw to the strokes meeting a drawing-unit box (the
     * canvas being clipped to it by the caller), so that redrawing a small part of a big frame
     * costs that part; clear_clip draws everything again.
     */
    void set_clip(double x0, double y0, double x1, double y1);
    void clear_clip() { clipped_ = false; }
    /** Vertices that patches erased and that are still held, against all held. */
    std::size_t dead_vertex_count() const { return dead_vertices_; }
    std::size_t held_vertex_count() const;
    void clear_framebuffer() { device_->clear(); }
    void reset_stats();
    std::uint32_t draw_call_count() const { return draw_calls_; }
    std::uint32_t vertex_count() const { return vertices_drawn_; }
    std::uint32_t bucket_count() const { return bucket_draws_; }
    bool has_geometry() const;
    bool is_context_lost() const { return device_->context_lost(); }

    GlDevice& device() { return *device_; }
    const std::vector<StrokeBucket>& buckets() const { return buckets_; }
    const LayerView& view() const { return view_; }

private:
    StrokeBucket& bucket_for(double r, double g, double b, double dash_on, double dash_off,
                             double width_px, bool wide, std::size_t vertices);
    static void push_vertex(StrokeBucket& bucket, double x, double y, double dist);
    /** Files the vertices pushed from float `start` on in the bucket's clip index. */
    void note_pushed(StrokeBucket& bucket, std::size_t start);
    void draw_bucket(StrokeBucket& bucket);
    /**
     * `room`: the batch's buffer is made with spare floats (a frame's buckets, which a patch
     * appends an item's new strokes to; block contents are never patched).
     */
    void draw_batch(StrokeBucket& bucket, const std::array<float, 9>& transform, bool clip = false,
                    bool room = false);
    void draw_entry(StrokeBucket& bucket);
    double half_width(double width_px) const;
    /**
     * Empties the lookup caches, whose indices point at buckets that a new frame clears. The ring
     * restarts at its first slot: a search covers the first recent_count_ slots only, so a slot
     * written in an earlier frame must never fall inside that range.
     */
    void forget_recent_buckets() {
        recent_count_ = 0;
        recent_next_ = 0;
        last_bucket_ = static_cast<std::size_t>(-1);
    }

    RetainedBuffers& gpu_of(const StrokeBucket& bucket) {
        return bucket.dashed() ? dashed_gpu_ : gpu_;
    }

    std::shared_ptr<GlDevice> device_;
    /** Solid strokes read positions only; dashed ones also the distance along the stroke. */
    int program_ = 0;
    int dashed_program_ = 0;
    RetainedBuffers gpu_;
    RetainedBuffers dashed_gpu_;
    LayerView view_;
    std::vector<StrokeBucket> buckets_;
    /** The open bucket of each key in the current epoch. */
    std::unordered_map<std::string, std::size_t> open_;
    /** The raw arguments of the last bucket lookup, so that runs of like calls skip the key. */
    std::array<double, 7> last_args_{};
    std::size_t last_bucket_ = static_cast<std::size_t>(-1);
    /**
     * The buckets of the last few distinct argument sets: items that take turns among a handful
     * of colours (colour by entity is common) find their bucket without formatting a key.
     */
    struct RecentBucket {
        std::array<double, 7> args{};
        std::size_t index = 0;
    };
    std::array<RecentBucket, 16> recent_{};
    std::size_t recent_count_ = 0;
    std::size_t recent_next_ = 0;
    std::uint32_t draw_calls_ = 0;
    std::uint32_t vertices_drawn_ = 0;
    std::uint32_t bucket_draws_ = 0;
    std::uint32_t epoch_ = 0;
    bool in_frame_ = false;
    /** The frame's block contents, and while one is recorded what it set aside. */
    std::vector<std::vector<StrokeBucket>> contents_;
    bool recording_ = false;
    std::vector<StrokeBucket> frame_buckets_;
    /** Buckets the current item's vertices were erased from in this patch. */
    StrokeBucket& patch_bucket(const std::string& key, std::size_t floats, std::size_t& index);
    void note_run(StrokeBucket& bucket, std::size_t index);
    void index_runs();
    std::uint32_t item_ = kNoItem;
    bool patching_ = false;
    bool patch_exact_ = true;
    std::size_t dead_vertices_ = 0;
    /**
     * Item → the bucket holding its runs, made at the first erase after a build: most items lie
     * in one bucket; those in several are kMultiBucket here and listed in item_more_.
     */
    std::vector<std::uint32_t> item_bucket_;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> item_more_;
    bool runs_indexed_ = false;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> erased_from_;
    /** The runs the current patch added (bucket, first float), and the box of what it touched. */
    std::vector<std::pair<std::uint32_t, std::uint32_t>> patch_runs_;
    std::array<double, 4> patch_box_{};
    std::array<double, 4> clip_{};
    bool clipped_ = false;
    void grow_patch_box(const StrokeBucket& bucket, std::size_t first, std::size_t end);
    std::unordered_map<std::string, std::size_t> frame_open_;
    double frame_origin_x_ = 0, frame_origin_y_ = 0;
};

/** The layers' message for a failed program build. */
std::string layer_error_text(const GlError& e);

/** The bucket key r,g,b|dash,gap|width of a stroke call, from its raw arguments. */
std::string stroke_bucket_key(double r, double g, double b, double dash_on, double dash_off,
                              double width_px);

}  // namespace cad::gl
