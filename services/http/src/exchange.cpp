/*
 * Hands a handler's answers to its connection as tasks posted through a link. Atomic flags in the
 * shared state settle races: the first caller to set `answered` gives the answer, and the first
 * close() ends a stream. A stream's end is kept under a mutex for callers that ask or register
 * late.
 */
#include "http/exchange.h"

#include "http/detail/connection.h"

namespace orvik::http {

bool Stream::write(std::string bytes) {
  if (state_->closing) return false;
  return state_->link->post(state_->connection, [bytes = std::move(bytes)](detail::Connection& c) mutable {
    c.stream_write(std::move(bytes));
  });
}

void Stream::close() {
  // The flag is set before the task is posted, so a later write() is refused while chunks posted
  // earlier still go out.
  if (state_->closing.exchange(true)) return;
  state_->link->post(state_->connection, [](detail::Connection& c) { c.stream_close(); });
}

bool Stream::ended() const {
  std::lock_guard lock(state_->mutex);
  return state_->ended.has_value();
}

void Stream::on_end(std::function<void(StreamEnd)> callback) {
  std::optional<StreamEnd> already;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->ended) {
      already = state_->ended;
    } else {
      state_->callback = std::move(callback);
    }
  }
  // Runs after the lock is released, so the callback may call ended(), which takes the same mutex.
  if (already) callback(*already);
}

void Exchange::reply(Reply reply) const {
  if (state_->answered.exchange(true)) return;
  state_->link->post(state_->connection,
                     [reply = std::move(reply)](detail::Connection& c) mutable { c.answer(std::move(reply)); });
}

std::shared_ptr<Stream> Exchange::stream(Reply head) const {
  auto state = std::make_shared<detail::StreamState>(state_->link, state_->connection);
  auto stream = std::make_shared<Stream>(state);
  if (state_->answered.exchange(true)) {
    // The exchange was answered before, so the caller gets an ended stream instead of null.
    state->end(StreamEnd::stopped);
    return stream;
  }
  bool posted = state_->link->post(state_->connection, [head = std::move(head), state](detail::Connection& c) mutable {
    c.begin_stream(std::move(head), std::move(state));
  });
  // Nothing will run begin_stream() now, so the end is recorded here.
  if (!posted) state->end(StreamEnd::stopped);
  return stream;
}

bool Exchange::wants_websocket() const { return state_->websocket_request; }

void Exchange::upgrade(std::function<void(std::shared_ptr<WebSocket>)> take) const {
  if (state_->answered.exchange(true)) return;
  state_->link->post(state_->connection,
                     [take = std::move(take)](detail::Connection& c) mutable { c.begin_upgrade(std::move(take)); });
}

}  // namespace orvik::http
