// Object and polar tracking: the last two snapped points are remembered, and a cursor close to a
// horizontal, vertical or polar line through them (or to where two such lines cross) is pulled
// onto it. The page draws the lines that tracking_lines lists.
#pragma once

#include <optional>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/snap/engine.h"
#include "cad/snap/snap_state.h"

namespace cad::snap {

enum class Alignment : std::uint8_t { Horizontal, Vertical, Polar };

struct TrackingLine {
    double from_x = 0.0;
    double from_y = 0.0;
    double to_x = 0.0;
    double to_y = 0.0;
    Alignment alignment = Alignment::Horizontal;
    double angle = 0.0;  // degrees; polar lines only
};

// How a tracking candidate was found: where the lines of two acquired points cross, or on one
// point's horizontal, vertical or polar line.
enum class TrackSource : std::uint8_t { Crossing, Horizontal, Vertical, Polar };

struct TrackingCandidate {
    core::Point2D point;
    TrackSource source = TrackSource::Crossing;
    double angle = 0.0;  // degrees; polar only
};

// Remembers a snapped point: never an extension point, never a point already held (within 1e-9
// in x and y); the oldest of two is dropped to make room.
void acquire(SnapState& state, core::Point2D point, SnapKind kind);

// Everything the pointer learns at one cursor position.
struct TrackResult {
    core::Point2D effective;
    std::optional<SnapCandidate> snap;          // best point of the chosen snap set
    std::optional<TrackingCandidate> tracking;  // the pull, when one was found
    bool snap_chosen = false;                   // the effective point is the snap point
};

// Which snap modes a tracked cursor snaps with: the fixed set, or the running modes of OSMODE
// (none while its switched-off bit is set), read at the cursor's own query.
enum class SnapSet : std::uint8_t { Fixed, Running };

// Refreshes the snap state at the cursor, snaps with the chosen set, acquires the snap point and
// looks for a tracking pull; the snap point wins when it is no farther from the cursor than the
// pull. The lines of the point snapped at this very position do not pull: near a snap point they
// would always be closer than the point itself and keep the cursor from ever landing on it.
TrackResult track_cursor(SnapState& state, core::Point2D cursor, const core::Document& doc,
                         SnapSet set = SnapSet::Fixed);

struct TrackedPoint {
    core::Point2D effective;
    std::optional<SnapCandidate> snap;
};

// The effective position for a cursor at (x, y) and the snap point found there.
TrackedPoint resolve_tracking_point(SnapState& state, double x, double y,
                                    const core::Document& doc);

// For every acquired point: its horizontal and vertical lines and, with polar tracking on, one
// line per multiple of the polar angle below 360 degrees, each 10000 units to either side.
std::vector<TrackingLine> tracking_lines(const SnapState& state);

}  // namespace cad::snap
