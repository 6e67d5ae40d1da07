// The engine's view: zoom and pan in device pixels, fitting the drawing's extents, and the list
// of earlier views that ZOOM P steps back through.
#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/render/extents.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

// Once a push takes the list past this, the oldest view is dropped, so ZOOM P can go back 25 steps
// at most.
constexpr std::size_t kMaxPreviousViews = 25;
constexpr double kFitMargin = 0.05;

// JSON has no number for infinity or NaN, so a coordinate that overflowed goes out as null, each
// axis on its own.
json point_json(double x, double y) {
    return json{{"x", std::isfinite(x) ? json(x) : json(nullptr)},
                {"y", std::isfinite(y) ? json(y) : json(nullptr)}};
}

}  // namespace

// Has to run before the view is replaced, since it stores the view as it stands. A view equal to
// the newest stored one is not stored twice, so a step back is not spent on it.
void ViewService::remember_view() {
    if (!state().previous_views.empty() && state().previous_views.back() == state().view) return;
    state().previous_views.push_back(state().view);
    if (state().previous_views.size() > kMaxPreviousViews)
        state().previous_views.erase(state().previous_views.begin());
}

std::string ViewService::view_json() const {
    return json{{"scale", state().view.scale},
                {"offsetX", state().view.offset_x},
                {"offsetY", state().view.offset_y},
                {"width", state().view.width},
                {"height", state().view.height}}
        .dump();
}

// Values out of range or not finite are dropped without a reply and leave both the view and the
// list of earlier views as they were. Both scale limits are themselves accepted.
void ViewService::set_view(double scale, double offset_x, double offset_y) {
    if (!std::isfinite(scale) || scale < kMinViewScale || scale > kMaxViewScale ||
        !std::isfinite(offset_x) || !std::isfinite(offset_y)) {
        return;
    }
    remember_view();
    state().view.scale = scale, state().view.offset_x = offset_x, state().view.offset_y = offset_y;
}

// A resize is no zoom step, so nothing is remembered. A size of zero is accepted, which the code
// that divides or scales by the canvas has to allow for.
void ViewService::set_canvas_size(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0) return;
    state().view.width = width, state().view.height = height;
}

void ViewService::zoom_at(double factor, double x, double y) {
    if (!finite_arguments({factor, x, y})) return;
    View2D next = state().view;
    // The zoom is tried on a copy: only if it succeeds is the old view stored and then replaced,
    // in that order.
    if (next.zoom_at(factor, x, y)) remember_view(), state().view = next;
}

void ViewService::pan(double dx, double dy) {
    if (!finite_arguments({dx, dy})) return;
    View2D next = state().view;
    if (next.pan(dx, dy)) remember_view(), state().view = next;
}

std::string ViewService::zoom_extents() {
    auto box = render::drawing_extents(doc());
    if (!box) return refusal(cmd::MsgId::kViewDrawingEmpty);
    View2D next = state().view;
    if (!next.fit(box->min_x, box->min_y, box->max_x, box->max_y, kFitMargin)) {
        return refusal(cmd::MsgId::kViewExtentsNotFinite);
    }
    remember_view();
    state().view = next;
    // Entities left out of the extents do not make the zoom fail: the view is already set, and the
    // reply is still ok but carries their count.
    if (const std::size_t left_out = render::extents_left_out(doc())) {
        return ok_message_reply(cmd::msg(cmd::MsgId::kExtentsLeftOut, left_out),
                                engine_.commands().reply_language());
    }
    return ok_reply();
}

// The view being left is not remembered, so repeated calls walk further back instead of switching
// between two views.
std::string ViewService::zoom_previous() {
    if (state().previous_views.empty()) return refusal(cmd::MsgId::kViewNoPreviousView);
    const View2D prev = state().previous_views.back();
    state().previous_views.pop_back();
    // The canvas keeps its current size; only the placement is restored.
    state().view.scale = prev.scale, state().view.offset_x = prev.offset_x,
    state().view.offset_y = prev.offset_y;
    return ok_reply();
}

// The corners may come in any order: (8,6) and (2,1) are fitted as 2,1 to 8,6. Only two identical
// points are refused here; a window flat in one direction is left for fit to judge.
std::string ViewService::zoom_window(double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
        return refusal(cmd::MsgId::kViewBadWindow);
    }
    if (x1 == x2 && y1 == y2) return refusal(cmd::MsgId::kViewBadWindow);
    View2D next = state().view;
    if (!next.fit(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), 0.0)) {
        return refusal(cmd::MsgId::kViewBadWindow);
    }
    remember_view();
    state().view = next;
    return ok_reply();
}

std::string ViewService::zoom_center(double x, double y, std::optional<double> height) {
    if (!std::isfinite(x) || !std::isfinite(y)) return refusal(cmd::MsgId::kViewBadCenter);
    double scale = state().view.scale;
    if (height) {
        if (!std::isfinite(*height) || *height <= 0) return refusal(cmd::MsgId::kViewBadHeight);
        // Pixels per drawing unit: a canvas 600 high showing a height of 30 gives 20. The floor of
        // 1 keeps the scale above zero while the canvas has no height.
        scale = std::max(state().view.height, 1.0) / *height;
    }
    View2D next = state().view;
    if (!next.center_on(x, y, scale)) return refusal(cmd::MsgId::kViewBadHeight);
    remember_view();
    state().view = next;
    return ok_reply();
}

std::string ViewService::zoom_scale(double factor, bool relative) {
    if (!std::isfinite(factor) || factor <= 0) return refusal(cmd::MsgId::kViewBadScaleFactor);
    View2D next = state().view;
    if (relative) {
        if (!next.zoom_at(factor, state().view.width / 2, state().view.height / 2))
            return refusal(cmd::MsgId::kViewBadScaleFactor);
    } else {
        // Relative to the view that shows the whole drawing, about the drawing's centre.
        auto box = render::drawing_extents(doc());
        if (!box) return refusal(cmd::MsgId::kViewDrawingEmpty);
        // The order matters: fit sets next.scale first, and the factor then multiplies that fitted
        // scale, not the current one. With a fitted scale of 4, a factor of 0.5 gives 2 whatever
        // the zoom was before.
        if (!next.fit(box->min_x, box->min_y, box->max_x, box->max_y, kFitMargin) ||
            !next.center_on((box->min_x + box->max_x) / 2, (box->min_y + box->max_y) / 2,
                            next.scale * factor)) {
            return refusal(cmd::MsgId::kViewBadScaleFactor);
        }
    }
    remember_view();
    state().view = next;
    return ok_reply();
}

// Input that is not finite throws here, where the zoom commands reply with a refusal.
std::string ViewService::world_to_screen(double x, double y) const {
    if (!finite_arguments({x, y})) throw_not_finite(engine_.commands().reply_language());
    auto p = state().view.world_to_screen(x, y);
    return point_json(p.x, p.y).dump();
}

std::string ViewService::screen_to_world(double x, double y) const {
    if (!finite_arguments({x, y})) throw_not_finite(engine_.commands().reply_language());
    auto p = state().view.screen_to_world(x, y);
    return point_json(p.x, p.y).dump();
}

}  // namespace cad::wasm
