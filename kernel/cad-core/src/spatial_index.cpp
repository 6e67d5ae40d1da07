// The R*-tree behind the spatial index: Boost.Geometry with at most 6 and at least 3 children
// and 2 entries reinserted on overflow, one insertion at a time.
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
    bgi::rtree<Entry, bgi::rstar<6, 3, 2>, bgi::indexable<Entry>, SameId> rtree;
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
    remove(id);
    boxes_.emplace(id, box);
    if (is_indexable(box)) tree_->rtree.insert(Entry(to_box(box), id));
}

void SpatialIndex::remove(const EntityId& id) {
    auto it = boxes_.find(id);
    if (it == boxes_.end()) return;
    // The filed box locates the entry, so no search over all entries is needed.
    if (is_indexable(it->second)) tree_->rtree.remove(Entry(to_box(it->second), id));
    boxes_.erase(it);
}

void SpatialIndex::clear() {
    boxes_.clear();
    tree_->rtree.clear();
}

void SpatialIndex::query(double x1, double y1, double x2, double y2,
                         std::vector<EntityId>& out) const {
    if (tree_->rtree.empty()) return;
    const BBox rect(BPoint(std::fmin(x1, x2), std::fmin(y1, y2)),
                    BPoint(std::fmax(x1, x2), std::fmax(y1, y2)));
    for (auto it = tree_->rtree.qbegin(bgi::intersects(rect)); it != tree_->rtree.qend(); ++it) {
        out.push_back(it->second);
    }
}

std::size_t SpatialIndex::tree_size() const { return tree_->rtree.size(); }

}  // namespace cad::core
