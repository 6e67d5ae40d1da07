// The engine's plotting, page setups and paper-space viewports: the SVG plot of the current
// layout, the whole page-setup record as the page's dialogs edit it, viewports made, scaled and
// locked (each one undo step), and the 3D camera and visual style the page keeps for later.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "cad/cmd/library_messages.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/core/viewport_options.h"
#include "cad/render/drawing_context.h"
#include "cad/render/extents.h"
#include "cad/render/svg_plot.h"
#include "cad/render/viewport_view.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

// Reports the sheet as it lies: the stored size is kept unrotated and only the copies w and h are
// swapped, so a stored 210 by 297 reads 297 by 210 in landscape.
json page_setup_json(const PageSetup& p) {
    double w = p.paper_size.width(), h = p.paper_size.height();
    if (p.orientation == Orientation::Landscape) std::swap(w, h);
    return json{
        {"paper_size", p.paper_size.name()},
        {"orientation", orientation_name(p.orientation)},
        {"paper_width", w},
        {"paper_height", h},
        {"margins", {{"left", p.left}, {"right", p.right}, {"top", p.top}, {"bottom", p.bottom}}},
        {"plot_offset_x", p.plot_offset_x},
        {"plot_offset_y", p.plot_offset_y},
        {"plot_scale", p.plot_scale},
        {"plot_centered", p.plot_centered},
        {"plot_to_fit", p.plot_to_fit}};
}

json viewport_json(const Document& doc, const ViewportEntity& vp) {
    // Paper units per model unit: a window 100 high that shows 5000 of the model gives 0.02, that
    // is 1:50. A view height of zero or less gives 0 instead of a division by zero.
    const double scale = vp.view_height > 0 ? vp.height / vp.view_height : 0.0;
    // An entity without a handle is reported with handle 0.
    return json{{"id", uuid_text(vp.props.id.bytes)},
                {"handle", entity_handle(doc, vp.props.id).value_or(0)},
                {"center", {{"x", vp.center.x}, {"y", vp.center.y}}},
                {"width", vp.width},
                {"height", vp.height},
                {"view_center", {{"x", vp.view_center.x}, {"y", vp.view_center.y}}},
                {"view_height", vp.view_height},
                {"scale", scale},
                {"locked", vp.locked},
                {"on", vp.viewport_on}};
}

// A viewport scale as VPORT's "a=bXP" form: "1:50" (paper to model), "1/2XP" or "2xp" (the zoom
// factor, paper units per model unit) and a plain number (the same factor) are taken too.
std::string xp_scale_text(std::string text) {
    // For text that is all blanks both searches give npos, and substr from npos would throw, so
    // that case becomes an empty string.
    const auto b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    // Text that already holds '=' is in the wanted form and goes through with only its outer
    // blanks removed.
    if (text.find('=') != std::string::npos) return text;
    // The colon is replaced and both sides kept as typed: "1:50" becomes "1=50".
    if (const auto colon = text.find(':'); colon != std::string::npos) {
        return text.substr(0, colon) + "=" + text.substr(colon + 1);
    }
    // Drops a trailing XP in any mix of case, so "1/2XP" becomes "1/2" and leaves below as
    // "1/2=1". The length test keeps size() - 2 from wrapping round on shorter text.
    if (text.size() >= 2) {
        const std::string tail = text.substr(text.size() - 2);
        if (tail == "XP" || tail == "xp" || tail == "Xp" || tail == "xP") {
            text.resize(text.size() - 2);
        }
    }
    // Nothing here checks that the text is a number; the result goes into the option and
    // run_vport_option has to judge it.
    return text + "=1";
}

