// The plot's intermediate form: every plotted entity turned into paths, circles, fills and texts
// in the coordinates of the plotted space, each with its stroke on paper. The SVG writer places
// them on the paper; the collector knows nothing of paper or SVG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/render/drawing_context.h"
#include "dimension_arrows.h"

namespace cad::render::plot {

struct Pt {
    double x = 0.0, y = 0.0;
};

// A straight segment (radius 0) or a circular arc of at most a half turn to `to`.
struct Segment {
    Pt to;
    double radius = 0.0;
    bool ccw = true;
};

struct Stroke {
    double width_mm = 0.25;
    // Dash pattern in plotted-space units: dashes positive, gaps negative, dots 0. Empty: solid.
    std::vector<double> dashes;
    bool round_caps = false;
};

struct Primitive {
    enum class Kind : std::uint8_t { Path, Circle, Fill, Text };
    Kind kind = Kind::Path;
    Pt start;                            // Path, Text (the anchor on the baseline)
    std::vector<Segment> segments;       // Path
    bool closed = false;                 // Path
    std::vector<std::vector<Pt>> loops;  // Fill, even-odd
    Pt center;                           // Circle
    double radius = 0.0;                 // Circle
    std::string text;                    // Text: one line
    double height = 0.0;                 // Text
    double rotation = 0.0;               // Text, radians counter-clockwise
    std::uint8_t anchor = 0;             // Text: 0 start, 1 middle, 2 end
    bool white = false;                  // Fill: masks (wipeouts) instead of ink
    bool bounded = true;                 // rays and construction lines do not widen the extents
    int clip = -1;                       // the viewport window that clips it
    Stroke stroke;
};

struct ClipWindow {
    Pt lo, hi;
    std::vector<Pt> outline;  // a viewport cut to a clip boundary; empty: the rectangle
};

// Collects the primitives of one layout in drawing order.
class Collector {
public:
    explicit Collector(const core::Document& doc);

    // Everything the current layout plots: model space in the Model layout; in a paper layout its
    // own entities and, for each viewport that is on, the model placed and clipped by it.
    void collect_current_layout();

    std::vector<Primitive>& primitives() { return prims_; }
    const std::vector<ClipWindow>& clips() const { return clips_; }
    // Some block reference plotted less than its whole contents: its cells and members spend
    // the expansion budget the display lists spend, counted as they are visited (also those
    // past the nesting limit), so that a reference that places billions of cells stops in
    // bounded time with what fitted.
    bool expansion_cut() const { return ctx_.expansion_cut(); }

private:
    struct Frame {
        core::Matrix4 map = core::Matrix4::identity();
        bool mapped = false;
        double dash_scale = 1.0;  // plotted-space units per drawing unit of linetype patterns
        int clip = -1;
        const std::vector<core::LayerId>* frozen = nullptr;  // frozen in the viewport
    };

    bool plots_on_layer(const core::EntityProperties& props, const Frame& frame) const;
    Stroke stroke_of(const core::EntityProperties& props, const Frame& frame) const;
    void entity(const core::Entity& e, const Frame& frame, int depth);
    void block(const core::BlockDefinition& def, const core::Matrix4& m,
               const core::EntityProperties& parent, const Frame& frame, int depth,
               bool placed = false);
    void insert(const core::BlockEntity& ref, const Frame& frame, int depth);
    void viewport(const core::ViewportEntity& vp, const Frame& frame);
    void shape(const core::Entity& e, const Stroke& stroke, const Frame& frame);
    void curve(const core::Entity& e, const Stroke& stroke, const Frame& frame);
    void wide_polyline(const core::Polyline& v, const Stroke& stroke, const Frame& frame);
    void text(const core::TextEntity& t, const Stroke& stroke, const Frame& frame);
    void dimension(const core::DimensionEntity& d, const Stroke& stroke, const Frame& frame);
    void arrow(const ArrowShape& a, const Stroke& stroke, const Frame& frame);
    void arc(Pt c, double r, double a0, double a1, const Stroke& stroke, const Frame& frame);
    void hatch(const core::Hatch& h, const Stroke& stroke, const Frame& frame);
    void underlay(const core::UnderlayEntity& u, const Stroke& stroke, const Frame& frame);
    void line(Pt a, Pt b, const Stroke& stroke, const Frame& frame, bool bounded = true);
    void polyline(const std::vector<Pt>& pts, bool closed, const Stroke& stroke,
                  const Frame& frame);
    void text_line(Pt at, double height, double rotation, std::uint8_t anchor, std::string s,
                   const Frame& frame);
    Primitive& push(Primitive::Kind kind, const Stroke& stroke, const Frame& frame);

    const core::Document& doc_;
    DrawingContext ctx_;
    std::vector<Primitive> prims_;
    std::vector<ClipWindow> clips_;
    double ltscale_ = 1.0;
    double default_width_ = 0.25;
    bool lwdisplay_ = true;
    bool psltscale_ = true;
    bool fill_solids_ = true;
    double dimension_text_height_ = 2.5;
    std::uint64_t budget_ = 2'000'000;  // primitives, so that huge arrays or hatches stay bounded
};

}  // namespace cad::render::plot
