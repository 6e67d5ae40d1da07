// The tree behind the spatial index, in two parts. A packed part is built from the table's boxes
// in one go when the index is first needed: the slots in Hilbert order of their box centres and
// the boxes of their groups, level by level, in flat arrays. A drawing being read files hundreds
// of thousands of boxes; one insertion at a time would spend most of the read on them, and a
// pointer tree of them takes ten times the memory of the flat one. Boxes filed after that go to
// an R*-tree (Boost.Geometry, at most 6 and at least 3 children, 2 entries reinserted on
// overflow); the packed part only forgets the slots they leave. Values of both are slots of the
// entity table, their boxes read from the table.
#include "cad/core/spatial_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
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

namespace cad::core::spatial_index_packing {

// A query's rectangle, kept in doubles: compared against the filed float boxes (which hold the
// exact ones) it finds every record whose exact box meets it.
struct QueryRect {
    double min_x, min_y, max_x, max_y;
};

}  // namespace cad::core::spatial_index_packing

BOOST_GEOMETRY_REGISTER_BOX_2D_4VALUES(cad::core::IndexBox,
                                       boost::geometry::model::d2::point_xy<float>, min_x, min_y,
                                       max_x, max_y)
BOOST_GEOMETRY_REGISTER_BOX_2D_4VALUES(cad::core::spatial_index_packing::QueryRect,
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

namespace spatial_index_packing {

// The boxes one node of the packed part groups, whichever level it is on.
constexpr std::size_t kPackedFanout = 16;

// The Hilbert curve below, four bits of each coordinate at a time. Each step of the curve
// turns the square left for the bits after it: swapped, mirrored or both, two flags that
// compose by exclusive or. Entry [turn][x bits][y bits] holds the curve's eight bits for the
// chunk after applying `turn`, and the turn the chunk adds (above bit 8).
struct HilbertChunks {
    std::array<std::uint16_t, 4 * 256> entry{};

    constexpr HilbertChunks() {
        for (std::uint32_t turn = 0; turn < 4; ++turn) {
            for (std::uint32_t cx = 0; cx < 16; ++cx) {
                for (std::uint32_t cy = 0; cy < 16; ++cy) {
                    std::uint32_t x = cx, y = cy;
                    if (turn & 2) {
                        x ^= 0xFu;
                        y ^= 0xFu;
                    }
                    if (turn & 1) std::swap(x, y);
                    std::uint32_t d = 0, added = 0;
                    for (std::uint32_t s = 8; s > 0; s >>= 1) {
                        const std::uint32_t rx = (x & s) != 0;
                        const std::uint32_t ry = (y & s) != 0;
                        d += s * s * ((3 * rx) ^ ry);
                        if (ry == 0) {
                            if (rx == 1) {
                                x ^= 0xFu;
                                y ^= 0xFu;
                                added ^= 2;
                            }
                            std::swap(x, y);
                            added ^= 1;
                        }
                    }
                    entry[turn << 8 | cx << 4 | cy] = static_cast<std::uint16_t>(added << 8 | d);
                }
            }
        }
    }
};

constexpr HilbertChunks kHilbertChunks;

// Where (x, y), each in [0, 65535], falls along a Hilbert curve over that square: near points
// get near numbers, so runs of the order make compact groups.
std::uint32_t hilbert_place(std::uint32_t x, std::uint32_t y) {
    std::uint32_t d = 0, turn = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const std::uint32_t e =
            kHilbertChunks.entry[turn << 8 | ((x >> shift) & 0xFu) << 4 | ((y >> shift) & 0xFu)];
        d = d << 8 | (e & 0xFFu);
        turn ^= e >> 8;
    }
    return d;
}

// A coordinate placed on the curve's grid over [lo, lo + span]; spans too large for a double
// and empty ones put everything at one end, which only makes the groups less compact.
std::uint32_t grid_place(double v, double lo, double scale) {
    double t = (v - lo) * scale;
    if (!(t >= 0)) t = 0;
    return static_cast<std::uint32_t>(std::min(t, 65535.0));
}

using PackKeys = std::vector<std::uint64_t, PageRunAllocator<std::uint64_t>>;

// Orders keys of (place << 32 | slot) as a comparison sort would, without a second buffer of
// keys (the packing is where a load's memory peaks): the keys are dealt into 256 buckets by a
// byte of the place, in place, and each bucket in turn by the next byte, down to buckets small
// enough for a comparison sort. Four linear passes at most instead of n log n comparisons.
void sort_pack_keys(std::uint64_t* keys, std::size_t n, unsigned shift = 56) {
    constexpr std::size_t kSmall = 48;
    if (n <= kSmall || shift < 32) {
        std::sort(keys, keys + n);
        return;
    }
    std::array<std::size_t, 256> begin{}, next{};
    for (std::size_t i = 0; i < n; ++i) ++begin[(keys[i] >> shift) & 0xFF];
    // A byte that every key shares deals nothing.
    if (begin[(keys[0] >> shift) & 0xFF] == n) {
        sort_pack_keys(keys, n, shift - 8);
        return;
    }
    std::size_t at = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t count = begin[b];
        begin[b] = next[b] = at;
        at += count;
    }
    // Each key moves straight to the next free place of its bucket, the key found there on
    // to its own, until the bucket's place is reached again.
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t end = b + 1 < 256 ? begin[b + 1] : n;
        while (next[b] < end) {
            std::uint64_t k = keys[next[b]];
            for (std::size_t kb = (k >> shift) & 0xFF; kb != b; kb = (k >> shift) & 0xFF)
                std::swap(k, keys[next[kb]++]);
            keys[next[b]++] = k;
        }
    }
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t end = b + 1 < 256 ? begin[b + 1] : n;
        sort_pack_keys(keys + begin[b], end - begin[b], shift - 8);
    }
}

