// Object picking shared by the curve-editing commands (OFFSET, TRIM, EXTEND, BREAK, LENGTHEN,
// JOIN): the curve nearest a click, the curves a fence line crosses, and pre-selected ids.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/geometry.h"
#include "cad/core/ids.h"

namespace cad::cmd {

// Clicks that pick an object to trim, extend or break must land this close to its curve, in
// drawing units.
inline constexpr double kCurvePickDistance = 2.0;

// The shown curve (line, ray, construction line, circle, arc, ellipse, polyline, spline) nearest
// the point within `tolerance`, leaving out `exclude`; the earlier one wins a tie.
std::optional<cad::core::EntityId> pick_nearest_curve(
    const cad::core::Document& doc, cad::core::Point2D at,
    const std::vector<cad::core::EntityId>& exclude = {}, double tolerance = kCurvePickDistance);

// A shown curve that the fence from `a` to `b` crosses, with the first crossing along the fence.
struct FenceHit {
    cad::core::EntityId id;
    cad::core::Point2D point;
};
// Every such curve not in `exclude`, in drawing order.
std::vector<FenceHit> fence_crossings(const cad::core::Document& doc, cad::core::Point2D a,
                                      cad::core::Point2D b,
                                      const std::vector<cad::core::EntityId>& exclude = {});

// The ids of a "sel:" argument text (separated by spaces, commas or semicolons); none when the
// text does not start with "sel:".
std::optional<std::vector<cad::core::EntityId>> selection_argument(std::string_view text);

// Appends the id unless it is there already; answers whether it was appended.
bool append_unique(std::vector<cad::core::EntityId>& ids, const cad::core::EntityId& id);

}  // namespace cad::cmd
