// Display items of the records kept as their file gave them (TRACE, LEADER) that the drawing
// shows although the kernel does not model their kinds.
#pragma once

#include <functional>
#include <vector>

#include "cad/render/drawing_context.h"
#include "cad/render/entity_json.h"

namespace cad::render {

// Hands the sink the items of the kept records of the shown space (model space, or the current
// paper layout) that have a picture, in file order; their ids are "kept-{handle}", and
// "kept-{handle}-{n}" for the further parts (a leader's arrowhead, a polygon's outlines).
void emit_foreign_items(const DrawingContext& ctx, DisplayItem& item, ItemSink& sink);

// Hands `out` each entity the kept records of the shown space are drawn as, so that the
// drawing's extents take them in too.
void visit_foreign_entities(const DrawingContext& ctx,
                            const std::function<void(const core::Entity&)>& out);

// The same for the kept model-space records seen through a viewport: placed on the paper by
// its map, those on its frozen layers left out.
void emit_foreign_viewport_items(const DrawingContext& ctx, const core::Matrix4& model_to_paper,
                                 const std::vector<core::LayerId>& frozen, DisplayItem& item,
                                 ItemSink& sink);

}  // namespace cad::render
