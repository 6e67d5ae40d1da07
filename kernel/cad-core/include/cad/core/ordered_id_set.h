// Ids in the order they were added, each once, with a hashed index beside them: selections and
// the id lists commands build ask "is this one held" in constant time, never by a walk. A set
// given ids already known to be distinct builds its index at the first question that needs it:
// a selection of a whole drawing handed on as a list never pays for one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include <tsl/robin_set.h>

#include "cad/core/hash_room.h"
#include "cad/core/ids.h"

namespace cad::core {

class OrderedIdSet {
public:
    using value_type = EntityId;
    using const_iterator = std::vector<EntityId>::const_iterator;
    using iterator = const_iterator;

    OrderedIdSet() = default;
    // The ids in order, each kept at its first place.
    OrderedIdSet(const std::vector<EntityId>& ids) { insert(ids.begin(), ids.end()); }
    OrderedIdSet(std::initializer_list<EntityId> ids) { insert(ids.begin(), ids.end()); }

    // Appends the id unless held; answers whether it was appended.
    bool insert(const EntityId& id) {
        ensure_index();
        if (!index_.insert(id).second) return false;
        order_.push_back(id);
        return true;
    }
    // Appends those not held, in order; answers how many were appended.
    template <typename It>
    std::size_t insert(It first, It last) {
        ensure_index();
        if constexpr (std::random_access_iterator<It>) {
            grow_for(size() + static_cast<std::size_t>(last - first));
        }
        std::size_t added = 0;
        for (; first != last; ++first) added += insert(*first);
        return added;
    }
    bool contains(const EntityId& id) const { return count(id) != 0; }
    std::size_t count(const EntityId& id) const {
        ensure_index();
        return index_.count(id);
    }
    // The ids, each once (the caller's word), as the whole set in their order.
    void assign_distinct(std::vector<EntityId> ids) {
        order_ = std::move(ids);
        index_.clear();
        indexed_ = order_.empty();
    }

    // Takes out every id the predicate holds for, keeping the others' order, in one pass.
    template <typename Pred>
    std::size_t erase_if(Pred pred) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < order_.size(); ++i) {
            if (pred(order_[i])) {
                if (indexed_) index_.erase(order_[i]);
            } else {
                order_[kept++] = order_[i];
            }
        }
        const std::size_t removed = order_.size() - kept;
        order_.resize(kept);
        return removed;
    }
    // Takes out one id: one pass over the order, so a loop of these is for a few ids only.
    bool erase(const EntityId& id) {
        ensure_index();
        if (!index_.erase(id)) return false;
        for (auto it = order_.begin(); it != order_.end(); ++it) {
            if (*it == id) {
                order_.erase(it);
                break;
            }
        }
        return true;
    }
    // Hands the ids over, their list's room with them, and is left empty.
    std::vector<EntityId> release_ids() {
        std::vector<EntityId> out = std::move(order_);
        clear();
        return out;
    }
    void clear() {
        order_.clear();
        index_.clear();
        indexed_ = true;
    }
    void reserve(std::size_t n) {
        order_.reserve(n);
        if (indexed_) make_hash_room(index_, n);
    }

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const_iterator begin() const { return order_.begin(); }
    const_iterator end() const { return order_.end(); }
    const EntityId& front() const { return order_.front(); }
    const EntityId& back() const { return order_.back(); }
    const EntityId& operator[](std::size_t i) const { return order_[i]; }

    // The ids in order, for the operations that take a list.
    const std::vector<EntityId>& ids() const { return order_; }
    operator const std::vector<EntityId>&() const { return order_; }

    bool operator==(const OrderedIdSet& o) const { return order_ == o.order_; }

private:
    void ensure_index() const {
        if (indexed_) return;
        make_hash_room(index_, order_.size());
        for (const EntityId& id : order_) index_.insert(id);
        indexed_ = true;
    }
    // Room for `n` ids when there is less, growing at least twofold: a loop of small inserts must
    // not rebuild the index each time.
    void grow_for(std::size_t n) {
        if (n > order_.capacity()) order_.reserve(std::max(n, 2 * order_.capacity()));
        if (static_cast<float>(n) >
            static_cast<float>(index_.bucket_count()) * index_.max_load_factor())
            index_.reserve(std::max(n, 2 * index_.size()));
    }

    std::vector<EntityId> order_;
    mutable tsl::robin_set<EntityId, UuidHash> index_;
    mutable bool indexed_ = true;  // index_ holds every id of order_
};

}  // namespace cad::core