// One VPORT option on the viewport named by `id_text`, as one undo step.
std::string viewport_option(CadEngine& engine, const std::string& id_text, VportOption option) {
    const auto id = parse_entity_id(id_text);
    if (!id)
        return error_reply(cmd::msg(cmd::MsgId::kPlotInvalidViewport),
                           engine.commands().reply_language());
    option.viewport = *id;
    // A string in the result is the library's error text and anything else is the VportOutcome,
    // which std::get takes further down once the error has been returned.
    auto r = engine.history().edit([&](Document& doc) { return run_vport_option(doc, option); });
    if (auto* err = std::get_if<std::string>(&r))
        return error_reply(cmd::viewport_option_error_message(*err),
                           engine.commands().reply_language());
    // The viewport is read after the edit, so the reply shows the new scale or lock and not the
    // earlier one.
    const Document& doc = engine.document();
    const auto* vp = entity_if<ViewportEntity>(get_entity(doc, *id));
    json reply{{"status", "ok"}, {"viewport", viewport_json(doc, *vp)}};
    add_message_fields(reply, cmd::vport_outcome_message(std::get<VportOutcome>(r)), {},
                       engine.commands().reply_language());
    return reply.dump();
}

}  // namespace

// Plots without changing the document. A missing SVG is a refusal, and the library's text is
// matched to a message for the page with the listed ids as candidates.
std::string PlotService::plot_to_svg() const {
    const render::SvgPlot plot = render::plot_to_svg(doc());
    if (!plot.svg) {
        return refusal(cmd::library_text_message(
            plot.message, {cmd::MsgId::kViewDrawingEmpty, cmd::MsgId::kPlotSetupMarginsExceedPaper,
                           cmd::MsgId::kPlotSetupDrawingEmpty}));
    }
    json reply{{"status", "ok"}, {"svg", *plot.svg}};
    // A drawing whose block expansion was cut off at the budget still plots: the status stays "ok"
    // and the notice tells the user that something may be missing.
    if (plot.expansion_cut) {
        reply["notice"] = cmd::message_text(
            cmd::msg(cmd::MsgId::kBlockExpansionCut, render::DrawingContext::kExpansionBudget),
            engine_.commands().reply_language());
    }
    return reply.dump();
}

std::string PlotService::get_page_setup(std::uint64_t layout_id) const {
    const Layout* l = find_layout(doc().layouts, layout_id);
    if (!l) return refusal(cmd::MsgId::kEngineLayoutNotFound);
    return json{
        {"status", "ok"}, {"layout_id", l->id}, {"page_setup", page_setup_json(l->page_setup)}}
        .dump();
}

