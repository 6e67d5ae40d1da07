// Polyline edit (vertex, bulge and width lists after each operation), spline edit (valid knot
// vectors, curves sampled before and after) and overkill.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "cad/core/entity_store.h"
#include "cad/edit/overkill.h"
#include "cad/edit/polyline_edit.h"
#include "cad/edit/spline_edit.h"
#include "cad/geom/curve.h"
#include "cad/geom/spline.h"
#include "edit_fixture.h"

using namespace cad::edit;
using namespace cad::edit::testing;
using cad::core::Point2D;
using cad::core::Polyline;
using cad::core::PolylineVertex;
using cad::core::Spline;

namespace {

// (0,0) -(0.5 arc)- (10,0) - (10,5) - (0,5), widths: segment i runs from i to i + 0.5.
Polyline sample_polyline() {
    // The last vertex gets widths 3 and 3.5 although no segment of the open polyline starts there,
    // so the tests also show what becomes of an end vertex's entry.
    Polyline pl = cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 5), P(0, 5)}, false);
    pl.bulges = {0.5, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i)
        pl.vertex_widths.push_back({pl.vertices[i], pl.bulges[i], double(i), i + 0.5});
    return pl;
}

// The polyline expected after an operation. All three lists need one entry per vertex, because
// expect_polyline indexes bulge and widths by the vertex number.
struct Expect {
    std::vector<Point2D> v;
    std::vector<double> bulge;
    std::vector<std::pair<double, double>> widths;
};

// Compares vertices, bulges and widths index by index. A failed ASSERT leaves only this helper and
// the calling test runs on, but the early return on a wrong vertex count keeps the loop from
// reading past a list.
void expect_polyline(const Polyline& pl, const Expect& e) {
    ASSERT_EQ(pl.vertices.size(), e.v.size());
    for (std::size_t i = 0; i < e.v.size(); ++i) {
        expect_point(pl.vertices[i], e.v[i].x, e.v[i].y);
        // The bulge list may be shorter than the vertex list; a missing bulge counts as 0, a
        // straight segment. The width list gets no such allowance.
        EXPECT_NEAR(i < pl.bulges.size() ? pl.bulges[i] : 0.0, e.bulge[i], 1e-9) << "bulge " << i;
        ASSERT_EQ(pl.vertex_widths.size(), e.v.size());
        EXPECT_NEAR(pl.vertex_widths[i].start_width, e.widths[i].first, 1e-9) << "width " << i;
        EXPECT_NEAR(pl.vertex_widths[i].end_width, e.widths[i].second, 1e-9) << "width " << i;
        // Each width entry holds its own copy of the vertex position, so an operation that moves
        // or inserts a vertex has to update both.
        EXPECT_EQ(pl.vertex_widths[i].point, pl.vertices[i]);
    }
}

// Samples of the curve at evenly spread arc lengths.
std::vector<Point2D> samples(const cad::core::Entity& e, bool reversed = false) {
    const auto c = cad::geom::Curve::of(e);
    EXPECT_TRUE(c);
    std::vector<Point2D> out;
    const double len = c->length();
    for (int i = 0; i <= 40; ++i) {
        // There are 41 samples, both ends included. With reversed set the distance runs from the
        // full length down to 0, so sample i of a reversed curve falls on sample i of the
        // original.
        const double s = len * (reversed ? 40 - i : i) / 40.0;
        // Stepping by arc length, not by parameter, makes the points independent of how the pieces
        // are parametrised.
        out.push_back(c->point(c->param_at_length(c->lo(), s)));
    }
    return out;
}

// Checks what a B-spline needs to be evaluated: as many knots as control points plus degree plus 1
// (10 for 6 points of degree 3), in an order that never falls though knots may repeat, and weights
// either absent or one per control point.
void expect_valid_knots(const Spline& s) {
    ASSERT_EQ(s.knots.size(), s.control_points.size() + s.degree + 1);
    for (std::size_t i = 1; i < s.knots.size(); ++i) EXPECT_LE(s.knots[i - 1], s.knots[i]);
    EXPECT_TRUE(s.weights.empty() || s.weights.size() == s.control_points.size());
}

}  // namespace

