#include "support/event_sink.h"

namespace orvik::test {

void EventSink::emit(std::string_view event, const nlohmann::json& payload) {
  Emitted emitted{std::string(event), payload};
  std::function<void(const Emitted&)> hook;
  {
    std::lock_guard lock(mutex_);
    events_.push_back(emitted);
    hook = hook_;
  }
  changed_.notify_all();
  if (hook) hook(emitted);
}

std::vector<EventSink::Emitted> EventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool EventSink::wait_for(const std::function<bool(const std::vector<Emitted>&)>& done,
                         std::chrono::seconds bound) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return done(events_); });
}

void EventSink::on_emit(std::function<void(const Emitted&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

}  // namespace orvik::test
