// Object snap and tracking for the pointer: the snap state fitted to the view, and queries.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class SnapService : public EngineService {
public:
    using EngineService::EngineService;

    // The best point of the fixed snap set near (x, y) as JSON, or null.
    std::string query_snap(double x, double y);
    // Every point of the OSMODE snap set near (x, y), best first: {"candidates", "count"}.
    std::string query_snap_candidates(double x, double y);
    // The first of query_snap_candidates' list, shaped as query_snap answers, or null: what a
    // pointer move shows, without listing the thousands of points a long polyline may hold
    // within the aperture.
    std::string query_snap_best(double x, double y);
    // {"trackingLines": [...]} of the acquired tracking points.
    std::string tracking_json() const;
    // What pointer moves and clicks resolve their positions through.
    snap::SnapState& snap_state() { return state().snap; }
    // The snap aperture in drawing units for the current view: APERTURE screen pixels.
    void fit_snap_to_view();
};

}  // namespace cad::wasm
