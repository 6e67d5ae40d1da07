// Plotting to SVG, page setups, paper-space viewports and the 3D camera kept for the page.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class PlotService : public EngineService {
public:
    using EngineService::EngineService;

    // {"status":"ok","svg":...} or {"message":...,"status":"error"}.
    std::string plot_to_svg() const;
    // The whole page-setup record of a layout; setting takes any subset of its fields as JSON.
    std::string get_page_setup(std::uint64_t layout_id) const;
    std::string set_page_setup(std::uint64_t layout_id, const std::string& setup_json);
    // The current paper layout's viewports; a new one covers the rectangle (paper units) and shows
    // the whole model; scale texts as VPORT takes them ("1:100", "2xp").
    std::string viewport_list() const;
    std::string viewport_create(double x1, double y1, double x2, double y2);
    std::string viewport_set_scale(const std::string& id, const std::string& scale);
    std::string viewport_set_lock(const std::string& id, bool locked);
    // A viewport removed; its view centre moved (refused while locked); its window cropped to a
    // rectangle of the paper, the model staying where it was on the paper. Each one undo step.
    std::string viewport_delete(const std::string& id);
    std::string viewport_set_view(const std::string& id, double x, double y);
    std::string viewport_set_clip(const std::string& id, double x1, double y1, double x2,
                                  double y2);
    // The 3D camera and visual style ("wireframe", "shaded", "hidden", "2d"); the drawing stays
    // a plan view, so they are kept for the page and reported by camera_json.
    void orbit3d(double dx, double dy);
    void set_visual_style(const std::string& name);
    std::string camera_json() const;
};

}  // namespace cad::wasm
