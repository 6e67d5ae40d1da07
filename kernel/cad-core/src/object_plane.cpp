// Object coordinate systems of planar records and the outline of a circle standing in one.
#include "cad/core/object_plane.h"

#include <cmath>

namespace cad::core {

namespace {

Point3D plane_cross(const Point3D& a, const Point3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Point3D plane_unit(const Point3D& v) {
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 1e-300) || !std::isfinite(len)) return {};
    return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

PlaneAxes plane_axes(const Point3D& normal) {
    const Point3D n = plane_unit(normal);
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) return {};
    constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
    const Point3D ax = std::fabs(n.x) < kArbitraryAxisLimit && std::fabs(n.y) < kArbitraryAxisLimit
                           ? plane_unit(plane_cross({0.0, 1.0, 0.0}, n))
                           : plane_unit(plane_cross({0.0, 0.0, 1.0}, n));
    return {ax, plane_unit(plane_cross(n, ax)), n};
}

Point3D plane_to_world(const PlaneAxes& a, const Point3D& p) {
    return {p.x * a.x_axis.x + p.y * a.y_axis.x + p.z * a.normal.x,
            p.x * a.x_axis.y + p.y * a.y_axis.y + p.z * a.normal.y,
            p.x * a.x_axis.z + p.y * a.y_axis.z + p.z * a.normal.z};
}

Point3D world_to_plane(const PlaneAxes& a, const Point3D& p) {
    const auto dot = [&p](const Point3D& u) { return p.x * u.x + p.y * u.y + p.z * u.z; };
    return {dot(a.x_axis), dot(a.y_axis), dot(a.normal)};
}

Point3D circle_world_center(const Circle& c) {
    if (!circle_is_tilted(c)) return c.center;
    return plane_to_world(plane_axes(c.extrusion), c.center);
}

CircleOutline circle_outline(const Circle& c) {
    CircleOutline o{circle_world_center(c), c.radius, 0.0, 1.0};
    if (!circle_is_tilted(c)) return o;
    const PlaneAxes a = plane_axes(c.extrusion);
    // The line where the circle's plane meets the drawing plane keeps its length when seen from
    // above; the direction across it shrinks by the cosine of the tilt.
    const double hx = a.normal.y, hy = -a.normal.x;
    const double h = std::hypot(hx, hy);
    if (!(h > 1e-12)) return o;
    o.major_x = c.radius * hx / h;
    o.major_y = c.radius * hy / h;
    o.ratio = std::fabs(a.normal.z);
    return o;
}

}  // namespace cad::core
