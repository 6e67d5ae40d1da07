// The plane a planar record stands in, given by its extrusion: the arbitrary-axis rule fixes the
// plane's own x and y axes, and a circle in such a plane is seen from above as an ellipse.
#pragma once

#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::core {

// Orthonormal axes of the plane whose normal is `normal`; x and y follow the arbitrary-axis rule
// (x = Wy × N when N lies within 1/64 of the world Z axis, else Wz × N). A zero or non-finite
// normal stands for +Z.
struct PlaneAxes {
    Point3D x_axis{1.0, 0.0, 0.0};
    Point3D y_axis{0.0, 1.0, 0.0};
    Point3D normal{0.0, 0.0, 1.0};
};
PlaneAxes plane_axes(const Point3D& normal);

Point3D plane_to_world(const PlaneAxes& axes, const Point3D& p);
Point3D world_to_plane(const PlaneAxes& axes, const Point3D& p);

// A circle as the drawing shows it: its centre in world coordinates and, for a tilted circle,
// the ellipse it projects to on the drawing plane (the major axis is a world vector of the
// radius's length, lying in both planes; ratio |N.z|, 0 when the circle stands edge-on).
struct CircleOutline {
    Point3D center;
    double major_x = 0.0;
    double major_y = 0.0;
    double ratio = 1.0;
};
CircleOutline circle_outline(const Circle& c);

// The world centre of a circle (its centre itself when it lies in the drawing plane).
Point3D circle_world_center(const Circle& c);

}  // namespace cad::core
