/*
 * Sender copies and the receiver share one state object, and its mutex guards each access to it.
 * take() notes when it finds the queue empty, and the next send() clears that note and calls the
 * wake-up, so a burst of messages wakes the receiver once.
 */
#include "net/ws/outbox.h"

#include <deque>
#include <mutex>

namespace orvik::ws {

namespace detail {

struct OutboxState {
  std::mutex mutex;
  std::deque<Message> queue;
  std::function<void()> wake;
  bool waiting = false;  // the receiver found the queue empty
  bool senders_gone = false;
  bool receiver_gone = false;
};

// Shared by every copy of a sender: the last copy to go closes the queue.
struct SenderLife {
  explicit SenderLife(std::shared_ptr<OutboxState> s) : state(std::move(s)) {}
  SenderLife(const SenderLife&) = delete;
  SenderLife& operator=(const SenderLife&) = delete;

  std::shared_ptr<OutboxState> state;

  ~SenderLife() {
    std::lock_guard lock(state->mutex);
    state->senders_gone = true;
    // Called whether or not the receiver is waiting, as no later send could tell it of the end.
    if (state->wake) state->wake();
  }
};

}  // namespace detail

std::pair<OutboxSender, OutboxReceiver> make_outbox() {
  auto state = std::make_shared<detail::OutboxState>();
  return {OutboxSender(std::make_shared<detail::SenderLife>(state)), OutboxReceiver(state)};
}

bool OutboxSender::send(Message message) const {
  detail::OutboxState& state = *life_->state;
  std::lock_guard lock(state.mutex);
  if (state.receiver_gone) return false;
  state.queue.push_back(std::move(message));
  if (state.waiting && state.wake) {
    state.waiting = false;
    state.wake();
  }
  return true;
}

OutboxReceiver::~OutboxReceiver() { close(); }

// Does not call `wake` for messages already queued, so the receiver must still call take() itself
// to start.
void OutboxReceiver::set_wake(std::function<void()> wake) {
  std::lock_guard lock(state_->mutex);
  state_->wake = std::move(wake);
}

OutboxReceiver::Take OutboxReceiver::take(Message& out) {
  std::lock_guard lock(state_->mutex);
  // The queue is looked at before `senders_gone`, so messages left by the last sender are still
  // delivered.
  if (!state_->queue.empty()) {
    out = std::move(state_->queue.front());
    state_->queue.pop_front();
    return Take::Message;
  }
  if (state_->senders_gone) return Take::Closed;
  state_->waiting = true;
  return Take::Empty;
}

bool OutboxReceiver::senders_gone() const {
  std::lock_guard lock(state_->mutex);
  return state_->senders_gone;
}

void OutboxReceiver::close() {
  // The state is null after default construction or a move, and the destructor comes through here
  // too.
  if (!state_) return;
  // Declared outside the locked block, so the messages and the callback are destroyed after the
  // mutex is released.
  std::deque<Message> dropped;
  std::function<void()> wake;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    dropped.swap(state_->queue);
    wake.swap(state_->wake);
  }
}

}  // namespace orvik::ws
