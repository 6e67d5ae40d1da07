// The R*-tree behind the spatial index: Boost.Geometry with at most 6 and at least 3 children
// and 2 entries reinserted on overflow. Its values are slots of the entity table, their boxes read
// from the table. While the tree is empty nothing is inserted one at a time: it is packed from
// the table's boxes in one go when it is first needed, since a drawing being read files hundreds
// of thousands of boxes, which one insertion at a time would spend most of its time on.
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
#include <boost/geometry/geometries/register/box.hpp>
#include <boost/geometry/index/rtree.hpp>

BOOST_GEOMETRY_REGISTER_BOX_2D_4VALUES(cad::core::IndexBox,
                                       boost::geometry::model::d2::point_xy<double>, min_x, min_y,
                                       max_x, max_y)

namespace cad::core {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

struct SpatialIndex::Tree {
    // The box of a slot, from the table the tree was last bound to.
    struct SlotBox {
        using result_type = const IndexBox&;
        const Tree* tree = nullptr;
        result_type operator()(Slot s) const { return (*tree->boxes)[s]; }
    };
    using Params = bgi::rstar<6, 3, 2>;
    using RTree = bgi::rtree<Slot, Params, SlotBox>;

    Tree() : rtree(Params(), SlotBox{this}) {}
    // The tree's box look-up points at this Tree: never copied.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Every operation binds the tree to the table first: the table may have moved or grown
    // since the last one.
    void bind(const EntityTable& table) { boxes = &table.boxes(); }

    // Builds the tree from every filed box that can be filed, when it does not hold them yet.
    void settle(const EntityTable& table) {
        if (built) return;
        bind(table);
        std::vector<Slot> slots;
        for (Slot s = 0; s < table.slot_end(); ++s) {
            if (table.live(s) && is_indexable(table.box_at(s))) slots.push_back(s);
        }
        if (slots.empty()) return;
        rtree = RTree(slots.begin(), slots.end(), Params(), SlotBox{this});
        built = true;
    }

    // Once the tree is empty, boxes filed after wait for the next settle.
    void forget_if_empty() {
        if (rtree.empty()) built = false;
    }

    const std::vector<IndexBox>* boxes = nullptr;
    RTree rtree;
    // The tree holds every live slot whose filed box can be filed; otherwise it is empty and
    // is built at the next settle.
    bool built = false;
};

bool is_indexable(const Bounds& b) { return is_indexable(IndexBox::of(b)); }

SpatialIndex::SpatialIndex() : tree_(std::make_unique<Tree>()) {}
SpatialIndex::~SpatialIndex() = default;
SpatialIndex::SpatialIndex(const SpatialIndex&) : tree_(std::make_unique<Tree>()) {}
SpatialIndex& SpatialIndex::operator=(const SpatialIndex& other) {
    if (this != &other) tree_ = std::make_unique<Tree>();
    return *this;
}
SpatialIndex::SpatialIndex(SpatialIndex&& other) noexcept : tree_(std::move(other.tree_)) {
    other.tree_ = std::make_unique<Tree>();
}
SpatialIndex& SpatialIndex::operator=(SpatialIndex&& other) noexcept {
    if (this != &other) {
        tree_ = std::move(other.tree_);
        other.tree_ = std::make_unique<Tree>();
    }
    return *this;
}

void SpatialIndex::file(EntityTable& table, Slot slot, const Bounds& box) {
    Tree& t = *tree_;
    IndexBox& filed = table.filed_box(slot);
    if (t.built) {
        t.bind(table);
        // The filed box locates the entry, so it is taken out before the box changes.
        if (is_indexable(filed)) t.rtree.remove(slot);
        t.forget_if_empty();
    }
    filed = IndexBox::of(box);
    if (t.built && is_indexable(filed)) t.rtree.insert(slot);
}

void SpatialIndex::unfile(EntityTable& table, Slot slot) {
    Tree& t = *tree_;
    IndexBox& filed = table.filed_box(slot);
    if (t.built) {
        t.bind(table);
        if (is_indexable(filed)) t.rtree.remove(slot);
        t.forget_if_empty();
    }
    filed = IndexBox::none();
}

void SpatialIndex::pack(const EntityTable& table) const { tree_->settle(table); }

void SpatialIndex::clear() { tree_ = std::make_unique<Tree>(); }

void SpatialIndex::query(const EntityTable& table, double x1, double y1, double x2, double y2,
                         std::vector<Slot>& out) const {
    // Settling changes how entries are held, not which: the index stays the same to callers.
    // (So a const query may build the tree: the index is not for several threads at once.)
    Tree& t = *tree_;
    t.settle(table);
    if (!t.built) return;
    t.bind(table);
    const IndexBox rect{std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)};
    for (auto it = t.rtree.qbegin(bgi::intersects(rect)); it != t.rtree.qend(); ++it) {
        out.push_back(*it);
    }
}

std::size_t SpatialIndex::tree_size(const EntityTable& table) const {
    tree_->settle(table);
    return tree_->rtree.size();
}

}  // namespace cad::core
