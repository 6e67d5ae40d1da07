// Grips: the editable points of every entity kind and the grip edit that drags one of them, in
// the modes Stretch, Move, Rotate, Scale and Mirror.
#include "cad/core/entity_grips.h"

#include <cmath>
#include <numbers>

#include "cad/core/entity_geometry.h"
#include "cad/core/object_plane.h"

namespace cad::core {

namespace {

// Grips are flat: the point's z is dropped.
void add(std::vector<Grip>& g, const Point3D& p, const char* type) {
    g.push_back({p.x, p.y, type});
}

}  // namespace

// The order of the add calls is a contract: a grip's index is its place in this list, and stretch
// decides by that index what to change. Reordering or inserting a grip here needs the same change
// there.
std::vector<Grip> entity_grips(const Entity& e) {
    std::vector<Grip> g;
    visit_entity(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Line>) {
                add(g, r.start, "endpoint");
                add(g, {(r.start.x + r.end.x) / 2, (r.start.y + r.end.y) / 2, 0}, "midpoint");
                add(g, r.end, "endpoint");
            } else if constexpr (std::is_same_v<T, Circle>) {
                // A tilted circle's quadrants are not where the drawing shows them: it offers
                // its centre alone, which moves it whole.
                if (circle_is_tilted(r)) {
                    add(g, circle_world_center(r), "center");
                    return;
                }
                add(g, r.center, "center");
                // Indexes 1 to 4, at 0, 90, 180 and 270 degrees. stretch treats them alike.
                for (int q = 0; q < 4; ++q) {
                    const double a = q * std::numbers::pi / 2;
                    add(g,
                        {r.center.x + r.radius * std::cos(a), r.center.y + r.radius * std::sin(a),
                         0},
                        "quadrant");
                }
            } else if constexpr (std::is_same_v<T, Arc>) {
                auto at = [&](double a) {
                    return Point3D{r.center.x + r.radius * std::cos(a),
                                   r.center.y + r.radius * std::sin(a), 0};
                };
                // fmod, not a loop of whole turns: a file may hold an angle of 1e300.
                double sweep = std::fmod(r.end_angle - r.start_angle, 2 * std::numbers::pi);
                // fmod keeps the sign of the difference. From 350 to 10 degrees it gives -340,
                // which becomes a sweep of 20 and puts the midpoint at 360, on the arc and not
                // opposite it.
                if (sweep < 0) sweep += 2 * std::numbers::pi;
                add(g, at(r.start_angle), "endpoint");
                add(g, at(r.start_angle + sweep / 2), "midpoint");
                add(g, at(r.end_angle), "endpoint");
                add(g, r.center, "center");
            } else if constexpr (std::is_same_v<T, Polyline> || std::is_same_v<T, MlineEntity>) {
                // One grip for each vertex, so the grip's index is also the vertex's index.
                for (const Point3D& p : r.vertices) add(g, p, "vertex");
            } else if constexpr (std::is_same_v<T, WipeoutEntity>) {
                for (const Point3D& p : r.boundary) add(g, p, "vertex");
            } else if constexpr (std::is_same_v<T, SolidEntity>) {
                add(g, r.pt1, "vertex"), add(g, r.pt2, "vertex"), add(g, r.pt3, "vertex");
                // The fourth corner comes last, so index 3 exists only when pt4 does.
                if (r.pt4) add(g, *r.pt4, "vertex");
            } else if constexpr (std::is_same_v<T, PointEntity>) {
                add(g, r.location, "node");
            } else if constexpr (std::is_same_v<T, TextEntity>) {
                add(g, r.position, "insertion");
            } else if constexpr (std::is_same_v<T, BlockEntity>) {
                add(g, r.insert_point, "insertion");
            } else if constexpr (std::is_same_v<T, Ellipse>) {
                const Point3D& c = r.center;
                const Point3D& m = r.major_axis;
                add(g, c, "center");
                add(g, {c.x + m.x, c.y + m.y, 0}, "quadrant");
                add(g, {c.x - m.x, c.y - m.y, 0}, "quadrant");
                // The minor axis is the major one turned by 90 degrees and scaled by the ratio:
                // (4, 0) with ratio 0.5 gives (0, 2), and (0, -2) for the other end.
                add(g, {c.x - m.y * r.radius_ratio, c.y + m.x * r.radius_ratio, 0}, "quadrant");
                add(g, {c.x + m.y * r.radius_ratio, c.y - m.x * r.radius_ratio, 0}, "quadrant");
            } else if constexpr (std::is_same_v<T, Spline>) {
                // Fit points serve only when there are no control points. stretch must pick the
                // same list, or the index would point into the wrong one.
                const auto& pts = r.control_points.empty() ? r.fit_points : r.control_points;
                for (const Point3D& p : pts) add(g, p, "control");
            } else if constexpr (std::is_same_v<T, XLine> || std::is_same_v<T, Ray>) {
                add(g, r.origin, "endpoint");
                add(g, {r.origin.x + r.direction.x, r.origin.y + r.direction.y, 0}, "direction");
            } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                add(g, r.definition_point, "definition");
                add(g, r.text_position, "text");
            } else {
                // Kinds without a branch above offer the middle of their bounds. If min_x is not
                // finite or exceeds max_x there is no grip, and grip_edit then answers "no such
                // grip".
                const Bounds b = entity_bounds(e);
                if (std::isfinite(b.min_x) && b.min_x <= b.max_x) {
                    add(g, {(b.min_x + b.max_x) / 2, (b.min_y + b.max_y) / 2, 0}, "center");
                }
            }
        },
        e);
    return g;
}