// Takes a partial record: a key left out keeps its present value. All changes go into the copy p,
// and the layout is written only after every test has passed, so a refusal half way leaves the old
// setup whole.
std::string PlotService::set_page_setup(std::uint64_t layout_id, const std::string& setup_json) {
    // Opened before the layouts are fetched for writing, and it lives until the function returns,
    // so the change at the end falls inside it.
    HistoryService::EditScope scope(engine_);
    Layout* l = find_layout(edit_member<&Document::layouts>(doc()), layout_id);
    if (!l) return refusal(cmd::MsgId::kEngineLayoutNotFound);
    // With exceptions turned off, malformed text gives a discarded value, which is not an object.
    // Broken JSON and a bare number or array therefore get the same refusal.
    const json in = json::parse(setup_json, nullptr, false);
    if (!in.is_object()) return refusal(cmd::MsgId::kPlotInvalidPageSetup);
    PageSetup p = l->page_setup;
    // Reads an optional number. A missing key is success and leaves out as it was; false means the
    // key is there but is not a finite number.
    auto real = [&](const json& obj, const char* key, double& out) -> bool {
        if (!obj.contains(key)) return true;
        if (!obj[key].is_number()) return false;
        const double v = obj[key].get<double>();
        if (!std::isfinite(v)) return false;
        out = v;
        return true;
    };
    if (in.contains("paper_size")) {
        if (!in["paper_size"].is_string()) return refusal(cmd::MsgId::kPlotUnknownPaperSize);
        const std::string name = in["paper_size"].get<std::string>();
        if (name == "Custom" || name == "CUSTOM") {
            // The current size fills in whichever side is left out, so sending only paper_width
            // keeps the height. Both are taken as the sheet before orientation is applied.
            double w = p.paper_size.width(), h = p.paper_size.height();
            if (!real(in, "paper_width", w) || !real(in, "paper_height", h) || !(w > 0) ||
                !(h > 0)) {
                return refusal(cmd::MsgId::kPlotInvalidPaperSize);
            }
            p.paper_size = PaperSize::custom(w, h);
        } else {
            std::optional<PaperSize> size = paper_size_from_text(name);
            // The names as the record spells them ("AnsiC") are taken too.
            for (int k = 0; !size && k <= static_cast<int>(PaperSize::Kind::AnsiE); ++k) {
                // Tries each kind from 0 up to AnsiE and stops at the first match. A kind placed
                // after AnsiE in the enum would not be reached by this loop.
                const PaperSize candidate = PaperSize::of(static_cast<PaperSize::Kind>(k));
                if (name == candidate.name()) size = candidate;
            }
            if (!size) return refusal(cmd::MsgId::kPlotUnknownPaperSize);
            p.paper_size = *size;
        }
    }
    if (in.contains("orientation")) {
        if (!in["orientation"].is_string()) return refusal(cmd::MsgId::kPlotUnknownOrientation);
        auto o = orientation_from_text(in["orientation"].get<std::string>());
        if (!o) return refusal(cmd::MsgId::kPlotUnknownOrientation);
        p.orientation = *o;
    }
    if (in.contains("margins")) {
        const json& m = in["margins"];
        // Each side is optional: {"left": 5} changes the left margin alone. An earlier side may
        // already be written when a later one fails, which does not matter because p is a copy.
        if (!m.is_object() || !real(m, "left", p.left) || !real(m, "right", p.right) ||
            !real(m, "top", p.top) || !real(m, "bottom", p.bottom)) {
            return refusal(cmd::MsgId::kPlotInvalidMargins);
        }
        // The reader above tests only that a number is finite, so the sign is tested here; a
        // margin of 0 is allowed.
        if (p.left < 0 || p.right < 0 || p.top < 0 || p.bottom < 0)
            return refusal(cmd::MsgId::kPlotInvalidMargins);
    }
    if (!real(in, "plot_offset_x", p.plot_offset_x) ||
        !real(in, "plot_offset_y", p.plot_offset_y)) {
        return refusal(cmd::MsgId::kPlotInvalidOffset);
    }
    // The sign is tested even when the key is absent, so a stored scale that is not positive is
    // refused too.
    if (!real(in, "plot_scale", p.plot_scale) || !(p.plot_scale > 0)) {
        return refusal(cmd::MsgId::kPlotInvalidScale);
    }
    // Both types are checked before either flag is read, because get<bool> throws on a value that
    // is not a boolean.
    for (const char* key : {"plot_centered", "plot_to_fit"}) {
        if (in.contains(key) && !in[key].is_boolean())
            return refusal(cmd::MsgId::kPlotInvalidPageSetup);
    }
    if (in.contains("plot_centered")) p.plot_centered = in["plot_centered"].get<bool>();
    if (in.contains("plot_to_fit")) p.plot_to_fit = in["plot_to_fit"].get<bool>();
    // The last test looks at the record as a whole, after each field has passed by itself.
    if (auto area = paper_size_mm(p); std::holds_alternative<std::string>(area)) {
        return refusal(cmd::page_setup_error_message(std::get<std::string>(area)));
    }
    // The only write to the layout; the modified flag and the full resync follow it and are not
    // reached by a refusal.
    l->page_setup = p;
    doc().modified = true;
    engine_.history().mark_full_resync();
    return json{{"status", "ok"}, {"page_setup", page_setup_json(p)}}.dump();
}

// On the model layout the answer is "ok" with an empty list. Rows come in draw order.
std::string PlotService::viewport_list() const {
    const Layout& l = current_layout(doc().layouts);
    json rows = json::array();
    if (!l.is_model) {
        for (const EntityId& id : doc().draw_order) {
            const auto* vp = entity_if<ViewportEntity>(get_entity(doc(), id));
            // Viewport 1 is the paper's own overall viewport and not one the user placed, so it is
            // left out, as are those of other layouts.
            if (!vp || vp->props.space != Space::paper(l.id) || vp->id == 1) continue;
            rows.push_back(viewport_json(doc(), *vp));
        }
    }
    return json{{"status", "ok"}, {"layout_id", l.id}, {"viewports", rows}}.dump();
}

