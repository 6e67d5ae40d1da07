// Polyline edit: the in-place operations behind PEDIT and the engine's direct polyline edits.
#include "cad/edit/polyline_edit.h"
#include "corner_sides.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "cad/core/entity_store.h"
#include "cad/edit/curve_edit.h"
#include "cad/edit/transform.h"
#include "cad/geom/curve.h"
#include "cad/geom/primitives.h"
#include "cad/geom/spline.h"

namespace cad::edit {

using namespace cad::core;

namespace {

using geom::kTau;

// Bulges and widths as full per-vertex lists, and back into the record's form.
struct Frame {
    // One entry per vertex in both lists; bulge[i] and widths[i] describe the segment that leaves
    // vertex i, so on an open polyline the last entry describes no segment.
    std::vector<Point3D> v;
    std::vector<double> bulge;
    std::vector<PolylineVertex> widths;  // empty when the polyline has none
};

// Short lists are padded and surplus entries ignored: four vertices with bulges {0.5} give {0.5,
// 0, 0, 0}. The editing code can then index bulge by vertex number without a length check, and
// widths too once it is known not to be empty.
Frame frame_of(const Polyline& pl) {
    Frame f;
    f.v = pl.vertices;
    f.bulge.assign(pl.vertices.size(), 0.0);
    for (std::size_t i = 0; i < f.v.size() && i < pl.bulges.size(); ++i) f.bulge[i] = pl.bulges[i];
    if (!pl.vertex_widths.empty()) {
        f.widths.assign(f.v.size(), PolylineVertex{});
        for (std::size_t i = 0; i < f.v.size() && i < pl.vertex_widths.size(); ++i)
            f.widths[i] = pl.vertex_widths[i];
    }
    return f;
}

// The lists in the frame must agree in length, since the widths are filled by vertex index from
// the other two.
void store(Polyline& pl, Frame f) {
    const bool any_bulge =
        std::any_of(f.bulge.begin(), f.bulge.end(), [](double b) { return b != 0.0; });
    // A width entry carries its own copy of the vertex and bulge. They are refreshed here, before
    // the moves below empty the source lists.
    for (std::size_t i = 0; i < f.widths.size(); ++i) {
        f.widths[i].point = f.v[i];
        f.widths[i].bulge = f.bulge[i];
    }
    pl.vertices = std::move(f.v);
    // A record that had no bulge list and is still all straight stays without one, so a mere pass
    // through Frame does not make it differ from the original.
    pl.bulges = any_bulge || !pl.bulges.empty() ? std::move(f.bulge) : std::vector<double>{};
    pl.vertex_widths = std::move(f.widths);
}

// The editable polyline behind the id: exists, is a polyline, is not on a locked layer.
Polyline* editable_polyline(Document& doc, const EntityId& id) {
    Entity* e = get_entity(doc, id);
    if (!e || on_locked_layer(doc, *e)) return nullptr;
    return entity_if<Polyline>(e);
}

// Applies `change` to a copy and stores it through the store when it answers true.
template <typename F>
bool change_polyline(Document& doc, const EntityId& id, F change) {
    Polyline* pl = editable_polyline(doc, id);
    if (!pl) return false;
    // The change works on a copy, so a refusal halfway leaves the document's record as it was.
    Polyline copy = *pl;
    if (!change(copy)) return false;
    // An equal copy counts as success but is not written: closing a closed polyline answers true
    // and replaces nothing.
    if (!(copy == *pl)) replace_entity(doc, id, Entity{std::move(copy)});
    return true;
}

Point2D in_plane(const Point3D& p) { return {p.x, p.y}; }
using detail::operator-;
using detail::cross;
// The signed angle from a to b, positive counterclockwise: from (1, 0) to (0, 1) it is a quarter
// turn. The lengths cancel out, and a zero vector gives 0.
double turn_between(Point2D a, Point2D b) { return std::atan2(cross(a, b), a.x * b.x + a.y * b.y); }
// A vector too short to have a direction becomes the zero vector rather than a division by zero,
// and turn_between then reads it as no turn.
Point2D unit(Point2D a) {
    const double len = std::hypot(a.x, a.y);
    return len < 1e-15 ? Point2D{} : Point2D{a.x / len, a.y / len};
}

}  // namespace

bool close_polyline(Document& doc, const EntityId& id) {
    return change_polyline(doc, id, [](Polyline& pl) {
        // The closing segment takes the bulge and widths already held at the last vertex; nothing
        // is reset here.
        if (pl.vertices.size() < 2) return false;
        pl.closed = true;
        return true;
    });
}

bool open_polyline(Document& doc, const EntityId& id) {
    return change_polyline(doc, id, [](Polyline& pl) {
        // Only the flag changes. The last vertex keeps its bulge, so closing again brings back the
        // same closing segment.
        pl.closed = false;
        return true;
    });
}

bool set_polyline_linetype_generation(Document& doc, const EntityId& id, bool on) {
    return change_polyline(doc, id, [on](Polyline& pl) {
        // Unlike closing and opening, asking for the state the polyline already has answers false.
        if (pl.linetype_generation == on) return false;
        pl.linetype_generation = on;
        return true;
    });
}

bool set_polyline_width(Document& doc, const EntityId& id, double w) {
    // Written as a negated comparison so that NaN is refused together with negative widths; zero
    // is accepted.
    if (!(w >= 0.0)) return false;
    Polyline* pl = editable_polyline(doc, id);
    if (!pl || pl->vertices.empty()) return false;
    Polyline copy = *pl;
    Frame f = frame_of(copy);
    // This overwrites tapered and differing widths alike, and creates the list where there was
    // none. The empty point and zero bulge are placeholders that store fills in.
    f.widths.assign(f.v.size(), PolylineVertex{{}, 0.0, w, w});
    store(copy, std::move(f));
    // Taking the width counts as success even when the polyline already had it.
    if (!(copy == *pl)) replace_entity(doc, id, Entity{std::move(copy)});
    return true;
}

bool reduce_polyline_vertices(Document& doc, const EntityId& id) {
    return change_polyline(doc, id, [](Polyline& pl) {
        const std::size_t n = pl.vertices.size();
        if (n < 3) return false;
        const Frame f = frame_of(pl);
        Frame out;
        auto keep = [&](std::size_t i) {
            out.v.push_back(f.v[i]);
            out.bulge.push_back(f.bulge[i]);
            if (!f.widths.empty()) out.widths.push_back(f.widths[i]);
        };
        keep(0);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            // Collinearity is measured from the last vertex kept, not from the previous one in the
            // list. For (0,0), (1,0), (2,0), (3,0) both inner vertices are tested against (0,0)
            // and dropped, which leaves the two ends.
            const std::size_t last = out.v.size() - 1;
            const Point2D p = in_plane(out.v[last]), q = in_plane(f.v[i + 1]), c = in_plane(f.v[i]);
            // Twice the signed area of the triangle p, c, q, so the tolerance below is an area and
            // not a distance. For (0,0), (1,0.001), (2,0) it is -0.002, and the vertex stays.
            const double cr = (c.x - p.x) * (q.y - p.y) - (c.y - p.y) * (q.x - p.x);
            // Only a vertex between two straight segments can go: dropping one that starts or
            // ends an arc would change the curve.
            const bool straight = out.bulge[last] == 0.0 && f.bulge[i] == 0.0;
            if (std::fabs(cr) > 1e-10 || !straight) {
                keep(i);
            } else if (!f.widths.empty()) {
                // The merged segment runs from the first part's start width to the second's end.
                out.widths[last].end_width = f.widths[i].end_width;
            }
        }
        // The last vertex is kept even on a closed polyline, where its entry also carries the
        // closing segment's bulge and widths.
        keep(n - 1);
        // With nothing dropped the answer is false, so the caller can tell that there was nothing
        // to reduce.
        if (out.v.size() == n) return false;
        store(pl, std::move(out));
        return true;
    });
}