namespace {

// Keeps z, since the cursor gives only x and y.
void move_point(Point3D& p, double x, double y) { p.x = x, p.y = y; }

// Stretch: the grip's own point follows the cursor; grips that stand for the whole entity move it.
void stretch(Entity& e, std::size_t index, const Grip& grip, double x, double y) {
    // The move waits until the visit is over, because transform_entity works on the whole entity
    // while r still refers to the record inside it.
    bool whole = false;
    visit_entity(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, Line>) {
                if (index == 0)
                    move_point(r.start, x, y);
                else if (index == 2)
                    move_point(r.end, x, y);
                else
                    whole = true;
            } else if constexpr (std::is_same_v<T, Circle>) {
                // A quadrant changes the radius only: with the centre at (0, 0), a cursor at (3,
                // 4) gives 5.
                if (index == 0 || circle_is_tilted(r))
                    whole = true;
                else
                    r.radius = std::hypot(x - r.center.x, y - r.center.y);
            } else if constexpr (std::is_same_v<T, Arc>) {
                // atan2 gives an angle from -pi to pi, so the end may fall below the start. The
                // sweep in entity_grips allows for that.
                const double a = std::atan2(y - r.center.y, x - r.center.x);
                if (index == 0)
                    r.start_angle = a;
                else if (index == 2)
                    r.end_angle = a;
                else if (index == 1)
                    r.radius = std::hypot(x - r.center.x, y - r.center.y);
                else
                    whole = true;
            } else if constexpr (std::is_same_v<T, Polyline> || std::is_same_v<T, MlineEntity>) {
                // Not range-checked here: grip_edit has already compared the index with the grip
                // list of this same entity.
                move_point(r.vertices[index], x, y);
            } else if constexpr (std::is_same_v<T, WipeoutEntity>) {
                move_point(r.boundary[index], x, y);
            } else if constexpr (std::is_same_v<T, SolidEntity>) {
                // The null entry is never reached, as a solid without pt4 has only three grips.
                Point3D* pts[4] = {&r.pt1, &r.pt2, &r.pt3, r.pt4 ? &*r.pt4 : nullptr};
                move_point(*pts[index], x, y);
            } else if constexpr (std::is_same_v<T, Ellipse>) {
                const double dx = x - r.center.x, dy = y - r.center.y;
                const double major = std::hypot(r.major_axis.x, r.major_axis.y);
                if (index == 0) {
                    whole = true;
                } else if (index <= 2) {
                    const double len = std::hypot(dx, dy);
                    if (len > 0) {
                        const double minor = major * r.radius_ratio;
                        // Index 2 is the far end of the major axis, so the vector is reversed to
                        // keep major_axis pointing at grip 1.
                        const double s = index == 1 ? 1.0 : -1.0;
                        r.major_axis.x = s * dx, r.major_axis.y = s * dy;
                        // Keeps the minor axis as long as it was. With major 4 and ratio 0.5 the
                        // minor is 2; dragging to 5 gives ratio 0.4, still 2. Dragging to 1 would
                        // give ratio 2, so it is capped at 1 and the minor shrinks to 1.
                        r.radius_ratio = std::min(minor / len, 1.0);
                    }
                } else if (major > 0) {
                    // Only the cursor's distance from the centre counts, not its direction. The
                    // cap keeps the minor axis from outgrowing the major.
                    r.radius_ratio = std::min(std::hypot(dx, dy) / major, 1.0);
                }
            } else if constexpr (std::is_same_v<T, Spline>) {
                auto& pts = r.control_points.empty() ? r.fit_points : r.control_points;
                move_point(pts[index], x, y);
            } else if constexpr (std::is_same_v<T, XLine> || std::is_same_v<T, Ray>) {
                if (index == 0) {
                    whole = true;
                } else {
                    const double dx = x - r.origin.x, dy = y - r.origin.y, len = std::hypot(dx, dy);
                    // Stores a unit vector: a cursor at (3, 4) from the origin gives (0.6, 0.8,
                    // 0). A cursor on the origin has no direction and leaves the old one.
                    if (len > 0) r.direction = {dx / len, dy / len, 0};
                }
            } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                move_point(index == 0 ? r.definition_point : r.text_position, x, y);
            } else {
                whole = true;
            }
        },
        e);
    // Moves by the cursor's offset from the grip, so the grip lands on the cursor: a line's
    // midpoint dragged from (5, 0) to (5, 3) shifts the line by (0, 3).
    if (whole) transform_entity(e, Matrix4::translation(x - grip.x, y - grip.y, 0));
}