// Takes two opposite corners in any order. The viewport is built completely in a local record, id,
// layer and view included, and only then added, so every refusal comes before the edit.
std::string PlotService::viewport_create(double x1, double y1, double x2, double y2) {
    if (!finite_arguments({x1, y1, x2, y2}))
        return not_finite_reply(engine_.commands().reply_language());
    const Layout& l = current_layout(doc().layouts);
    if (l.is_model) return refusal(cmd::MsgId::kPlotViewportsOnPaper);
    const double w = std::abs(x2 - x1), h = std::abs(y2 - y1);
    // Corners (0, 0) and (10, 0) have no height and are refused. Both sides are divisors further
    // down, so neither may be zero.
    if (!(w > 1e-9) || !(h > 1e-9)) return refusal(cmd::MsgId::kPlotViewportNoArea);
    ViewportEntity vp;
    vp.props = new_entity_properties();
    // The current layer may be unset or name a layer that is not there; in both cases the viewport
    // lands on layer "0", which has to exist.
    const std::string layer = doc().sys_vars->get_sysvar_str("CLAYER").value_or("0");
    vp.props.layer =
        doc().layers.get(layer) ? doc().layers.get(layer)->id : doc().layers.get("0")->id;
    vp.props.space = Space::paper(l.id);
    vp.center = {(x1 + x2) / 2, (y1 + y2) / 2, 0};
    vp.width = w;
    vp.height = h;
    // Starts at 2 because 1 belongs to the paper's overall viewport. The search covers the
    // viewports of every layout, so ids 1, 2 and 5 anywhere give 6.
    int next = 2;
    for (const EntityId& id : doc().draw_order) {
        if (const auto* other = entity_if<ViewportEntity>(get_entity(doc(), id))) {
            next = std::max(next, other->id + 1);
        }
    }
    vp.id = next;
    // A new viewport shows the whole model, the way a fresh window onto it would.
    double lx = 0, ly = 0, hx = 0, hy = 0;
    // The first box sets the extents outright. Merging it with the zeros above would stretch the
    // view of a model lying at 100 to 200 all the way to the origin.
    bool have = false;
    for (const EntityId& id : doc().draw_order) {
        const Entity* e = get_entity(doc(), id);
        if (!e || entity_props(*e).space.kind != Space::Kind::Model) continue;
        // An inverted box, or one with NaN in x, fails the negated comparison on the next line and
        // is skipped.
        const Bounds b = entity_bounds(*e);
        // Construction lines and rays reach far beyond anything drawn.
        if (!(b.min_x <= b.max_x) || b.max_x - b.min_x > 1e12 || b.max_y - b.min_y > 1e12) continue;
        lx = have ? std::min(lx, b.min_x) : b.min_x;
        ly = have ? std::min(ly, b.min_y) : b.min_y;
        hx = have ? std::max(hx, b.max_x) : b.max_x;
        hy = have ? std::max(hy, b.max_y) : b.max_y;
        have = true;
    }
    if (have) {
        vp.view_center = {(lx + hx) / 2, (ly + hy) / 2, 0};
        // The floors keep a single point or a flat line from giving a view of no height.
        const double mw = std::max(hx - lx, 1e-9);
        const double mh = std::max(hy - ly, 1e-9);
        // The view must hold the model's height and also its width at the window's proportions,
        // with 5 percent to spare. A 400 by 100 model in a 200 by 100 window needs max(100, 400 *
        // 100 / 200) * 1.05 = 210.
        vp.view_height = std::max(mh, mw * h / w) * 1.05;
    } else {
        // With nothing to show, the view has the window's own size and centre, which is a scale of
        // 1.
        vp.view_center = vp.center;
        vp.view_height = h;
    }
    // Model units per paper unit, the inverse of the "scale" in viewport_json: a view 210 high in
    // a window 100 high gives 2.1 here and about 0.476 there.
    vp.scale_factor = vp.view_height / h;
    // The entity and its entry in the layout's viewport list are added in the same edit, so one
    // undo takes back both.
    const EntityId id = engine_.history().edit([&](Document& doc) {
        const EntityId new_id = add_entity(doc, Entity{vp});
        if (Layout* layout = find_layout(edit_member<&Document::layouts>(doc), l.id))
            layout->viewport_ids.push_back(new_id);
        return new_id;
    });
    const auto* made = entity_if<ViewportEntity>(get_entity(doc(), id));
    return json{{"status", "ok"}, {"viewport", viewport_json(doc(), *made)}}.dump();
}

