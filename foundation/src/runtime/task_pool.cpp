#include "runtime/task_pool.h"

#include <thread>

namespace orvik {

namespace {

// Beyond this many threads in blocking regions, waits hold workers again.
constexpr std::size_t kMaxBlocked = 512;

thread_local TaskPool* current_pool = nullptr;

}  // namespace

TaskPool::TaskPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return threads_ == 0; });
}

bool TaskPool::short_of_threads_locked() const {
  const std::size_t usable = threads_ - blocked_;  // threads not waiting in a region
  return idle_ < queue_.size() && usable < max_threads_ && threads_ < max_threads_ + kMaxBlocked;
}

void TaskPool::start_thread_locked() {
  ++threads_;
  std::thread([this] { work(); }).detach();
}

void TaskPool::post(Job job) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(job));
  if (short_of_threads_locked()) {
    start_thread_locked();
    return;
  }
  lock.unlock();
  wake_.notify_one();
}

std::size_t TaskPool::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + running_;
}

std::size_t TaskPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void TaskPool::begin_blocking() {
  std::lock_guard lock(mutex_);
  ++blocked_;
  if (short_of_threads_locked()) start_thread_locked();
}

void TaskPool::end_blocking() {
  std::lock_guard lock(mutex_);
  --blocked_;
}

void TaskPool::work() {
  current_pool = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) break;  // stopping
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    --running_;
    // A thread started in a waiting job's place ends once the pool has its
    // size again without it.
    if (threads_ - blocked_ > max_threads_ && queue_.empty()) break;
  }
  --threads_;
  // Signalled under the lock: the destructor may go as soon as it sees 0.
  ended_.notify_all();
}

BlockingRegion::BlockingRegion() : pool_(current_pool) {
  if (pool_ != nullptr) pool_->begin_blocking();
}

BlockingRegion::~BlockingRegion() {
  if (pool_ != nullptr) pool_->end_blocking();
}

}  // namespace orvik
