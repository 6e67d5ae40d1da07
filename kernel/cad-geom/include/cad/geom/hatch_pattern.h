// The built-in hatch patterns and the pattern lines of a hatch: each line family repeated at its
// offset across the hatch's loops and cut to their even-odd inside, dashes included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/entity.h"
#include "cad/geom/primitives.h"

namespace cad::geom {

// Families of a built-in pattern at scale 1 and angle 0 (the name is matched upper-cased);
// none for an unknown name; an empty list for "SOLID". Offsets are in drawing coordinates, as a
// file stores them: the step from one line of the family to the next.
std::optional<std::vector<core::PatternLineDef>> hatch_pattern_lines(std::string_view name);

// Names of the built-in patterns, "SOLID" first.
const std::vector<std::string>& hatch_pattern_names();

// The families of a built-in pattern scaled and turned as a hatch stores them (base points,
// offsets and dashes scaled, everything turned by `angle` radians); `cross` adds every family
// again a quarter turn further. None for an unknown name.
std::optional<std::vector<core::PatternLineDef>> scaled_pattern_lines(std::string_view name,
                                                                      double scale, double angle,
                                                                      bool cross = false);

// How many pattern lines a hatch would cut, over all families and loops, before any is cut.
// Lines that cannot be counted (degenerate offsets) count as none.
double estimated_pattern_lines(const std::vector<std::vector<Point2D>>& loops,
                               const std::vector<core::PatternLineDef>& defs);

inline constexpr std::size_t kMaxPatternLines = 200000;
inline constexpr std::size_t kMaxPatternPieces = 2000000;

struct PatternFill {
    std::vector<Segment> pieces;
    // The fill would need more than the bounds allow: no pieces are given.
    bool too_dense = false;
};

// The pieces of every pattern line of a hatch, in the order family, line, piece along it. The
// families are the hatch's own `pattern_defs` (already scaled and turned, as files store them),
// else the built-in pattern of its name scaled and turned by the hatch's scale and angle. All
// loops together bound the fill by the even-odd rule, so islands stay empty. A fill that would
// need more than `max_lines` lines or `max_pieces` pieces gives none and says so.
PatternFill hatch_fill_segments(const core::Hatch& hatch, std::size_t max_lines = kMaxPatternLines,
                                std::size_t max_pieces = kMaxPatternPieces);

// The same for loops and families given directly.
PatternFill pattern_fill(const std::vector<std::vector<Point2D>>& loops,
                         const std::vector<core::PatternLineDef>& defs,
                         std::size_t max_lines = kMaxPatternLines,
                         std::size_t max_pieces = kMaxPatternPieces);

// A hatch's loops in the plane (z dropped), and loops as a hatch stores them (z = 0, loops of
// fewer than 3 points left out).
std::vector<std::vector<Point2D>> hatch_loops(const core::Hatch& hatch);
std::vector<std::vector<core::Point3D>> hatch_boundaries(
    const std::vector<std::vector<Point2D>>& loops);

// Even-odd inside test over a set of loops.
bool inside_loops(const std::vector<std::vector<Point2D>>& loops, Point2D p);

// How deep each loop is nested: the number of other loops (of at least 3 points) around its
// first point. The outer boundary has depth 0, its islands 1, islands inside those 2, and so on.
std::vector<std::size_t> loop_depths(const std::vector<std::vector<core::Point3D>>& loops);

}  // namespace cad::geom
