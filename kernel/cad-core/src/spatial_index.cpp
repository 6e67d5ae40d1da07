// The R*-tree behind the spatial index: Boost.Geometry with at most 6 and at least 3 children
// and 2 entries reinserted on overflow. Entries filed while the tree is empty wait in a list and
// the tree is packed from them in one go when it is first needed: a drawing being read files
// hundreds of thousands of boxes, which one insertion at a time would spend most of its time on.
#include "cad/core/spatial_index.h"

#include <cmath>
#include <utility>

// GCC 12 reports false out-of-bounds and uninitialised accesses inside Boost's R*-tree node
// arrays once they are inlined here; the accesses stay within the nodes' static storage.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace cad::core {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Entry = std::pair<BBox, EntityId>;

// Entries are the same entry when their ids are equal.
struct SameId {
    bool operator()(const Entry& a, const Entry& b) const { return a.second == b.second; }
};

BBox to_box(const Bounds& b) { return BBox(BPoint(b.min_x, b.min_y), BPoint(b.max_x, b.max_y)); }

}  // namespace

struct SpatialIndex::Tree {
    using RTree = bgi::rtree<Entry, bgi::rstar<6, 3, 2>, bgi::indexable<Entry>, SameId>;
    RTree rtree;
    // Filed but not yet in the tree. Entries only wait while the tree is empty.
    std::vector<Entry> pending;
    // An id that waits was filed again or taken out: `pending` may hold its old box, and is
    // taken afresh from the box map when the tree is packed.
    bool pending_stale = false;

    void file(const Entry& e) {
        if (rtree.empty()) {
            pending.push_back(e);
        } else {
            rtree.insert(e);
        }
    }

    // Packs the waiting entries into the (empty) tree, which also gives it full nodes.
    void settle(const tsl::robin_map<EntityId, Bounds>& boxes) {
        if (pending_stale) {
            pending_stale = false;
            pending.clear();
            for (const auto& [id, box] : boxes) {
                if (is_indexable(box)) pending.emplace_back(to_box(box), id);
            }
        }
        if (pending.empty()) return;
        rtree = RTree(pending.begin(), pending.end());
        pending.clear();
        pending.shrink_to_fit();
    }
};

bool is_indexable(const Bounds& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) &&
           std::isfinite(b.max_y) && b.min_x <= b.max_x && b.min_y <= b.max_y;
}

SpatialIndex::SpatialIndex() : tree_(std::make_unique<Tree>()) {}
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(const SpatialIndex& other)
    : boxes_(other.boxes_), tree_(std::make_unique<Tree>(*other.tree_)) {}
SpatialIndex& SpatialIndex::operator=(const SpatialIndex& other) {
    if (this != &other) {
        boxes_ = other.boxes_;
        tree_ = std::make_unique<Tree>(*other.tree_);
    }
    return *this;
}
SpatialIndex::SpatialIndex(SpatialIndex&& other) noexcept
    : boxes_(std::move(other.boxes_)), tree_(std::move(other.tree_)) {
    other.tree_ = std::make_unique<Tree>();
    other.boxes_.clear();
}
SpatialIndex& SpatialIndex::operator=(SpatialIndex&& other) noexcept {
    if (this != &other) {
        boxes_ = std::move(other.boxes_);
        tree_ = std::move(other.tree_);
        other.tree_ = std::make_unique<Tree>();
        other.boxes_.clear();
    }
    return *this;
}

void SpatialIndex::insert(const EntityId& id, const Bounds& box) {
    auto [slot, added] = boxes_.try_emplace(id, box);
    if (!added) {
        if (tree_->rtree.empty()) {
            // Still waiting for the tree (a drawing being read files its references again once
            // their blocks are complete): the waiting list is rebuilt from the map when packed,
            // instead of a tree being built only to take entries out one by one.
            slot.value() = box;
            tree_->pending_stale = true;
            return;
        }
        if (is_indexable(slot->second)) tree_->rtree.remove(Entry(to_box(slot->second), id));
        slot.value() = box;
    }
    if (is_indexable(box)) tree_->file(Entry(to_box(box), id));
}

void SpatialIndex::reserve(std::size_t count) {
    // Sized for a drawing being read: filled once, so the map may run fuller than its default;
    // the entries waiting for the tree are sized too, so that they are never copied to grow.
    boxes_.max_load_factor(0.9f);
    boxes_.reserve(count);
    if (tree_->rtree.empty()) tree_->pending.reserve(count);
}

void SpatialIndex::pack() const { tree_->settle(boxes_); }

void SpatialIndex::remove(const EntityId& id) {
    auto it = boxes_.find(id);
    if (it == boxes_.end()) return;
    if (tree_->rtree.empty()) {
        tree_->pending_stale = true;
    } else if (is_indexable(it->second)) {
        // The filed box locates the entry, so no search over all entries is needed.
        tree_->rtree.remove(Entry(to_box(it->second), id));
    }
    boxes_.erase(it);
}

void SpatialIndex::clear() {
    boxes_.clear();
    tree_->rtree.clear();
    tree_->pending.clear();
    tree_->pending_stale = false;
}

void SpatialIndex::query(double x1, double y1, double x2, double y2,
                         std::vector<EntityId>& out) const {
    // Settling changes how entries are held, not which: the index stays the same to callers.
    // (So a const query may build the tree: the index is not for several threads at once.)
    tree_->settle(boxes_);
    if (tree_->rtree.empty()) return;
    const BBox rect(BPoint(std::fmin(x1, x2), std::fmin(y1, y2)),
                    BPoint(std::fmax(x1, x2), std::fmax(y1, y2)));
    for (auto it = tree_->rtree.qbegin(bgi::intersects(rect)); it != tree_->rtree.qend(); ++it) {
        out.push_back(it->second);
    }
}

std::size_t SpatialIndex::tree_size() const {
    tree_->settle(boxes_);
    return tree_->rtree.size();
}

}  // namespace cad::core
