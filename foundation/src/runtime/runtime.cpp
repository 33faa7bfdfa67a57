#include "runtime/runtime.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace orvik {

namespace {
constexpr std::size_t kBlockingThreads = 512;
// How long, and how many, stream threads wait for the next stream.
constexpr std::chrono::seconds kStreamThreadWait{10};
constexpr std::size_t kWaitingStreamThreads = 8;

std::size_t worker_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}
}  // namespace

Runtime::Runtime() : workers_(worker_count()), blocking_(kBlockingThreads) {}

Runtime::~Runtime() {
  // The threads waiting for a stream end; the owner has waited for running
  // streams, if it wanted them done.
  std::unique_lock lock(idle_mutex_);
  stopping_ = true;
  stream_handed_.notify_all();
  idle_changed_.wait(lock, [this] { return waiting_ == 0; });
}

void Runtime::spawn(std::function<void()> task) {
  workers_.post([this, task = std::move(task)] {
    task();
    idle_changed_.notify_all();
  });
}

void Runtime::spawn_blocking(std::function<void()> task) {
  blocking_.post([this, task = std::move(task)] {
    task();
    idle_changed_.notify_all();
  });
}

AbortHandle Runtime::spawn_stream(StreamTask task) {
  auto handle = make_abort_handle();
  streams_.fetch_add(1);
  {
    std::lock_guard lock(idle_mutex_);
    // Each waiting thread takes one stream: a stream never queues behind
    // another that is still running.
    if (waiting_ > handed_.size()) {
      handed_.push_back({handle, std::move(task)});
      stream_handed_.notify_one();
      return handle;
    }
  }
  std::thread([this, first = StartedStream{handle, std::move(task)}]() mutable {
    run_streams(std::move(first));
  }).detach();
  return handle;
}

void Runtime::run_streams(StartedStream first) {
  std::optional<StartedStream> next = std::move(first);
  while (next) {
    next->task(next->handle);
    next.reset();  // what the task held goes before the stream counts as ended
    // Counted off and notified under the lock: once a waiter sees no stream
    // left it may destroy the runtime, which then waits only for the threads
    // waiting here, and this one waits under the same lock.
    std::unique_lock lock(idle_mutex_);
    streams_.fetch_sub(1);
    idle_changed_.notify_all();
    if (stopping_ || waiting_ >= kWaitingStreamThreads) return;
    ++waiting_;
    stream_handed_.wait_for(lock, kStreamThreadWait, [this] { return stopping_ || !handed_.empty(); });
    --waiting_;
    if (!stopping_ && !handed_.empty()) {
      next = std::move(handed_.front());
      handed_.pop_front();
    }
    if (stopping_) idle_changed_.notify_all();
  }
}

bool Runtime::wait_idle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(idle_mutex_);
  // Poll as well: pool jobs finish without taking idle_mutex_.
  for (;;) {
    if (streams_.load() == 0 && pending_tasks() == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    idle_changed_.wait_until(lock,
                             std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
  }
}

}  // namespace orvik
