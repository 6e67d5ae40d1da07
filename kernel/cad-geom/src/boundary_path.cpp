// Flattening of hatch boundary paths, with the step counts every reader uses.
#include "cad/geom/boundary_path.h"

#include <algorithm>
#include <cmath>

#include "cad/core/entity.h"

namespace cad::geom {

using core::Point3D;

namespace {

// An arc edge yields 25 points, both ends included. A bulge yields 15 inner points, since its
// start is pushed on its own and its end comes with the next segment.
constexpr int kArcEdgeSegments = 24;
constexpr int kBulgeSegments = 16;

// Sweep of an arc edge brought into (0, 2π] by whole turns.
double normalized_sweep(double sweep) {
    // std::fmod of an infinity is NaN, which would spoil every point of the edge, so a non-finite
    // sweep becomes a full turn.
    if (!std::isfinite(sweep)) return core::kTwoPi;
    // Sweeps already in range skip the fmod, which would fold an exact 2π to 0. Outside it, -π/2
    // becomes 3π/2, 5π becomes π and 0 becomes a full turn.
    if (sweep <= 1e-12 || sweep > core::kTwoPi + 1e-9) {
        sweep = std::fmod(sweep, core::kTwoPi);
        if (sweep <= 1e-12) sweep += core::kTwoPi;
    }
    return sweep;
}

double gap(const Point3D& a, const Point3D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void push_loop_point(std::vector<Point3D>& loop, double x, double y) {
    // Only exact repeats of the last point are dropped; ends that differ by rounding both stay.
    if (!loop.empty() && loop.back().x == x && loop.back().y == y) return;
    loop.push_back({x, y, 0.0});
}

void push_arc_edge(std::vector<Point3D>& loop, double cx, double cy, double mx, double my,
                   double ratio, double start, double sweep_as_given, bool ccw) {
    const double sweep = normalized_sweep(sweep_as_given);
    // Minor axis: the major axis turned a quarter counter-clockwise, scaled by the ratio.
    const double nx = -my * ratio, ny = mx * ratio;
    for (int k = 0; k <= kArcEdgeSegments; ++k) {
        const double t = sweep * k / kArcEdgeSegments;
        // A clockwise edge has its angles mirrored, not just run backwards: start 0 with sweep π/2
        // ends at -π/2.
        const double a = ccw ? start + t : -start - t;
        push_loop_point(loop, cx + mx * std::cos(a) + nx * std::sin(a),
                        cy + my * std::cos(a) + ny * std::sin(a));
    }
}

// Pushes a and the inner arc points but never b, which the caller must supply through the next
// segment or by closing the loop.
void push_bulge_segment(std::vector<Point3D>& loop, const Point3D& a, const Point3D& b,
                        double bulge) {
    push_loop_point(loop, a.x, a.y);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    if (std::fabs(bulge) < 1e-10 || chord < 1e-12) return;
    const double angle = 4.0 * std::atan(bulge);
    // Centre: from the chord's midpoint along its left normal.
    const double offset = chord * (1.0 - bulge * bulge) / (4.0 * bulge);
    const double cx = (a.x + b.x) / 2 - dy / chord * offset;
    const double cy = (a.y + b.y) / 2 + dx / chord * offset;
    const double r = std::hypot(a.x - cx, a.y - cy);
    const double a0 = std::atan2(a.y - cy, a.x - cx);
    for (int k = 1; k < kBulgeSegments; ++k) {
        const double t = a0 + angle * k / kBulgeSegments;
        push_loop_point(loop, cx + r * std::cos(t), cy + r * std::sin(t));
    }
}

std::vector<Point3D> bulge_path_loop(const std::vector<Point3D>& vertices,
                                     const std::vector<double>& bulges, bool closed) {
    std::vector<Point3D> loop;
    const std::size_t n = vertices.size();
    const auto bulge = [&](std::size_t k) { return k < bulges.size() ? bulges[k] : 0.0; };
    // Sized once: a hatch being read keeps the loop, and growing it by doubling would leave
    // freed blocks behind and hold up to twice the points.
    std::size_t arcs = 0;
    for (std::size_t k = 0; k < n; ++k) arcs += std::fabs(bulge(k)) >= 1e-10 ? 1 : 0;
    // Four vertices with one bulge reserve 4 + 15 = 19 points.
    loop.reserve(n + arcs * (kBulgeSegments - 1));
    // A closed path bends its last vertex back to the first without repeating it; an open path
    // ends on the bare last vertex and ignores its bulge.
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 1 < n)
            push_bulge_segment(loop, vertices[k], vertices[k + 1], bulge(k));
        else if (closed && n > 1)
            push_bulge_segment(loop, vertices[k], vertices[0], bulge(k));
        else
            push_loop_point(loop, vertices[k].x, vertices[k].y);
    }
    return loop;
}

// Appends an edge by whichever end lies nearer the loop's tail, reversing the caller's piece in
// place if needed.
void join_edge(std::vector<Point3D>& loop, std::vector<Point3D>& piece, bool second) {
    if (piece.empty()) return;
    if (!loop.empty()) {
        const double ahead =
            std::min(gap(loop.back(), piece.front()), gap(loop.back(), piece.back()));
        const double behind =
            std::min(gap(loop.front(), piece.front()), gap(loop.front(), piece.back()));
        // Only while the loop holds just the first edge may it be turned round. Loop (0,0)-(1,0)
        // followed by piece (0,0)-(0,1) is flipped to start at (1,0), so that the two meet at the
        // origin.
        if (second && behind < ahead) std::reverse(loop.begin(), loop.end());
        if (gap(loop.back(), piece.back()) < gap(loop.back(), piece.front()))
            std::reverse(piece.begin(), piece.end());
    }
    for (const Point3D& p : piece) push_loop_point(loop, p.x, p.y);
}

}  // namespace cad::geom
