// Dimensions built from their measured points, shared by the dimension commands and the engine.
#include "cad/cmd/dimension_build.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/core/entity_store.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// The tolerance, in drawing units, for taking two points or two radii as equal.
constexpr double kSame = 1e-9;

// Heights are ignored, so points one above the other count as the same.
double plane_distance(const Point3D& a, const Point3D& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}
bool same(const Point3D& a, const Point3D& b) { return plane_distance(a, b) <= kSame; }

// Compares how far the placing point lies outside the box of the two points, sideways and
// vertically. For (0, 0), (10, 4) and a placing point (13, 5) these are 3 and 1, so the dimension
// is vertical. A tie, or a point inside the box, gives a horizontal one.
double linear_rotation(const Point3D& a, const Point3D& b, const Point3D& at) {
    const double beside = std::max({std::min(a.x, b.x) - at.x, at.x - std::max(a.x, b.x), 0.0});
    const double above = std::max({std::min(a.y, b.y) - at.y, at.y - std::max(a.y, b.y), 0.0});
    return beside > above ? std::numbers::pi / 2 : 0.0;
}

}  // namespace

DimensionAssociation association_with(const Document& doc, const EntityId& id,
                                      AssociationKind kind) {
    DimensionAssociation a{{id}, kind, {}};
    // The entity id is always recorded, the handle only when the entity has one.
    if (auto handle = entity_handle(doc, id))
        a.object_refs.push_back({ObjectRefKind::SoftPointer, *handle});
    return a;
}

std::optional<DimensionAssociation> line_association(const Document& doc, const Point3D& a,
                                                     const Point3D& b, AssociationKind kind) {
    if (same(a, b)) return std::nullopt;
    // A matching line must have an end at a, so a tiny box around a finds the candidates. Either
    // direction of the line matches, and the first match is taken.
    for (const Entity* e :
         entities_in_rect(doc, a.x - kSame, a.y - kSame, a.x + kSame, a.y + kSame)) {
        const auto* line = entity_if<Line>(e);
        if (!line) continue;
        if ((same(line->start, a) && same(line->end, b)) ||
            (same(line->start, b) && same(line->end, a))) {
            return association_with(doc, line->props.id, kind);
        }
    }
    return std::nullopt;
}

DimensionEntity linear_dimension(const Document& doc, const Point3D& a, const Point3D& b,
                                 const Point3D& at) {
    DimensionEntity dim = new_dimension(DimLinear{a, b}, at);
    // The rotation must be set before the measurement, which depends on it: from (0, 0) to (3, 4)
    // it is 3 when horizontal and 4 when vertical.
    dim.rotation = linear_rotation(a, b, at);
    // The value is the distance along the dimension line, not the straight one.
    dim.actual_measurement =
        std::fabs((b.x - a.x) * std::cos(dim.rotation) + (b.y - a.y) * std::sin(dim.rotation));
    dim.style_name = doc.sys_vars->get_sysvar_str("DIMSTYLE").value_or("Standard");
    dim.association = line_association(doc, a, b, AssociationKind::Linear);
    return dim;
}

DimensionEntity aligned_dimension(const Document& doc, const Point3D& a, const Point3D& b,
                                  const Point3D& at) {
    DimensionEntity dim = new_dimension(DimAligned{a, b}, at);
    // Unlike a linear dimension, this one has an association even when no line matches; it then
    // refers to no entity, and regeneration passes over it.
    dim.association = line_association(doc, a, b, AssociationKind::Aligned)
                          .value_or(DimensionAssociation{{}, AssociationKind::Aligned, {}});
    // The straight distance in the plane: (0, 0) to (3, 4) measures 5.
    dim.actual_measurement = plane_distance(a, b);
    return dim;
}

DimensionEntity circle_dimension(const Document& doc, const Point3D& c, double r, const Point3D& at,
                                 bool diameter) {
    DimensionEntity dim =
        diameter ? new_dimension(DimDiametric{c, r}, at) : new_dimension(DimRadial{c, r}, at);
    dim.actual_measurement = diameter ? 2 * r : r;
    // A radius within the tolerance is not matched to a circle, and the dimension gets no
    // association here.
    if (r > kSame) {
        // The box just encloses the wanted circle but may catch other entities too, so type,
        // centre and radius are each checked.
        for (const Entity* e : entities_in_rect(doc, c.x - r, c.y - r, c.x + r, c.y + r)) {
            const auto* circle = entity_if<Circle>(e);
            if (circle && same(circle->center, c) && std::fabs(circle->radius - r) <= kSame) {
                dim.association = association_with(
                    doc, circle->props.id,
                    diameter ? AssociationKind::Diametric : AssociationKind::Radius);
                // The first of several equal circles is the one the dimension will follow.
                break;
            }
        }
    }
    return dim;
}

}  // namespace cad::cmd
