#pragma once
// A fixed set of worker threads taking jobs from one unbounded queue.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

 private:
  void work();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace orvik
