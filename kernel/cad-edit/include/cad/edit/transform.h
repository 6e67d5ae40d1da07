// Similarity maps of the plane (move, rotate, uniform scale, mirror and their products) applied
// to records of every kind, and the document operations built on them: move, copy, rotate,
// scale, mirror, align, stretch and the rectangular and polar arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/document_errors.h"
#include "cad/core/entity.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/geometry.h"

namespace cad::edit {

using core::EntityId;
using core::Point2D;

// p -> M·p + t with M = k·R(θ) or k·R(θ)·F, F the reflection in the x axis.
struct PlaneMap {
    double m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0;
    double tx = 0.0, ty = 0.0;
    // Kept exactly as built, so that a turn by a typed angle adds exactly that angle.
    double turn = 0.0;
    double factor = 1.0;
    bool mirror = false;

    static PlaneMap translation(Point2D d);
    static PlaneMap rotation(Point2D base, double angle);
    // A negative factor is a half turn about the base scaled by |f|; none when |f| < 1e-12.
    static std::optional<PlaneMap> scaling(Point2D base, double factor);
    // Reflection in the line through p1 and p2; none when they coincide (squared distance below
    // 1e-20).
    static std::optional<PlaneMap> mirroring(Point2D p1, Point2D p2);
    // s1 -> t1, the direction and length of s2 - s1 onto those of t2 - t1.
    static std::optional<PlaneMap> alignment(Point2D s1, Point2D s2, Point2D t1, Point2D t2);

