// What a paper-space viewport shows: its window on the paper and the map that places the model
// in it. The plot and the screen's display list both read it, so a viewport looks the same in both.
#pragma once

#include <optional>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::render {

struct ViewportView {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the window on the paper
    // Model to paper, and paper units per model unit; none for a viewport turned off or
    // without a view height.
    std::optional<core::Matrix4> model_to_paper;
    double scale = 1.0;
};

// None for viewport 1 (the paper itself as seen on screen, not a window onto the model) and for
// a window without area.
std::optional<ViewportView> viewport_view(const core::ViewportEntity& vp);

// The model point that a point on the paper shows through the viewport (the inverse of
// `model_to_paper`, outside the window too); none when the viewport shows no model.
std::optional<core::Point2D> paper_to_model(const core::ViewportEntity& vp, double x, double y);

// The outline a viewport is cut to when it is not its rectangle, on the paper: its own clip
// shape, else the closed curve its clip boundary names; empty for a rectangular viewport.
std::vector<core::Point2D> viewport_clip_outline(const core::Document& doc,
                                                 const core::ViewportEntity& vp);

}  // namespace cad::render
