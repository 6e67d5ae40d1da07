// Transforming a record in place by a 4x4 matrix, and the matrix of a block reference. Every
// geometric field follows the transform: points move, vectors and direction angles turn, sizes
// scale, and mirroring flips handedness in a way that mirroring again undoes.
#include <cmath>
#include <numbers>

#include "cad/core/entity_geometry.h"
#include "cad/core/object_plane.h"

namespace cad::core {

// Applies a 4x4 matrix to an entity in place and builds the matrix that places a block's content.
// This function first reduces the matrix to its planar rotation, its handedness and one mean
// scale. transform_entity then gives matrix and traits to a Transformer, which visit_entity calls
// with the stored record. Points and vectors go through the full matrix, while radii, arc sweeps
// and many sizes use the traits, so the two must describe the same transform. Records with a frame
// of their own use map_frame to get a separate scale for each axis.
TransformTraits transform_traits(const Matrix4& mat) {
    const auto& m = mat.m;
    TransformTraits t;
    t.rotation = std::atan2(m[1][0], m[0][0]);
    // This is the sign test of the upper 2x2 determinant. Scaling x by -1 gives -1 < 0, a mirror;
    // a quarter turn gives 0 < -1, which is false.
    t.mirrors = m[0][0] * m[1][1] < m[1][0] * m[0][1];
    // The mean of the lengths of the mapped x and y axes, so scaling by 2 and 4 gives 3. It is
    // exact for uniform scaling and a compromise otherwise.
    t.scale = (std::hypot(m[0][0], m[1][0]) + std::hypot(m[0][1], m[1][1])) / 2.0;
    // The floor keeps a collapsed or NaN matrix from turning radii into zero or NaN when they are
    // multiplied by the scale.
    if (std::isnan(t.scale) || t.scale < 1e-12) t.scale = 1e-12;
    return t;
}

namespace {

struct Planar {
    double x, y;
    double length() const { return std::hypot(x, y); }
};

// Uses only the linear part, so translation has no effect on directions, and any z part of the
// result is dropped.
Planar map_planar(const Matrix4& mat, double x, double y) {
    const auto& m = mat.m;
    return {m[0][0] * x + m[0][1] * y, m[1][0] * x + m[1][1] * y};
}

}  // namespace

double transform_direction_angle(const Matrix4& mat, double angle) {
    const Planar u = map_planar(mat, std::cos(angle), std::sin(angle));
    // Written as a negated comparison so that a NaN length also ends here. A direction that
    // collapses has no angle, and the old one is kept.
    if (!(u.length() > 1e-12)) return angle;
    return std::atan2(u.y, u.x);
}

namespace {

// A rotation angle of a record with its own frame (text, attribute, block): the new angle, the
// scale along the frame's x and y axes.
struct FrameMap {
    double rotation;
    double sx;  // 1 when degenerate
    double sy;
};

// Maps the frame's two axes separately, so the scales belong to the frame and not to the drawing
// axes. For a text turned by 90 degrees under a scale of 2 in x and 3 in y, the frame's x axis
// points along drawing y: sx is 3 and sy is 2.
FrameMap map_frame(const Matrix4& mat, double rotation) {
    const double c = std::cos(rotation), d = std::sin(rotation);
    const Planar u = map_planar(mat, c, d);
    const Planar v = map_planar(mat, -d, c);
    FrameMap f{rotation, 1.0, 1.0};
    if (u.length() > 1e-12) {
        f.rotation = std::atan2(u.y, u.x);
        f.sx = u.length();
    }
    if (v.length() > 1e-12) f.sy = v.length();
    return f;
}

// Holds the matrix by reference, so the matrix must outlive the visit.
struct Transformer {
    const Matrix4& m;
    TransformTraits t;