// Applies m with (gx, gy) as the fixed point. Read from the right: shift that point to the origin,
// apply m, shift back. Scaling by 2 about (1, 0) takes (3, 0) to (2, 0), (4, 0) and then (5, 0).
Matrix4 about(double gx, double gy, const Matrix4& m) {
    return mat4_multiply(Matrix4::translation(gx, gy, 0),
                         mat4_multiply(m, Matrix4::translation(-gx, -gy, 0)));
}

}  // namespace

// Returns a message when the edit is refused, with the entity unchanged, and nullopt when it is
// done. The grips are computed anew on each call, so the index refers to the entity as it is now.
std::optional<std::string_view> grip_edit(Entity& e, std::size_t index, GripMode mode, double x,
                                          double y) {
    const auto grips = entity_grips(e);
    if (index >= grips.size()) return "no such grip";
    const Grip& g = grips[index];
    const double dx = x - g.x, dy = y - g.y;
    switch (mode) {
        case GripMode::Stretch:
            stretch(e, index, g, x, y);
            break;
        case GripMode::Move:
            transform_entity(e, Matrix4::translation(dx, dy, 0));
            break;
        case GripMode::Rotate:
            // The angle is the cursor's direction seen from the grip, counted from the x axis: a
            // cursor straight above the grip turns the entity by 90 degrees.
            transform_entity(e, about(g.x, g.y, Matrix4::rotation_z(std::atan2(dy, dx))));
            break;
        case GripMode::Scale: {
            // The factor is the distance from grip to cursor in drawing units, so a cursor 2 units
            // away doubles the size. z is not scaled.
            const double f = std::hypot(dx, dy);
            // Written as a negated comparison so that NaN is refused as well.
            if (!(f > 1e-12)) return "scale factor must be above 0";
            transform_entity(e, about(g.x, g.y, Matrix4::scaling(f, f, 1)));
            break;
        }
        case GripMode::Mirror: {
            const double len = std::hypot(dx, dy);
            if (!(len > 0)) return "mirror line needs two points";
            // c and s are the cosine and sine of the mirror line's angle, and the matrix below
            // holds those of twice that angle. A line along x (c 1, s 0) keeps x and negates y; a
            // line at 45 degrees swaps x and y.
            const double c = dx / len, s = dy / len;
            Matrix4 m = Matrix4::identity();
            m.m[0][0] = c * c - s * s, m.m[0][1] = 2 * c * s;
            m.m[1][0] = 2 * c * s, m.m[1][1] = s * s - c * c;
            transform_entity(e, about(g.x, g.y, m));
            break;
        }
    }
    return std::nullopt;
}

}  // namespace cad::core
