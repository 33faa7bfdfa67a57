/*
 * Tracks live connections and websockets so a stop can reach them, and settles exchanges and
 * streams whose handles outlast their use. Connections are owned here until they call forget,
 * while websockets are only observed through weak pointers. A stop first runs shut_all_and_wait,
 * then release_all, which cuts the link before dropping the remaining connections.
 */
#include "http/detail/server_core.h"

#include <algorithm>

#include "http/detail/connection.h"

namespace orvik::http::detail {

bool ServerCore::adopt(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex_);
  // Checked under the lock that guards the map, so a connection is either seen by
  // shut_all_and_wait or refused, never missed.
  if (stopping_) return false;
  connections_[connection.get()] = connection;
  return true;
}

void ServerCore::forget(const Connection* connection) {
  std::shared_ptr<Connection> last;  // let go outside the lock
  {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    last = std::move(it->second);
    connections_.erase(it);
  }
  changed_.notify_all();
}

void ServerCore::adopt(const std::shared_ptr<WebSocket>& websocket) {
  std::lock_guard lock(mutex_);
  // Expired entries are cleared on each addition, so closed websockets do not pile up.
  std::erase_if(websockets_, [](const std::weak_ptr<WebSocket>& weak) { return weak.expired(); });
  websockets_.push_back(websocket);
}

bool ServerCore::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void ServerCore::shut_all_and_wait() {
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<std::shared_ptr<WebSocket>> websockets;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [key, connection] : connections_) connections.push_back(connection);
    for (auto& weak : websockets_) {
      if (auto websocket = weak.lock()) websockets.push_back(std::move(websocket));
    }
  }
  // Works on copies with mutex_ released, and posts each close to its own executor, since sockets
  // may be touched only there.
  for (auto& connection : connections) {
    boost::asio::post(connection->executor(), [connection] { connection->shut(); });
  }
  for (auto& websocket : websockets) {
    boost::asio::post(websocket->get_executor(), [websocket] {
      boost::beast::error_code ignored;
      boost::beast::get_lowest_layer(*websocket).socket().close(ignored);
    });
  }
  // These copies must go before the wait: a strong reference held here would keep the websockets
  // from expiring and use up the whole grace.
  connections.clear();
  websockets.clear();
  // Handed-over websockets say nothing when they go, so their end is looked
  // for in short steps.
  auto deadline = std::chrono::steady_clock::now() + options.stop_grace;
  std::unique_lock lock(mutex_);
  while (!changed_.wait_until(
      lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)), [&] {
        return connections_.empty() && std::all_of(websockets_.begin(), websockets_.end(),
                                                   [](const std::weak_ptr<WebSocket>& weak) { return weak.expired(); });
      })) {
    // A false result may mean only that a 10 ms step passed, so the deadline is tested separately.
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
}

void ServerCore::release_all() {
  {
    // Link::post holds the same mutex throughout, so once this block ends no handle can post work
    // any more.
    std::lock_guard lock(link->mutex);
    link->alive = false;
  }
  std::map<const Connection*, std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so the connections are destroyed after mutex_ is released.
    connections.swap(connections_);
  }
}

ExchangeState::~ExchangeState() {
  // An answered exchange needs nothing; otherwise the client would wait for a reply that cannot
  // come.
  if (answered.exchange(true)) return;
  link->post(connection,
             [](Connection& c) { c.answer(Reply::error(500, "internal error", "the request was not answered")); });
}

void StreamState::end(StreamEnd why) {
  std::function<void(StreamEnd)> run;
  {
    std::lock_guard lock(mutex);
    if (ended) return;
    ended = why;
    closing = true;
    // Taken out under the lock but run after it, so the callback can use the stream's state
    // without deadlock. A second end returns above, leaving the first reason in place.
    run = std::move(callback);
  }
  if (run) run(why);
}

}  // namespace orvik::http::detail
