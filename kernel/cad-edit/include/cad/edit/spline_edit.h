// Editing one spline in place: moving, deleting and adding control points, changing the degree,
// the weight of a control point, closing, opening and reversing. Each operation keeps the record
// valid (a knot vector of control points + degree + 1 non-decreasing values, one weight per
// control point or none) and, where it says so, the shape: adding a control point and raising the
// degree refine the curve without changing it; reversing only changes its direction. Each runs in
// a document transaction and refuses entities on locked layers; undo is left to the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/core/ids.h"

namespace cad::edit {

// Why a spline edit was refused: the kind, and the reason with the numbers it names, which the
// command layer words in the user's language inside the kind's "Invalid input: {}" and the like.
struct SplineEditError {
    enum class Kind { InvalidSelection, InvalidInput, ExecutionFailed };
    enum class Reason {
        EntityNotFound,
        NotSpline,
        LayerLocked,
        IndexOutOfRange,    // the index
        IndexOutOfRangeOf,  // the index, the number of control points
        DeleteTooFew,       // degree + 1, the degree
        DegreeOutOfRange,   // the degree asked for is outside 2..6
        DegreeTooFew,       // the degree asked for, degree + 1, the number of control points
        AddAtEnd,
        WeightNotPositive,
        AlreadyClosed,
        TooFewToClose,
        NotClosed,
        TooFewToOpen,
        JoinSelf,
        EndsApart,
        PrecisionOutOfRange,  // outside 1..99
    };
    SplineEditError() = default;
    SplineEditError(Kind kind_, Reason reason_, std::vector<std::int64_t> values_ = {})
        : kind(kind_), reason(reason_), values(std::move(values_)) {}

    Kind kind = Kind::InvalidInput;
    Reason reason = Reason::NotSpline;
    std::vector<std::int64_t> values;

    bool operator==(const SplineEditError&) const = default;
};

using SplineEditResult = std::optional<SplineEditError>;

// The control point becomes (x, y, 0).
SplineEditResult move_spline_control_point(core::Document& doc, const core::EntityId& id,
                                           std::size_t index, core::Point2D point);
// Removes the control point while more than degree + 1 remain (and one knot with it).
SplineEditResult delete_spline_control_point(core::Document& doc, const core::EntityId& id,
                                             std::size_t index);
// Sets the degree (2 to 6, fewer than the control points): raising it is exact (the curve is
// unchanged, control points are added); lowering it keeps the control points and spreads the
// knots evenly, which changes the curve.
SplineEditResult set_spline_degree(core::Document& doc, const core::EntityId& id,
                                   std::uint32_t degree);
// Adds a control point where the curve passes nearest to `near`, by inserting a knot there; the
// curve is unchanged.
SplineEditResult add_spline_control_point(core::Document& doc, const core::EntityId& id,
                                          core::Point2D near);
// Sets the weight (> 0) of the control point.
SplineEditResult set_spline_weight(core::Document& doc, const core::EntityId& id, std::size_t index,
                                   double weight);
// Closes the spline into a smooth loop round its control points; opens a closed one at its seam.
SplineEditResult close_spline(core::Document& doc, const core::EntityId& id);
SplineEditResult open_spline(core::Document& doc, const core::EntityId& id);
// Reverses the direction: same curve, parameters and control points run the other way.
SplineEditResult reverse_spline(core::Document& doc, const core::EntityId& id);
// Joins the other spline, one of whose ends meets one of this spline's ends (within 1e-6), onto
// it: both curves keep their shape, the lower degree is raised to the higher, and the joint is a
// knot of multiplicity degree. The other spline is erased.
SplineEditResult join_splines(core::Document& doc, const core::EntityId& id,
                              const core::EntityId& other);
// Replaces the spline by a polyline through points of the curve: `precision` (1 to 99) straight
// pieces per knot span. The polyline takes the spline's header and a new id; the spline is erased.
std::variant<core::EntityId, SplineEditError> spline_to_polyline(core::Document& doc,
                                                                 const core::EntityId& id,
                                                                 int precision);
// Gives the spline back an earlier record of itself (its header stays as it is now).
SplineEditResult restore_spline(core::Document& doc, const core::EntityId& id,
                                const core::Spline& earlier);
// Whether the spline's ends meet.
bool spline_is_closed(const core::Document& doc, const core::EntityId& id);

}  // namespace cad::edit
