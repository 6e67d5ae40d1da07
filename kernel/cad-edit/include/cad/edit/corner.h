// Corner edits: rounding the corner between two curves with a tangent arc (fillet), cutting it
// with a straight line (chamfer), and doing either at every corner of one polyline. Refusals are
// found before anything changes, so a failed edit leaves the drawing as it was.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/core/ids.h"

namespace cad::edit {

using core::EntityId;
using core::Point2D;

// Why a fillet or chamfer was refused, with its display text.
struct CornerEditError {
    enum class Kind {
        EntityNotFound,     // "Entity not found"
        Unsupported,        // "Unsupported: {}" with the kind name
        ParallelLines,      // "Lines are parallel"
        InvalidDistance,    // "Invalid distance"
        TransactionFailed,  // "Transaction failed"
        LockedLayer,        // "Object is on a locked layer"
        RadiusTooLarge,     // "Radius is too large"
        NoCorner,           // "Objects do not meet"
    };
    Kind kind = Kind::EntityNotFound;
    std::string detail;  // Unsupported: the kind's name

    std::string message() const;
    bool operator==(const CornerEditError&) const = default;
};

using CornerResult = std::variant<std::vector<EntityId>, CornerEditError>;

// Rounds the corner between two objects with an arc of `radius` that touches both tangentially.
// Objects: lines, arcs, circles, and segments of polylines, straight or arcs (two adjacent
// segments of one polyline are rounded inside it; the first or last segment of an open polyline
// is trimmed at its end, an arc segment keeping its circle and its turn). The pick points say
// which part of each object stays. Lines and arcs are trimmed or extended to the tangent points
// in place (ids and headers kept); circles stay whole. The new arc takes the first object's header
// and a new id. A radius of zero or less squares the corner off. Two open polylines filleted at
// their ends become one polyline (the first's id and header) with the arc as a segment, and the
// second is erased. Without `trim` the objects stay as they are and only the arc is added.
// Answers the ids added (the arc; none for a square corner or a join).
CornerResult fillet_entities(core::Document& doc, const EntityId& first, const EntityId& second,
                             double radius, Point2D first_pick, Point2D second_pick,
                             bool trim = true);

// Cuts the corner between two lines, arcs or end segments of open polylines (or two adjacent
// segments of one polyline) with a line from the point `d1` along the first to the point `d2`
// along the second, measured from where they meet (extended when they do not reach; round the
// circle for arcs). With pick points the kept side of each line is the
// picked one, otherwise the side its end point lies on (its start point's when it ends there). With
// `trim` the lines are cut back (or extended) to the chamfer line. The chamfer line takes the first
// line's header and a new id; answers its id.
CornerResult chamfer_entities(core::Document& doc, const EntityId& first, const EntityId& second,
                              double d1, double d2, bool trim,
                              std::optional<Point2D> first_pick = std::nullopt,
                              std::optional<Point2D> second_pick = std::nullopt);

// Rounds every corner between two straight segments of the polyline (every vertex of a closed
// one, the inner vertices of an open one) with the radius, in place. A corner next to an arc
// segment, a straight-through vertex and a corner whose arc would not fit beside its neighbours
// are left as they are; every other vertex keeps its bulge and widths. Answers how many corners
// were rounded, or why nothing could be done.
std::variant<std::size_t, CornerEditError> fillet_polyline(core::Document& doc, const EntityId& id,
                                                           double radius);

// Cuts every corner between two straight segments of the polyline with the two distances, in
// place, keeping the other vertices' bulges and widths. Answers how many corners were cut.
std::variant<std::size_t, CornerEditError> chamfer_polyline(core::Document& doc, const EntityId& id,
                                                            double d1, double d2);

// The nearest object within 5.0 of the point that a fillet can take (line, arc, circle,
// polyline), or that a chamfer can take (line, polyline); the earlier in drawing order on ties.
std::optional<EntityId> pick_fillet_object(const core::Document& doc, Point2D point);
std::optional<EntityId> pick_chamfer_object(const core::Document& doc, Point2D point);

}  // namespace cad::edit
