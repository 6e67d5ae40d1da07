// The active document's 2D view: scale and offsets, zooms and the previous views.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

// Changes and reports the view held in the document state: the class declares no field of its own,
// and view() gives a reference into state(), not a copy. That View2D flips the y axis, so with
// scale 2 and zero offsets world (3, 4) lies at pixel (6, -8).
class ViewService : public EngineService {
public:
    using EngineService::EngineService;

    std::string view_json() const;
    void set_view(double scale, double offset_x, double offset_y);
    void set_canvas_size(double width, double height);
    void zoom_at(double factor, double x, double y);
    void pan(double dx, double dy);
    std::string zoom_extents();
    std::string zoom_previous();
    std::string zoom_window(double x1, double y1, double x2, double y2);
    std::string zoom_center(double x, double y, std::optional<double> height);
    std::string zoom_scale(double factor, bool relative);
    std::string world_to_screen(double x, double y) const;
    std::string screen_to_world(double x, double y) const;
    const View2D& view() const { return state().view; }

private:
    void remember_view();
};

}  // namespace cad::wasm
