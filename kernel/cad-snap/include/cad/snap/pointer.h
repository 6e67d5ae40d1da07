// The pointer handler's resolution of a cursor position before it reaches a command: object snap
// and tracking first, else the drawing's grid snap and ortho, and the pointer-move reply fields
// that describe the result.
#pragma once

#include <optional>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/core/sys_vars.h"
#include "cad/snap/otrack.h"

namespace cad::snap {

// The snap grid: a rectangular lattice of `unit` turned by `angle` degrees about `base`, or with
// `isometric` the triangular lattice whose axes run at `iso_angle` and 120 degrees further (the
// lattice is the same for each isometric plane; the plane only chooses its axes).
struct GridSnap {
    bool on = false;
    bool isometric = false;
    double unit = 1.0;
    core::Point2D base;
    double angle = 0.0;       // degrees
    double iso_angle = 30.0;  // degrees
};

// SNAPMODE (bit 0 on, bit 5 isometric), SNAPUNIT (1.0), SNAPBASE_X and SNAPBASE_Y (0.0), SNAPANG
// (0.0) and SNAPISOPAIR (0, 1, 2: 30, 150, 270 degrees; 30 otherwise). A unit that is not a
// positive finite number leaves the grid off.
GridSnap read_grid_snap(const core::SysVars& vars);

// The lattice point nearest to p; p itself when the grid is off.
core::Point2D apply_grid_snap(const GridSnap& grid, core::Point2D p);

// p squared to the horizontal or vertical through `from`, whichever is nearer (the vertical on a
// tie).
core::Point2D ortho_project(core::Point2D p, core::Point2D from);

struct PointerResolution {
    core::Point2D effective;
    std::optional<SnapCandidate> snap;
    bool grid_applied = false;
    bool ortho_applied = false;
    bool polar_applied = false;  // a polar tracking line pulled the cursor
};

// Where a pointer move or click at `cursor` lands. It snaps with the running modes of OSMODE,
// so that switching object snap off stops the snapping of command points. An object-snap point
// or a tracking pull decides alone; otherwise the grid snap applies and then, with ORTHOMODE on
// and a last point, ortho.
PointerResolution resolve_pointer(SnapState& state, const core::Document& doc, core::Point2D cursor,
                                  std::optional<core::Point2D> last_point);

}  // namespace cad::snap