bool insert_polyline_vertex(Document& doc, const EntityId& id, std::size_t index, Point2D point) {
    return change_polyline(doc, id, [&](Polyline& pl) {
        const std::size_t n = pl.vertices.size();
        // The new vertex goes after the one at index, so it can never become the first vertex.
        if (index >= n) return false;
        Frame f = frame_of(pl);
        // On a closed polyline the last vertex has a successor too, vertex 0, which the modulo
        // below reaches.
        const bool has_next = index + 1 < n || pl.closed;
        const Point3D at{point.x, point.y, f.v[index].z};
        double b1 = 0.0, b2 = 0.0;
        // Both halves start with the old segment's widths; the split then changes the end of the
        // first and the start of the second. Without a width list these are scratch values that
        // are never stored.
        PolylineVertex w1 = f.widths.empty() ? PolylineVertex{} : f.widths[index], w2 = w1;
        if (has_next) {
            const Point2D a = in_plane(f.v[index]), b = in_plane(f.v[(index + 1) % n]);
            if (f.bulge[index] != 0.0) {
                // Both halves stay on arcs about the old arc's centre.
                const geom::ArcSpan arc = geom::bulge_span(a, b, f.bulge[index]);
                const double dir = f.bulge[index] > 0.0 ? 1.0 : -1.0;
                auto sweep = [&](Point2D from, Point2D to) {
                    // The angle is measured in the arc's own direction and signed again
                    // afterwards. For a counterclockwise half circle from (1,0) to (-1,0), split
                    // at (0,1), each half sweeps a quarter turn and gets a bulge of about 0.414.
                    const double s = geom::normalize_angle(
                        dir * (std::atan2(to.y - arc.center.y, to.x - arc.center.x) -
                               std::atan2(from.y - arc.center.y, from.x - arc.center.x)));
                    return dir * s;
                };
                b1 = geom::bulge_of_sweep(sweep(a, point));
                b2 = geom::bulge_of_sweep(sweep(point, b));
            }
            const double la = std::hypot(point.x - a.x, point.y - a.y);
            const double lb = std::hypot(point.x - b.x, point.y - b.y);
            // The width at the new vertex follows the distances to both ends: with widths 2 to 4
            // and distances 3 and 1, t is 0.75 and mid is 3.5. The 0.5 avoids dividing zero by
            // zero when all three points coincide.
            const double t = la + lb > 0.0 ? la / (la + lb) : 0.5;
            const double mid = w1.start_width + t * (w1.end_width - w1.start_width);
            w1.end_width = mid;
            w2.start_width = mid;
        } else {
            // After the last vertex of an open polyline: a new straight end segment.
            b1 = f.bulge[index];
        }
        // The old slot now describes the first half; the second half's bulge goes in with the new
        // vertex at index + 1. All lists must grow at the same place to stay aligned.
        f.bulge[index] = b1;
        f.v.insert(f.v.begin() + static_cast<std::ptrdiff_t>(index) + 1, at);
        f.bulge.insert(f.bulge.begin() + static_cast<std::ptrdiff_t>(index) + 1, b2);
        if (!f.widths.empty()) {
            f.widths[index] = w1;
            f.widths.insert(f.widths.begin() + static_cast<std::ptrdiff_t>(index) + 1, w2);
        }
        store(pl, std::move(f));
        return true;
    });
}

