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

namespace cad::wasm {

using nlohmann::json;

void CadEngine::fit_snap_to_view() {
    const double scale = view_.scale;
    if (!(scale > 0.0) || !std::isfinite(scale)) return;
    // APERTURE is kept as the user set it; the aperture stays between one and fifty pixels.
    const double pixels = std::clamp<double>(
        static_cast<double>(doc_.sys_vars->get_sysvar_int("APERTURE").value_or(10)), 1.0, 50.0);
    snap_.aperture = pixels / scale;
    snap_.search_margin = snap_.aperture * (snap::kSearchMargin / snap::kAperture);
    // Tracking lines pull the cursor within half the aperture, on screen as at every zoom: a
    // fixed distance in drawing units would be out of reach when zoomed out and grab from afar
    // when zoomed in.
    snap_.tracking_tolerance = snap_.aperture / 2.0;
}

std::string CadEngine::query_snap(double x, double y) {
    fit_snap_to_view();
    snap::read_snap_settings(snap_, x, y, doc_);
    return found_snap_json(snap::query_snap_point(snap_, {x, y}, snap::SnapModes::fixed_set()))
        .dump();
}

std::string CadEngine::query_snap_candidates(double x, double y) {
    fit_snap_to_view();
    snap::read_snap_settings(snap_, x, y, doc_);
    std::vector<snap::SnapCandidate> ranked = snap::snap_candidates(snap_, {x, y}, snap_.modes);
    snap::rank_candidates(ranked);
    json list = json::array();
    for (const auto& c : ranked) list.push_back(snap_point_json(c));
    return json{{"candidates", std::move(list)}, {"count", ranked.size()}}.dump();
}

std::string CadEngine::tracking_json() const { return tracking_lines_json(snap_).dump(); }

}  // namespace cad::wasm
