// JSON of snap points, tracking lines and the pointer-move reply.
#include "cad/wasm/snap_json.h"

#include <string>

#include <fmt/format.h>

#include "cad/snap/snap_kind.h"

namespace cad::wasm {

using nlohmann::json;

// Turns snap results into the JSON sent back after a pointer move. pointer_reply_json builds the
// whole reply: found_snap_json extends the object made here with a flag, and tracking_lines_json
// supplies the guide lines. Nothing is kept between calls, so each reply depends on its arguments
// alone.
json snap_point_json(const snap::SnapCandidate& c) {
    return {{"x", c.x},
            {"y", c.y},
            {"type", std::string(snap::snap_kind_name(c.kind))},
            {"entityId", c.entity_id.to_string()}};
}

json found_snap_json(const std::optional<snap::SnapCandidate>& snap) {
    // No snap gives JSON null, not an object with "found" false; the reply repeats the flag at its
    // top level.
    if (!snap) return nullptr;
    json j = snap_point_json(*snap);
    j["found"] = true;
    return j;
}

json tracking_lines_json(const snap::SnapState& state) {
    using snap::Alignment;
    json list = json::array();
    for (const snap::TrackingLine& line : snap::tracking_lines(state)) {
        // A line neither horizontal nor vertical carries its angle to one decimal, so 45 gives
        // "polar:45.0".
        std::string alignment = line.alignment == Alignment::Horizontal ? "horizontal"
                                : line.alignment == Alignment::Vertical
                                    ? "vertical"
                                    : fmt::format("polar:{:.1f}", line.angle);
        list.push_back({{"fromX", line.from_x},
                        {"fromY", line.from_y},
                        {"toX", line.to_x},
                        {"toY", line.to_y},
                        {"alignment", std::move(alignment)}});
    }
    return {{"trackingLines", std::move(list)}};
}

json pointer_reply_json(const snap::PointerResolution& r, const snap::SnapState& state) {
    json reply{{"snap", found_snap_json(r.snap)},
               {"found", r.snap.has_value()},
               {"effective", {{"x", r.effective.x}, {"y", r.effective.y}}},
               {"orthoApplied", r.ortho_applied},
               {"polarApplied", r.polar_applied}};
    // The helper wraps its array in an object, so the array is taken out to avoid nesting
    // "trackingLines" twice.
    reply["trackingLines"] = std::move(tracking_lines_json(state)["trackingLines"]);
    return reply;
}

}  // namespace cad::wasm
