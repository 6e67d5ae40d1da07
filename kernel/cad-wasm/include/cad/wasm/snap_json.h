// The wire form of object snap and tracking for the page: snap points, the pointer-move reply and
// the tracking lines, as JSON values the engine writes out once at its boundary.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "cad/snap/engine.h"
#include "cad/snap/otrack.h"
#include "cad/snap/pointer.h"

namespace cad::wasm {

// {"x", "y", "type", "entityId"}; callers add "found" where their reply has it.
nlohmann::json snap_point_json(const snap::SnapCandidate& candidate);

// snap_point_json with "found": true, or null.
nlohmann::json found_snap_json(const std::optional<snap::SnapCandidate>& snap);

// {"trackingLines": [{"fromX", "fromY", "toX", "toY", "alignment"}...]}, alignment
// "horizontal", "vertical" or "polar:" with the angle to one decimal.
nlohmann::json tracking_lines_json(const snap::SnapState& state);

// The pointer-move reply without the command's rubber band: {"snap", "found", "effective"
// {"x", "y"}, "trackingLines", "orthoApplied", "polarApplied"}.
nlohmann::json pointer_reply_json(const snap::PointerResolution& resolution,
                                  const snap::SnapState& state);

}  // namespace cad::wasm
