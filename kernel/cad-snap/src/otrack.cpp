// Object and polar tracking: acquired points, the pull towards their alignment lines, and the
// lines as the page draws them.
#include "cad/snap/otrack.h"

#include <cmath>

#include "cad/geom/primitives.h"

namespace cad::snap {

using core::Point2D;
using geom::dist;

namespace {

// Applied to x and y separately, in drawing units, so 5 and 5.0000000005 are the same coordinate
// and 5 and 5.00001 are not.
constexpr double kSamePoint = 1e-9;
// Half the length of a tracking line as drawn: it runs this far to both sides of its acquired
// point.
constexpr double kLineReach = 10000.0;

bool same_point(double ax, double ay, double bx, double by) {
    return std::fabs(ax - bx) <= kSamePoint && std::fabs(ay - by) <= kSamePoint;
}

// Whether the cursor sits on the marker of the snap point p (the inner half of the aperture):
// there the snap point itself is meant, and no line through it pulls the cursor off it.
bool on_marker(const SnapState& state, Point2D c, const AcquiredPoint& p,
               const std::optional<SnapCandidate>& snap) {
    // With an aperture of 12 the marker reaches 6 units from the point. Without a snap, or with
    // the snap on another point, the answer is no and p stays usable for tracking.
    return snap && same_point(p.x, p.y, snap->x, snap->y) &&
           dist(c, {p.x, p.y}) <= state.aperture / 2.0;
}

// Tests each pair of acquired points for a spot where the horizontal line of one meets the
// vertical line of the other, with the cursor within tolerance of both. Polar lines take no part
// in crossings. The result is empty with fewer than two points.
std::optional<TrackingCandidate> crossing_candidate(const SnapState& state, Point2D c,
                                                    const std::optional<SnapCandidate>& snap) {
    const double tol = state.tracking_tolerance;
    std::optional<TrackingCandidate> best;
    double best_distance = 0.0;
    auto consider = [&](Point2D q) {
        const double d = dist(q, c);
        // The strict comparison keeps the crossing found first when two are equally near.
        if (!best || d < best_distance) {
            best = TrackingCandidate{q, TrackSource::Crossing, 0.0};
            best_distance = d;
        }
    };
    const auto& pts = state.acquired;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (on_marker(state, c, pts[i], snap)) continue;
        for (std::size_t j = i + 1; j < pts.size(); ++j) {
            if (on_marker(state, c, pts[j], snap)) continue;
            // The two tests cover both corners of the pair. With points (0,0) and (10,5) and the
            // cursor at (9.9,0.1), this one yields (10,0) if the tolerance is at least 0.1; the
            // next one looks for (0,5).
            if (std::fabs(c.y - pts[i].y) <= tol && std::fabs(c.x - pts[j].x) <= tol) {
                consider({pts[j].x, pts[i].y});
            }
            if (std::fabs(c.x - pts[i].x) <= tol && std::fabs(c.y - pts[j].y) <= tol) {
                consider({pts[i].x, pts[j].y});
            }
        }
    }
    return best;
}

// Projects the cursor onto the horizontal, vertical and nearest polar line of each acquired point
// and keeps the smallest offset. On a tie the first one considered stays, so a polar ray at 0
// degrees does not replace the horizontal line it coincides with.
std::optional<TrackingCandidate> alignment_candidate(const SnapState& state, Point2D c,
                                                     const std::optional<SnapCandidate>& snap) {
    const double tol = state.tracking_tolerance;
    std::optional<TrackingCandidate> best;
    double best_offset = 0.0;
    auto consider = [&](TrackingCandidate candidate, double offset) {
        if (!best || offset < best_offset) {
            best = candidate;
            best_offset = offset;
        }
    };
    for (const AcquiredPoint& p : state.acquired) {
        // The point the cursor snaps to is tracked from as well, unless the cursor sits on its
        // marker: otherwise tracking could never start within the aperture of the point it
        // tracks from.
        if (on_marker(state, c, p, snap)) continue;
        const double dy = std::fabs(c.y - p.y);
        if (dy <= tol) consider({{c.x, p.y}, TrackSource::Horizontal, 0.0}, dy);
        const double dx = std::fabs(c.x - p.x);
        if (dx <= tol) consider({{p.x, c.y}, TrackSource::Vertical, 0.0}, dx);
        // Written as a negation so that a NaN angle is turned away too; the angle is a divisor
        // below.
        if (!state.polar_on || !(state.polar_angle > 0.0)) continue;

        double theta = 0.0;
        // On the acquired point itself there is no direction, so theta stays 0.
        if (std::fabs(c.x - p.x) >= 1e-12 || std::fabs(c.y - p.y) >= 1e-12) {
            theta = std::atan2(c.y - p.y, c.x - p.x) * 180.0 / geom::kPi;
            if (theta < 0.0) theta += 360.0;
            // Adding 360 to a tiny negative angle can round to exactly 360, which has to become 0.
            if (theta >= 360.0) theta -= 360.0;
        }
        // The modulo folds the top step back to zero: with a 30 degree step, 350 rounds to 12
        // steps, 360, and is reported as 0.
        double snapped =
            std::fmod(std::round(theta / state.polar_angle) * state.polar_angle, 360.0);
        const double rad = snapped * geom::kPi / 180.0;
        const double ux = std::cos(rad), uy = std::sin(rad);
        // A polar ray starts at p and does not run backwards. A cursor behind it is projected onto
        // p itself, and the offset is then its distance to p.
        const double along = std::max(0.0, (c.x - p.x) * ux + (c.y - p.y) * uy);
        const Point2D q{p.x + along * ux, p.y + along * uy};
        const double offset = dist(q, c);
        if (offset <= tol) consider({q, TrackSource::Polar, snapped}, offset);
    }
    return best;
}

}  // namespace

