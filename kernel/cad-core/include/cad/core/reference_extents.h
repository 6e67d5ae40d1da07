// The box under which the store files a record, taking in what it draws from blocks: a block
// reference (with its array cells, attributes and nested references), a dimension's picture
// block and a multileader's block content. Without the blocks a reference is only a point.
#pragma once

#include <functional>

#include "cad/core/change_record.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::core {

// Nested references deeper than this are not followed (a definition cycle stops here too).
inline constexpr int kMaxReferenceDepth = 16;

// The record's own box (entity_bounds), widened by everything it draws from block definitions.
Bounds entity_index_box(const Document& doc, const Entity& entity);

// Calls `visit` with each visible member the reference draws, as a copy placed in the drawing:
// every array cell, nested references passed on whole (the callee may place them in turn with
// `depth + 1`). Nothing for a missing definition or past kMaxReferenceDepth.
void for_each_placed_member(const Document& doc, const BlockEntity& reference, int depth,
                            const std::function<void(const Entity&, int depth)>& visit);

// Files every record that draws a block again: after block definitions or their members
// changed, and after a drawing was read.
void reindex_block_users(Document& doc);

// After one undo step was made, undone or redone: files the block users again when the step
// touched a block definition or an entity one of them holds.
void reindex_block_users_after(Document& doc, const UndoStep& step);

}  // namespace cad::core
