// Translation of one entity record by a plane vector, kind by kind.
#include <type_traits>

#include "cad/cmd/command_helpers.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Moves one entity in the plane by adding dx and dy to the points that place it; z stays as it is.
// translate_entity() picks the branch for the entity's type at compile time and passes single
// points to shift() and point lists to shift_all(), with dimension types and leader contents
// visited as variants of their own. The entity is changed in place, and no document is touched
// here.
void shift(Point3D& p, double dx, double dy) {
    p.x += dx;
    p.y += dy;
}

void shift_all(std::vector<Point3D>& points, double dx, double dy) {
    for (auto& p : points) shift(p, dx, dy);
}

// The first defining point of every dimension type, and the second of Linear, Aligned and
// Ordinate.
void shift_dimension_type(DimensionType& type, double dx, double dy) {
    // The type is decided at compile time, so each branch needs to compile only for the dimension
    // types that have its members.
    std::visit(
        [&](auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                shift(t.start, dx, dy);
                shift(t.end, dx, dy);
            } else if constexpr (std::is_same_v<T, DimOrdinate>) {
                shift(t.feature, dx, dy);
                shift(t.leader_end, dx, dy);
            } else {
                // Taken by every remaining type, so a new dimension type without a center fails to
                // compile here instead of being left behind unnoticed.
                shift(t.center, dx, dy);
            }
        },
        type);
}

}  // namespace

// The chain has no final else: an entity type without a branch compiles and simply stays where it
// is. A new type with coordinates therefore needs its own branch.
void translate_entity(Entity& entity, double dx, double dy) {
    std::visit(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Line>) {
                shift(e.start, dx, dy);
                shift(e.end, dx, dy);
            } else if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Arc> ||
                                 std::is_same_v<T, Ellipse>) {
                // Radii, angles and axes are relative to the center, so moving it carries the
                // whole curve.
                shift(e.center, dx, dy);
            } else if constexpr (std::is_same_v<T, PointEntity>) {
                shift(e.location, dx, dy);
            } else if constexpr (std::is_same_v<T, TextEntity>) {
                shift(e.position, dx, dy);
            } else if constexpr (std::is_same_v<T, BlockEntity>) {
                shift(e.insert_point, dx, dy);
            } else if constexpr (std::is_same_v<T, XLine> || std::is_same_v<T, Ray>) {
                // Only the origin moves; the direction is a vector, and shifting it would turn the
                // line. An origin (0, 100) with direction (1, 0), moved by (5, 5), becomes (5,
                // 105) with the direction unchanged.
                shift(e.origin, dx, dy);
            } else if constexpr (std::is_same_v<T, Polyline> || std::is_same_v<T, MlineEntity>) {
                shift_all(e.vertices, dx, dy);
            } else if constexpr (std::is_same_v<T, Spline>) {
                shift_all(e.control_points, dx, dy);
            } else if constexpr (std::is_same_v<T, Hatch>) {
                for (auto& loop : e.boundaries) shift_all(loop, dx, dy);
                // Only a hatch that is associative and still has boundary references is marked;
                // one without references has nothing to be refitted to, and its shifted loops are
                // enough.
                if (e.associative && !e.boundary_refs.empty()) e.dirty = true;
            } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                // The definition point and text position are stored apart from the points in the
                // type, so all of them have to move by the same vector to keep the dimension's
                // shape.
                shift(e.definition_point, dx, dy);
                shift(e.text_position, dx, dy);
                shift_dimension_type(e.dimension_type, dx, dy);
            } else if constexpr (std::is_same_v<T, RegionEntity>) {
                shift_all(e.outer_loop, dx, dy);
                for (auto& loop : e.inner_loops) shift_all(loop, dx, dy);
            } else if constexpr (std::is_same_v<T, ViewportEntity>) {
                shift(e.center, dx, dy);
                shift(e.view_center, dx, dy);
            } else if constexpr (std::is_same_v<T, WipeoutEntity>) {
                shift_all(e.boundary, dx, dy);
            } else if constexpr (std::is_same_v<T, ToleranceEntity> ||
                                 std::is_same_v<T, UnderlayEntity>) {
                shift(e.insertion, dx, dy);
            } else if constexpr (std::is_same_v<T, AttDefEntity>) {
                shift(e.position, dx, dy);
            } else if constexpr (std::is_same_v<T, PolyFaceMesh> || std::is_same_v<T, PolyMesh>) {
                shift_all(e.vertices, dx, dy);
            } else if constexpr (std::is_same_v<T, SolidEntity>) {
                shift(e.pt1, dx, dy);
                shift(e.pt2, dx, dy);
                shift(e.pt3, dx, dy);
                // The fourth corner is optional, and a solid without one has just the three points
                // above to move.
                if (e.pt4) shift(*e.pt4, dx, dy);
            } else if constexpr (std::is_same_v<T, MLeaderEntity>) {
                for (auto& leader : e.leaders) {
                    shift(leader.arrow_head_position, dx, dy);
                    shift_all(leader.vertices, dx, dy);
                }
                // The content has a position of its own, independent of the leader lines, and
                // would stay behind if only the leaders moved.
                std::visit(
                    [&](auto& content) {
                        using C = std::decay_t<decltype(content)>;
                        if constexpr (std::is_same_v<C, TextEntity>) {
                            shift(content.position, dx, dy);
                        } else if constexpr (std::is_same_v<C, MLeaderContentBlock>) {
                            shift(content.insertion_point, dx, dy);
                        } else if constexpr (requires { content->position; }) {
                            // Reached by any content whose arrow operator leads to a position. The
                            // requires test makes the branch drop out for other alternatives,
                            // which are left unchanged.
                            shift(content->position, dx, dy);  // text content held boxed
                        }
                    },
                    e.content);
            } else if constexpr (std::is_same_v<T, TableEntity>) {
                e.position.x += dx;
                e.position.y += dy;
            }
        },
        entity);
}

}  // namespace cad::cmd