// Holds at most two points, oldest first: after A, B and C it holds B and C. Acquiring a held
// point again does not renew its place, so it is still the first to go if it was the older.
// Extension snaps are not held.
void acquire(SnapState& state, Point2D point, SnapKind kind) {
    if (kind == SnapKind::Extension) return;
    for (const auto& held : state.acquired) {
        if (same_point(held.x, held.y, point.x, point.y)) return;
    }
    if (state.acquired.size() >= 2) state.acquired.erase(state.acquired.begin());
    state.acquired.push_back({point.x, point.y, kind});
}

// Refreshes the settings, finds the snap, finds the tracking point and then picks between them.
// Settings come first because every later step reads them from the state, and reading them may
// also empty the acquired points.
TrackResult track_cursor(SnapState& state, Point2D cursor, const core::Document& doc, SnapSet set) {
    read_snap_settings(state, cursor.x, cursor.y, doc);
    TrackResult result;
    const SnapModes modes = set == SnapSet::Fixed ? SnapModes::fixed_set() : state.running_modes();
    result.snap = query_snap_point(state, cursor, modes);
    if (state.otrack_on && result.snap) {
        // Acquiring before the tracking step lets the cursor be tracked from this point in the
        // same call. The acquire at the end then finds it already held and changes nothing.
        acquire(state, {result.snap->x, result.snap->y}, result.snap->kind);
    }
    if (state.otrack_on && !state.acquired.empty()) {
        result.tracking = crossing_candidate(state, cursor, result.snap);
        // A crossing takes precedence even when a single alignment line lies nearer to the cursor.
        if (!result.tracking) result.tracking = alignment_candidate(state, cursor, result.snap);
    }

    const Point2D snap_point = result.snap ? Point2D{result.snap->x, result.snap->y} : cursor;
    if (result.snap && result.tracking) {
        // On the snap's marker the snap point is meant; farther out the nearer of the two wins.
        const double to_snap = dist(snap_point, cursor);
        // With an aperture of 12, a snap 5 away wins outright, while a snap 8 away loses to a
        // tracking point 3 away. Equal distances go to the snap.
        result.snap_chosen =
            to_snap <= state.aperture / 2.0 || to_snap <= dist(result.tracking->point, cursor);
    } else {
        result.snap_chosen = result.snap.has_value();
    }
    result.effective = result.snap_chosen ? snap_point
                       : result.tracking  ? result.tracking->point
                                          : cursor;
    // Points are acquired even while object tracking is off, ready for when it is switched on.
    if (result.snap) acquire(state, snap_point, result.snap->kind);
    return result;
}

// Keeps just the point and the snap of the result, but the call still updates the state, acquired
// points included.
TrackedPoint resolve_tracking_point(SnapState& state, double x, double y,
                                    const core::Document& doc) {
    const TrackResult r = track_cursor(state, {x, y}, doc);
    return {r.effective, r.snap};
}

std::vector<TrackingLine> tracking_lines(const SnapState& state) {
    std::vector<TrackingLine> lines;
    for (const AcquiredPoint& p : state.acquired) {
        lines.push_back({p.x - kLineReach, p.y, p.x + kLineReach, p.y, Alignment::Horizontal});
        lines.push_back({p.x, p.y - kLineReach, p.x, p.y + kLineReach, Alignment::Vertical});
        if (!state.polar_on || !(state.polar_angle > 0.0)) continue;
        const double step = state.polar_angle;
        // The cap keeps a tiny angle from flooding the page: a step of 0.01 would need 36000
        // lines, and the first 3600 are made.
        const double n = std::min(std::ceil(360.0 / step), 3600.0);
        // The second condition guards against rounding in the division, so no line is made at 360
        // on top of the one at 0.
        for (int k = 0; k < n && k * step < 360.0; ++k) {
            const double a = k * step;
            const double rad = a * geom::kPi / 180.0;
            const double dx = kLineReach * std::cos(rad), dy = kLineReach * std::sin(rad);
            lines.push_back({p.x - dx, p.y - dy, p.x + dx, p.y + dy, Alignment::Polar, a});
        }
    }
    return lines;
}

}  // namespace cad::snap
