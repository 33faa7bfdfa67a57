#pragma once
// A set of worker threads taking jobs from one unbounded queue. A job that
// enters a wait of unknown length (a network exchange) marks it with a
// BlockingRegion: while it waits, the pool may start another thread in its
// place, so waiting jobs never hold the pool's workers and jobs queued
// behind them start at once. Threads beyond the pool's size end once idle.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace orvik {

class TaskPool {
 public:
  using Job = std::function<void()>;

  // `max_threads` workers are started lazily, one per queued job that finds
  // no idle worker, so an idle pool holds no threads it never needed.
  explicit TaskPool(std::size_t max_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(Job job);

  // Jobs queued or running.
  std::size_t pending() const;

  // Threads of the pool now, idle ones and those in a blocking region included.
  std::size_t threads() const;

 private:
  friend class BlockingRegion;
  void work();
  void start_thread_locked();
  // Whether a queued job would find no thread able to run it soon.
  bool short_of_threads_locked() const;
  void begin_blocking();
  void end_blocking();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<Job> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  std::size_t blocked_ = 0;
  bool stopping_ = false;
};

// Marks the calling thread's wait; does nothing outside a pool's worker.
class BlockingRegion {
 public:
  BlockingRegion();
  ~BlockingRegion();
  BlockingRegion(const BlockingRegion&) = delete;
  BlockingRegion& operator=(const BlockingRegion&) = delete;

 private:
  TaskPool* pool_;
};

}  // namespace orvik
