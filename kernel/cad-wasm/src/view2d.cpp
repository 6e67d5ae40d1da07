// View arithmetic: zoom about a device point, pan, centre and fit.
#include "cad/wasm/view2d.h"

#include <algorithm>
#include <cmath>

namespace cad::wasm {

namespace {

// Changes the scale and offsets that map drawing coordinates to device pixels. Each operation
// works out its new values in locals and stores them only after its checks pass, so a false return
// leaves the view as it was. fit picks a scale and hands it to center_on.
bool usable_scale(double s) { return std::isfinite(s) && s >= kMinViewScale && s <= kMaxViewScale; }

}  // namespace

bool View2D::zoom_at(double factor, double px, double py) {
    const double s = scale * factor;
    if (!std::isfinite(factor) || factor <= 0.0 || !usable_scale(s)) return false;
    // Keeps the drawing point under px in place: px 100, offset 20 and factor 2 give 100 - 80 * 2
    // = -60.
    const double ox = px - (px - offset_x) * factor;
    const double oy = py - (py - offset_y) * factor;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return false;
    scale = s, offset_x = ox, offset_y = oy;
    return true;
}

bool View2D::pan(double dx, double dy) {
    const double ox = offset_x + dx, oy = offset_y + dy;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return false;
    offset_x = ox, offset_y = oy;
    return true;
}

bool View2D::center_on(double x, double y, double new_scale) {
    if (!usable_scale(new_scale)) return false;
    const double ox = width / 2.0 - x * new_scale;
    // Added, not subtracted, because drawing y grows upward and device y downward.
    const double oy = height / 2.0 + y * new_scale;
    if (!std::isfinite(ox) || !std::isfinite(oy)) return false;
    scale = new_scale, offset_x = ox, offset_y = oy;
    return true;
}

bool View2D::fit(double min_x, double min_y, double max_x, double max_y, double margin) {
    const double bw = max_x - min_x, bh = max_y - min_y;
    if (!std::isfinite(bw) || !std::isfinite(bh) || bw < 0 || bh < 0) return false;
    // The margin applies to both sides: 0.1 leaves 0.8 of the view.
    const double usable = std::clamp(1.0 - 2.0 * margin, 0.05, 1.0);
    const double w = std::max(width, 1.0) * usable, h = std::max(height, 1.0) * usable;
    // A box without extent keeps the current scale.
    double s = scale;
    if (bw > 0 && bh > 0)
        s = std::min(w / bw, h / bh);
    else if (bw > 0)
        s = w / bw;
    else if (bh > 0)
        s = h / bh;
    s = std::clamp(s, kMinViewScale, kMaxViewScale);
    return center_on((min_x + max_x) / 2.0, (min_y + max_y) / 2.0, s);
}

}  // namespace cad::wasm
