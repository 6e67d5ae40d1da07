// Regeneration of associative dimensions from the entities they reference.
#include "cad/cmd/dimension_regen.h"

#include <cmath>
#include <utility>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity_store.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

Point3D midpoint(const Point3D& a, const Point3D& b) {
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
}

// The unit normal of the direction from a to b in the plane, (0, 1) when they coincide.
std::pair<double, double> normal_of(const Point3D& a, const Point3D& b) {
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    if (l <= 1e-12) return {0.0, 1.0};
    return {-(b.y - a.y) / l, (b.x - a.x) / l};
}

// Linear or Aligned from a line: the dimension line keeps its distance from the measured points
// (the definition point sits on it over the new midpoint) and the text keeps its offset from the
// measured midpoint.
void rebuild_from_line(DimensionEntity& dim, const Line& line, bool aligned) {
    const Point3D new_mid = midpoint(line.start, line.end);
    Point3D old_mid = new_mid;
    auto old_normal = normal_of(line.start, line.end);
    if (const auto* l = std::get_if<DimLinear>(&dim.dimension_type)) {
        old_mid = midpoint(l->start, l->end);
        old_normal = normal_of(l->start, l->end);
    }
    if (const auto* a = std::get_if<DimAligned>(&dim.dimension_type)) {
        old_mid = midpoint(a->start, a->end);
        old_normal = normal_of(a->start, a->end);
    }
    // A linear dimension measures along its rotation, whatever the line's direction.
    const std::pair<double, double> across{-std::sin(dim.rotation), std::cos(dim.rotation)};
    if (!aligned) old_normal = across;
    const auto new_normal = aligned ? normal_of(line.start, line.end) : across;
    const double offset = (dim.definition_point.x - old_mid.x) * old_normal.first +
                          (dim.definition_point.y - old_mid.y) * old_normal.second;
    const double dx = dim.text_position.x - old_mid.x;
    const double dy = dim.text_position.y - old_mid.y;
    if (aligned) {
        dim.dimension_type = DimAligned{line.start, line.end};
    } else {
        dim.dimension_type = DimLinear{line.start, line.end};
    }
    dim.definition_point = {new_mid.x + new_normal.first * offset,
                            new_mid.y + new_normal.second * offset, new_mid.z};
    dim.text_position = {new_mid.x + dx, new_mid.y + dy, new_mid.z};
    dim.actual_measurement =
        std::sqrt(std::pow(line.end.x - line.start.x, 2) + std::pow(line.end.y - line.start.y, 2) +
                  std::pow(line.end.z - line.start.z, 2));
}

// Rebuilds the copy; false when the reference is not of the kind the association needs.
bool rebuild(DimensionEntity& dim, const Entity& ref) {
    switch (dim.association->kind) {
        case AssociationKind::Linear:
        case AssociationKind::Aligned: {
            const auto* line = entity_if<Line>(&ref);
            if (!line) return false;
            rebuild_from_line(dim, *line, dim.association->kind == AssociationKind::Aligned);
            return true;
        }
        case AssociationKind::Radius:
        case AssociationKind::Diametric: {
            const auto* circle = entity_if<Circle>(&ref);
            if (!circle) return false;
            if (dim.association->kind == AssociationKind::Radius) {
                dim.dimension_type = DimRadial{circle->center, circle->radius};
                dim.actual_measurement = circle->radius;
            } else {
                dim.dimension_type = DimDiametric{circle->center, circle->radius};
                dim.actual_measurement = 2.0 * circle->radius;
            }
            return true;
        }
        case AssociationKind::Angular:
        case AssociationKind::ArcLength: {
            const auto* arc = entity_if<Arc>(&ref);
            if (!arc) return false;
            if (dim.association->kind == AssociationKind::Angular) {
                dim.dimension_type = DimAngular{arc->center, arc->start_angle, arc->end_angle};
            } else {
                dim.dimension_type =
                    DimArcLength{arc->center, arc->start_angle, arc->end_angle, arc->radius};
                dim.actual_measurement = arc->radius * std::abs(arc->end_angle - arc->start_angle);
            }
            return true;
        }
    }
    return false;
}

}  // namespace

std::size_t regenerate_dimensions(Document& doc) {
    // Runs after every geometry edit, and most drawings hold no associative dimension: one walk
    // of the stored records says so without gathering the whole drawing order.
    const auto associative = [](const Entity& e) {
        const auto* dim = entity_if<DimensionEntity>(&e);
        return dim && dim->association;
    };
    bool any = false;
    for (const auto& stored : std::as_const(doc).entities) {
        if (associative(stored.second)) {
            any = true;
            break;
        }
    }
    if (!any) return 0;
    std::vector<EntityId> ids;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* dim = entity_if<DimensionEntity>(e);
        if (dim && dim->association) ids.push_back(dim->props.id);
    }
    std::size_t count = 0;
    for (const EntityId& id : ids) {
        const Entity* stored = get_entity(std::as_const(doc), id);
        if (!stored) continue;
        DimensionEntity dim = entity_get<DimensionEntity>(*stored);
        if (dim.association->entity_refs.empty()) continue;
        const Entity* ref = get_entity(std::as_const(doc), dim.association->entity_refs.front());
        if (!ref || !rebuild(dim, *ref)) continue;
        replace_entity(doc, id, std::move(dim));
        ++count;
    }
    return count;
}

}  // namespace cad::cmd
