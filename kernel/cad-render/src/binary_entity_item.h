// The item encoding of the binary display list written straight from an entity record, for the
// kinds whose items it can spell without building them.
#pragma once

#include "cad/core/entity.h"
#include "cad/render/binary_display_list.h"
#include "cad/render/drawing_context.h"
#include "cad/render/entity_json.h"

namespace cad::render {

// Writes the record BinaryListWriter::add_item would write for the entity's item (with what
// `member` adds, when a block reference shows it), byte for byte, and answers true; answers
// false and writes nothing for an entity whose item carries keys not written here.
bool write_entity_item(const DrawingContext& ctx, const core::Entity& entity,
                       const ReferenceMember* member, BinaryListWriter& writer);

}  // namespace cad::render
