// Geometry of one record of any kind, without the document: the coarse box under which the
// store files it, the in-place transform by a 4x4 matrix, and the matrix of a block reference.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::core {

// Cheap and coarse: from the stored points and sizes, never by drawing. Construction lines and
// rays get very large boxes; an MLeader whose leaders hold no vertex gets the empty box
// (min = +max double, max = -max double).
Bounds entity_bounds(const Entity& entity);

// The edges a 3DFACE shows: its outline (three or four edges) without those its invisible-edge
// flags hide. A SOLID gives its outline in drawing order (corners 1, 2, 4, 3).
std::vector<std::pair<Point3D, Point3D>> face_edges(const SolidEntity& face);

// Applies m to every point, vector, angle and size of the record, in place.
void transform_entity(Entity& entity, const Matrix4& m);

// T·Q·S·B for a block reference: B moves the definition's base point (when known) to the
// origin, S scales by scale_x and scale_y, Q rotates by the reference's rotation, T moves to the
// insertion point. A reference inside a block is expanded with parent·child.
Matrix4 block_reference_matrix(const BlockEntity& reference,
                               const std::optional<Point3D>& base_point);

// Quantities of a transform used above, exposed for callers that transform their own values
// the same way.
struct TransformTraits {
    double rotation;  // atan2(m[1][0], m[0][0])
    bool mirrors;     // the top-left 2x2 block has a negative determinant
    double scale;     // mean planar scale, at least 1e-12
};
TransformTraits transform_traits(const Matrix4& m);
// transform_entity with the traits of m worked out by the caller: an edit of many records under
// one matrix works them out once instead of once per record.
void transform_entity(Entity& entity, const Matrix4& m, const TransformTraits& traits);

// The direction angle `angle` maps to under m (the angle of the image of its unit vector); the
// angle itself when the image is degenerate.
double transform_direction_angle(const Matrix4& m, double angle);

}  // namespace cad::core