bool remove_polyline_vertex(Document& doc, const EntityId& id, std::size_t index) {
    return change_polyline(doc, id, [&](Polyline& pl) {
        const std::size_t n = pl.vertices.size();
        // At least two vertices must remain, so a polyline of two refuses every removal.
        if (n <= 2 || index >= n) return false;
        Frame f = frame_of(pl);
        // The first vertex of an open polyline matches neither branch below: its outgoing segment
        // is described by its own entries and disappears with them.
        const bool has_prev = index > 0 || pl.closed;
        if (has_prev && (index + 1 < n || pl.closed)) {
            // The incoming and outgoing segments become one straight one.
            const std::size_t prev = (index + n - 1) % n;
            // On a closed polyline of four, removing vertex 0 gives prev 3, so the old closing
            // segment becomes the merged one.
            f.bulge[prev] = 0.0;
            if (!f.widths.empty()) f.widths[prev].end_width = f.widths[index].end_width;
        } else if (has_prev) {
            // The last vertex of an open polyline: its incoming segment goes.
            f.bulge[index - 1] = 0.0;
        }
        // Erasing comes last because prev and index refer to the old numbering.
        f.v.erase(f.v.begin() + static_cast<std::ptrdiff_t>(index));
        f.bulge.erase(f.bulge.begin() + static_cast<std::ptrdiff_t>(index));
        if (!f.widths.empty())
            f.widths.erase(f.widths.begin() + static_cast<std::ptrdiff_t>(index));
        store(pl, std::move(f));
        return true;
    });
}

bool move_polyline_vertex(Document& doc, const EntityId& id, std::size_t index, Point2D point) {
    return change_polyline(doc, id, [&](Polyline& pl) {
        if (index >= pl.vertices.size()) return false;
        // The height stays as it was. Bulges stay too, so adjoining arcs keep their included angle
        // and take a new radius from the changed chord.
        pl.vertices[index].x = point.x;
        pl.vertices[index].y = point.y;
        // The width entry holds a copy of the vertex; this edit does not go through store, so the
        // copy is updated here.
        if (index < pl.vertex_widths.size()) pl.vertex_widths[index].point = pl.vertices[index];
        return true;
    });
}

