// View2D: where the drawing lies on the canvas. A world point (x, y) is shown at device pixel
// (x·scale + offset_x, −y·scale + offset_y); scale is device pixels per drawing unit.
#pragma once

#include <optional>

namespace cad::wasm {

struct ScreenPoint {
    double x = 0.0;
    double y = 0.0;
};

struct View2D {
    double scale = 1.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    double width = 800.0;
    double height = 600.0;

    ScreenPoint world_to_screen(double x, double y) const {
        return {x * scale + offset_x, -y * scale + offset_y};
    }
    ScreenPoint screen_to_world(double px, double py) const {
        return {(px - offset_x) / scale, -(py - offset_y) / scale};
    }

    // Each answers false and leaves the view alone when the result would be unusable (a scale
    // that is not a positive finite number, or offsets that are not finite).
    bool zoom_at(double factor, double px, double py);
    bool pan(double dx, double dy);
    // Centres the world point in the canvas at the given scale.
    bool center_on(double x, double y, double new_scale);
    // Fits the world box into the canvas, leaving `margin` (a fraction of the canvas) free around
    // it. A box without width or height keeps the scale in that direction.
    bool fit(double min_x, double min_y, double max_x, double max_y, double margin);

    bool operator==(const View2D&) const = default;
};

// Scales the view may take: far beyond any drawing, but keeps the inverse finite.
inline constexpr double kMinViewScale = 1e-12;
inline constexpr double kMaxViewScale = 1e12;

}  // namespace cad::wasm