std::string PlotService::viewport_set_scale(const std::string& id_text, const std::string& scale) {
    VportOption option;
    option.kind = VportOption::Kind::SetScale;
    // Brought to the "a=b" form first, since the page may send "1:50" or a plain factor.
    option.scale_text = xp_scale_text(scale);
    return viewport_option(engine_, id_text, option);
}

// Goes the same way as the scale; false unlocks.
std::string PlotService::viewport_set_lock(const std::string& id_text, bool locked) {
    VportOption option;
    option.kind = VportOption::Kind::Lock;
    option.lock = locked;
    return viewport_option(engine_, id_text, option);
}

namespace {

// A paper-space viewport of the drawing (never the paper's own overall viewport), for the edits
// the page makes on one by id.
ViewportEntity* editable_viewport(Document& doc, const std::string& id_text) {
    // Null covers an id that does not parse, an entity that is no viewport, one outside paper
    // space and viewport 1. The pointer is into the document, so callers copy the id from it and
    // look the viewport up again inside their edit.
    const auto id = parse_entity_id(id_text);
    if (!id) return nullptr;
    auto* vp = entity_if<ViewportEntity>(get_entity(doc, *id));
    if (!vp || vp->props.space.kind != Space::Kind::Paper || vp->id == 1) return nullptr;
    return vp;
}

}  // namespace

std::string PlotService::viewport_delete(const std::string& id_text) {
    const ViewportEntity* vp = editable_viewport(doc(), id_text);
    if (!vp) return refusal(cmd::MsgId::kPlotInvalidViewport);
    // Both ids are copied out now, because vp must not be used once the entity has been removed.
    const EntityId id = vp->props.id;
    const LayoutId layout_id = vp->props.space.layout;
    engine_.history().edit([&](Document& doc) {
        (void)remove_entity(doc, id);
        // The layout keeps its own list of viewport ids; without this step it would go on naming
        // an entity that is gone.
        if (Layout* layout = find_layout(edit_member<&Document::layouts>(doc), layout_id)) {
            std::erase(layout->viewport_ids, id);
        }
    });
    // The engine state may still refer to this viewport. It is cleared only when it names the
    // deleted one, so work in another viewport is not disturbed.
    if (state().viewport_model == id) state().viewport_model.reset();
    engine_.selection().prune_selection();
    return json{{"status", "ok"}, {"viewport", id.to_string()}}.dump();
}

std::string PlotService::viewport_set_view(const std::string& id_text, double x, double y) {
    if (!finite_arguments({x, y})) return not_finite_reply(engine_.commands().reply_language());
    if (!std::isfinite(x) || !std::isfinite(y)) return refusal(cmd::MsgId::kPlotInvalidViewCentre);
    const ViewportEntity* found = editable_viewport(doc(), id_text);
    if (!found) return refusal(cmd::MsgId::kPlotInvalidViewport);
    // A locked viewport keeps its view, and the refusal comes before the edit, so no undo step is
    // made.
    if (found->locked) return refusal(cmd::MsgId::kPlotViewportLocked);
    const EntityId id = found->props.id;
    engine_.history().edit([&](Document& doc) {
        auto* vp = entity_if<ViewportEntity>(get_entity(doc, id));
        // Only x and y of the view centre change. The view height is untouched, so the scale stays
        // as it was.
        vp->view_center = {x, y, vp->view_center.z};
        // The entity was changed in place, so its index entry is renewed within the same edit.
        reindex_entity(doc, id);
    });
    return json{
        {"status", "ok"},
        {"viewport", viewport_json(doc(), *entity_if<ViewportEntity>(get_entity(doc(), id)))}}
        .dump();
}

