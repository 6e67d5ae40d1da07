// Items an entity shows beside its own item: a multileader's block content, and the element
// lines and end caps of a multiline whose style draws more than plain parallel lines.
#pragma once

#include <vector>

#include "cad/core/entity.h"
#include "cad/core/geometry.h"
#include "cad/render/drawing_context.h"
#include "cad/render/entity_json.h"

namespace cad::render {

// The distances of a multiline's element lines from its path (left positive), in the style's
// element order, scale and justification applied; a style missing from the table draws as the
// standard two lines.
std::vector<double> mline_element_offsets(const core::Document& doc, const core::MlineEntity& e);

// True when the multiline is drawn by its part items alone: its own item then lists no offsets.
bool mline_drawn_by_parts(const core::Document& doc, const core::MlineEntity& e);

// True when the entity shows items beyond its own. A change of such an entity replaces them
// all: they carry its id as "insert_id", as a block reference's items do.
bool has_part_items(const DrawingContext& ctx, const core::Entity& e);

// Hands the sink those items, placed by `map` (the identity outside viewports). Their ids are
// the entity's id, ':' and the part's number.
void emit_part_items(const DrawingContext& ctx, const core::Entity& e, const core::Matrix4& map,
                     ItemSink& sink);

}  // namespace cad::render
