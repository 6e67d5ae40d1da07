// The store's index of entity boxes for rectangle queries: a map id -> box and an R*-tree of
// (box, id) that always hold the same entries. Only the entity store changes it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <tsl/robin_map.h>

#include "cad/core/geometry.h"
#include "cad/core/ids.h"

namespace cad::core {

class SpatialIndex {
public:
    SpatialIndex();
    ~SpatialIndex();
    SpatialIndex(const SpatialIndex& other);
    SpatialIndex& operator=(const SpatialIndex& other);
    SpatialIndex(SpatialIndex&&) noexcept;
    SpatialIndex& operator=(SpatialIndex&&) noexcept;

    // Files the id under the box; an id already filed is taken out first. A box with a
    // coordinate that is not finite, or an empty box, is remembered but kept out of the tree:
    // no rectangle meets it.
    void insert(const EntityId& id, const Bounds& box);
    // Takes the id out; nothing happens when it is not filed.
    void remove(const EntityId& id);
    void clear();
    // Makes room for that many ids in all.
    void reserve(std::size_t count);
    // Builds the tree now from the boxes filed so far, instead of at the first query: a reader
    // calls it once the drawing is complete, so that the first pick does not wait for it.
    void pack() const;

    // Ids whose filed box meets the rectangle [x1, x2] x [y1, y2] (corners in any order;
    // touching edges meet), in the tree's own order.
    void query(double x1, double y1, double x2, double y2, std::vector<EntityId>& out) const;

    const tsl::robin_map<EntityId, Bounds>& boxes() const { return boxes_; }
    std::size_t tree_size() const;

    // Equal when the same ids are filed under the same boxes (the tree follows from them).
    bool operator==(const SpatialIndex& other) const { return boxes_ == other.boxes_; }

private:
    struct Tree;
    tsl::robin_map<EntityId, Bounds> boxes_;
    std::unique_ptr<Tree> tree_;
};

// Whether a box can be filed in the tree: finite coordinates and min <= max in x and y.
bool is_indexable(const Bounds& box);

}  // namespace cad::core