TEST(PolylineEdit, EachOperationKeepsBulgesAndWidthsOnTheirSegments) {
    struct Case {
        const char* name;
        // The fixed signature gives the generic lambdas below their concrete types; true means
        // that the edit was made.
        std::function<bool(cad::core::Document&, const cad::core::EntityId&)> op;
        Expect expect;
    };
    // Removing vertex 2 merges two segments into one that takes its start width 1 from the first
    // and its end width 2.5 from the second. Reversing swaps the two widths of each segment and
    // negates its bulge; the widths 3 and 3.5 of the old last vertex disappear, and the new last
    // vertex gets zeros.
    const Case cases[] = {
        {"insert on a straight segment",
         [](auto& d, auto& id) {
             // (10, 1) lies a fifth of the way along the segment from (10, 0) to (10, 5), so the
             // width there is 1 + 0.2 * 0.5 = 1.1, which ends one part and starts the other.
             return insert_polyline_vertex(d, id, 1, {10, 1});
         },
         {{{0, 0}, {10, 0}, {10, 1}, {10, 5}, {0, 5}},
          {0.5, 0, 0, 0, 0},
          {{0, 0.5}, {1, 1.1}, {1.1, 1.5}, {2, 2.5}, {3, 3.5}}}},
        {"insert on the arc splits it about its centre",
         [](auto& d, auto& id) {
             // The lowest point of the arc halves its angle. A bulge is the tangent of a quarter
             // of the angle, so each half gets tan(atan(0.5) / 2), about 0.236, not 0.25. The
             // width at the middle is 0.25.
             return insert_polyline_vertex(d, id, 0, {5, -2.5});
         },
         {{{0, 0}, {5, -2.5}, {10, 0}, {10, 5}, {0, 5}},
          {std::tan(std::atan(0.5) / 2), std::tan(std::atan(0.5) / 2), 0, 0, 0},
          {{0, 0.25}, {0.25, 0.5}, {1, 1.5}, {2, 2.5}, {3, 3.5}}}},
        {"remove an inner vertex",
         [](auto& d, auto& id) { return remove_polyline_vertex(d, id, 2); },
         {{{0, 0}, {10, 0}, {0, 5}}, {0.5, 0, 0}, {{0, 0.5}, {1, 2.5}, {3, 3.5}}}},
        {"remove the first vertex",
         [](auto& d, auto& id) { return remove_polyline_vertex(d, id, 0); },
         {{{10, 0}, {10, 5}, {0, 5}}, {0, 0, 0}, {{1, 1.5}, {2, 2.5}, {3, 3.5}}}},
        {"move a vertex",
         [](auto& d, auto& id) {
             // The bulge is a ratio to the chord, so it stays 0.5 while the chord grows from 10 to
             // 12; the arc grows with it.
             return move_polyline_vertex(d, id, 1, {12, 0});
         },
         {{{0, 0}, {12, 0}, {10, 5}, {0, 5}},
          {0.5, 0, 0, 0},
          {{0, 0.5}, {1, 1.5}, {2, 2.5}, {3, 3.5}}}},
        {"reverse",
         [](auto& d, auto& id) { return reverse_polyline(d, id); },
         {{{0, 5}, {10, 5}, {10, 0}, {0, 0}},
          {0, 0, -0.5, 0},
          {{2.5, 2}, {1.5, 1}, {0.5, 0}, {0, 0}}}},
        {"width",
         [](auto& d, auto& id) { return set_polyline_width(d, id, 0.7); },
         {{{0, 0}, {10, 0}, {10, 5}, {0, 5}},
          {0.5, 0, 0, 0},
          {{0.7, 0.7}, {0.7, 0.7}, {0.7, 0.7}, {0.7, 0.7}}}},
        {"decurve",
         [](auto& d, auto& id) { return decurve_polyline(d, id); },
         {{{0, 0}, {10, 0}, {10, 5}, {0, 5}},
          {0, 0, 0, 0},
          {{0, 0.5}, {1, 1.5}, {2, 2.5}, {3, 3.5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const auto id = d.add(sample_polyline());
        ASSERT_TRUE(c.op(d.doc, id));
        expect_polyline(d.as<Polyline>(id), c.expect);
    }
}

TEST(PolylineEdit, CloseOpenReduceAndRefusals) {
    Drawing d;
    // (5, 0) lies on the straight run from (0, 0) to (10, 0), so reducing drops it and leaves 3
    // vertices.
    const auto id = d.add(cad::core::new_polyline({P(0, 0), P(5, 0), P(10, 0), P(10, 5)}, false));
    const auto one = d.add(cad::core::new_polyline({P(0, 0)}, false));
    EXPECT_TRUE(close_polyline(d.doc, id));
    EXPECT_TRUE(d.as<Polyline>(id).closed);
    // One vertex cannot be closed, yet opening it succeeds although it is already open.
    EXPECT_FALSE(close_polyline(d.doc, one));
    EXPECT_TRUE(open_polyline(d.doc, one));
    EXPECT_TRUE(open_polyline(d.doc, id));
    EXPECT_TRUE(reduce_polyline_vertices(d.doc, id));
    EXPECT_EQ(d.as<Polyline>(id).vertices.size(), 3u);
    EXPECT_FALSE(set_polyline_width(d.doc, id, -1));
    // The only vertex of a polyline cannot be removed.
    EXPECT_FALSE(remove_polyline_vertex(d.doc, one, 0));
    // Reversing twice gives the polyline back; the reversed one runs the same curve backwards.
    const auto s = d.add(sample_polyline());
    // The samples are plain copies of points, so they still show the old curve after the edit
    // below.
    const auto forward = samples(d.get(s));
    ASSERT_TRUE(reverse_polyline(d.doc, s));
    const auto backward = samples(d.get(s), true);
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_NEAR(forward[i].x, backward[i].x, 1e-7);
        EXPECT_NEAR(forward[i].y, backward[i].y, 1e-7);
    }
    ASSERT_TRUE(reverse_polyline(d.doc, s));
    // Only the vertices are compared: reversing zeroes the widths of the new last vertex, so the
    // original 3 and 3.5 do not come back.
    EXPECT_EQ(d.as<Polyline>(s).vertices, sample_polyline().vertices);
    // The lock is set last, because it blocks edits of the entities filed on this layer. The
    // polyline is open, so without the lock closing it would succeed.
    d.doc.layers.entries.at("Parts").record.locked = true;
    EXPECT_FALSE(close_polyline(d.doc, s));
}

TEST(PolylineEdit, FitPassesThroughEveryVertexSmoothlyAndSplineFitKeepsTheEnds) {
    Drawing d;
    const auto id = d.add(cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true));
    ASSERT_TRUE(fit_polyline(d.doc, id));
    const Polyline& fit = d.as<Polyline>(id);
    ASSERT_EQ(fit.vertices.size(), 4u);
    const auto c = cad::geom::Curve::of(d.get(id));
    // Tangent directions agree on both sides of every vertex.
    for (std::size_t i = 0; i < c->pieces().size(); ++i) {
        const auto& a = c->pieces()[i];
        // The modulo pairs the last piece with the first, so the closing vertex is checked too.
        const auto& b = c->pieces()[(i + 1) % c->pieces().size()];
        const auto ta = a.derivative(a.t1), tb = b.derivative(b.t0);
        // The cross product of parallel tangents is 0. Scaling the tolerance by both lengths makes
        // this a limit on the sine of the angle between them, whatever the speed of each piece.
        EXPECT_NEAR(ta.x * tb.y - ta.y * tb.x, 0.0,
                    1e-9 * std::hypot(ta.x, ta.y) * std::hypot(tb.x, tb.y));
    }
    const auto open =
        d.add(cad::core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(20, 10)}, false));
    ASSERT_TRUE(spline_fit_polyline(d.doc, open));
    const Polyline& sp = d.as<Polyline>(open);
    // Spline fitting may replace the inner vertices; only the two ends are held to their old
    // places.
    EXPECT_GT(sp.vertices.size(), 4u);
    expect_point(sp.vertices.front(), 0, 0);
    expect_point(sp.vertices.back(), 20, 10);
}

