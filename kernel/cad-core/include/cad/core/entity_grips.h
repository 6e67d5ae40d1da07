// Grips: the editable points of an entity, per kind, and the grip edit that drags one of them
// in one of the five grip modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cad/core/entity.h"

namespace cad::core {

struct Grip {
    double x = 0.0;
    double y = 0.0;
    // "endpoint", "midpoint", "center", "quadrant", "vertex", "node", "insertion", "control",
    // "direction", "definition" or "text".
    const char* type = "";
};

// The grips of the entity in a fixed order per kind; kinds without points of their own have one
// grip at the centre of their box (none when the box is empty).
std::vector<Grip> entity_grips(const Entity& entity);

enum class GripMode : std::uint8_t { Stretch, Move, Rotate, Scale, Mirror };

// Drags grip `index` to (x, y). Stretch moves the grip's own point (grips that stand for the
// whole entity move it); Move translates by the drag; Rotate, Scale and Mirror work about the
// grip with the drag as angle, factor and mirror line. Answers why nothing was done, or none.
std::optional<std::string_view> grip_edit(Entity& entity, std::size_t index, GripMode mode,
                                          double x, double y);

}  // namespace cad::core
