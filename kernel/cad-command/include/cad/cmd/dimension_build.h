// Dimensions built from their measured points, as the dimension commands and the engine's direct
// dimension operations make them: direction, measured value, style and the association with the
// line or circle they measure, so that they follow it when it changes.
#pragma once

#include <optional>

#include "cad/core/document.h"
#include "cad/core/entity.h"

namespace cad::cmd {

// A horizontal or vertical dimension of a and b with its line through `at`: vertical when `at`
// lies beside the two points rather than above or below them. It measures along its direction,
// takes the style DIMSTYLE names ("Standard" when none) and follows a line joining a and b.
cad::core::DimensionEntity linear_dimension(const cad::core::Document& doc,
                                            const cad::core::Point3D& a,
                                            const cad::core::Point3D& b,
                                            const cad::core::Point3D& at);

// A dimension along a to b with its line through `at`, measuring the distance between them.
cad::core::DimensionEntity aligned_dimension(const cad::core::Document& doc,
                                             const cad::core::Point3D& a,
                                             const cad::core::Point3D& b,
                                             const cad::core::Point3D& at);

// A radius (or diameter) dimension of the circle of centre c and radius r, its text at `at`;
// it follows a circle of that centre and radius when the drawing has one.
cad::core::DimensionEntity circle_dimension(const cad::core::Document& doc,
                                            const cad::core::Point3D& c, double r,
                                            const cad::core::Point3D& at, bool diameter);

// The association with a line whose ends are the two points (in either order), when the drawing
// has one.
std::optional<cad::core::DimensionAssociation> line_association(const cad::core::Document& doc,
                                                                const cad::core::Point3D& a,
                                                                const cad::core::Point3D& b,
                                                                cad::core::AssociationKind kind);

// The association with one entity: its id and a soft pointer to its handle when it has one.
cad::core::DimensionAssociation association_with(const cad::core::Document& doc,
                                                 const cad::core::EntityId& id,
                                                 cad::core::AssociationKind kind);

}  // namespace cad::cmd
