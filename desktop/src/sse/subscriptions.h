#pragma once
// Registry of live neural-event subscriptions, one entry per open stream
// under its handle id "sse-{n}". Lock order: the registry before an entry's
// frame buffer. Readers are aborted after the registry lock is released, and
// nothing here waits on the network or on a task.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/abort_signal.h"
#include "sse/frame_buffer.h"

namespace orvik {

struct SubscriptionEntry {
  std::string window;  // owner window label
  std::string tenant;  // tenantId as passed
  AbortHandle reader;
  std::shared_ptr<FrameBuffer> frame_buffer;
};

struct Subscriptions {
  // Aborts every reader and empties the registry (tray "quit", window gone).
  void stop_all();

  // Removes and aborts the subscriptions of that window and tenant.
  void close_matching(std::string_view window, std::string_view tenant);

  // Removes and aborts the subscription when `window` owns it.
  bool remove_if_owner(std::string_view handle, std::string_view window);

  std::size_t subscription_count() const;

  // {"frames", "handleId", "overflowed"}: the owner takes the buffered frames
  // and clears the overflow mark; anyone else gets nothing.
  nlohmann::json take_frames(std::string_view handle, std::string_view window);

  // The reader's own removal at the end of its stream; aborts nothing.
  void remove_subscription(std::string_view handle);

  void insert(std::string handle, SubscriptionEntry entry);

  // "sse-{n}" with the next number; numbers start at 1 and are never reused.
  std::string next_handle();

 private:
  std::vector<std::string> matching_handles(std::string_view window, std::string_view tenant) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, SubscriptionEntry> entries_;
  std::atomic<std::uint64_t> next_id_{1};
};

class App;

// The registered registry; holders keep their own reference.
std::shared_ptr<Subscriptions> subscriptions(App& app);

}  // namespace orvik
