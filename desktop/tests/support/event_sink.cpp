/*
 * Records emitted events in arrival order under one mutex and wakes the tests waiting for them.
 * Plain events and frames both go through record; a frame then also reports its size to its
 * delivery window, at once or when hold_frames(false) lets it go. Reading is lazy: read_locked
 * turns stored entries into JSON only when events or wait_for needs them, while count and
 * wait_for_count parse nothing.
 */
#include "support/event_sink.h"

namespace orvik::test {

void EventSink::record(Stored stored) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    stored_.push_back(std::move(stored));
    // A count waited for wakes its waiter once, not at every event.
    wake = awaited_count_ == 0 || stored_.size() >= awaited_count_;
  }
  if (wake) changed_.notify_all();
}

void EventSink::emit(std::string_view event, const nlohmann::json& payload) {
  record(Stored{std::string(event), nullptr, payload});
}

void EventSink::emit_frame(std::string_view event, std::shared_ptr<const std::string> payload_json,
                           std::shared_ptr<DeliveryWindow> window) {
  // Taken before the pointer is moved into the record, as the window needs the size afterwards.
  std::size_t size = payload_json->size();
  record(Stored{std::string(event), std::move(payload_json), nullptr});
  {
    std::lock_guard lock(mutex_);
    if (hold_) {
      held_.emplace_back(std::move(window), size);
      return;
    }
  }
  window->taken(size);
}

const std::vector<EventSink::Emitted>& EventSink::read_locked() const {
  // read_ mirrors the front of stored_, so its size is the index of the first entry not yet read,
  // and each frame is parsed once. A plain payload is moved out, which is why clear must empty
  // both lists together.
  for (std::size_t i = read_.size(); i < stored_.size(); ++i) {
    Stored& s = stored_[i];
    read_.push_back(Emitted{s.event, s.text ? nlohmann::json::parse(*s.text) : std::move(s.payload)});
  }
  return read_;
}

std::vector<EventSink::Emitted> EventSink::events() const {
  std::lock_guard lock(mutex_);
  return read_locked();
}

std::size_t EventSink::count() const {
  std::lock_guard lock(mutex_);
  return stored_.size();
}

void EventSink::clear() {
  std::lock_guard lock(mutex_);
  stored_.clear();
  read_.clear();
}

bool EventSink::wait_for(const std::function<bool(const std::vector<Emitted>&)>& done,
                         std::chrono::seconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return done(read_locked()); });
}

bool EventSink::wait_for_count(std::size_t count, std::chrono::seconds bound) const {
  std::unique_lock lock(mutex_);
  // While this is 3, the first two events wake nobody and the third does; back at 0, every event
  // wakes again.
  awaited_count_ = count;
  bool reached = changed_.wait_for(lock, bound, [&] { return stored_.size() >= count; });
  awaited_count_ = 0;
  return reached;
}

void EventSink::hold_frames(bool hold) {
  std::vector<std::pair<std::shared_ptr<DeliveryWindow>, std::size_t>> release;
  {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    // The held windows are swapped out under the lock and told after it is released, so no window
    // is called with mutex_ held.
    if (!hold) release.swap(held_);
  }
  for (auto& [window, size] : release) window->taken(size);
}

}  // namespace orvik::test
