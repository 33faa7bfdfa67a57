#include "runtime/runtime.h"

#include <algorithm>
#include <thread>

namespace orvik {

namespace {
constexpr std::size_t kBlockingThreads = 512;

std::size_t worker_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}
}  // namespace

Runtime::Runtime() : workers_(worker_count()), blocking_(kBlockingThreads) {}

Runtime::~Runtime() = default;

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

AbortHandle Runtime::spawn_stream(std::function<void(const AbortHandle&)> task) {
  auto handle = make_abort_handle();
  streams_.fetch_add(1);
  std::thread([this, handle, task = std::move(task)] {
    task(handle);
    note_stream_end();
  }).detach();
  return handle;
}

void Runtime::note_stream_end() {
  // Notify under the lock: once a waiter sees no stream left it may destroy
  // the runtime, so the ending thread must be done with it by then.
  std::lock_guard lock(idle_mutex_);
  streams_.fetch_sub(1);
  idle_changed_.notify_all();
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
