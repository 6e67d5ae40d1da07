// Plain geometric values shared by every record: points, axis-aligned boxes and 4x4 matrices
// applied to column vectors.
#pragma once

#include <array>

namespace cad::core {

struct Point2D {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point2D&) const = default;
};

struct Point3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const Point3D&) const = default;
};

// An axis-aligned box in drawing units. The zero box has all six values 0.
struct Bounds {
    double min_x = 0.0;
    double min_y = 0.0;
    double min_z = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    double max_z = 0.0;

    static Bounds point(const Point3D& p) { return {p.x, p.y, p.z, p.x, p.y, p.z}; }
    bool operator==(const Bounds&) const = default;
};

// Row-major m[r][c], applied to column vectors; the bottom row is not used.
struct Matrix4 {
    std::array<std::array<double, 4>, 4> m{};

    static Matrix4 identity();
    static Matrix4 translation(double x, double y, double z);
    static Matrix4 scaling(double sx, double sy, double sz);
    static Matrix4 rotation_z(double angle);

    Point3D apply_point(const Point3D& p) const;
    Point3D apply_vector(const Point3D& v) const;

    bool operator==(const Matrix4&) const = default;
};

// a·b with c[i][j] = sum over k of a[i][k]·b[k][j], summed in order of k from 0.0.
Matrix4 mat4_multiply(const Matrix4& a, const Matrix4& b);

}  // namespace cad::core
