// Snap on polylines of many vertices: only the pieces near the pointer are measured, and the
// candidates are the very ones that measuring every vertex and span gives.
#include <gtest/gtest.h>

#include "cad/geom/primitives.h"
#include "snap_fixture.h"

namespace cad::snap {
namespace {

using namespace cad::snap::testing;
using core::Point2D;
using K = SnapKind;

constexpr std::size_t kVertices = 1500;

// A wave of short pieces, every seventh bowed (some past a half circle, some the other way,
// some barely), so that straight and round pieces, both bulge limits and near-degenerate arcs
// lie side by side.
core::Polyline wave(bool closed) {
    std::vector<core::Point3D> v;
    std::vector<double> bulges;
    for (std::size_t i = 0; i < kVertices; ++i) {
        const double x = static_cast<double>(i) * 6.0;
        v.push_back(pt(x, 20.0 * std::sin(static_cast<double>(i) * 0.37)));
        const double bows[] = {0.0, 0.4, -1.0, 2.5, -3.0, 1e-8, 0.0};
        bulges.push_back(bows[i % 7]);
    }
    core::Polyline pl = core::new_polyline(std::move(v), closed);
    pl.bulges = std::move(bulges);
    return pl;
}

// The candidates as they are when every vertex and every span of the polyline is measured.
std::vector<SnapCandidate> measuring_everything(const core::Polyline& pl, core::EntityId pl_id,
                                                Point2D p, double aperture) {
    std::vector<SnapCandidate> out;
    auto offer = [&](core::EntityId id, K kind, Point2D q, double weight) {
        const double d = geom::dist(q, p);
        if (d <= aperture) out.push_back({q.x, q.y, id, d, d * weight, kind});
    };
    const std::vector<geom::Span> spans = geom::polyline_spans(pl);
    for (const auto& v : pl.vertices) offer(pl_id, K::Endpoint, geom::p2(v), 1.0);
    for (const auto& s : spans) {
        const Point2D mid =
            std::holds_alternative<geom::Segment>(s)
                ? Point2D{(std::get<geom::Segment>(s).a.x + std::get<geom::Segment>(s).b.x) / 2.0,
                          (std::get<geom::Segment>(s).a.y + std::get<geom::Segment>(s).b.y) / 2.0}
                : std::get<geom::ArcSpan>(s).mid_point();
        offer(pl_id, K::Midpoint, mid, 2.0);
    }
    for (const auto& s : spans) {
        Point2D near;
        if (geom::nearest_on_span(s, p, near)) offer(pl_id, K::Nearest, near, 4.0);
    }
    for (const auto& v : pl.vertices) offer(pl_id, K::Node, geom::p2(v), 1.5);
    return out;
}

TEST(SnapLongPolyline, CandidatesAreThoseOfMeasuringEverySpan) {
    const SnapModes modes = only({K::Endpoint, K::Midpoint, K::Nearest, K::Node});
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        Drawing d;
        const core::Polyline pl = wave(closed);
        const core::EntityId id = d.add(pl);
        std::size_t found = 0;
        // Around every 23rd vertex: on it, beside it, across the piece after it and out on the
        // arc it starts, at distances either side of the aperture.
        for (std::size_t i = 0; i + 1 < kVertices; i += 23) {
            const Point2D a = geom::p2(pl.vertices[i]), b = geom::p2(pl.vertices[i + 1]);
            const Point2D mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
            for (const Point2D p :
                 {a, Point2D{a.x + 3.0, a.y - 2.0}, mid, Point2D{mid.x, mid.y + 11.9},
                  Point2D{mid.x, mid.y - 12.1}, Point2D{mid.x + 1.0, mid.y + 25.0}}) {
                SnapState state;
                read_snap_settings(state, p.x, p.y, d.doc);
                const auto got = snap_candidates(state, p, modes);
                const auto want = measuring_everything(pl, id, p, state.aperture);
                ASSERT_EQ(got, want) << "near vertex " << i << " at " << p.x << "," << p.y;
                found += got.size();
            }
        }
        EXPECT_GT(found, 1000u);
    }
}

TEST(SnapLongPolyline, ClosingPieceAndMeetingPointsNearTheLastVertex) {
    // The closing piece runs from the last vertex back to the first; a line crosses it.
    Drawing d;
    core::Polyline pl = core::new_polyline({}, true);
    for (std::size_t i = 0; i < kVertices; ++i)
        pl.vertices.push_back(pt(static_cast<double>(i) * 5.0, i % 2 ? 3.0 : 0.0));
    pl.vertices.push_back(pt(static_cast<double>(kVertices) * 5.0, 100.0));
    const double last_x = static_cast<double>(kVertices) * 5.0;
    d.add(pl);
    d.line(last_x - 40.0, 90.0, last_x - 40.0, 110.0);
    // On the closing piece, where the line crosses it: (x, y) with y = 100·x / last_x.
    const double x = last_x - 40.0, y = 100.0 * x / last_x;
    SnapState state;
    read_snap_settings(state, x + 1.0, y, d.doc);
    const auto got = snap_candidates(state, {x + 1.0, y}, only({K::Nearest, K::Intersection}));
    ASSERT_EQ(got.size(), 3u) << describe(got);
    // Each offers its nearest point, the polyline on its closing piece.
    EXPECT_EQ(got[0].kind, K::Nearest);
    EXPECT_EQ(got[1].kind, K::Nearest);
    EXPECT_EQ(got[2].kind, K::Intersection);
    EXPECT_NEAR(got[2].x, x, 1e-9);
    EXPECT_NEAR(got[2].y, y, 1e-9);
}

}  // namespace
}  // namespace cad::snap
