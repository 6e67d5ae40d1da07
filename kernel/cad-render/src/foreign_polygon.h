// The picture of a kept MPOLYGON record: a filled (or patterned) area bounded by its loops, with
// the loops themselves drawn as its outline.
#pragma once

#include <optional>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/foreign_record.h"

namespace cad::render {

struct PolygonParts {
    // The area: solid in the record's fill colour (or its gradient's first colour), or its
    // pattern in the record's own colour; none when it has neither.
    std::optional<core::Hatch> fill;
    // Each loop as a closed polyline in the record's colour.
    std::vector<core::Polyline> outlines;
};

// `props` are the record's common properties (layer, colour, space) as already read.
PolygonParts mpolygon_parts(const core::ForeignEntity& f, const core::EntityProperties& props);

}  // namespace cad::render