TEST(SplineEdit, ShapeKeepingEditsLeaveTheCurveAndValidKnots) {
    struct Case {
        const char* name;
        // A spline edit returns its error, so a result that tests false means success, the
        // opposite of the bool from the polyline edits.
        std::function<SplineEditResult(cad::core::Document&, const cad::core::EntityId&)> op;
        bool reversed;
        // Zero means that the count is not checked.
        std::size_t control_points;
    };
    const Case cases[] = {
        {"raise degree 3 to 5", [](auto& d, auto& id) { return set_spline_degree(d, id, 5); },
         false, 0},
        {"add a control point",
         [](auto& d, auto& id) {
             return add_spline_control_point(d, id, {4, 3});
         },
         false, 7},
        {"reverse", [](auto& d, auto& id) { return reverse_spline(d, id); }, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        Spline s =
            cad::core::new_spline({P(0, 0), P(2, 4), P(4, 3), P(6, -1), P(8, 2), P(10, 0)}, 3);
        // Unequal weights make the spline rational, so an edit that ignored or misplaced a weight
        // would visibly change the curve.
        s.weights = {1, 2, 1, 0.5, 1, 1};
        const auto id = d.add(s);
        const auto before = cad::geom::bspline_of(d.as<Spline>(id));
        ASSERT_FALSE(c.op(d.doc, id));
        const Spline& after = d.as<Spline>(id);
        expect_valid_knots(after);
        if (c.control_points) EXPECT_EQ(after.control_points.size(), c.control_points);
        const auto curve = cad::geom::bspline_of(after);
        for (int i = 0; i <= 50; ++i) {
            const double t = i / 50.0;
            // Each curve is sampled over its own parameter range, so the two ranges need not be
            // equal. For the reversed case, t = 0.2 is matched with u = 0.8.
            const auto p = before->point(before->lo() + t * (before->hi() - before->lo()));
            const double u = c.reversed ? 1 - t : t;
            const auto q = curve->point(curve->lo() + u * (curve->hi() - curve->lo()));
            // Raising the degree and inserting a knot keep the parametrisation too.
            EXPECT_NEAR(p.x, q.x, 1e-9) << i;
            EXPECT_NEAR(p.y, q.y, 1e-9) << i;
        }
    }
}

TEST(SplineEdit, ChangingEditsStayValidAndRefusalsName) {
    Drawing d;
    const auto id = d.add(cad::core::new_spline({P(0, 0), P(2, 4), P(4, 3), P(6, -1), P(8, 2)}, 3));
    // This goes from 5 control points to 4, the fewest that degree 3 allows, so the next deletion
    // is refused with 4 needed and degree 3.
    ASSERT_FALSE(delete_spline_control_point(d.doc, id, 2));
    expect_valid_knots(d.as<Spline>(id));
    // Refusals name their reason and the numbers it shows: degree + 1 and the degree; the
    // degree asked for, the points it needs and the points there are.
    using SE = SplineEditError;
    EXPECT_EQ(delete_spline_control_point(d.doc, id, 0),
              (SE{SE::Kind::InvalidInput, SE::Reason::DeleteTooFew, {4, 3}}));
    EXPECT_EQ(set_spline_degree(d.doc, id, 7),
              (SE{SE::Kind::InvalidInput, SE::Reason::DegreeOutOfRange, {}}));
    // Degree 4 needs 5 points and there are 4. Degree 7 above is refused for its range before any
    // points are counted, so it carries no numbers.
    EXPECT_EQ(set_spline_degree(d.doc, id, 4),
              (SE{SE::Kind::InvalidInput, SE::Reason::DegreeTooFew, {4, 5, 4}}));
    ASSERT_FALSE(set_spline_degree(d.doc, id, 2));
    expect_valid_knots(d.as<Spline>(id));
    ASSERT_FALSE(close_spline(d.doc, id));
    expect_valid_knots(d.as<Spline>(id));
    EXPECT_TRUE(spline_is_closed(d.doc, id));
    ASSERT_FALSE(open_spline(d.doc, id));
    expect_valid_knots(d.as<Spline>(id));
    EXPECT_FALSE(spline_is_closed(d.doc, id));
    ASSERT_FALSE(move_spline_control_point(d.doc, id, 1, {5, 5}));
    EXPECT_EQ(d.as<Spline>(id).control_points[1], P(5, 5));
    ASSERT_FALSE(set_spline_weight(d.doc, id, 1, 3.0));
    // Setting a single weight must leave a list with an entry for every control point.
    EXPECT_EQ(d.as<Spline>(id).weights.size(), d.as<Spline>(id).control_points.size());
    // A weight of 0 is refused; true here means an error.
    EXPECT_TRUE(set_spline_weight(d.doc, id, 1, 0.0));
    EXPECT_EQ(move_spline_control_point(d.doc, cad::core::EntityId::random(), 0, {}),
              (SE{SE::Kind::InvalidSelection, SE::Reason::EntityNotFound, {}}));
}

TEST(Overkill, DuplicatesAndOverlapsGoButNothingOnALockedLayer) {
    Drawing d;
    const auto a = d.line(0, 0, 10, 0);
    const auto reversed = d.line(10, 0, 0, 0);
    const auto inside = d.line(2, 0, 5, 0);
    const auto other = d.line(0, 1, 10, 1);
    const auto c1 = d.add(cad::core::new_circle(P(5, 5), 2));
    // The radii differ by 0.00005, within the tolerance of 0.0001, so this counts as a copy of c1;
    // the next circle is 0.5 larger and stays.
    const auto c2 = d.add(cad::core::new_circle(P(5, 5), 2.00005));
    const auto c3 = d.add(cad::core::new_circle(P(5, 5), 2.5));
    // The short line first: it still goes, the long one stays.
    Drawing e;
    const auto shorter = e.line(2, 0, 5, 0);
    const auto longer = e.line(0, 0, 10, 0);
    EXPECT_EQ(find_overkill(e.doc, {shorter, longer}, 1e-4),
              (std::vector<cad::core::EntityId>{shorter}));

    // The order matters: of two equal entities the one listed first stays, and the result keeps
    // the listed order.
    const std::vector<cad::core::EntityId> all{a, reversed, inside, other, c1, c2, c3};
    EXPECT_EQ(find_overkill(d.doc, all, 1e-4),
              (std::vector<cad::core::EntityId>{reversed, inside, c2}));
    // Copies on a locked layer stay; an unlocked copy of a locked original still goes.
    cad::core::Layer locked = cad::core::new_layer("Locked");
    locked.locked = true;
    d.doc.layers.insert(locked);
    cad::core::entity_get<cad::core::Line>(*cad::core::get_entity(d.doc, reversed)).props.layer =
        locked.id;
    // Now that the reversed line is on the locked layer, it drops out of the result, while the
    // other two still go.
    EXPECT_EQ(overkill_entities(d.doc, all, 1e-4), (std::vector<cad::core::EntityId>{inside, c2}));
    EXPECT_TRUE(d.has(reversed));
    EXPECT_FALSE(d.has(inside));
}

// Many lines along grid lines and circles on grid points, listed in a random order, some on a
// locked layer: what goes is what comparing every later pair in the listed order gives, with the
// relations read off the grid (equal ends either way, or one span inside another on one line).
TEST(Overkill, AgreesWithComparingEveryPairInTheListedOrder) {
    Drawing d;
    cad::core::Layer locked = cad::core::new_layer("Locked");
    locked.locked = true;
    d.doc.layers.insert(locked);
    struct Grid {
        bool line;
        bool across;       // a line along x, not y
        int at, from, to;  // line: its row or column and span; circle: centre x, y and radius
        bool locked;
    };
    // The fixed seed gives the same grid on every run.
    std::mt19937 rng(5);
    std::vector<cad::core::EntityId> ids;
    std::vector<Grid> grid;
    for (int k = 0; k < 420; ++k) {
        // Every sixth entity is a circle, which makes 70 circles and 350 lines. Positions come
        // from a few small ranges so that many coincide, and about one in seven is locked. A
        // braced list is evaluated from left to right, so the random draws keep their order.
        Grid g{k % 6 != 0, rng() % 2 == 0, static_cast<int>(rng() % 4), static_cast<int>(rng() % 6),
               0,          rng() % 7 == 0};
        // The span is at least 1, so no line has zero length and from is always less than to,
        // which the containment test below relies on.
        g.to = g.line ? g.from + 1 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 2);
        // Lines along y are built from their upper end down, so equal spans must be recognised
        // whatever their direction.
        Entity e = !g.line    ? Entity(cad::core::new_circle(P(g.at, g.from), g.to))
                   : g.across ? Entity(cad::core::new_line(P(g.from, g.at), P(g.to, g.at)))
                              : Entity(cad::core::new_line(P(g.at, g.to), P(g.at, g.from)));
        ids.push_back(d.add(std::move(e)));
        // Put on the locked layer once filed: the fixture files every record on its own layer.
        if (g.locked)
            cad::core::entity_props(*cad::core::get_entity(d.doc, ids.back())).layer = locked.id;
        grid.push_back(g);
    }
    // order[k] is the index into ids and grid of the entity at place k in the list.
    std::vector<std::size_t> order(ids.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);

    // The listed order's pairs, compared by the grid alone.
    const auto same_line = [&](const Grid& a, const Grid& b) {
        return a.line && b.line && a.across == b.across && a.at == b.at;
    };
    // Indexed by place in the list, not by grid index.
    std::vector<char> marked(order.size(), 0);
    // Marks an entity for removal unless it is locked, and reports whether it did.
    const auto mark = [&](std::size_t k) {
        if (grid[order[k]].locked) return false;
        marked[k] = 1;
        return true;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        // An entity already marked is gone, so it must not remove others in turn.
        if (marked[i]) continue;
        const Grid& a = grid[order[i]];
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            if (marked[j]) continue;
            const Grid& b = grid[order[j]];
            if (!a.line) {
                if (!b.line && a.at == b.at && a.from == b.from && a.to == b.to) mark(j);
                continue;
            }
            if (!same_line(a, b)) continue;
            // Equal spans land here, so the later one goes. If it is locked it stays, and the
            // search simply moves on.
            if (b.from >= a.from && b.to <= a.to) {
                mark(j);
            } else if (a.from >= b.from && a.to <= b.to && mark(i)) {
                // The current line lies inside a later one, say 2 to 3 within 1 to 4, and is now
                // marked, so it is compared no further. A locked one is not marked and goes on to
                // the next pair.
                break;
            }
        }
    }
    std::vector<cad::core::EntityId> listed, want;
    for (std::size_t k = 0; k < order.size(); ++k) {
        listed.push_back(ids[order[k]]);
        if (marked[k]) want.push_back(ids[order[k]]);
    }
    // Makes sure that the random grid really holds many duplicates; otherwise two nearly empty
    // lists could agree.
    ASSERT_GT(want.size(), 50u);
    EXPECT_EQ(find_overkill(d.doc, listed, 1e-6), want);
    // An id listed twice or not in the drawing changes nothing.
    listed.push_back(listed.front());
    // The unknown id goes in near the front, so the places of later entries shift. The repeated
    // first id must not be taken for a duplicate of itself.
    listed.insert(listed.begin() + 3, cad::core::EntityId::random());
    EXPECT_EQ(find_overkill(d.doc, listed, 1e-6), want);
}
