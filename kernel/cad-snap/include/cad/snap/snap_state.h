// The engine's one snap-and-tracking state: the entities near the last query, the snap
// modes and tracking settings read from the system variables, and the acquired tracking points.
#pragma once

#include <functional>
#include <vector>

#include "cad/core/entity.h"
#include "cad/geom/primitives.h"
#include "cad/snap/snap_kind.h"

namespace cad::snap {

// A point object tracking remembers, with the kind it was snapped as.
struct AcquiredPoint {
    double x = 0.0;
    double y = 0.0;
    SnapKind kind = SnapKind::Endpoint;
    bool operator==(const AcquiredPoint&) const = default;
};

// The defaults of SnapState::search_margin (half the side of the square within which entities are
// pre-selected) and SnapState::aperture (a candidate must lie within it of the query position).
inline constexpr double kSearchMargin = 37.0;
inline constexpr double kAperture = 12.0;

struct SnapState {
    // The visible entities whose boxes met the search square of the last query, in the spatial
    // index's order, where the document keeps them (a copy of a polyline of millions of vertices
    // would cost more than the query): rebuilt at every query and read only by the queries that
    // follow it at once, before the document can change.
    std::vector<std::reference_wrapper<const core::Entity>> nearby;
    // As read from OSMODE: the candidate listing and the pointer's running snaps use them.
    SnapModes modes = SnapModes::fixed_set();
    // OSMODE carries the switched-off bit: the pointer and the click snap to nothing.
    bool running_snaps_off = false;
    double extension_range = 5.0;
    // The aperture and the pre-selection margin in drawing units. The engine sets them from
    // APERTURE (screen pixels) and the view's scale, so that a snap attracts the same distance on
    // screen at every zoom.
    double aperture = kAperture;
    double search_margin = kSearchMargin;

    // Object and polar tracking.
    double polar_angle = 45.0;  // degrees
    double tracking_tolerance = 2.0;
    // Oldest first, at most two.
    std::vector<AcquiredPoint> acquired;
    bool otrack_on = true;
    bool polar_on = false;

    // The snap modes that the pointer and the click use: those of OSMODE, or none while the
    // running snaps are switched off.
    SnapModes running_modes() const { return running_snaps_off ? SnapModes{} : modes; }
};

// Below this, directions count as parallel and segments as degenerate.
inline constexpr double kDegenerate = geom::kDegenerate;

}  // namespace cad::snap
