// Grid snap, ortho, polar tracking from the last point and the order in which the pointer handler
// applies them after object snap and tracking.
#include "cad/snap/pointer.h"

#include <array>
#include <cmath>
#include <optional>

#include "cad/geom/primitives.h"

namespace cad::snap {

using core::Point2D;

namespace {

// An infinite or NaN value counts as absent, so it cannot spread through the grid arithmetic.
double real_or(const core::SysVars& vars, const char* name, double fallback) {
    auto value = vars.get_sysvar_real(name);
    return value && std::isfinite(*value) ? *value : fallback;
}

// Turns p about the origin, counterclockwise for positive angles.
Point2D rotate(Point2D p, double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// Moves p into the grid's own frame, rounds there, and undoes the turn and the shift in reverse
// order. With unit 10, base (2,0) and no turn, (16,4) becomes (14,4), rounds to (10,0) and comes
// back as (12,0). The unit must not be zero.
Point2D rectangular(const GridSnap& grid, Point2D p) {
    const double turn = grid.angle * geom::kPi / 180.0;
    const Point2D local = rotate({p.x - grid.base.x, p.y - grid.base.y}, -turn);
    const Point2D snapped{std::round(local.x / grid.unit) * grid.unit,
                          std::round(local.y / grid.unit) * grid.unit};
    const Point2D back = rotate(snapped, turn);
    return {back.x + grid.base.x, back.y + grid.base.y};
}

// Axes 120 degrees apart of equal length: every point of a cell lies nearest to one of the
// cell's four corners, since the cell is two equilateral triangles.
Point2D isometric(const GridSnap& grid, Point2D p) {
    const double a0 = (grid.iso_angle + grid.angle) * geom::kPi / 180.0;
    const double a1 = a0 + 2.0 * geom::kPi / 3.0;
    const Point2D u{grid.unit * std::cos(a0), grid.unit * std::sin(a0)};
    const Point2D v{grid.unit * std::cos(a1), grid.unit * std::sin(a1)};
    // Equals the unit squared times the sine of 120 degrees, so it is nonzero for a positive unit,
    // which the caller's check of grid.on ensures.
    const double det = u.x * v.y - u.y * v.x;
    const double rx = p.x - grid.base.x, ry = p.y - grid.base.y;
    // Cramer's rule for p - base = s*u + t*v; s and t count grid steps along the two axes.
    const double s = (rx * v.y - ry * v.x) / det;
    const double t = (u.x * ry - u.y * rx) / det;
    Point2D best = p;
    double best_d = INFINITY;
    // Rounding s and t separately can miss the nearest corner, because the axes are not square to
    // each other. At s 0.55 and t 0.45 it would give (1,0), 0.78 units away, while (0,0) and (1,1)
    // are 0.51 away. So all four corners are measured.
    for (double i : {std::floor(s), std::floor(s) + 1.0}) {
        for (double j : {std::floor(t), std::floor(t) + 1.0}) {
            const Point2D q{grid.base.x + i * u.x + j * v.x, grid.base.y + i * u.y + j * v.y};
            const double d = geom::dist(q, p);
            if (d < best_d) {
                best_d = d;
                best = q;
            }
        }
    }
    return best;
}

// The cursor pulled onto the nearest polar angle's ray from `from`, when it lies within the
// tracking tolerance of that ray.
std::optional<Point2D> polar_from(const SnapState& state, Point2D from, Point2D c) {
    if (!state.polar_on || !(state.polar_angle > 0.0)) return std::nullopt;
    if (std::fabs(c.x - from.x) < 1e-12 && std::fabs(c.y - from.y) < 1e-12) return std::nullopt;
    const double theta = std::atan2(c.y - from.y, c.x - from.x) * 180.0 / geom::kPi;
    // No folding into 0 to 360 is needed, since the angle is used just for its sine and cosine.
    const double snapped = std::round(theta / state.polar_angle) * state.polar_angle;
    const double rad = snapped * geom::kPi / 180.0;
    const double ux = std::cos(rad), uy = std::sin(rad);
    const double along = (c.x - from.x) * ux + (c.y - from.y) * uy;
    // Behind the start there is no pull at all, whereas tracking from an acquired point clamps to
    // that point.
    if (!(along > 0.0)) return std::nullopt;
    const Point2D q{from.x + along * ux, from.y + along * uy};
    if (std::hypot(q.x - c.x, q.y - c.y) > state.tracking_tolerance) return std::nullopt;
    return q;
}

}  // namespace

// Each setting has a default, so missing variables still give a usable grid with unit 1, base
// (0,0) and no turn.
GridSnap read_grid_snap(const core::SysVars& vars) {
    GridSnap grid;
    const std::int64_t mode = vars.get_sysvar_int("SNAPMODE").value_or(0);
    grid.isometric = (mode & 32) != 0;
    grid.unit = real_or(vars, "SNAPUNIT", 1.0);
    grid.base = {real_or(vars, "SNAPBASE_X", 0.0), real_or(vars, "SNAPBASE_Y", 0.0)};
    grid.angle = real_or(vars, "SNAPANG", 0.0);
    constexpr std::array<double, 3> kIsoPlanes = {30.0, 150.0, 270.0};
    const std::int64_t pair = vars.get_sysvar_int("SNAPISOPAIR").value_or(0);
    // A pair outside 0 to 2 falls back to the first plane instead of reading past the array.
    grid.iso_angle = pair >= 0 && pair < 3 ? kIsoPlanes[static_cast<std::size_t>(pair)] : 30.0;
    // A unit of zero or less switches the grid off, which keeps both snap functions from dividing
    // by it.
    grid.on = (mode & 1) != 0 && grid.unit > 0.0;
    return grid;
}

Point2D apply_grid_snap(const GridSnap& grid, Point2D p) {
    if (!grid.on) return p;
    return grid.isometric ? isometric(grid, p) : rectangular(grid, p);
}

// Keeps the axis with the larger movement. From (0,0), (5,3) gives (5,0), while the tie (3,3)
// gives (0,3), since the comparison is strict.
Point2D ortho_project(Point2D p, Point2D from) {
    if (std::fabs(p.x - from.x) > std::fabs(p.y - from.y)) return {p.x, from.y};
    return {from.x, p.y};
}

// Takes the first that applies of object snap, tracking and polar from the last point; failing
// these, grid and then ortho act together. The flags in the result tell which of them moved the
// point.
PointerResolution resolve_pointer(SnapState& state, const core::Document& doc, Point2D cursor,
                                  std::optional<Point2D> last_point) {
    const TrackResult tracked = track_cursor(state, cursor, doc, SnapSet::Running);
    PointerResolution out;
    out.snap = tracked.snap;
    out.effective = tracked.effective;
    // Returning here keeps grid and ortho from moving the cursor off an exact snap point.
    if (tracked.snap_chosen) return out;
    if (tracked.tracking) {
        out.polar_applied = tracked.tracking->source == TrackSource::Polar;
        return out;
    }
    const auto ortho = doc.sys_vars->get_sysvar_int("ORTHOMODE");
    const bool ortho_on = ortho && *ortho != 0;
    // Polar tracking runs from the command's own last point (LINE's start) as well as from the
    // acquired points; ortho, when on, squares instead.
    if (last_point && !ortho_on) {
        if (auto pulled = polar_from(state, *last_point, cursor)) {
            out.effective = *pulled;
            out.polar_applied = true;
            return out;
        }
    }
    const GridSnap grid = read_grid_snap(doc.sys_vars);
    if (grid.on) {
        out.effective = apply_grid_snap(grid, cursor);
        out.grid_applied = true;
    }
    if (ortho_on && last_point) {
        // Ortho works on the point the grid has already moved, and takes one coordinate from the
        // last point, which may be off the grid. With unit 10, last point (3,4) and cursor (21,6),
        // the grid gives (20,10) and ortho makes it (20,4).
        out.effective = ortho_project(out.effective, *last_point);
        out.ortho_applied = true;
    }
    return out;
}

}  // namespace cad::snap
