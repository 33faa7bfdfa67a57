#pragma once
// The asynchronous runtime: a worker pool for command tasks (one worker per
// logical processor), a larger blocking pool for work that waits on the user
// or a child process, and a thread of its own for every long-lived stream, so
// that open streams never hold a command worker.
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>

#include "runtime/abort_signal.h"
#include "runtime/task_pool.h"

namespace orvik {

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // One command task on the worker pool.
  void spawn(std::function<void()> task);

  // Work that blocks for a long time (a dialog, a child process's start).
  void spawn_blocking(std::function<void()> task);

  // A long-lived stream on a detached thread of its own. The returned handle
  // aborts it; the task reads the same handle to notice.
  AbortHandle spawn_stream(std::function<void(const AbortHandle&)> task);

  // Stream threads still running.
  std::size_t running_streams() const { return streams_.load(); }

  // Worker and blocking tasks queued or running.
  std::size_t pending_tasks() const { return workers_.pending() + blocking_.pending(); }

  // Waits until no task and no stream runs, or the deadline passes.
  bool wait_idle(std::chrono::steady_clock::time_point deadline);

 private:
  void note_stream_end();

  // Declared before the pools: finishing jobs still signal them while the
  // pools join their threads on destruction.
  std::mutex idle_mutex_;
  std::condition_variable idle_changed_;
  std::atomic<std::size_t> streams_{0};
  TaskPool workers_;
  TaskPool blocking_;
};

}  // namespace orvik
