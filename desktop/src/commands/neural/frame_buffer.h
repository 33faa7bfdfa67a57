#pragma once
// The frames a subscription emitted and its owner has not taken yet: at most
// 256, the oldest dropped first, with a mark that something was dropped.
// Held by the stream's registry entry and shared with its reader. A frame is
// kept as the payload text that was emitted, shared with the emission, not
// copied.
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

struct FrameBuffer {
  static constexpr std::size_t kCapacity = 256;
  using Frame = std::shared_ptr<const std::string>;

  std::mutex mutex;
  std::deque<Frame> frames;  // oldest first
  std::atomic<bool> overflowed{false};

  // Reader side: takes the buffer's lock alone.
  void store(Frame frame) {
    std::lock_guard lock(mutex);
    if (frames.size() >= kCapacity) {
      frames.pop_front();
      overflowed.store(true);
    }
    frames.push_back(std::move(frame));
  }
};

}  // namespace orvik
