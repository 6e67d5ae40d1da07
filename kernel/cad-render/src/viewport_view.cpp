// The window and model-to-paper map of a paper-space viewport.
#include "cad/render/viewport_view.h"

#include <cmath>
#include <numbers>

#include "cad/core/entity_store.h"
#include "cad/geom/boundary.h"

namespace cad::render {

using namespace cad::core;

// Gives nothing for id 1 or a window without area, and the bare window when the viewport is off or
// view_height is not positive. Callers must test model_to_paper before using scale.
std::optional<ViewportView> viewport_view(const ViewportEntity& vp) {
    if (vp.id == 1) return std::nullopt;
    const double hw = vp.width / 2, hh = vp.height / 2;
    // The negated test refuses a NaN width or height as well.
    if (!(hw > 0 && hh > 0)) return std::nullopt;
    ViewportView v;
    v.x0 = vp.center.x - hw, v.x1 = vp.center.x + hw;
    v.y0 = vp.center.y - hh, v.y1 = vp.center.y + hh;
    if (!vp.viewport_on || !(vp.view_height > 0)) return v;
    v.scale = vp.height / vp.view_height;
    // Read from the right: view_center goes to the origin, then come scale, twist and the move to
    // center. With height 10 and view_height 100 the scale is 0.1, so an untwisted point 20 right
    // of view_center lands 2 right of center.
    v.model_to_paper =
        mat4_multiply(mat4_multiply(Matrix4::translation(vp.center.x, vp.center.y, 0),
                                    Matrix4::rotation_z(vp.twist_angle)),
                      mat4_multiply(Matrix4::scaling(v.scale, v.scale, 1),
                                    Matrix4::translation(-vp.view_center.x, -vp.view_center.y, 0)));
    return v;
}

std::optional<Point2D> paper_to_model(const ViewportEntity& vp, double x, double y) {
    const std::optional<ViewportView> v = viewport_view(vp);
    if (!v || !v->model_to_paper) return std::nullopt;
    // Turns by the negative twist to undo the map; scale is positive here, since model_to_paper is
    // set only after both heights passed their tests.
    const double c = std::cos(vp.twist_angle), s = std::sin(vp.twist_angle);
    const double dx = (x - vp.center.x) / v->scale, dy = (y - vp.center.y) / v->scale;
    return Point2D{vp.view_center.x + c * dx + s * dy, vp.view_center.y - s * dx + c * dy};
}

std::vector<Point2D> viewport_clip_outline(const Document& doc, const ViewportEntity& vp) {
    std::vector<Point2D> poly;
    // A clip_shape that yields no outline still keeps clip_boundary from being used.
    if (vp.clip_shape) {
        if (const auto* p = std::get_if<ClipPolygon>(&*vp.clip_shape)) {
            poly = p->vertices;
        } else if (const auto* c = std::get_if<ClipCircle>(&*vp.clip_shape); c && c->radius > 0) {
            constexpr int kSides = 72;
            for (int k = 0; k < kSides; ++k) {
                const double a = 2 * std::numbers::pi * k / kSides;
                poly.push_back(
                    {c->center.x + c->radius * std::cos(a), c->center.y + c->radius * std::sin(a)});
            }
        }
    } else if (vp.clip_boundary) {
        if (const auto id = entity_id_for_handle(doc, *vp.clip_boundary)) {
            if (const Entity* e = get_entity(doc, *id)) poly = geom::curve_points(*e);
        }
        // Drops the repeated end point of a closed curve.
        if (poly.size() > 1 && poly.front().x == poly.back().x && poly.front().y == poly.back().y)
            poly.pop_back();
    }
    if (poly.size() < 3) poly.clear();
    return poly;
}

}  // namespace cad::render