    Point2D apply(Point2D p) const {
        return {m00 * p.x + m01 * p.y + tx, m10 * p.x + m11 * p.y + ty};
    }
    Point2D apply_vector(Point2D v) const { return {m00 * v.x + m01 * v.y, m10 * v.x + m11 * v.y}; }
    // The direction angle a maps to.
    double map_angle(double a) const { return mirror ? turn - a : a + turn; }
    // The same map as a matrix of the record transforms (z unchanged).
    core::Matrix4 matrix() const;
};

// How a mirrored single-line text, attribute or attribute definition comes out: mirrored like
// the geometry (backwards), or kept readable in the mirrored place (MIRRTEXT 0). Paragraph text
// always stays readable.
enum class TextMirror { Mirrored, Readable };

// MIRRTEXT 0 gives Readable, anything else (and no value) Mirrored.
TextMirror text_mirror_of(const core::Document& doc);

// Maps every point, vector, angle and size of the record; z values stay. Arcs and elliptical arcs
// keep running counter-clockwise, polyline bulges change sign under a mirror, block references
// and texts keep a right-handed frame by a sign on their x scale or width factor.
void transform_record(core::Entity& entity, const PlaneMap& map,
                      TextMirror texts = TextMirror::Mirrored);

// A map with the matrix and traits the store's record transform reads, worked out once for an
// edit of many records rather than once per record (an angle and two lengths each time).
struct PreparedPlaneMap {
    explicit PreparedPlaneMap(const PlaneMap& plane)
        : map(plane), matrix(plane.matrix()), traits(core::transform_traits(matrix)) {}
    PlaneMap map;
    core::Matrix4 matrix;
    core::TransformTraits traits;
};
// transform_record under a prepared map: the same record, bit for bit.
void transform_record(core::Entity& entity, const PreparedPlaneMap& map,
                      TextMirror texts = TextMirror::Mirrored);

// Whether the entity's layer record is locked (a layer id no record carries is not).
bool on_locked_layer(const core::Document& doc, const core::Entity& entity);

// Whether every number of the map is finite.
bool map_is_finite(const PlaneMap& map);
// Whether the map is not finite or carries one of the listed records (those that exist, off
// locked layers, finite before) to a place or size beyond the finite numbers: such an edit is
// refused whole, and the move, copy, rotate, scale, mirror and align below change nothing.
bool transform_leaves_range(const core::Document& doc, const std::vector<EntityId>& ids,
                            const PlaneMap& map);

// Whether an edit still judges its records against transform_leaves_range, or its caller has
// judged the whole selection before (a command working through it in slices judges it once, not
// once more per slice).
enum class RangeCheck { Judge, Judged };

// The listed entities that exist and are not on locked layers, changed in place and re-indexed;
// answers their ids in the order given.
std::vector<EntityId> transform_entities(core::Document& doc, const std::vector<EntityId>& ids,
                                         const PlaneMap& map, RangeCheck check = RangeCheck::Judge);
std::vector<EntityId> move_entities(core::Document& doc, const std::vector<EntityId>& ids,
                                    Point2D from, Point2D to, RangeCheck check = RangeCheck::Judge);
std::vector<EntityId> rotate_entities(core::Document& doc, const std::vector<EntityId>& ids,
                                      Point2D base, double angle,
                                      RangeCheck check = RangeCheck::Judge);
// Empty for a factor of magnitude below 1e-12 (nothing changes).
std::vector<EntityId> scale_entities(core::Document& doc, const std::vector<EntityId>& ids,
                                     Point2D base, double factor,
                                     RangeCheck check = RangeCheck::Judge);

// Copies of the listed entities (those that exist, off locked layers) moved by to - from, added
// with new ids; answers the new ids.
std::vector<EntityId> copy_entities(core::Document& doc, const std::vector<EntityId>& ids,
                                    Point2D from, Point2D to, RangeCheck check = RangeCheck::Judge);

// Mirrored copies added with new ids (texts after MIRRTEXT); without keep_source the sources are
// removed. Empty when p1 and p2 coincide.
std::vector<EntityId> mirror_entities(core::Document& doc, const std::vector<EntityId>& ids,
                                      Point2D p1, Point2D p2, bool keep_source,
                                      RangeCheck check = RangeCheck::Judge);

// Moves, turns and scales the listed entities in place so that s1 lands on t1 and s2 - s1
// becomes t2 - t1, inside a transaction. Fails with "Invalid input: Source points are degenerate
// (coincident)" or "... Destination points ..." (the source test first).
std::variant<std::vector<EntityId>, core::DocumentError> align_entities(
    core::Document& doc, const std::vector<EntityId>& ids, Point2D s1, Point2D s2, Point2D t1,
    Point2D t2);

// Moves by the displacement exactly the defining points that lie inside the box (edges
// included): line ends, polyline vertices (bulges kept), spline control points, the points of
// hatches, solids, multilines and dimensions; arcs, circles, ellipses, texts, blocks, points and
// the other kinds move whole when their defining point (centre, insertion) is inside, and an
// arc with one end inside keeps its other end and its bulge. Answers the ids changed.
std::vector<EntityId> stretch_entities(core::Document& doc, const std::vector<EntityId>& ids,
                                       Point2D box_min, Point2D box_max, Point2D displacement);

// The most entities one edit makes (array copies, divide and measure marks): the count is
// checked before anything is made, so that an edit past it is refused whole, in bounded time
// and memory.
inline constexpr std::uint64_t kMaxNewEntities = 100000;

// The copies a rectangular array makes: every cell but the source's own.
inline std::uint64_t rectangular_array_copies(std::uint32_t rows, std::uint32_t columns) {
    return rows == 0 || columns == 0 ? 0 : std::uint64_t{rows} * columns - 1;
}

// Copies of the source on a grid: rows along y, columns along x, made row by row, the source's
// own cell (0, 0) left out. Errors: "Source entity not found", "Array dimensions must be at
// least 1x1", and, before anything is made, more copies than kMaxNewEntities or a far corner
// beyond the finite numbers.
std::variant<std::vector<EntityId>, std::string> array_rectangular(
    core::Document& doc, const EntityId& source, std::uint32_t rows, std::uint32_t columns,
    double row_spacing, double column_spacing);

// count - 1 copies placed round the centre at k·(total angle / count), k = 1 … count - 1: turned
// with the placement when rotate_items is set, otherwise moved without turning so that the
// source's reference point (insertion point, centre, or the middle of its box) lands on its
// place. Errors: "Source entity not found", "Polar array must have at least 2 items".
std::variant<std::vector<EntityId>, std::string> array_polar(core::Document& doc,
                                                             const EntityId& source,
                                                             std::uint32_t count,
                                                             double total_angle, Point2D center,
                                                             bool rotate_items);

// The point an array without turning keeps in place of each copy.
Point2D reference_point(const core::Entity& entity);

}  // namespace cad::edit
