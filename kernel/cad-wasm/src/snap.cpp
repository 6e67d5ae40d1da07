// The engine's object-snap queries and the tracking lines of its snap state; the pointer and
// click handlers resolve their positions through the same state.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "cad/snap/engine.h"
#include "cad/snap/otrack.h"
#include "cad/snap/pointer.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/snap_json.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;

void SnapService::fit_snap_to_view() {
    const double scale = state().view.scale;
    if (!(scale > 0.0) || !std::isfinite(scale)) return;
    // APERTURE is kept as the user set it; the aperture stays between one and fifty pixels.
    const double pixels = std::clamp<double>(
        static_cast<double>(doc().sys_vars->get_sysvar_int("APERTURE").value_or(10)), 1.0, 50.0);
    state().snap.aperture = pixels / scale;
    state().snap.search_margin = state().snap.aperture * (snap::kSearchMargin / snap::kAperture);
    // Tracking lines pull the cursor within half the aperture, on screen as at every zoom: a
    // fixed distance in drawing units would be out of reach when zoomed out and grab from afar
    // when zoomed in.
    state().snap.tracking_tolerance = state().snap.aperture / 2.0;
}

std::string SnapService::query_snap(double x, double y) {
    if (!finite_arguments({x, y})) throw_not_finite(engine_.commands().reply_language());
    fit_snap_to_view();
    snap::read_snap_settings(state().snap, x, y, doc());
    return found_snap_json(
               snap::query_snap_point(state().snap, {x, y}, snap::SnapModes::fixed_set()))
        .dump();
}

std::string SnapService::query_snap_candidates(double x, double y) {
    if (!finite_arguments({x, y})) throw_not_finite(engine_.commands().reply_language());
    fit_snap_to_view();
    snap::read_snap_settings(state().snap, x, y, doc());
    std::vector<snap::SnapCandidate> ranked =
        snap::snap_candidates(state().snap, {x, y}, state().snap.modes);
    snap::rank_candidates(ranked);
    json list = json::array();
    for (const auto& c : ranked) list.push_back(snap_point_json(c));
    return json{{"candidates", std::move(list)}, {"count", ranked.size()}}.dump();
}

std::string SnapService::query_snap_best(double x, double y) {
    if (!finite_arguments({x, y})) throw_not_finite(engine_.commands().reply_language());
    fit_snap_to_view();
    snap::read_snap_settings(state().snap, x, y, doc());
    return found_snap_json(snap::query_snap_point(state().snap, {x, y}, state().snap.modes)).dump();
}

std::string SnapService::tracking_json() const { return tracking_lines_json(state().snap).dump(); }

}  // namespace cad::wasm
