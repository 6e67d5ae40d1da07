// Editing one polyline in place: closing and opening, one width for every segment, dropping
// vertices on straight runs, inserting, removing and moving vertices, smoothing it with arcs or a
// spline and straightening it again, and reversing its direction. Each operation changes the
// stored record (id and header kept), answers whether it changed it, refuses entities on locked
// layers, and leaves undo to its caller. Every segment keeps its own bulge and widths unless the
// operation is about them.
#pragma once

#include <optional>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/core/ids.h"

namespace cad::edit {

// Sets the closed flag (at least two vertices).
bool close_polyline(core::Document& doc, const core::EntityId& id);
// Clears the closed flag.
bool open_polyline(core::Document& doc, const core::EntityId& id);
// Sets whether the linetype pattern runs on across vertices (on) or starts afresh at each
// vertex (off); answers whether the flag changed.
bool set_polyline_linetype_generation(core::Document& doc, const core::EntityId& id, bool on);
// Gives every segment the width w (not negative) at both ends.
bool set_polyline_width(core::Document& doc, const core::EntityId& id, double w);
// Drops every inner vertex between two straight segments that run on in one line (either
// direction); the kept vertices keep their bulges and widths.
bool reduce_polyline_vertices(core::Document& doc, const core::EntityId& id);
// Inserts a vertex at `point` after vertex `index`, splitting that segment: an arc segment is
// split into two arcs of its circle's centre, widths are shared out along the split.
bool insert_polyline_vertex(core::Document& doc, const core::EntityId& id, std::size_t index,
                            core::Point2D point);
// Removes the vertex (keeping at least two): its two segments become one straight segment from
// the incoming segment's start width to the outgoing one's end width.
bool remove_polyline_vertex(core::Document& doc, const core::EntityId& id, std::size_t index);
// Moves the vertex; its segments keep their bulges (the same sweep over the new chord).
bool move_polyline_vertex(core::Document& doc, const core::EntityId& id, std::size_t index,
                          core::Point2D point);
// Runs the polyline the other way: vertices reversed, bulges negated, widths swapped, each on
// the segment it belongs to.
bool reverse_polyline(core::Document& doc, const core::EntityId& id);
// Curve fit: every segment becomes an arc through its two vertices, turning at each vertex the
// way the neighbouring segments do, so that the curve passes smoothly through every vertex.
bool fit_polyline(core::Document& doc, const core::EntityId& id);
// Spline fit: the vertices become the control frame of a quadratic (three vertices) or cubic
// B-spline, which replaces the polyline as short straight segments from the first vertex to the
// last (round the frame when closed).
bool spline_fit_polyline(core::Document& doc, const core::EntityId& id);
// Decurve: every segment straight.
bool decurve_polyline(core::Document& doc, const core::EntityId& id);
// Joins the polyline (or line or arc) with the lines, arcs and open polylines whose ends meet it
// within 1e-6, chaining on at both ends; answers the new polyline's id.
std::optional<core::EntityId> join_polyline_neighbours(core::Document& doc,
                                                       const core::EntityId& id);

}  // namespace cad::edit
