// The store's index of entity boxes for rectangle queries: a tree of the entity table's slots
// (packed in one go, with an R*-tree for what is filed after), keyed by the box the table files
// beside each record, so that each box is held once. Only the entity store changes it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "cad/core/entity_table.h"
#include "cad/core/geometry.h"

namespace cad::core {

class SpatialIndex {
public:
    using Slot = EntityTable::Slot;

    SpatialIndex();
    ~SpatialIndex();
    // A copy starts without a tree and builds one from its own table's boxes when first asked:
    // the tree refers to the boxes of the table it was built for.
    SpatialIndex(const SpatialIndex& other);
    SpatialIndex& operator=(const SpatialIndex& other);
    SpatialIndex(SpatialIndex&&) noexcept;
    SpatialIndex& operator=(SpatialIndex&&) noexcept;

    // Files the record in that slot under the box (the table's filed box for the slot), taking
    // out the box filed before. A box with a coordinate that is not finite, or an empty box, is
    // filed as IndexBox::none() and kept out of the tree: no rectangle meets it.
    void file(EntityTable& table, Slot slot, const Bounds& box);
    // The same under a box already rounded for the index (one kept with a parked record).
    void file(EntityTable& table, Slot slot, const IndexBox& box);
    // That many files and unfiles are about to come (a whole drawing moved, copied or taken
    // back): when they would end in a packing anyway, the tree is let go now, rather than after
    // the first of them went into the R*-tree one by one.
    void expect_changes(std::size_t count);
    // Takes the slot out, before its record leaves the table.
    void unfile(EntityTable& table, Slot slot);
    // Takes the slot out, before its record is parked, and leaves its filed box with the table
    // for the parked record (EntityTable::park).
    void park(EntityTable& table, Slot slot);
    void clear();
    // Builds the tree now from the boxes filed so far, instead of at the first query: a reader
    // calls it once the drawing is complete, so that the first pick does not wait for it.
    void pack(const EntityTable& table) const;

    // Slots whose filed box meets the rectangle [x1, x2] x [y1, y2] (corners in any order;
    // touching edges meet), in the tree's own order.
    void query(const EntityTable& table, double x1, double y1, double x2, double y2,
               std::vector<Slot>& out) const;

    // Whether the rectangle (corners in any order) holds every box in the tree: every slot the
    // tree holds then meets it, which a caller may read from the table in slot order instead.
    bool holds_whole_tree(const EntityTable& table, double x1, double y1, double x2,
                          double y2) const;

    // How many boxes the tree holds (those that can be filed).
    std::size_t tree_size(const EntityTable& table) const;

    // The tree follows from the boxes, which the entity table compares with its records.
    bool operator==(const SpatialIndex&) const { return true; }

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

}  // namespace cad::core
