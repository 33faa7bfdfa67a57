#pragma once
// The frames a subscription emitted and its owner has not taken yet: at most
// 256, the oldest dropped first, with a mark that something was dropped.
// Shared by the registry entry and the reader task.
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

namespace orvik {

struct FrameBuffer {
  static constexpr std::size_t kCapacity = 256;

  std::mutex mutex;
  std::deque<nlohmann::json> frames;  // oldest first
  std::atomic<bool> overflowed{false};

  // Reader side: takes the buffer's lock alone.
  void store(nlohmann::json frame) {
    std::lock_guard lock(mutex);
    if (frames.size() >= kCapacity) {
      frames.pop_front();
      overflowed.store(true);
    }
    frames.push_back(std::move(frame));
  }
};

}  // namespace orvik
