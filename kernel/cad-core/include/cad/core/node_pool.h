// An allocator for the nodes of the store's entity map: nodes of one size are carved from large
// blocks and handed back to a free list, so that filing or dropping a whole drawing costs no call
// into the general allocator per record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CAD_NODE_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CAD_NODE_POOL_OFF 1
#endif
#endif
#ifndef CAD_NODE_POOL_OFF
#define CAD_NODE_POOL_OFF 0
#endif

namespace cad::core {

namespace detail {

// Free nodes of one size, chained through their own first bytes. Blocks grow geometrically and
// are all released together once no node taken from them is in use, so that closing the last
// drawing gives the memory back. The kernel runs on one thread: the pool takes no lock.
class NodePool {
public:
    NodePool(std::size_t size, std::size_t align)
        : align_(std::max(align, alignof(Free))),
          size_((std::max(size, sizeof(Free)) + align_ - 1) / align_ * align_) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* take() {
        if (!free_) grow();
        Free* node = free_;
        free_ = node->next;
        ++live_;
        return node;
    }

    void give(void* p) noexcept {
        Free* node = static_cast<Free*>(p);
        node->next = free_;
        free_ = node;
        if (--live_ == 0) release();
    }

private:
    struct Free {
        Free* next;
    };

    void grow() {
        constexpr std::size_t kFirstNodes = 64;
        constexpr std::size_t kMostBytes = std::size_t{1} << 22;
        std::size_t nodes = blocks_.empty() ? kFirstNodes : last_nodes_ * 2;
        if (nodes * size_ > kMostBytes) nodes = std::max<std::size_t>(kMostBytes / size_, 1);
        const std::size_t bytes = nodes * size_;
        void* raw = ::operator new (bytes, std::align_val_t{align_});
        auto* block = static_cast<std::byte*>(raw);
        blocks_.push_back(block);
        last_nodes_ = nodes;
        // Chained from the front, so that nodes are handed out in address order.
        for (std::size_t i = nodes; i-- > 0;) {
            Free* node = reinterpret_cast<Free*>(block + i * size_);
            node->next = free_;
            free_ = node;
        }
    }

    void release() noexcept {
        for (std::byte* block : blocks_) {
            void* raw = block;
            ::operator delete (raw, std::align_val_t{align_});
        }
        blocks_.clear();
        free_ = nullptr;
        last_nodes_ = 0;
    }

    std::size_t align_;
    std::size_t size_;
    Free* free_ = nullptr;
    std::size_t live_ = 0;
    std::size_t last_nodes_ = 0;
    std::vector<std::byte*> blocks_;
};

// Never destroyed: records held by objects that outlive it at exit still hand their nodes back.
template <std::size_t Size, std::size_t Align>
NodePool& node_pool() {
    static NodePool* const pool = new NodePool(Size, Align);
    return *pool;
}

}  // namespace detail

// Single objects come from the pool of their size; arrays (a hash map's buckets) from the
// general allocator. Under AddressSanitizer every object comes from the general allocator, so
// that a stale pointer into a freed node is still caught.
template <typename T>
struct NodeAllocator {
    using value_type = T;

    NodeAllocator() = default;
    template <typename U>
    NodeAllocator(const NodeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
#if !CAD_NODE_POOL_OFF
        if (n == 1) return static_cast<T*>(detail::node_pool<sizeof(T), alignof(T)>().take());
#endif
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept {
#if !CAD_NODE_POOL_OFF
        if (n == 1) {
            detail::node_pool<sizeof(T), alignof(T)>().give(p);
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const NodeAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace cad::core
