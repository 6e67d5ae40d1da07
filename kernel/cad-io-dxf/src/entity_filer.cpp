#include "entity_filer.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <utility>

#include "cad/core/entity_store.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define VEXLORA_FILER_THREADS 0
#else
#define VEXLORA_FILER_THREADS 1
#endif

namespace cad::dxf::detail {

namespace {

// Records a batch holds: enough that handing one over costs nothing next to filing it, few
// enough that the records handed over stay in the cache until they are filed.
constexpr std::size_t kBatch = 256;
// Batches handed over and not filed yet, at most: the reader waits rather than run far ahead.
constexpr std::size_t kQueued = 8;
// How far ahead of the record being filed its index buckets are asked for.
constexpr std::size_t kAhead = 4;
// How long the filer looks for the next batch before it sleeps: waking it is a system call,
// which on a virtual machine costs as much as filing a few dozen records.
constexpr auto kSpin = std::chrono::microseconds(200);

}  // namespace

unsigned EntityFiler::cores() {
#if VEXLORA_FILER_THREADS
#ifdef __linux__
    // A process held to some cores (taskset, a container's CPU set) counts those, not the
    // machine's: more threads than cores only take turns.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
#else
    return 1;
#endif
}

bool EntityFiler::can_thread() { return cores() > 1; }

EntityFiler::EntityFiler(core::Document& doc, bool threaded)
    : doc_(doc), threaded_(threaded && can_thread()) {
    batch_.reserve(kBatch);
#if VEXLORA_FILER_THREADS
    if (threaded_) thread_ = std::thread([this] { run(); });
#endif
}

EntityFiler::~EntityFiler() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        queued_.store(1, std::memory_order_release);  // ends a spin
    }
    work_.notify_one();
    thread_.join();
}

void EntityFiler::add(core::Entity&& entity, core::EntityHandle handle,
                      const std::optional<core::Bounds>& box) {
    batch_.push_back(Item{std::move(entity), handle, box});
    if (batch_.size() >= kBatch) hand_over();
}

void EntityFiler::drain() {
    hand_over();
    if (!threaded_) return;
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return (queue_.empty() && !filing_) || failure_; });
    lock.unlock();
    rethrow_failure();
}

void EntityFiler::file(Batch& batch) {
    const std::size_t n = batch.size();
    for (std::size_t i = 0; i < std::min(n, kAhead); ++i)
        doc_.entities.prefetch_buckets(core::entity_id(batch[i].entity), batch[i].handle);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const Item& ahead = batch[i + kAhead];
            doc_.entities.prefetch_buckets(core::entity_id(ahead.entity), ahead.handle);
        }
        Item& item = batch[i];
        if (item.box)
            core::add_entity_with_handle(doc_, std::move(item.entity), item.handle, *item.box);
        else
            core::add_entity_with_handle(doc_, std::move(item.entity), item.handle);
    }
    batch.clear();
}

void EntityFiler::hand_over() {
    if (batch_.empty()) return;
    if (!threaded_) {
        file(batch_);
        return;
    }
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return queue_.size() < kQueued || failure_; });
        if (!failure_) {
            queue_.push_back(std::move(batch_));
            queued_.store(queue_.size(), std::memory_order_release);
            wake = asleep_;
            if (!spare_.empty()) {
                batch_ = std::move(spare_.back());
                spare_.pop_back();
            } else {
                batch_ = Batch{};
                batch_.reserve(kBatch);
            }
        }
    }
    if (wake) work_.notify_one();
    rethrow_failure();
}

void EntityFiler::rethrow_failure() {
    std::exception_ptr failure;
    {
        const std::lock_guard lock(mutex_);
        failure = failure_;
    }
    if (failure) std::rethrow_exception(failure);
}

void EntityFiler::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stop_) {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kSpin;
            while (queued_.load(std::memory_order_acquire) == 0 &&
                   std::chrono::steady_clock::now() < until) {
            }
            lock.lock();
            asleep_ = true;
            work_.wait(lock, [&] { return !queue_.empty() || stop_; });
            asleep_ = false;
        }
        if (stop_) return;
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        filing_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            file(batch);
        } catch (...) {
            failure = std::current_exception();
        }
        batch.clear();
        lock.lock();
        filing_ = false;
        if (failure && !failure_) failure_ = failure;
        if (failure_) queue_.clear();
        spare_.push_back(std::move(batch));
        room_.notify_one();
    }
}

}  // namespace cad::dxf::detail
