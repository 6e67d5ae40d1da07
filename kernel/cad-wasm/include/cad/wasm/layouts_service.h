// Layouts, model and paper space, and model space worked through a paper-space viewport.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class LayoutsService : public EngineService {
public:
    using EngineService::EngineService;

    std::string layout_list() const;
    std::string layout_create(const std::string& name);
    std::string layout_remove(std::uint64_t id);
    std::string layout_rename(std::uint64_t id, const std::string& name);
    std::string layout_set_current(std::uint64_t id);
    std::string get_current_layout() const;
    std::string enter_model_space();
    std::string enter_paper_space(std::uint64_t layout_id);
    std::string set_layout_page_setup(std::uint64_t id, const std::string& paper,
                                      const std::string& orientation, double scale, double left,
                                      double right, double top, double bottom);
    // Enters the model through a viewport of the current paper layout (an empty id: the last one
    // entered, else the layout's first that shows the model): clicks and windows inside its
    // window then select model entities, the pick mapped through the viewport's view. Leaving
    // the layout or entering its paper space ends it.
    std::string enter_viewport(const std::string& id);
    // {"status":"ok","viewport": id or null}.
    std::string active_viewport() const;
    // The viewport model space is worked through, while it still is one of the current paper
    // layout that shows the model.
    const core::ViewportEntity* worked_viewport() const;
    // A point of the current layout as the selection sees it: through the worked viewport the
    // model point it shows (none outside the window), else the point itself; with the space
    // selected in and the drawing units per paper unit.
    struct SelectionPoint {
        double x = 0, y = 0, units = 1;
        core::Space space;
    };
    std::optional<SelectionPoint> selection_point(double x, double y) const;
};

}  // namespace cad::wasm
