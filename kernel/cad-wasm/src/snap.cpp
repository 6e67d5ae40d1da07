// The engine's object-snap queries and the tracking lines of its snap state; the pointer and
// click handlers resolve their positions through the same state.
#include <nlohmann/json.hpp>

#include "cad/snap/engine.h"
#include "cad/snap/otrack.h"
#include "cad/snap/pointer.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/snap_json.h"

namespace cad::wasm {

using nlohmann::json;

std::string CadEngine::query_snap(double x, double y) {
    snap::read_snap_settings(snap_, x, y, doc_);
    return found_snap_json(
               snap::query_snap_point(snap_, {x, y}, snap::SnapModes::fixed_set()))
        .dump();
}

std::string CadEngine::query_snap_candidates(double x, double y) {
    snap::read_snap_settings(snap_, x, y, doc_);
    std::vector<snap::SnapCandidate> ranked = snap::snap_candidates(snap_, {x, y}, snap_.modes);
    snap::rank_candidates(ranked);
    json list = json::array();
    for (const auto& c : ranked) list.push_back(snap_point_json(c));
    return json{{"candidates", std::move(list)}, {"count", ranked.size()}}.dump();
}

std::string CadEngine::tracking_json() const { return tracking_lines_json(snap_).dump(); }

}  // namespace cad::wasm
