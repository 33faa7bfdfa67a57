/*
 * Keeps the readers' abort handles by stream number under one mutex. Both abort paths move handles
 * out of the map first and signal them after unlocking, so a reader calling remove at that moment
 * does not wait on them.
 */
#include "interview_api/turn_streams.h"

#include "app/app.h"

namespace orvik {

void TurnStreams::insert(std::uint64_t handle, AbortHandle reader) {
  std::lock_guard lock(mutex_);
  readers_.insert_or_assign(handle, std::move(reader));
}

void TurnStreams::remove(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  // Erasing an absent handle changes nothing, which covers a reader that finishes after abort has
  // already taken its entry.
  readers_.erase(handle);
}

bool TurnStreams::abort(std::uint64_t handle) {
  AbortHandle reader;
  {
    std::lock_guard lock(mutex_);
    auto it = readers_.find(handle);
    if (it == readers_.end()) return false;
    reader = std::move(it->second);
    readers_.erase(it);
  }
  reader->abort();
  return true;
}

void TurnStreams::abort_all() {
  std::unordered_map<std::uint64_t, AbortHandle> readers;
  {
    std::lock_guard lock(mutex_);
    readers.swap(readers_);
  }
  for (auto& [handle, reader] : readers) reader->abort();
}

std::shared_ptr<TurnStreams> turn_streams(App& app) { return app.states().get_shared<TurnStreams>(); }

}  // namespace orvik
