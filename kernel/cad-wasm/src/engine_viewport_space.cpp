// Model space worked through a paper-space viewport: which viewport it is, and the points and
// windows of the paper turned into the model points the viewport shows, so that clicks and
// windows in a paper layout select model entities through it.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/render/viewport_view.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

// A viewport of the layout (not the paper itself) through which the model can be seen.
const ViewportEntity* model_viewport(const Document& doc, const Layout& layout,
                                     const EntityId& id) {
    const auto* vp = entity_if<ViewportEntity>(get_entity(doc, id));
    if (!vp || layout.is_model || !(vp->props.space == Space::paper(layout.id))) return nullptr;
    const auto view = render::viewport_view(*vp);
    return view && view->model_to_paper ? vp : nullptr;
}

}  // namespace

const ViewportEntity* LayoutsService::worked_viewport() const {
    if (!state().viewport_model) return nullptr;
    return model_viewport(doc(), current_layout(doc().layouts), *state().viewport_model);
}

std::string LayoutsService::enter_viewport(const std::string& id_text) {
    const Layout& layout = current_layout(doc().layouts);
    if (layout.is_model) {
        return refusal(cmd::MsgId::kPlotViewportsOnPaper);
    }
    std::optional<EntityId> chosen;
    if (!id_text.empty()) {
        const auto id = parse_entity_id(id_text);
        if (id && model_viewport(doc(), layout, *id)) chosen = id;
    } else if (worked_viewport()) {
        chosen = state().viewport_model;
    } else {
        for (const EntityId& id : doc().draw_order) {
            if (model_viewport(doc(), layout, id)) {
                chosen = id;
                break;
            }
        }
    }
    if (!chosen) {
        return refusal(cmd::MsgId::kEngineNoModelViewport);
    }
    state().viewport_model = chosen;
    return json{{"status", "ok"}, {"mode", "mspace"}, {"viewport", chosen->to_string()}}.dump();
}

std::string LayoutsService::active_viewport() const {
    const ViewportEntity* vp = worked_viewport();
    return json{{"status", "ok"}, {"viewport", vp ? json(vp->props.id.to_string()) : json(nullptr)}}
        .dump();
}

std::optional<LayoutsService::SelectionPoint> LayoutsService::selection_point(double x,
                                                                              double y) const {
    const Layout& layout = current_layout(doc().layouts);
    const ViewportEntity* vp = worked_viewport();
    if (!vp)
        return SelectionPoint{x, y, 1.0,
                              layout.is_model ? Space::model() : Space::paper(layout.id)};
    const auto view = render::viewport_view(*vp);
    if (x < view->x0 || x > view->x1 || y < view->y0 || y > view->y1) return std::nullopt;
    const auto model = render::paper_to_model(*vp, x, y);
    return SelectionPoint{model->x, model->y, 1.0 / view->scale, Space::model()};
}

}  // namespace cad::wasm
