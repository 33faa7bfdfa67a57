#pragma once
// The frames of one stream on their way to the page: at most a fixed number
// (and bytes) handed to the shell and not yet taken by the page. A reader
// waits for room before it hands over the next frame, so a stream faster
// than the page slows its own transfer instead of filling memory.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orvik {

class DeliveryWindow {
 public:
  static constexpr std::size_t kFrames = 256;
  static constexpr std::size_t kBytes = 4u * 1024 * 1024;

  // Reader: waits until a frame of `bytes` fits (a lone frame always fits).
  // False once the window is closed.
  bool reserve(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return closed_ || in_flight_ == 0 || (in_flight_ < kFrames && bytes_ + bytes <= kBytes); });
    if (closed_) return false;
    ++in_flight_;
    bytes_ += bytes;
    return true;
  }

  // Shell: the page took (or will never take) a frame of `bytes`.
  void taken(std::size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      if (in_flight_ > 0) --in_flight_;
      bytes_ = bytes_ >= bytes ? bytes_ - bytes : 0;
    }
    room_.notify_one();
  }

  // The reader stops: a waiting reserve() returns false, and so do later ones.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
  }

  std::size_t in_flight() const {
    std::lock_guard lock(mutex_);
    return in_flight_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t in_flight_ = 0;
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

}  // namespace orvik
