// The R*-tree behind the spatial index: Boost.Geometry with at most 6 and at least 3 children
// and 2 entries reinserted on overflow. Its values are slots of the entity table, their boxes read
// from the table. While the tree is empty nothing is inserted one at a time: it is packed from
// the table's boxes in one go when it is first needed, since a drawing being read files hundreds
// of thousands of boxes, which one insertion at a time would spend most of its time on.
#include "cad/core/spatial_index.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// GCC 12 reports false out-of-bounds and uninitialised accesses inside Boost's R*-tree node
// arrays once they are inlined here; the accesses stay within the nodes' static storage.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/register/box.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "cad/core/page_run.h"

BOOST_GEOMETRY_REGISTER_BOX_2D_4VALUES(cad::core::IndexBox,
                                       boost::geometry::model::d2::point_xy<double>, min_x, min_y,
                                       max_x, max_y)

namespace cad::core {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// Named rather than anonymous: the tree that uses them is a member of an exported class.
namespace spatial_index_nodes {

// The tree's nodes, all of one size, carved from runs that grow with the tree. A drawing being
// read packs tens of thousands of nodes at once: one allocation each, every one faulting in its
// own pages, cost more than building the tree; freed nodes are kept for the next ones.
class SpatialNodePool {
public:
    SpatialNodePool() = default;
    SpatialNodePool(const SpatialNodePool&) = delete;
    SpatialNodePool& operator=(const SpatialNodePool&) = delete;

    // Whether blocks of `bytes` come from the pool: those of the first size asked for.
    bool serves(std::size_t bytes, std::size_t align) {
        if (block_ == 0 && align <= kAlign) block_ = round_up(std::max(bytes, sizeof(void*)));
        return align <= kAlign && round_up(std::max(bytes, sizeof(void*))) == block_;
    }
    void* take() {
        if (free_) {
            FreeBlock* b = free_;
            free_ = b->next;
            return b;
        }
        if (next_ == end_) grow();
        void* p = next_;
        next_ += block_;
        return p;
    }
    void give(void* p) { free_ = new (p) FreeBlock{free_}; }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kFirstRunBytes = std::size_t{64} << 10;
    static constexpr std::size_t kLargestRunBytes = std::size_t{32} << 20;
    struct FreeBlock {
        FreeBlock* next;
    };
    static std::size_t round_up(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

    void grow() {
        // Each run as large as all before it, so a tree of n nodes takes O(log n) runs.
        const std::size_t bytes =
            runs_.empty() ? kFirstRunBytes : std::min(held_, kLargestRunBytes);
        PageRun& run = runs_.emplace_back(std::max(bytes, block_), kAlign);
        held_ += run.size();
        next_ = static_cast<char*>(run.data());
        end_ = next_ + run.size() / block_ * block_;
    }

    std::size_t block_ = 0;
    FreeBlock* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t held_ = 0;
    std::vector<PageRun> runs_;
};

// Hands the tree's single nodes to a pool that outlives the tree; anything else (arrays, other
// sizes) goes to operator new.
template <typename T>
class SpatialNodeAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    template <typename U>
    struct rebind {
        using other = SpatialNodeAllocator<U>;
    };

    explicit SpatialNodeAllocator(SpatialNodePool* pool) : pool_(pool) {}
    template <typename U>
    SpatialNodeAllocator(const SpatialNodeAllocator<U>& o) : pool_(o.pool()) {}  // NOLINT

    T* allocate(std::size_t n) {
        if (n == 1 && pool_->serves(sizeof(T), alignof(T))) return static_cast<T*>(pool_->take());
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignof(T)}));
    }
    void deallocate(T* p, std::size_t n) {
        if (n == 1 && pool_->serves(sizeof(T), alignof(T))) {
            pool_->give(p);
            return;
        }
        ::operator delete (p, std::align_val_t{alignof(T)});
    }
    SpatialNodePool* pool() const { return pool_; }
    template <typename U>
    bool operator==(const SpatialNodeAllocator<U>& o) const {
        return pool_ == o.pool();
    }

private:
    SpatialNodePool* pool_;
};

}  // namespace spatial_index_nodes

struct SpatialIndex::Tree {
    // The box of a slot, from the table the tree was last bound to.
    struct SlotBox {
        using result_type = const IndexBox&;
        const Tree* tree = nullptr;
        result_type operator()(Slot s) const { return (*tree->boxes)[s]; }
    };
    using Params = bgi::rstar<6, 3, 2>;
    using Allocator = spatial_index_nodes::SpatialNodeAllocator<Slot>;
    using RTree = bgi::rtree<Slot, Params, SlotBox, bgi::equal_to<Slot>, Allocator>;

    Tree() : rtree(Params(), SlotBox{this}, bgi::equal_to<Slot>(), Allocator(&pool)) {}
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
        rtree = RTree(slots.begin(), slots.end(), Params(), SlotBox{this}, bgi::equal_to<Slot>(),
                      Allocator(&pool));
        built = true;
    }

    // Once the tree is empty, boxes filed after wait for the next settle.
    void forget_if_empty() {
        if (rtree.empty()) built = false;
    }

    const std::vector<IndexBox>* boxes = nullptr;
    // Before the tree, so that it goes after the tree's nodes.
    spatial_index_nodes::SpatialNodePool pool;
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