bool reverse_polyline(Document& doc, const EntityId& id) {
    return change_polyline(doc, id, [](Polyline& pl) {
        const std::size_t n = pl.vertices.size();
        if (n < 2) return false;
        const Frame f = frame_of(pl);
        Frame out = f;
        // Segment k runs from vertex k to k + 1; reversed, segment i is old segment n - 2 - i
        // run backwards, and a closed polyline's closing segment stays the closing one.
        const std::size_t segments = pl.closed ? n : n - 1;
        for (std::size_t i = 0; i < n; ++i) {
            out.v[i] = f.v[n - 1 - i];
            // Every slot is cleared first because the loop over segments does not reach the last
            // slot of an open polyline, which would otherwise keep a stale value.
            out.bulge[i] = 0.0;
            if (!out.widths.empty()) out.widths[i] = PolylineVertex{};
        }
        for (std::size_t i = 0; i < segments; ++i) {
            // With four vertices, new segments 0, 1, 2 come from old 2, 1, 0, and a closed
            // polyline's segment 3 from old 3.
            const std::size_t old = i + 1 < n ? n - 2 - i : n - 1;
            // The sign tells which way the arc turns along the direction of travel, so running it
            // backwards flips it. The start and end widths trade places for the same reason.
            out.bulge[i] = -f.bulge[old];
            if (!out.widths.empty()) {
                out.widths[i].start_width = f.widths[old].end_width;
                out.widths[i].end_width = f.widths[old].start_width;
            }
        }
        store(pl, std::move(out));
        return true;
    });
}

bool fit_polyline(Document& doc, const EntityId& id) {
    return change_polyline(doc, id, [](Polyline& pl) {
        const std::size_t n = pl.vertices.size();
        if (n < 3) return false;
        Frame f = frame_of(pl);
        const std::size_t segments = pl.closed ? n : n - 1;
        auto chord = [&](std::size_t s) {
            return unit(in_plane(f.v[(s + 1) % n]) - in_plane(f.v[s]));
        };
        // The tangent at each vertex halves the turn between its segments; at an open end it is
        // the end segment turned back by the neighbouring half-turn.
        std::vector<Point2D> tangent(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!pl.closed && (i == 0 || i == n - 1)) continue;
            const Point2D in = chord((i + n - 1) % n), on = chord(i);
            // The sum of two unit vectors points midway between them, so long and short neighbours
            // count alike. Exactly opposite chords cancel to a zero tangent.
            tangent[i] = unit({in.x + on.x, in.y + on.y});
        }
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t e = (s + 1) % n;
            const Point2D c = chord(s);
            double start_turn = 0.0, end_turn = 0.0;
            const bool open_start = !pl.closed && s == 0, open_end = !pl.closed && e == n - 1;
            if (!open_start) start_turn = turn_between(tangent[s], c);
            if (!open_end) end_turn = turn_between(c, tangent[e]);
            // With at least three vertices, no segment of an open polyline has both ends open, so
            // one of the two turns is known and can be copied to the other.
            if (open_start) start_turn = end_turn;
            if (open_end) end_turn = start_turn;
            // One arc per segment: the sweep is twice the angle between tangent and chord.
            const double sweep = start_turn + end_turn;
            // For open (0,0), (1,0), (1,1) the middle tangent lies at 45 degrees, so each segment
            // sweeps 90 degrees and gets a bulge of about 0.414. Tiny sweeps become an exact zero,
            // which the other edits test for as straight.
            f.bulge[s] = std::fabs(sweep) < 1e-12 ? 0.0 : geom::bulge_of_sweep(sweep);
        }
        store(pl, std::move(f));
        return true;
    });
}

