#pragma once
// A value behind its own mutex. Callers copy out or swap in; nothing else
// happens under the lock.
#include <mutex>
#include <utility>

namespace orvik {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  // Runs `fn` on the value under the lock; keep it to reading or swapping.
  template <class F>
  auto with(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(value_);
  }

  // The raw mutex, for the one place that must hold two locks in order.
  std::mutex& mutex() const { return mutex_; }
  T& unguarded() { return value_; }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace orvik
