// Entities of the drawing as LISP association lists of group codes, and the way such lists
// change or make entity records. Codes follow DXF: 0 type, 5 handle, 8 layer, 62 colour,
// 6 linetype, 10/20/30 and 11/21/31 points, 40 radius or height, 50/51 angles in degrees, 1 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/lisp/host.h"
#include "cad/lisp/value.h"

namespace cad::lisp {

using GroupPairs = std::vector<std::pair<std::int32_t, LispValue>>;

// The DXF type name of a record: LINE, CIRCLE, ARC, LWPOLYLINE, POINT, TEXT, MTEXT, INSERT, ...
std::string entity_type_name(const core::Entity& entity);

// The record's pairs: (-1 . name) (0 . type) (5 . handle) (8 . layer), colour and linetype when
// not ByLayer, then the geometry codes of its kind.
GroupPairs entity_pairs(const core::Document& doc, const core::Entity& entity);

// The elements of an input list as pairs. An element is (code . value), (code value), or, for
// the point codes 10 to 18, (code x y [z]), which gives the x, y and z codes; other elements
// are skipped.
GroupPairs input_pairs(const std::vector<LispValue>& items);

// A record of the type that a code-0 text names, with default geometry; none for a type that
// LISP cannot make.
std::optional<core::Entity> new_entity_of_type(std::string_view type);
// The same, where the record's pairs choose between kinds sharing the type (a POLYLINE is a
// mesh or a polyface mesh by its flags).
std::optional<core::Entity> new_entity_of_type(std::string_view type, const GroupPairs& pairs);

// Applies every pair with a code above 0 to the record; a later pair of a code wins, and a
// polyline takes its vertices from the 10/20/42 pairs in order when there are any.
// A colour number outside 0..256 or a linetype name the drawing does not know is refused with
// its reason, the record then partly changed.
std::optional<std::string> apply_pairs(core::Entity& entity, const GroupPairs& pairs,
                                       LispHost& host);

}  // namespace cad::lisp
