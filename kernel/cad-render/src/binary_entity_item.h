// The item encoding of the binary display list written straight from an entity record, for the
// kinds whose items it can spell without building them.
#pragma once

#include <algorithm>
#include <vector>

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

// Room for `more` floats in a list's float block and the few a record adds after them (its
// lineweight, scale and dash pattern): a polyline of millions of vertices makes the block grow
// once instead of copying it at every doubling, while many small items still grow it
// geometrically.
inline void reserve_floats(std::vector<double>& out, std::size_t more) {
    constexpr std::size_t kRecordTail = 64;
    const std::size_t need = out.size() + more;
    if (need > out.capacity()) out.reserve(std::max(need + kRecordTail, 2 * out.capacity()));
}

}  // namespace cad::render
