// Picking by box, areas of closed records and argument ids for the inquiry commands.
#include "inquiry_support.h"

#include <cmath>
#include <limits>

#include "cad/core/document.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"

namespace cad::cmd {

using namespace cad::core;

// Returns the accepted entity whose box centre is nearest the point, or nothing when no widened
// box holds it. An empty `accept` lets every entity through.
std::optional<EntityId> nearest_by_box(const Document& doc, double x, double y, double widen,
                                       const std::function<bool(const Entity&)>& accept) {
    // A box widened by `widen` holds the point exactly when the box meets the square of
    // half-side `widen` about it, so the spatial index finds every candidate.
    double best = std::numeric_limits<double>::infinity();
    // Holds all entities at the best distance so far; a nearer one replaces the whole list.
    std::vector<EntityId> tied;
    for (const Entity* e : entities_in_rect(doc, x - widen, y - widen, x + widen, y + widen)) {
        if (accept && !accept(*e)) continue;
        const Bounds b = entity_bounds(*e);
        if (!(x >= b.min_x - widen && x <= b.max_x + widen && y >= b.min_y - widen &&
              y <= b.max_y + widen)) {
            continue;
        }
        const double d = std::hypot((b.min_x + b.max_x) / 2 - x, (b.min_y + b.max_y) / 2 - y);
        if (d < best) {
            best = d;
            tied.assign(1, entity_id(*e));
        } else if (d == best) {
            tied.push_back(entity_id(*e));
        }
    }
    if (tied.size() <= 1) return tied.empty() ? std::nullopt : std::optional(tied.front());
    // Among equals, the one that comes first in the draw order wins, so the result does not depend
    // on the order the index returns them.
    for (const EntityId& id : doc.draw_order) {
        for (const EntityId& t : tied) {
            if (t == id) return id;
        }
    }
    // Reached when none of the tied entities is listed in the draw order.
    return tied.front();
}

namespace {

// Positive for counter-clockwise points, negative for clockwise ones; z is ignored. For (0,0),
// (4,0), (0,3) the sum is 12 and the area 6. The modulo closes the polygon.
double shoelace(const std::vector<Point3D>& pts) {
    double sum = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point3D& a = pts[i];
        const Point3D& b = pts[(i + 1) % pts.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2.0;
}

// Signed area of a closed polyline: the polygon of its vertices plus, for every bulged segment,
// the circular segment between chord and arc (a positive bulge turns counter-clockwise).
double polyline_signed_area(const Polyline& pl) {
    double area = shoelace(pl.vertices);
    const std::size_t n = pl.vertices.size();
    for (std::size_t i = 0; i < n && i < pl.bulges.size(); ++i) {
        const double b = pl.bulges[i];
        // Nearly straight segments are skipped, as the sine below would approach zero; the negated
        // test also skips NaN.
        if (!(std::fabs(b) >= 1e-10)) continue;
        const Point3D& p = pl.vertices[i];
        const Point3D& q = pl.vertices[(i + 1) % n];
        const double c = std::hypot(q.x - p.x, q.y - p.y);
        // The bulge is the tangent of a quarter of the arc's angle. With a bulge of 1 and a chord
        // of 2, theta is pi, r is 1 and the added area is pi / 2, a half disc.
        const double theta = 4.0 * std::atan(std::fabs(b));
        const double r = c / (2.0 * std::sin(theta / 2.0));
        area += (b > 0 ? 1.0 : -1.0) * r * r * (theta - std::sin(theta)) / 2.0;
    }
    return area;
}

}  // namespace

// No value means the entity encloses nothing measurable, which differs from an area of zero.
std::optional<double> entity_area(const Entity& entity) {
    if (const auto* c = entity_if<Circle>(&entity)) return kTwoPi / 2 * c->radius * c->radius;
    if (const auto* pl = entity_if<Polyline>(&entity)) {
        if (!pl->closed || pl->vertices.size() < 3) return std::nullopt;
        return std::fabs(polyline_signed_area(*pl));
    }
    if (const auto* el = entity_if<Ellipse>(&entity)) {
        // Only a whole ellipse encloses anything.
        const double sweep = std::remainder(el->end_param - el->start_param, kTwoPi);
        // A span of zero or of whole turns has no remainder and counts as a full ellipse, as does
        // any span of at least one turn. A quarter arc fails both tests and gives no value.
        if (std::fabs(sweep) > 1e-9 && std::fabs(el->end_param - el->start_param) < kTwoPi - 1e-9) {
            return std::nullopt;
        }
        const double a = std::hypot(el->major_axis.x, el->major_axis.y, el->major_axis.z);
        return kTwoPi / 2 * a * (std::fabs(el->radius_ratio) * a);
    }
    if (const auto* h = entity_if<Hatch>(&entity)) {
        double sum = 0.0;
        bool first = true;
        for (const auto& loop : h->boundaries) {
            if (loop.size() < 3) continue;
            const double a = std::fabs(shoelace(loop));
            // The first usable loop counts as the outside and later ones as holes: a 10 by 10
            // square with a 2 by 2 island gives 96.
            sum += first ? a : -a;
            first = false;
        }
        return std::fabs(sum);
    }
    if (const auto* w = entity_if<WipeoutEntity>(&entity)) {
        if (w->boundary.size() < 3) return std::nullopt;
        return std::fabs(shoelace(w->boundary));
    }
    return std::nullopt;
}

// Adds chords, measured in 3D, and arcs. A closed polyline has one more segment, from the last
// vertex back to the first.
double polyline_length(const Polyline& pl) {
    const std::size_t n = pl.vertices.size();
    if (n < 2) return 0.0;
    double sum = 0.0;
    const std::size_t segments = pl.closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Point3D& p = pl.vertices[i];
        const Point3D& q = pl.vertices[(i + 1) % n];
        const double c = std::hypot(q.x - p.x, q.y - p.y, q.z - p.z);
        const double b = i < pl.bulges.size() ? pl.bulges[i] : 0.0;
        // Missing bulges count as 0, and a segment of no length skips the arc formula.
        if (!(std::fabs(b) >= 1e-10) || !(c > 0.0)) {
            sum += c;
            continue;
        }
        const double theta = 4.0 * std::atan(std::fabs(b));
        // Radius times angle: a bulge of 1 over a chord of 2 gives pi.
        sum += theta * c / (2.0 * std::sin(theta / 2.0));
    }
    return sum;
}

// Keeps the ids in the order given, duplicates included; pieces that do not parse are left out.
std::vector<EntityId> argument_ids(std::string_view text) {
    if (text.starts_with("sel:")) text.remove_prefix(4);
    std::vector<EntityId> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of(" \t\r\n,;", i);
        const std::string_view piece =
            text.substr(i, end == std::string_view::npos ? end : end - i);
        if (auto id = parse_entity_id(piece)) out.push_back(*id);
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

}  // namespace cad::cmd
