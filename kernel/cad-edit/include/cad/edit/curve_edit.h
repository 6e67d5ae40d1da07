// Editing operations on curves (lines, rays, construction lines, circles, arcs, ellipses and
// elliptical arcs, polylines with bulges and widths, splines): trim, extend, offset, lengthen,
// break and join. Results keep the source's header (layer, colour, linetype, lineweight,
// linetype scale and the rest); new entities get ids of their own. Trim, offset and lengthen
// change the store directly and leave undo to their callers; extend, join and applying a break
// run in a transaction of their own.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/document_errors.h"
#include "cad/edit/edit_errors.h"
#include "cad/edit/transform.h"

namespace cad::edit {

// Cuts each target (that exists, off locked layers) where the boundaries cross it and removes
// the one piece that holds the pick point: between the two crossings around it, or from the last
// crossing to the end. A closed curve needs two crossings and comes out as one open piece running
// round from one cut to the other. The first kept piece takes the target's place (same id, handle
// and drawing order) and the others are added with new ids; answers the kept pieces' ids, the
// target's own first (none for an untouched target or one trimmed away whole). With edge_extend,
// boundaries count as if extended: lines and rays as construction lines, arcs as circles,
// elliptical arcs as whole ellipses.
std::vector<EntityId> trim_entity(core::Document& doc, const std::vector<EntityId>& boundaries,
                                  const std::vector<EntityId>& targets, Point2D pick,
                                  bool edge_extend);

// Lengthens the target at its start (extend_start) or its end to the nearest boundary it meets
// ahead, more than 1e-6 on: a line or polyline end straight on, an arc or arc-ended polyline
// along its circle, an elliptical arc along its ellipse, a spline by a straight piece along its
// end tangent (the curve before it unchanged, knots kept consistent), a ray backwards from its
// origin. The record keeps its id, header and place. None on success.
std::optional<ExtendError> extend_entity(core::Document& doc, const EntityId& target,
                                         const std::vector<EntityId>& boundaries, bool extend_start,
                                         bool edge_extend);

// Offset copies (geom::offset_curve) of the listed entities that exist and are off locked
// layers, added with new ids; answers the ids in input order.
std::vector<EntityId> offset_entity(core::Document& doc, const std::vector<EntityId>& ids,
                                    double distance, Point2D side);

enum class LengthenMode { Delta, Percent, Total };

// Sets the size of an open curve at its end (at_end) or start: a line's or polyline's or
// spline's or elliptical arc's length, an arc's sweep in radians (at most a full turn). A larger
// size prolongs the end piece (straight on, along its circle or ellipse, a spline along its
// tangent); a smaller one cuts the curve back. False, changing nothing, for a missing entity, a
// locked layer, a closed or unsupported kind, or a new size of zero or less.
bool lengthen_entity(core::Document& doc, const EntityId& id, LengthenMode mode, double value,
                     bool at_end);

using BreakPieces = std::variant<std::vector<core::Entity>, core::BreakError>;

// The pieces that replace the entity when it is cut at the point; the document is not changed.
// A closed polyline or spline opens at the point into one piece; a circle or whole ellipse
// cannot be cut at one point (UnsupportedEntityType "CIRCLE" or "Ellipse").
BreakPieces break_entity_at(const core::Document& doc, const EntityId& id, Point2D point);

// The pieces left when the stretch from the first to the second point is taken out (on a circle
// or whole ellipse the counter-clockwise stretch, on a closed polyline or spline the stretch in
// the direction of its vertices); equal points on an open curve cut it there.
BreakPieces break_entity_between(const core::Document& doc, const EntityId& id, Point2D first,
                                 Point2D second);

// Breaks the entity at `first`, or between `first` and `second`, inside a transaction: the first
// piece takes the entity's place (same id and handle) and the others are added with new ids;
// answers the pieces' ids, the entity's own first.
std::variant<std::vector<EntityId>, core::BreakError> apply_break(core::Document& doc,
                                                                  const EntityId& id, Point2D first,
                                                                  std::optional<Point2D> second);

// Joins lines, arcs and polylines (a closed one with its closing piece) whose ends meet within
// 1e-6 into one polyline, growing the chain at both ends; the chain closes when its ends meet.
// The sources are erased; the polyline takes the first joined entity's header and a new id.
// Several objects of which none meets another give none and change nothing; one object alone
// becomes a polyline.
std::optional<EntityId> join_entities(core::Document& doc, const std::vector<EntityId>& ids);

}  // namespace cad::edit
