/*
 * Runs posted jobs on workers started on demand. Posters and workers share the queue and counters
 * under one mutex, which is released while a job runs.
 */
#include "runtime/task_pool.h"

namespace orvik {

// A limit of zero becomes one, since otherwise post could never start a worker.
TaskPool::TaskPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::post(Job job) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(job));
  if (idle_ == 0 && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { work(); });
    return;
  }
  lock.unlock();
  wake_.notify_one();
}

std::size_t TaskPool::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + running_;
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    // Stopping alone does not end a worker; queued jobs run first, and the destructor's join waits
    // for them.
    if (queue_.empty()) return;  // stopping
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    job();
    // Destroys the job's captures while unlocked, so a destructor that posts again cannot
    // deadlock.
    job = nullptr;
    lock.lock();
    --running_;
  }
}

}  // namespace orvik
