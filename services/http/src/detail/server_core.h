#pragma once
// What the server's connections and the handles given to handlers share.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/post.hpp>

#include "http/exchange.h"
#include "http/server.h"

namespace orvik::http::detail {

class Connection;

// Handles (Exchange, Stream) reach their connection only through the link,
// and only while the server lives: stop() clears `alive` before it lets the
// connections and the I/O context go.
struct Link {
  std::mutex mutex;
  bool alive = true;

  // Runs `work(connection)` on the connection's strand; false when the
  // server or the connection is gone.
  template <typename Work>
  bool post(const std::weak_ptr<Connection>& weak, Work work);
};

class ServerCore {
 public:
  ServerCore(Router router, ServerOptions options)
      : router(std::move(router)), options(std::move(options)), link(std::make_shared<Link>()) {}

  const Router router;
  const ServerOptions options;
  const std::shared_ptr<Link> link;

  // False once the server is stopping: the connection is not taken.
  bool adopt(const std::shared_ptr<Connection>& connection);
  void forget(const Connection* connection);
  void adopt(const std::shared_ptr<WebSocket>& websocket);
  bool stopping() const;

  // stop(): asks every connection and websocket to end, waits until they
  // did or the grace passed.
  void shut_all_and_wait();
  // After the threads are gone: handles turn inert, connections go.
  void release_all();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<const Connection*, std::shared_ptr<Connection>> connections_;
  std::vector<std::weak_ptr<WebSocket>> websockets_;
};

struct ExchangeState {
  ExchangeState(std::shared_ptr<Link> link, std::weak_ptr<Connection> connection, bool websocket_request)
      : link(std::move(link)), connection(std::move(connection)), websocket_request(websocket_request) {}
  ~ExchangeState();

  const std::shared_ptr<Link> link;
  const std::weak_ptr<Connection> connection;
  const bool websocket_request;
  std::atomic<bool> answered{false};
};

struct StreamState {
  StreamState(std::shared_ptr<Link> link, std::weak_ptr<Connection> connection)
      : link(std::move(link)), connection(std::move(connection)) {}

  // On the connection's strand, once.
  void end(StreamEnd why);

  const std::shared_ptr<Link> link;
  const std::weak_ptr<Connection> connection;
  std::atomic<bool> closing{false};  // close() called or ended: writes refused
  std::mutex mutex;
  std::optional<StreamEnd> ended;
  std::function<void(StreamEnd)> callback;
};

}  // namespace orvik::http::detail
