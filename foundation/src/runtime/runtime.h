#pragma once
// The asynchronous runtime: a worker pool for command tasks (one worker per
// logical processor), a larger blocking pool for work that waits on the user
// or a child process, and a thread of its own for every long-lived stream, so
// that open streams never hold a command worker. A stream's thread waits a
// while after its stream for the next one, so that a stream started soon
// after another (a turn after a turn) finds its thread ready, not made anew.
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <deque>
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

  using StreamTask = std::function<void(const AbortHandle&)>;

  // A long-lived stream on a detached thread of its own: a waiting one when
  // there is one, else a new one. The returned handle aborts it; the task
  // reads the same handle to notice.
  AbortHandle spawn_stream(StreamTask task);

  // Stream threads still running.
  std::size_t running_streams() const { return streams_.load(); }

  // Worker and blocking tasks queued or running.
  std::size_t pending_tasks() const { return workers_.pending() + blocking_.pending(); }

  // Waits until no task and no stream runs, or the deadline passes.
  bool wait_idle(std::chrono::steady_clock::time_point deadline);

 private:
  struct StartedStream {
    AbortHandle handle;
    StreamTask task;
  };
  void run_streams(StartedStream first);

  // Declared before the pools: finishing jobs still signal them while the
  // pools join their threads on destruction.
  std::mutex idle_mutex_;
  std::condition_variable idle_changed_;
  std::atomic<std::size_t> streams_{0};
  // Under idle_mutex_: streams handed over and not yet taken, the threads
  // waiting for one, and whether the runtime is going.
  std::deque<StartedStream> handed_;
  std::size_t waiting_ = 0;
  bool stopping_ = false;
  std::condition_variable stream_handed_;
  TaskPool workers_;
  TaskPool blocking_;
};

}  // namespace orvik
