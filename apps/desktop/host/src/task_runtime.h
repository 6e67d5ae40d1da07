// The process-wide runtime on whose worker threads the host's task commands run.
#pragma once

#include <functional>

namespace vexlora::host {

// Runs `task` on a worker thread. The pool is made on first use and kept until the process ends;
// nothing waits for a task. A task that panics or throws is reported and the worker goes on.
void spawn_task(std::function<void()> task);

}  // namespace vexlora::host