bool spline_fit_polyline(Document& doc, const EntityId& id) {
    return change_polyline(doc, id, [](Polyline& pl) {
        const std::size_t n = pl.vertices.size();
        if (n < 3) return false;
        std::vector<Point3D> frame = pl.vertices;
        // A cubic needs four control points, so an open polyline of three vertices falls back to
        // degree 2. A closed one of three gains three more by wrapping and can stay cubic.
        const std::uint32_t degree = n == 3 && !pl.closed ? 2 : 3;
        // A closed frame wraps round: the first `degree` vertices again, with uniform knots.
        Spline record = new_spline(frame, degree);
        // Four vertices at degree 3 give 7 control points and 11 knots, 0 to 10; the curve runs
        // over the knots 3 to 7, where it returns to its start.
        if (pl.closed) {
            for (std::uint32_t i = 0; i < degree; ++i) record.control_points.push_back(frame[i]);
            const std::size_t m = record.control_points.size() + degree + 1;
            record.knots.resize(m);
            for (std::size_t i = 0; i < m; ++i) record.knots[i] = static_cast<double>(i);
        }
        auto spline = geom::bspline_of(record);
        if (!spline) return false;
        const double lo = spline->lo(), hi = spline->hi();
        const std::size_t steps = 8 * (pl.closed ? n : n - 1);
        Frame f;
        for (std::size_t k = 0; k <= steps; ++k) {
            // On a closed curve the last sample would repeat the first, and the closed flag
            // already supplies that segment. An open polyline of four vertices gets 25 points, a
            // closed one 32.
            if (pl.closed && k == steps) break;
            const double u = lo + (hi - lo) * static_cast<double>(k) / static_cast<double>(steps);
            Point3D p = spline->point(std::min(u, hi));
            // All samples take the first vertex's height, which keeps the result flat.
            p.z = pl.vertices[0].z;
            f.v.push_back(p);
            f.bulge.push_back(0.0);
        }
        if (!pl.vertex_widths.empty()) {
            // Samples do not correspond to the old vertices, so the first start width is used
            // throughout.
            const PolylineVertex w = pl.vertex_widths.front();
            f.widths.assign(f.v.size(), PolylineVertex{{}, 0.0, w.start_width, w.start_width});
        }
        store(pl, std::move(f));
        return true;
    });
}

bool decurve_polyline(Document& doc, const EntityId& id) {
    return change_polyline(doc, id, [](Polyline& pl) {
        Frame f = frame_of(pl);
        std::fill(f.bulge.begin(), f.bulge.end(), 0.0);
        store(pl, std::move(f));
        // This has to follow store, which keeps a list of zeros for a record that had bulges.
        pl.bulges.clear();
        return true;
    });
}

std::optional<EntityId> join_polyline_neighbours(Document& doc, const EntityId& id) {
    const Entity* start = get_entity(doc, id);
    if (!start || on_locked_layer(doc, *start)) return std::nullopt;
    // The joinable ends of an entity: a line's, an arc's, an open polyline's.
    auto ends = [](const Entity& e) -> std::vector<Point2D> {
        if (const auto* l = entity_if<Line>(&e)) return {in_plane(l->start), in_plane(l->end)};
        if (const auto* a = entity_if<Arc>(&e)) {
            const geom::ArcSpan s = geom::arc_span(*a);
            return {s.start_point(), s.end_point()};
        }
        if (const auto* pl = entity_if<Polyline>(&e);
            pl && !pl->closed && pl->vertices.size() >= 2) {
            return {in_plane(pl->vertices.front()), in_plane(pl->vertices.back())};
        }
        return {};
    };
    std::vector<EntityId> chain{id};
    std::set<EntityId> seen{id};
    // Loose ends still to be followed. An end is taken off, and for each entity found touching it
    // the far end is pushed, so the walk spreads from both ends of the start.
    std::vector<Point2D> open = ends(*start);
    constexpr double kTouch = 1e-6;
    while (!open.empty()) {
        const Point2D p = open.back();
        open.pop_back();
        // The search finds entities whose boxes come near the point, including ones that merely
        // pass by; the distance test on their ends decides.
        for (const EntityId& other :
             ids_in_rect(doc, p.x - kTouch, p.y - kTouch, p.x + kTouch, p.y + kTouch)) {
            // An entity joins the chain once, which also ends the walk when the pieces form a
            // loop.
            if (seen.count(other)) continue;
            const Entity* e = get_entity(doc, other);
            if (!e || on_locked_layer(doc, *e)) continue;
            const auto their = ends(*e);
            for (std::size_t k = 0; k < their.size(); ++k) {
                if (std::hypot(their[k].x - p.x, their[k].y - p.y) < kTouch) {
                    seen.insert(other);
                    chain.push_back(other);
                    // This relies on ends answering either no points or exactly two.
                    open.push_back(their[1 - k]);
                    break;
                }
            }
        }
    }
    if (chain.size() < 2 && !entity_is<Polyline>(*start)) {
        // A lone line or arc still becomes a polyline.
        return join_entities(doc, chain);
    }
    if (chain.size() < 2) return std::nullopt;
    return join_entities(doc, chain);
}

}  // namespace cad::edit
