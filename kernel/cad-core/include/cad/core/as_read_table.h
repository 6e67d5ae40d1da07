// Records kept by entity id in one flat array with an open-addressing index beside it: a drawing
// keeps one for each of tens of thousands of hatches and dimensions, read in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

#include "cad/core/ids.h"
#include "cad/core/page_run.h"

namespace cad::core {

// Reads like a map from id to record (find, count, end, range-for over (id, record) pairs), but
// a record costs no node of its own: the reader reserves once for all it will keep, where a
// node-based map takes a fresh allocation per record. The order of the pairs is the order they
// were first put, which no caller may rely on: equality ignores it, as a map's does.
template <typename Record>
class AsReadTable {
public:
    using value_type = std::pair<EntityId, Record>;
    // A large drawing's records and index are sized once and filled in one pass: page runs,
    // so that filling them faults per huge page.
    using Records = std::vector<value_type, PageRunAllocator<value_type>>;
    using const_iterator = typename Records::const_iterator;

    void reserve(std::size_t n) {
        records_.reserve(n);
        index_.reserve(n);
    }

    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

    const_iterator find(const EntityId& id) const {
        const auto it = index_.find(id);
        return it == index_.end() ? records_.end()
                                  : records_.begin() + static_cast<std::ptrdiff_t>(it->second);
    }
    std::size_t count(const EntityId& id) const { return index_.count(id); }

    // The record kept for `id`, a new default one when there was none.
    Record& operator[](const EntityId& id) {
        const auto [it, added] =
            index_.try_emplace(id, static_cast<std::uint32_t>(records_.size()));
        if (added) records_.emplace_back(id, Record{});
        return records_[it->second].second;
    }

    // Drops the record of `id`, if any; the last record takes its place.
    bool erase(const EntityId& id) {
        const auto it = index_.find(id);
        if (it == index_.end()) return false;
        const std::uint32_t at = it->second;
        index_.erase(it);
        if (at + 1 != records_.size()) {
            records_[at] = std::move(records_.back());
            index_[records_[at].first] = at;
        }
        records_.pop_back();
        return true;
    }

    void clear() {
        records_.clear();
        index_.clear();
    }

    friend bool operator==(const AsReadTable& a, const AsReadTable& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [id, record] : a.records_) {
            const auto it = b.find(id);
            if (it == b.end() || !(it->second == record)) return false;
        }
        return true;
    }

private:
    Records records_;
    tsl::robin_map<EntityId, std::uint32_t, UuidHash, std::equal_to<EntityId>,
                   PageRunAllocator<std::pair<EntityId, std::uint32_t>>>
        index_;
};

}  // namespace cad::core
