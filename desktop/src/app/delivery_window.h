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
  // A page takes its frames only between refreshes, and an answer carries
  // what came while it ran the one before (whose frames are still counted):
  // about half the window. A page busy at start-up, its answers some 50 ms
  // apart, or drawing its stage in software once the splash has gone, its
  // answers a quarter of a second apart, still takes a fast neural stream at
  // its settled rate; for such frames the bytes are what bounds the window.
  static constexpr std::size_t kFrames = 32768;
  static constexpr std::size_t kBytes = 16u * 1024 * 1024;

  // Reader: waits until a frame of `bytes` fits (a lone frame always fits),
  // then runs `hand`, which passes the frame on, outside the lock. False, and
  // `hand` not run, once the window is closed.
  template <class Hand>
  bool hand_over(std::size_t bytes, Hand&& hand) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock,
                 [&] { return closed_ || in_flight_ == 0 || (in_flight_ < kFrames && bytes_ + bytes <= kBytes); });
      if (closed_) return false;
      ++in_flight_;
      bytes_ += bytes;
      handing_ = true;
    }
    HandOverEnd end{*this};
    hand();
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

  // The reader stops: a waiting hand_over() returns false, and so do later
  // ones. A hand-over already past its wait is let finish first, so that
  // nothing reaches the page once close() has returned.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    room_.notify_all();
    room_.wait(lock, [&] { return !handing_; });
  }

  std::size_t in_flight() const {
    std::lock_guard lock(mutex_);
    return in_flight_;
  }

 private:
  struct HandOverEnd {
    DeliveryWindow& window;
    ~HandOverEnd() {
      {
        std::lock_guard lock(window.mutex_);
        window.handing_ = false;
      }
      window.room_.notify_all();
    }
  };

  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t in_flight_ = 0;
  std::size_t bytes_ = 0;
  bool closed_ = false;
  bool handing_ = false;  // one reader per window
};

}  // namespace orvik
