// Draw order and property matching: moving entities to the front or back of the drawing order
// or next to a reference, and copying one entity's display properties onto others.
#pragma once

#include <optional>
#include <vector>

#include "cad/core/document.h"

namespace cad::edit {

enum class DrawOrderKind { Front, Back, Above, Under };

struct DrawOrderRequest {
    DrawOrderKind kind = DrawOrderKind::Front;
    std::optional<core::EntityId> reference;  // Above, Under
};

// Front: the selection drawn last, in selection order; Back: drawn first, the last selected
// first. Above / Under: the selection placed just after / before the reference, which keeps its
// place (a selected reference is passed over). Ids not stored are passed over; nothing changes
// when the reference is not stored. Answers the number of entities placed.
std::size_t reorder_entities(core::Document& doc, const std::vector<core::EntityId>& ids,
                             const DrawOrderRequest& request);

// Copies layer, colour, linetype and lineweight of the source onto each target that exists and
// is not on a locked layer (a text target of a text source also takes height, style, width
// factor, oblique angle and alignment); answers the ids changed. Nothing when the source is
// missing.
std::vector<core::EntityId> match_properties(core::Document& doc, const core::EntityId& source,
                                             const std::vector<core::EntityId>& targets);

}  // namespace cad::edit