    void point(Point3D& p) const { p = m.apply_point(p); }
    void points(std::vector<Point3D>& pts) const {
        for (auto& p : pts) point(p);
    }
    // Turns a vector and keeps its length, so that a direction stays a direction.
    void direction(Point3D& d) const {
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        Point3D r = m.apply_vector(d);
        const double rlen = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        // A vector that collapses or turns NaN is left as it was, which also avoids dividing by
        // zero.
        if (!(rlen > 1e-12)) return;
        d = {r.x / rlen * len, r.y / rlen * len, r.z / rlen * len};
    }
    void direction(Point2D& d) const {
        const double len = std::hypot(d.x, d.y);
        const Planar r = map_planar(m, d.x, d.y);
        if (!(r.length() > 1e-12)) return;
        d = {r.x / r.length() * len, r.y / r.length() * len};
    }
    // A counter-clockwise sweep from a to b; a mirror reverses it.
    void sweep(double& a, double& b) const {
        // A mirror sends the direction x to rotation - x, which also reverses the sense of
        // turning, so the ends trade places to keep the sweep counter-clockwise. Mirroring x gives
        // a rotation of pi, and the arc from 0 to pi/2 becomes pi/2 to pi.
        if (t.mirrors) {
            const double old_a = a;
            a = t.rotation - b;
            b = t.rotation - old_a;
        } else {
            a += t.rotation;
            b += t.rotation;
        }
    }
    void angle(double& a) const { a = transform_direction_angle(m, a); }

