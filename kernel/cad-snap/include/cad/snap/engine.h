// Object snap: the characteristic points of the entities near a position (end points, midpoints,
// centres, intersections, quadrants, ...), each scored by distance and kind.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/core/ids.h"
#include "cad/snap/snap_kind.h"
#include "cad/snap/snap_state.h"

namespace cad::snap {

struct SnapCandidate {
    double x = 0.0;
    double y = 0.0;
    core::EntityId entity_id;
    double distance = 0.0;  // from the query position
    double score = 0.0;     // distance times the kind's weight; lower ranks first
    SnapKind kind = SnapKind::Endpoint;
    bool operator==(const SnapCandidate&) const = default;
};

// Refreshes the state for a query at (x, y): gathers the visible entities whose boxes meet the
// search square into `nearby` (through the spatial index, never a scan of the drawing) and reads
// the snap and tracking settings from the document's system variables.
void read_snap_settings(SnapState& state, double x, double y, const core::Document& doc);

// Every candidate of the enabled kinds within the aperture, in generation order: entities in
// `nearby` order, within an entity in table order, intersections last.
std::vector<SnapCandidate> snap_candidates(const SnapState& state, core::Point2D position,
                                           const SnapModes& modes);

// The candidates sorted by score, equal scores keeping generation order.
void rank_candidates(std::vector<SnapCandidate>& candidates);

// The best candidate (lowest score, the first generated on a tie), or none.
std::optional<SnapCandidate> query_snap_point(const SnapState& state, core::Point2D position,
                                              const SnapModes& modes);

}  // namespace cad::snap
