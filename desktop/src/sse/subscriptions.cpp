/*
 * Holds the live subscriptions under one mutex and lets a window take frames from, or cancel, only
 * what it owns. Methods that end a stream collect the abort handle and erase the entry under the
 * lock, then abort once it is released. A reader that reaches its stream's end erases its own
 * entry instead.
 */
#include "sse/subscriptions.h"

#include "app/app.h"

namespace orvik {

namespace {

void abort_all(const std::vector<AbortHandle>& readers) {
  for (const auto& reader : readers) reader->abort();
}

}  // namespace

void Subscriptions::stop_all() {
  std::vector<AbortHandle> readers;
  {
    std::lock_guard lock(mutex_);
    for (auto& [handle, entry] : entries_) readers.push_back(entry.reader);
    entries_.clear();
  }
  abort_all(readers);
}

// Takes no lock: the caller must hold mutex_, and locking it again here would deadlock, as
// std::mutex is not recursive.
std::vector<std::string> Subscriptions::matching_handles(std::string_view window, std::string_view tenant) const {
  std::vector<std::string> handles;
  for (const auto& [handle, entry] : entries_)
    if (entry.window == window && entry.tenant == tenant) handles.push_back(handle);
  return handles;
}

void Subscriptions::close_matching(std::string_view window, std::string_view tenant) {
  std::vector<AbortHandle> readers;
  {
    std::lock_guard lock(mutex_);
    // Handles are gathered first because erasing an entry invalidates the iterator a walk over the
    // map stands on. The lock is held throughout, so each `find` succeeds.
    for (const auto& handle : matching_handles(window, tenant)) {
      auto it = entries_.find(handle);
      readers.push_back(it->second.reader);
      entries_.erase(it);
    }
  }
  abort_all(readers);
}

bool Subscriptions::remove_if_owner(std::string_view handle, std::string_view window) {
  AbortHandle reader;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(handle));
    // An unknown handle and another window's get the same answer, so the caller cannot tell them
    // apart.
    if (it == entries_.end() || it->second.window != window) return false;
    reader = it->second.reader;
    entries_.erase(it);
  }
  reader->abort();
  return true;
}

std::size_t Subscriptions::subscription_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

nlohmann::json Subscriptions::take_frames(std::string_view handle, std::string_view window) {
  std::deque<FrameBuffer::Frame> taken;
  bool overflowed = false;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(handle));
    if (it != entries_.end() && it->second.window == window) {
      FrameBuffer& buffer = *it->second.frame_buffer;
      std::lock_guard buffer_lock(buffer.mutex);
      // Frames and mark are taken under the lock that `store` holds too, so the mark belongs to
      // this batch: after 257 stored frames the owner gets the last 256 and true, and the next
      // call starts afresh.
      taken.swap(buffer.frames);
      overflowed = buffer.overflowed.exchange(false);
    }
  }
  // Read back outside the locks: the frames are the texts that were emitted.
  nlohmann::json frames = nlohmann::json::array();
  for (const auto& frame : taken) frames.push_back(nlohmann::json::parse(*frame));
  return nlohmann::json{{"frames", std::move(frames)}, {"handleId", handle}, {"overflowed", overflowed}};
}

void Subscriptions::remove_subscription(std::string_view handle) {
  std::lock_guard lock(mutex_);
  // Does nothing when the entry is already gone, as when the window disconnected while the closing
  // frame went out.
  entries_.erase(std::string(handle));
}

void Subscriptions::insert(std::string handle, SubscriptionEntry entry) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::move(handle), std::move(entry));
}

std::string Subscriptions::next_handle() { return "sse-" + std::to_string(next_id_.fetch_add(1)); }

std::shared_ptr<Subscriptions> subscriptions(App& app) { return app.states().get_shared<Subscriptions>(); }

}  // namespace orvik
