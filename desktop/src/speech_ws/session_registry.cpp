/*
 * Keeps the map from handle to sender under one mutex. A lookup gives out a copy, so the caller
 * sends without holding the lock.
 */
#include "speech_ws/session_registry.h"

namespace orvik::speech {

void SessionRegistry::insert(StreamHandle handle, ws::OutboxSender sender) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(handle, std::move(sender));
}

std::optional<ws::OutboxSender> SessionRegistry::sender(StreamHandle handle) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(handle);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool SessionRegistry::remove(StreamHandle handle) {
  std::optional<ws::OutboxSender> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end()) return false;
    // Moved out before the erase, which would otherwise destroy the sender while the mutex is
    // held.
    removed = std::move(it->second);
    entries_.erase(it);
  }
  return true;  // the sender goes here, outside the lock
}

void SessionRegistry::remove_all() {
  std::unordered_map<StreamHandle, ws::OutboxSender> removed;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the registry in one step: a concurrent lookup finds either the sessions as
    // they were or none.
    removed.swap(entries_);
  }
  // the senders go with `removed`, outside the lock
}

std::size_t SessionRegistry::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace orvik::speech
