// 4x4 matrices for transforms and block expansion.
#include "cad/core/geometry.h"

#include <cmath>

namespace cad::core {

// Builds and applies 4x4 transforms that act on column vectors, with the translation in the last
// column. The builders start from identity and overwrite the cells they need. In a product from
// mat4_multiply the right-hand matrix acts first.
Matrix4 Matrix4::identity() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
    return r;
}

Matrix4 Matrix4::translation(double x, double y, double z) {
    Matrix4 r = identity();
    r.m[0][3] = x;
    r.m[1][3] = y;
    r.m[2][3] = z;
    return r;
}

Matrix4 Matrix4::scaling(double sx, double sy, double sz) {
    Matrix4 r = identity();
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

// The angle is in radians and turns x towards y: a quarter turn takes (1, 0) to (0, 1).
Matrix4 Matrix4::rotation_z(double angle) {
    Matrix4 r = identity();
    const double c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    return r;
}

Point3D Matrix4::apply_point(const Point3D& p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// Leaves out the last column, so directions turn and scale but do not move.
Point3D Matrix4::apply_vector(const Point3D& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix4 mat4_multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 c;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            c.m[i][j] = sum;
        }
    }
    return c;
}

}  // namespace cad::core
