// Picking shared by the command objects and the engine: the nearest shown entity under a point.
// Moving, region search and window picking join here when a command needs them.
#pragma once

#include <optional>

#include "cad/core/entity_properties.h"
#include "cad/core/ids.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// The default pick distance of command objects, in drawing units.
inline constexpr double kPickDistance = 6.0;

// The reach of a command's pick, in drawing units: kPickDistance, or while the engine delivers a
// click made in a view, the pick box of that view. A reach fixed in drawing units picks objects
// far beside the pick box when zoomed in and misses those under it when zoomed out.
double click_reach();
// Sets the reach for the life of the object: the delivery of one click.
class ScopedClickReach {
public:
    explicit ScopedClickReach(double reach);
    ~ScopedClickReach();
    ScopedClickReach(const ScopedClickReach&) = delete;
    ScopedClickReach& operator=(const ScopedClickReach&) = delete;

private:
    double before_;
};

// The nearest shown entity within `tolerance` of the point: Line by its segment, Circle by
// |distance to the centre - radius|, Arc likewise when the point's angle lies on the arc (else
// its nearer end), Polyline by its straight pieces (the closing one when closed), Point by its
// location, every other kind by its box (0 inside). The first found wins a tie. With `space`, only
// entities of that space take part.
std::optional<cad::core::EntityId> pick_entity_at_point(
    const cad::core::Document& doc, double x, double y, double tolerance = click_reach(),
    const std::optional<cad::core::Space>& space = std::nullopt);

}  // namespace cad::cmd