// Where a filed box's span is centred, in doubles, where two floats' sum cannot overflow.
double centre(float lo, float hi) { return (double{lo} + double{hi}) / 2; }

void grow_box(IndexBox& into, const IndexBox& b) {
    into.min_x = std::min(into.min_x, b.min_x);
    into.min_y = std::min(into.min_y, b.min_y);
    into.max_x = std::max(into.max_x, b.max_x);
    into.max_y = std::max(into.max_y, b.max_y);
}

bool boxes_meet(const IndexBox& a, const QueryRect& b) {
    return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

bool rect_holds(const QueryRect& r, double min_x, double min_y, double max_x, double max_y) {
    return r.min_x <= min_x && max_x <= r.max_x && r.min_y <= min_y && max_y <= r.max_y;
}

}  // namespace spatial_index_packing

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

    // The slots filed when the index was packed, grouped kPackedFanout to a node: node i of
    // level 0 holds slots [i * F, (i + 1) * F), node i of level k + 1 holds nodes [i * F,
    // (i + 1) * F) of level k; the last level has one node.
    struct Packed {
        std::vector<Slot, PageRunAllocator<Slot>> slots;
        std::vector<IndexBox, PageRunAllocator<IndexBox>> nodes;  // level by level, from level 0
        std::vector<std::size_t> level_begin;  // where each level starts in nodes, then the end
        std::vector<bool> left;                // one per slot below left.size(): not held here
        std::size_t held = 0;                  // slots still held

        bool holds_place(Slot s) const { return s < left.size() && !left[s]; }
    };

    Tree() : rtree(Params(), SlotBox{this}, bgi::equal_to<Slot>(), Allocator(&pool)) {}
    // The tree's box look-up points at this Tree: never copied.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // Every operation binds the tree to the table first: the table may have moved or grown
    // since the last one.
    void bind(const EntityTable& table) { boxes = &table.boxes(); }

    // Packs every filed box that can be filed, when the tree does not hold them yet.
    void settle(const EntityTable& table) {
        if (built) return;
        bind(table);
        pack_boxes(table);
        changes = 0;
        built = packed.held > 0;
        if (!built) packed = Packed{};
    }

    void pack_boxes(const EntityTable& table) {
        using namespace spatial_index_packing;
        constexpr double inf = std::numeric_limits<double>::infinity();
        double lo_x = inf, lo_y = inf, hi_x = -inf, hi_y = -inf;
        std::size_t count = 0;
        for (Slot s = 0; s < table.slot_end(); ++s) {
            if (!table.live(s)) continue;
            const IndexBox& b = table.box_at(s);
            if (!is_indexable(b)) continue;
            ++count;
            const double cx = centre(b.min_x, b.max_x), cy = centre(b.min_y, b.max_y);
            lo_x = std::min(lo_x, cx);
            lo_y = std::min(lo_y, cy);
            hi_x = std::max(hi_x, cx);
            hi_y = std::max(hi_y, cy);
        }
        packed = Packed{};
        if (count == 0) return;
        const double scale_x = hi_x > lo_x ? 65535.0 / (hi_x - lo_x) : 0.0;
        const double scale_y = hi_y > lo_y ? 65535.0 / (hi_y - lo_y) : 0.0;
        {
            // Place on the curve above, slot below: one sort of plain numbers orders them.
            PackKeys keyed;
            keyed.reserve(count);
            for (Slot s = 0; s < table.slot_end(); ++s) {
                if (!table.live(s)) continue;
                const IndexBox& b = table.box_at(s);
                if (!is_indexable(b)) continue;
                const double cx = centre(b.min_x, b.max_x), cy = centre(b.min_y, b.max_y);
                const std::uint32_t place =
                    hilbert_place(grid_place(cx, lo_x, scale_x), grid_place(cy, lo_y, scale_y));
                keyed.push_back(std::uint64_t{place} << 32 | s);
            }
            sort_pack_keys(keyed.data(), keyed.size());
            packed.slots.reserve(count);
            for (const std::uint64_t k : keyed) packed.slots.push_back(static_cast<Slot>(k));
        }
        std::size_t total = 0;
        for (std::size_t n = count; n > 1;) {
            n = (n + kPackedFanout - 1) / kPackedFanout;
            total += n;
        }
        packed.nodes.reserve(std::max<std::size_t>(total, 1));
        packed.level_begin.push_back(0);
        std::size_t below = count;
        for (;;) {
            const std::size_t first = packed.nodes.size();
            for (std::size_t i = 0; i < below; i += kPackedFanout) {
                IndexBox box = IndexBox::none();
                const std::size_t last = std::min(below, i + kPackedFanout);
                for (std::size_t c = i; c < last; ++c) {
                    grow_box(box, packed.level_begin.size() == 1
                                      ? table.box_at(packed.slots[c])
                                      : packed.nodes[packed.level_begin.end()[-2] + c]);
                }
                packed.nodes.push_back(box);
            }
            packed.level_begin.push_back(packed.nodes.size());
            below = packed.nodes.size() - first;
            if (below == 1) break;
        }
        packed.left.assign(table.slot_end(), false);
        packed.held = count;
    }

    // Takes the slot out of whichever part holds it, before its filed box changes.
    void take_out(Slot s, const IndexBox& filed) {
        if (packed.holds_place(s)) {
            if (is_indexable(filed)) --packed.held;
            packed.left[s] = true;
        } else if (is_indexable(filed)) {
            rtree.remove(s);
        }
    }

    // Once nothing is held, boxes filed after wait for the next settle; once the R*-tree holds
    // more than the packed part does, or the changes since the packing pass an eighth of what
    // it holds (a whole drawing moved, copied or taken back), both make way for one packing at
    // the next settle: filing that many one by one into the R*-tree costs far more.
    static constexpr std::size_t kRepackFloor = 4096;
    void forget_if_outgrown() {
        ++changes;
        const bool empty = packed.held == 0 && rtree.empty();
        if (empty || (rtree.size() > kRepackFloor && rtree.size() > packed.held) ||
            changes > std::max(kRepackFloor, packed.held / 8)) {
            forget();
        }
    }
    // Whether that many more changes would pass the share that makes way for a packing.
    bool would_outgrow(std::size_t more) const {
        return built && changes + more > std::max(kRepackFloor, packed.held / 8);
    }
    void forget() {
        rtree.clear();
        packed = Packed{};
        built = false;
        changes = 0;
    }

    // Whether the rectangle holds every box in the tree.
    bool held_whole_by(const spatial_index_packing::QueryRect& rect) const {
        using spatial_index_packing::rect_holds;
        if (packed.held > 0) {
            const IndexBox& root = packed.nodes[packed.level_begin[packed.level_begin.size() - 2]];
            if (!rect_holds(rect, root.min_x, root.min_y, root.max_x, root.max_y)) return false;
        }
        if (rtree.empty()) return true;
        const auto b = rtree.bounds();
        return rect_holds(rect, bg::get<bg::min_corner, 0>(b), bg::get<bg::min_corner, 1>(b),
                          bg::get<bg::max_corner, 0>(b), bg::get<bg::max_corner, 1>(b));
    }

    void query_packed(const spatial_index_packing::QueryRect& rect, std::vector<Slot>& out) const {
        using spatial_index_packing::boxes_meet;
        using spatial_index_packing::kPackedFanout;
        if (packed.held == 0) return;
        const std::size_t top = packed.level_begin.size() - 2;
        // (level, node) pairs still to look into. Each level adds at most one node's children
        // to those of the level above, and slot numbers allow at most eight levels.
        std::array<std::pair<std::size_t, std::size_t>, 8 * kPackedFanout> todo;
        std::size_t pending = 0;
        todo[pending++] = {top, 0};
        while (pending > 0) {
            const auto [level, node] = todo[--pending];
            if (!boxes_meet(packed.nodes[packed.level_begin[level] + node], rect)) continue;
            const std::size_t first = node * kPackedFanout;
            if (level == 0) {
                const std::size_t last = std::min(packed.slots.size(), first + kPackedFanout);
                for (std::size_t i = first; i < last; ++i) {
                    const Slot s = packed.slots[i];
                    if (!packed.left[s] && boxes_meet((*boxes)[s], rect)) out.push_back(s);
                }
                continue;
            }
            const std::size_t children = packed.level_begin[level] - packed.level_begin[level - 1];
            const std::size_t last = std::min(children, first + kPackedFanout);
            for (std::size_t c = last; c-- > first;) todo[pending++] = {level - 1, c};
        }
    }

    const IndexBoxes* boxes = nullptr;
    Packed packed;
    // Before the tree, so that it goes after the tree's nodes.
    spatial_index_nodes::SpatialNodePool pool;
    RTree rtree;
    // The packed part and the R*-tree together hold every live slot whose filed box can be
    // filed, each slot in one of them; otherwise both are empty and the next settle packs.
    bool built = false;
    // Files and unfiles since the last packing.
    std::size_t changes = 0;
};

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
    file(table, slot, IndexBox::of(box));
}

