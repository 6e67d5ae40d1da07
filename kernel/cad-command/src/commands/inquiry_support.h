// Steps shared by the measuring and inquiry commands (DIVIDE, MEASURE, MEASUREGEOM, AREA, LIST):
// picking by box, the area of closed records, and the ids of a pre-selection argument.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/ids.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

// Among the entities whose box, widened by `widen` on every side, holds (x, y) and that `accept`
// takes, the one whose box centre is nearest; the earlier in drawing order on equal distance.
std::optional<core::EntityId> nearest_by_box(
    const core::Document& doc, double x, double y, double widen,
    const std::function<bool(const core::Entity&)>& accept = {});

// The enclosed area of a closed record: circle, closed polyline of at least three vertices
// (its bulged segments included), whole ellipse, hatch (first loop less the later ones), wipeout.
// None for every other record.
std::optional<double> entity_area(const core::Entity& entity);

// The length of a polyline: 3D chords of its straight segments, arc lengths of its bulged ones,
// the closing segment when closed; 0 with fewer than two vertices.
double polyline_length(const core::Polyline& polyline);

// The ids of an argument text: an optional leading "sel:", then pieces separated by blanks,
// commas and semicolons; pieces that are no id are skipped.
std::vector<core::EntityId> argument_ids(std::string_view text);

}  // namespace cad::cmd
