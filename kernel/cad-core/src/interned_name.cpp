// The process-wide pool behind InternedName: names in fixed chunks that never move, so reading a
// name by number needs no lock, and a map from text to number that adding takes a lock for.
#include "cad/core/interned_name.h"

#include <array>
#include <atomic>
#include <mutex>

#include <tsl/robin_map.h>

#include "cad/core/assert.h"

namespace cad::core {

namespace {

class NamePool {
public:
    static constexpr std::uint32_t kChunkBits = 10;
    static constexpr std::uint32_t kChunkSize = std::uint32_t{1} << kChunkBits;
    // 16 Mi names: far beyond any drawing.
    static constexpr std::uint32_t kMaxChunks = std::uint32_t{1} << 14;

    NamePool() {
        // The presets, in the order of their numbers.
        add_locked("");
        add_locked("Standard");
        add_locked("STANDARD");
    }

    std::uint32_t intern(std::string_view name) {
        std::lock_guard lock(mutex_);
        if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
        return add_locked(name);
    }

    const std::string& text(std::uint32_t id) const {
        const std::string* chunk = chunks_[id >> kChunkBits].load(std::memory_order_acquire);
        return chunk[id & (kChunkSize - 1)];
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::uint32_t add_locked(std::string_view name) {
        const std::uint32_t id = count_;
        const std::uint32_t c = id >> kChunkBits;
        CAD_ASSERT(c < kMaxChunks, "the name pool is full");
        std::string* chunk = chunks_[c].load(std::memory_order_relaxed);
        if (!chunk) {
            // The pool lives as long as the process, and so do its chunks.
            chunk = new std::string[kChunkSize];
            chunks_[c].store(chunk, std::memory_order_release);
        }
        std::string& slot = chunk[id & (kChunkSize - 1)];
        slot.assign(name);
        // The key views the pooled copy, which never moves.
        ids_.emplace(std::string_view(slot), id);
        ++count_;
        return id;
    }

    mutable std::mutex mutex_;
    tsl::robin_map<std::string_view, std::uint32_t> ids_;
    std::uint32_t count_ = 0;
    std::array<std::atomic<std::string*>, kMaxChunks> chunks_{};
};

NamePool& name_pool() {
    // Never destroyed: names may be read while other statics are torn down at exit.
    static NamePool* const pool = new NamePool;
    return *pool;
}

}  // namespace

std::uint32_t InternedName::intern(std::string_view name) {
    if (name.empty()) return 0;
    return name_pool().intern(name);
}

const std::string& InternedName::text_of(std::uint32_t id) { return name_pool().text(id); }

std::size_t InternedName::pool_size() { return name_pool().size(); }

}  // namespace cad::core