    void operator()(Line& e) const {
        point(e.start);
        point(e.end);
    }
    void operator()(Circle& e) const {
        e.radius *= t.scale;
        // An untilted circle keeps its centre in drawing coordinates and can be moved directly. A
        // tilted one holds it in the axes of its own plane, so it is taken to world coordinates
        // first, while the old extrusion is still in place.
        if (!circle_is_tilted(e)) {
            point(e.center);
            return;
        }
        // A similarity maps the circle onto the circle about the image of its centre in the
        // image of its plane, whose normal is the image of the normal (up to length).
        const Point3D centre = m.apply_point(circle_world_center(e));
        const Point3D n = m.apply_vector(e.extrusion);
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(len > 1e-12) || !std::isfinite(len)) {
            e.center = centre;
            return;
        }
        // The tolerance is relative to the length of the normal, so the test does not depend on
        // how much the matrix scales.
        if (std::fabs(n.x) < 1e-12 * len && std::fabs(n.y) < 1e-12 * len) {
            // Turned into the drawing plane (either way up): an ordinary circle again.
            e.extrusion = {0.0, 0.0, 1.0};
            e.center = centre;
            return;
        }
        // The new normal has to be stored before the next line, which derives the plane axes from
        // it to express the centre in the new plane.
        e.extrusion = {n.x / len, n.y / len, n.z / len};
        e.center = world_to_plane(plane_axes(e.extrusion), centre);
    }
    void operator()(Arc& e) const {
        point(e.center);
        e.radius *= t.scale;
        sweep(e.start_angle, e.end_angle);
    }
    void operator()(Polyline& e) const {
        points(e.vertices);
        // The width entries carry their own copy of the vertex position, which has to move along
        // with the main list.
        for (auto& v : e.vertex_widths) point(v.point);
        // The sign of a bulge says to which side the arc bends, so a mirror negates it. Its size
        // is a ratio and does not change with scale.
        if (t.mirrors) {
            for (auto& b : e.bulges) b = -b;
            for (auto& v : e.vertex_widths) v.bulge = -v.bulge;
        }
        // Widths follow the length of the mapped x axis, not the mean scale: scaling by 2 in x and
        // 4 in y doubles them. A collapsed axis leaves them alone.
        const double s =
            std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0]);
        if (s > 1e-12) {
            for (auto& v : e.vertex_widths) {
                v.start_width *= s;
                v.end_width *= s;
            }
        }
    }
    void operator()(PointEntity& e) const { point(e.location); }
    void operator()(TextEntity& e) const {
        point(e.position);
        // The frame is taken from the old rotation, so this must come before the assignment that
        // replaces it.
        const FrameMap f = map_frame(m, e.rotation);
        e.rotation = f.rotation;
        e.height *= f.sy;
        // The paragraph frame scales with the text along the text's own axes.
        e.reference_width *= f.sx;
        if (RareTextFields* columns = e.rare_box.edit_if_present()) {
            columns->column_width *= f.sx;
            columns->column_gutter *= f.sx;
            columns->column_height *= f.sy;
            for (auto& h : columns->column_heights) h *= f.sy;
        }
        // The magnitude is held at 1e-6 or more so that the factor cannot vanish and lose its
        // sign, which is where mirroring is recorded. A factor of -0.8 becomes 0.8 under a mirror,
        // and a second mirror restores it.
        double w = std::fabs(e.width_factor);
        w = std::isnan(w) ? 1e-6 : std::fmax(w, 1e-6);
        if (std::signbit(e.width_factor) && !std::isnan(e.width_factor)) w = -w;
        e.width_factor = t.mirrors ? -w : w;
    }
    void attribute(AttributeRef& a) const {
        point(a.position);
        const FrameMap f = map_frame(m, a.rotation);
        a.rotation = f.rotation;
        a.height *= f.sy;
        // The flag is toggled, not set, so a second mirror cancels the first.
        if (t.mirrors) a.mirror_x = !a.mirror_x;
    }
    void operator()(BlockEntity& e) const {
        point(e.insert_point);
        const FrameMap f = map_frame(m, e.rotation);
        e.rotation = f.rotation;
        e.scale_x *= f.sx;
        // The rotation follows the mapped x axis, so a reflection has to go into the y scale.
        // Mirroring x on an unrotated reference of scale 1 gives a rotation of pi and a scale_y of
        // -1, which together take (x, y) to (-x, y).
        e.scale_y *= t.mirrors ? -f.sy : f.sy;
        const double sz =
            std::sqrt(m.m[0][2] * m.m[0][2] + m.m[1][2] * m.m[1][2] + m.m[2][2] * m.m[2][2]);
        // A matrix that leaves z lengths alone skips this, so planar edits do not touch the rare
        // fields here.
        if (sz > 1e-12 && sz != 1.0) e.edit_rare().scale_z *= sz;
        for (auto& a : e.attributes) attribute(a);
        if (RareBlockFields* rare = e.rare_box.edit_if_present()) {
            rare->column_spacing *= f.sx;
            rare->row_spacing *= f.sy;
            // The clip polygon is held in drawing coordinates, so it travels with the reference.
            points(rare->clip_boundary);
        }
    }
    void operator()(Ellipse& e) const {
        point(e.center);
        // The vector keeps the scaling it receives, because its length carries the size of the
        // ellipse; direction would cancel that.
        e.major_axis = m.apply_vector(e.major_axis);
        // Parameters run from the major axis, and a mirror reverses their sense, so they are
        // negated and swapped: 0 to pi/2 becomes -pi/2 to 0.
        if (t.mirrors) {
            const double old_start = e.start_param;
            e.start_param = -e.end_param;
            e.end_param = -old_start;
        }
    }
    void operator()(Spline& e) const {
        points(e.control_points);
        points(e.fit_points);
        // The tangents are scaled as well as turned, in contrast to the direction of a ray or
        // construction line.
        e.start_tangent = m.apply_vector(e.start_tangent);
        e.end_tangent = m.apply_vector(e.end_tangent);
    }
    void operator()(XLine& e) const {
        point(e.origin);
        direction(e.direction);
    }
    void operator()(Ray& e) const {
        point(e.origin);
        direction(e.direction);
    }
    void operator()(Hatch& e) const {
        for (auto& loop : e.boundaries) points(loop);
    }
    void operator()(DimensionEntity& e) const {
        point(e.definition_point);
        point(e.text_position);
        angle(e.rotation);
        const double k = t.scale;
        // Cleared below for ordinate and angular dimensions, whose stored measurement then stays
        // the same. For the others it scales: with a scale of 2, a measured 5 becomes 10.
        bool length_measure = true;
        std::visit(
            [&](auto& d) {
                using D = std::decay_t<decltype(d)>;
                if constexpr (std::is_same_v<D, DimLinear> || std::is_same_v<D, DimAligned>) {
                    point(d.start);
                    point(d.end);
                } else if constexpr (std::is_same_v<D, DimOrdinate>) {
                    point(d.feature);
                    point(d.leader_end);
                    length_measure = false;
                } else if constexpr (std::is_same_v<D, DimAngular>) {
                    point(d.center);
                    sweep(d.start_angle, d.end_angle);
                    length_measure = false;
                } else if constexpr (std::is_same_v<D, DimArcLength>) {
                    point(d.center);
                    sweep(d.start_angle, d.end_angle);
                    d.radius *= k;
                } else if constexpr (std::is_same_v<D, DimJogged>) {
                    point(d.center);
                    d.radius *= k;
                    // The jog angle is held in degrees, as its DXF code gives it.
                    double jog = d.jog_angle * std::numbers::pi / 180.0;
                    // The helper works in radians, hence the conversion on both sides. With a
                    // quarter turn, a jog of 45 degrees becomes 135.
                    angle(jog);
                    d.jog_angle = jog * 180.0 / std::numbers::pi;
                    d.jog_distance *= k;
                } else {
                    // Reached by the remaining alternatives; one added to the variant without a
                    // branch of its own must have a center and a radius to compile.
                    point(d.center);
                    d.radius *= k;
                }
            },
            e.dimension_type);
        if (length_measure) e.actual_measurement *= k;
    }
    // Under a mirror, justification 0 becomes 2, 1 stays, and any other value becomes 0.
    void operator()(MlineEntity& e) const {
        points(e.vertices);
        e.scale *= t.scale;
        // The elements keep their side of the reference line only if top and bottom swap.
        if (t.mirrors && e.justification != 1) e.justification = e.justification == 0 ? 2 : 0;
    }
    void operator()(RegionEntity& e) const {
        points(e.outer_loop);
        for (auto& loop : e.inner_loops) points(loop);
    }
    void operator()(WipeoutEntity& e) const { points(e.boundary); }
    void operator()(ToleranceEntity& e) const {
        point(e.insertion);
        angle(e.rotation);
    }
    void operator()(UnderlayEntity& e) const {
        point(e.insertion);
        points(e.clip_boundary);
        angle(e.rotation);
        e.scale *= t.scale;
    }
    void operator()(ViewportEntity& e) const {
        point(e.center);
        point(e.view_center);
    }
    void operator()(AttDefEntity& e) const {
        point(e.position);
        const FrameMap f = map_frame(m, e.rotation);
        e.rotation = f.rotation;
        e.height *= f.sy;
        if (t.mirrors) e.mirror_x = !e.mirror_x;
    }
    void operator()(PolyFaceMesh& e) const { points(e.vertices); }
    void operator()(PolyMesh& e) const { points(e.vertices); }
    void operator()(SolidEntity& e) const {
        point(e.pt1);
        point(e.pt2);
        point(e.pt3);
        if (e.pt4) point(*e.pt4);
    }
    void operator()(MLeaderEntity& e) const {
        for (auto& leader : e.leaders) {
            point(leader.arrow_head_position);
            points(leader.vertices);
            // Only the direction turns here; the length of the dogleg is a separate style value
            // and is scaled below.
            direction(leader.dogleg_vector);
        }
        e.style.text_height *= t.scale;
        e.style.arrow_size *= t.scale;
        e.style.landing_gap *= t.scale;
        e.style.dogleg_length *= t.scale;
        // Text content goes through the same rules as a free-standing text entity, and a block has
        // its own short branch. Other content has no geometry to move.
        std::visit(
            [&](auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Boxed<TextEntity>>) {
                    (*this)(*c);
                } else if constexpr (std::is_same_v<C, MLeaderContentBlock>) {
                    point(c.insertion_point);
                    angle(c.rotation);
                    c.scale *= t.scale;
                }
            },
            e.content);
    }
    void operator()(TableEntity& e) const {
        // The table stores a 2D position, so it is lifted to z = 0 for the matrix and the
        // resulting z is dropped.
        Point3D p{e.position.x, e.position.y, 0.0};
        point(p);
        e.position = {p.x, p.y};
    }
};

}  // namespace

