// Display items of the records kept as their file gave them (TRACE, LEADER) that the drawing
// shows although the kernel does not model their kinds.
#pragma once

#include "cad/render/drawing_context.h"
#include "cad/render/entity_json.h"

namespace cad::render {

// Hands the sink the items of the kept model-space records that have a picture, in file order;
// their ids are "kept-{handle}" (and "-1" for a leader's arrowhead).
void emit_foreign_items(const DrawingContext& ctx, DisplayItem& item, ItemSink& sink);

}  // namespace cad::render
