// Files the entities the entity pass reads in the document's entity store, in file order, on a
// thread of its own for a large section while the pass reads on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity.h"

namespace cad::dxf::detail {

// On a large drawing filing a record (its slot, the id and handle maps, the drawing order and
// the spatial index) is a fifth of the load, and nothing the reading does needs it done: only
// the filer touches the entity store, the drawing order and the handle seed until drain(). The
// reader hands entities over in batches and calls drain() before it changes anything filing
// reads or writes (a record kept as read takes the next handle), and once at the end.
//
// Without a thread of its own the filer files each batch when it is full, asking for the index
// buckets of the records a few ahead meanwhile (ids are random, so on a large drawing every
// probe would otherwise miss the cache).
class EntityFiler {
public:
    // A thread is worth starting for this many records or more.
    static constexpr std::size_t kThreadedFrom = 20000;

    EntityFiler(core::Document& doc, bool threaded);
    ~EntityFiler();
    EntityFiler(const EntityFiler&) = delete;
    EntityFiler& operator=(const EntityFiler&) = delete;

    // Whether this build and machine can file on a second thread.
    static bool can_thread();
    // The cores this process may run on (1 where it cannot start threads).
    static unsigned cores();

    // Files the entity under that handle (0: the drawing's next) after every one added before;
    // `box`: its index box when worked out already (core::entity_index_box_alone).
    void add(core::Entity&& entity, core::EntityHandle handle,
             const std::optional<core::Bounds>& box = std::nullopt);
    // Returns once every entity added so far is filed; rethrows what filing threw.
    void drain();

private:
    struct Item {
        core::Entity entity;
        core::EntityHandle handle;
        std::optional<core::Bounds> box;
    };
    using Batch = std::vector<Item>;

    void file(Batch& batch);
    void hand_over();
    void run();
    void rethrow_failure();

    core::Document& doc_;
    const bool threaded_;
    Batch batch_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Batch> queue_;
    std::vector<Batch> spare_;
    std::atomic<std::size_t> queued_{0};  // queue_.size(), for the filer's spin
    bool asleep_ = false;
    bool filing_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace cad::dxf::detail
