// The box under which the store files a record, taking in what it draws from blocks: a block
// reference (with its array cells, attributes and nested references), a dimension's picture
// block and a multileader's block content. Without the blocks a reference is only a point.
#pragma once

#include <cstdint>
#include <functional>

#include <optional>
#include "cad/core/change_record.h"

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/geometry.h"

namespace cad::core {

// Nested references deeper than this are not followed (a definition cycle stops here too).
inline constexpr int kMaxReferenceDepth = 16;

// The record's own box (entity_bounds), widened by everything it draws from block definitions.
Bounds entity_index_box(const Document& doc, const Entity& entity);
// Whether the record draws from block definitions: a reference, a dimension with its picture
// block, a multileader with block content.
bool draws_from_blocks(const Entity& entity);
// The same for a record that draws nothing from block definitions, which the record alone
// decides (so it may be worked out on any thread); none for one that does.
std::optional<Bounds> entity_index_box_alone(const Entity& entity);

// Walks over what references place (picking, crossing selection) place at most this many members
// in all, as the display lists expand at most this many items: nested references or arrays that
// place billions of copies then answer in bounded time, with what fitted.
inline constexpr std::uint64_t kPlacementBudget = 500000;

// One walk's share of kPlacementBudget, passed down through nested references.
class PlacementBudget {
public:
    bool spend() {
        if (stopped_) return false;
        if (left_ == 0) {
            cut_ = true;
            return false;
        }
        --left_;
        return true;
    }
    // Some member was left unplaced for want of budget.
    bool cut() const { return cut_; }
    // The walk has its answer: nothing more is placed.
    void stop() { stopped_ = true; }
    bool over() const { return cut_ || stopped_; }

private:
    std::uint64_t left_ = kPlacementBudget;
    bool cut_ = false;
    bool stopped_ = false;
};

// Calls `visit` with each visible member the reference draws, as a copy placed in the drawing:
// every array cell, nested references passed on whole (the callee may place them in turn with
// `depth + 1`). Nothing for a missing definition or past kMaxReferenceDepth. With `region`, only
// members whose placed box meets it are placed, and array cells wholly outside it are skipped
// without being visited, so a walk near one cell of a huge array costs one row, not the array.
// Each member placed spends one unit of `budget`; the walk stops when none is left. Answers
// whether the reference draws anything at all, placed here or not.
bool for_each_placed_member(const Document& doc, const BlockEntity& reference, int depth,
                            PlacementBudget& budget,
                            const std::function<void(const Entity&, int depth)>& visit,
                            const Bounds* region = nullptr);

// Files every record that draws a block again: after block definitions or their members
// changed, and after a drawing was read.
void reindex_block_users(Document& doc);

// After one undo step was made, undone or redone: files the block users again when the step
// touched a block definition or an entity one of them holds.
void reindex_block_users_after(Document& doc, const UndoStep& step);

}  // namespace cad::core
