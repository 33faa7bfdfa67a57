#pragma once
// The open sessions of one kind: each handle with the sender of its
// session's outgoing queue, and nothing else. An entry is in from the
// connection until a remove command or the session's own end; removing it
// drops the registry's sender, so the queue closes once no command holds a
// copy. The mutex is held only to insert, copy, remove or count.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "net/ws/outbox.h"
#include "speech_ws/session_kind.h"

namespace orvik::speech {

class SessionRegistry {
 public:
  // 1, 2, 3 … for the process's life; each kind counts on its own.
  StreamHandle next_handle() { return next_.fetch_add(1); }

  void insert(StreamHandle handle, ws::OutboxSender sender);
  std::optional<ws::OutboxSender> sender(StreamHandle handle) const;
  bool remove(StreamHandle handle);
  // Removes every session, each as `remove` does.
  void remove_all();
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<StreamHandle, ws::OutboxSender> entries_;
  std::atomic<StreamHandle> next_{1};
};

}  // namespace orvik::speech
