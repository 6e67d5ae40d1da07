// A pool of detached workers fed from one queue; it grows when every worker is busy, so a task
// that waits (for a dialog, a converter) never holds up the others.
#include "src/task_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "src/panic_log.h"

namespace vexlora::host {

namespace {

class Pool {
public:
    void push(std::function<void()> task) {
        bool grow = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
            if (idle_ < queue_.size()) {
                grow = true;
                ++idle_;  // the new worker counts as idle until it takes a task
            }
        }
        if (grow) std::thread([this] { work(); }).detach();
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
                --idle_;
            }
            try {
                task();
            } catch (...) {
                report_escaped_exception(std::current_exception());
            }
            std::lock_guard lock(mutex_);
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t idle_ = 0;
};

}  // namespace

void spawn_task(std::function<void()> task) {
    // Never destroyed: detached workers may still wait on it while the process exits.
    static Pool* pool = new Pool();
    pool->push(std::move(task));
}

}  // namespace vexlora::host
