// The view matrix shared by the GPU layers, with the vertices' origin folded in.
#include <cmath>

#include "cad/gl/gl_device.h"
#include "cad/gl/stroke_layer.h"

namespace cad::gl {

// Column-major 3x3 matrix from origin-relative drawing units to clip space, with y pointing up. On
// an 800 by 600 canvas at scale 1, offsets 0 and origin (400, -300), tx is 400 and ty is 300, so
// both translations come out 0 and the origin lands at the centre.
std::array<float, 9> view_matrix(double scale, double offset_x, double offset_y, double width,
                                 double height, double origin_x, double origin_y) {
    const double w = at_least(width, 1);
    const double h = at_least(height, 1);
    const double tx = offset_x + scale * origin_x;
    const double ty = offset_y - scale * origin_y;
    return {static_cast<float>(2 * scale / w),
            0.0f,
            0.0f,
            0.0f,
            static_cast<float>(2 * scale / h),
            0.0f,
            static_cast<float>(2 * tx / w - 1),
            static_cast<float>(1 - 2 * ty / h),
            1.0f};
}

// The drawing point under the canvas centre. A scale that is zero, negative or not finite falls
// back to (0, 0) before it can divide.
std::array<double, 2> view_origin(double scale, double offset_x, double offset_y, double width,
                                  double height) {
    if (!(std::isfinite(scale) && scale > 0 && std::isfinite(offset_x) && std::isfinite(offset_y)))
        return {0, 0};
    const double x = (at_least(width, 1) / 2 - offset_x) / scale;
    const double y = (offset_y - at_least(height, 1) / 2) / scale;
    // A tiny positive scale can still push the quotient to infinity.
    if (!(std::isfinite(x) && std::isfinite(y))) return {0, 0};
    return {x, y};
}

void LayerView::resize(double w, double h) {
    width = at_least(w, 1);
    height = at_least(h, 1);
}

// Vertices and matrix must agree on this origin.
void LayerView::begin(double s, double ox, double oy) {
    set(s, ox, oy);
    const auto origin = view_origin(s, ox, oy, width, height);
    origin_x = origin[0];
    origin_y = origin[1];
}

std::array<float, 9> LayerView::matrix() const {
    return view_matrix(scale, offset_x, offset_y, width, height, origin_x, origin_y);
}

}  // namespace cad::gl