void SpatialIndex::file(EntityTable& table, Slot slot, const IndexBox& to) {
    Tree& t = *tree_;
    IndexBox& filed = table.filed_box(slot);
    // A record filed again under the box it has (a journal's step files every changed record
    // once more) leaves the tree as it is.
    if (filed == to) return;
    if (t.built) {
        t.bind(table);
        // The filed box locates the entry, so it is taken out before the box changes.
        t.take_out(slot, filed);
    }
    filed = to;
    if (t.built && is_indexable(filed)) t.rtree.insert(slot);
    if (t.built) t.forget_if_outgrown();
}

void SpatialIndex::unfile(EntityTable& table, Slot slot) {
    park(table, slot);
    table.filed_box(slot) = IndexBox::none();
}

void SpatialIndex::park(EntityTable& table, Slot slot) {
    Tree& t = *tree_;
    if (!t.built) return;
    t.bind(table);
    t.take_out(slot, table.box_at(slot));
    t.forget_if_outgrown();
}

void SpatialIndex::pack(const EntityTable& table) const { tree_->settle(table); }

void SpatialIndex::expect_changes(std::size_t count) {
    if (tree_->would_outgrow(count)) tree_->forget();
}

void SpatialIndex::clear() { tree_ = std::make_unique<Tree>(); }

void SpatialIndex::query(const EntityTable& table, double x1, double y1, double x2, double y2,
                         std::vector<Slot>& out) const {
    // Settling changes how entries are held, not which: the index stays the same to callers.
    // (So a const query may build the tree: the index is not for several threads at once.)
    Tree& t = *tree_;
    t.settle(table);
    if (!t.built) return;
    t.bind(table);
    const spatial_index_packing::QueryRect rect{std::fmin(x1, x2), std::fmin(y1, y2),
                                                std::fmax(x1, x2), std::fmax(y1, y2)};
    t.query_packed(rect, out);
    if (t.rtree.empty()) return;
    for (auto it = t.rtree.qbegin(bgi::intersects(rect)); it != t.rtree.qend(); ++it) {
        out.push_back(*it);
    }
}

bool SpatialIndex::holds_whole_tree(const EntityTable& table, double x1, double y1, double x2,
                                    double y2) const {
    Tree& t = *tree_;
    t.settle(table);
    if (!t.built) return true;
    t.bind(table);
    return t.held_whole_by(
        {std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)});
}

std::size_t SpatialIndex::tree_size(const EntityTable& table) const {
    tree_->settle(table);
    return tree_->packed.held + tree_->rtree.size();
}

}  // namespace cad::core
