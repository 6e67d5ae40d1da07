// Operations shared by several command objects and the engine's direct modify operations:
// moving entities by a vector, translating one record, marking hatches whose boundaries moved,
// and finding the closed region around a picked point.
#pragma once

#include <optional>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"
#include "cad/core/ids.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// Moves the listed entities by (to - from), skipping missing ones and those on locked layers;
// marks dependent hatches dirty and regenerates associative dimensions once. Answers the ids
// moved, in the order given.
std::vector<cad::core::EntityId> move_entities(cad::core::Document& doc,
                                               const std::vector<cad::core::EntityId>& ids,
                                               const cad::core::Point2D& from,
                                               const cad::core::Point2D& to);

// Adds (dx, dy) to every defining point of the record; z, angles, sizes stay.
void translate_entity(cad::core::Entity& entity, double dx, double dy);

// Sets `dirty` on every hatch that lists `id` among its boundary references.
void mark_dependent_hatches(cad::core::Document& doc, const cad::core::EntityId& id);

struct RegionLoops {
    std::vector<cad::core::Point2D> outer;
    std::vector<std::vector<cad::core::Point2D>> islands;
};

// The smallest closed polyline (3 vertices or more) around the point, and the closed polylines
// lying wholly inside it without crossing it; none when no closed polyline surrounds the point.
std::optional<RegionLoops> find_region_at_point(const cad::core::Document& doc, double x, double y);

}  // namespace cad::cmd

namespace cad::cmd {

// The default pick distance of command objects, in drawing units.
inline constexpr double kPickDistance = 6.0;

// The nearest shown entity within `tolerance` of the point: Line by its segment, Circle by
// |distance to the centre - radius|, Arc likewise when the point's angle lies on the arc (else
// its nearer end), Polyline by its straight pieces (the closing one when closed), Point by its
// location, every other kind by its box (0 inside). The first found wins a tie.
std::optional<cad::core::EntityId> pick_entity_at_point(const cad::core::Document& doc, double x,
                                                        double y,
                                                        double tolerance = kPickDistance);

// The shown entities whose boxes meet the rectangle (crossing) or lie wholly inside it
// (otherwise), in the order the spatial index yields them. The corners may come in any order.
std::vector<cad::core::EntityId> entities_in_window(const cad::core::Document& doc, double x1,
                                                    double y1, double x2, double y2,
                                                    bool crossing);

}  // namespace cad::cmd