std::string PlotService::viewport_set_clip(const std::string& id_text, double x1, double y1,
                                           double x2, double y2) {
    if (!finite_arguments({x1, y1, x2, y2}))
        return not_finite_reply(engine_.commands().reply_language());
    for (double v : {x1, y1, x2, y2}) {
        if (!std::isfinite(v)) return refusal(cmd::MsgId::kPlotViewportNoArea);
    }
    const double w = std::abs(x2 - x1), h = std::abs(y2 - y1);
    if (!(w > 1e-9) || !(h > 1e-9)) return refusal(cmd::MsgId::kPlotViewportNoArea);
    const ViewportEntity* found = editable_viewport(doc(), id_text);
    if (!found) return refusal(cmd::MsgId::kPlotInvalidViewport);
    const EntityId id = found->props.id;
    // Clipping crops the window and leaves the model where it was on the paper: the new window's
    // centre shows the model point that was under it, at the same scale.
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // This and the scale below must be taken from the old window before the edit, which overwrites
    // the centre and height they depend on.
    const auto model_centre = render::paper_to_model(*found, cx, cy);
    const double paper_per_model = found->view_height > 0 ? found->height / found->view_height : 0;
    engine_.history().edit([&](Document& doc) {
        auto* vp = entity_if<ViewportEntity>(get_entity(doc, id));
        vp->center = {cx, cy, vp->center.z};
        vp->width = w;
        vp->height = h;
        // When no model point could be found under the new centre, the old view centre stays.
        if (model_centre) vp->view_center = {model_centre->x, model_centre->y, vp->view_center.z};
        // Keeps the scale while the window shrinks: 100 high showing 5000 is 0.02, so a window cut
        // to 40 shows 40 / 0.02 = 2000. Without a usable old scale the view height is left alone.
        if (paper_per_model > 0) vp->view_height = h / paper_per_model;
        reindex_entity(doc, id);
    });
    return json{
        {"status", "ok"},
        {"viewport", viewport_json(doc(), *entity_if<ViewportEntity>(get_entity(doc(), id)))}}
        .dump();
}

// Changes engine state and not the document, so there is no undo step, and numbers that are not
// finite are dropped without a reply.
void PlotService::orbit3d(double dx, double dy) {
    if (!finite_arguments({dx, dy})) return;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // Half a degree per pixel; the elevation stops at the poles.
    constexpr double kPerPixel = std::numbers::pi / 360.0;
    // The angle is wrapped into -pi to pi, so long drags do not let it grow. From 0, a drag of
    // -400 pixels would be 200 degrees and is stored as -160; 720 pixels make a full turn.
    state().orbit_azimuth =
        std::remainder(state().orbit_azimuth - dx * kPerPixel, 2 * std::numbers::pi);
    // The elevation is clamped and not wrapped: 200 pixels up from the horizon would be 100
    // degrees and stops at 90.
    state().orbit_elevation = std::clamp(state().orbit_elevation + dy * kPerPixel,
                                         -std::numbers::pi / 2, std::numbers::pi / 2);
}

// The name must match one of the four exactly. Any other is ignored without an answer and the
// style in use stays, so the page can confirm the change only through camera_json.
void PlotService::set_visual_style(const std::string& name) {
    for (const char* known : {"wireframe", "shaded", "hidden", "2d"}) {
        if (name == known) {
            state().visual_style = name;
            return;
        }
    }
}

// The angles go out in radians, as orbit3d keeps them.
std::string PlotService::camera_json() const {
    return json{{"azimuth", state().orbit_azimuth},
                {"elevation", state().orbit_elevation},
                {"visual_style", state().visual_style}}
        .dump();
}

}  // namespace cad::wasm