void transform_entity(Entity& entity, const Matrix4& m) {
    visit_entity(Transformer{m, transform_traits(m)}, entity);
}

// Lets a caller that moves many entities by one matrix compute the traits once. They must come
// from transform_traits of that same matrix, or radii and angles would disagree with the points.
void transform_entity(Entity& entity, const Matrix4& m, const TransformTraits& traits) {
    visit_entity(Transformer{m, traits}, entity);
}

Matrix4 block_reference_matrix(const BlockEntity& r, const std::optional<Point3D>& base_point) {
    const Matrix4 b = base_point
                          ? Matrix4::translation(-base_point->x, -base_point->y, -base_point->z)
                          : Matrix4::identity();
    const Matrix4 s = Matrix4::scaling(r.scale_x, r.scale_y, 1.0);
    const Matrix4 q = Matrix4::rotation_z(r.rotation);
    const Matrix4 t = Matrix4::translation(r.insert_point.x, r.insert_point.y, r.insert_point.z);
    // Applied from right to left: base point to the origin, scale, turn, insert. With base (1, 0),
    // scale 2, a quarter turn and insertion at (10, 0), the point (3, 0) goes to (2, 0), (4, 0),
    // (0, 4) and finally (10, 4).
    return mat4_multiply(t, mat4_multiply(q, mat4_multiply(s, b)));
}

}  // namespace cad::core
