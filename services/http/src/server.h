#pragma once
// An HTTP/1.1 server on one address: one listener, one I/O context run by a
// small fixed number of threads, the routes of a Router.
//
//   Router router;
//   router.route(Method::get, "/healthz", [](const Request&) { return Reply::json(200, {{"status", "ok"}}); });
//   Server server(std::move(router), ServerOptions{.port = 0});
//   ... server.port() ...
//   server.stop();
//
// What the server answers by itself, always in the error form of reply.h:
// 404 for an unknown path, 405 (with Allow) for an unrouted method, 400 for
// a malformed request or one cut short, 413 for a body over the limit, 431
// for a head over the limit (or a chunk line or trailer that waits unparsed
// past it), 500 for a handler that threw or never answered. Every refusal
// ends its connection. A request must
// arrive whole within `request_timeout` (the wait for it included), each
// write must finish within `write_timeout`; past either the connection is
// closed, so a silent or stuck client holds nothing for long.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "http/cors.h"
#include "http/router.h"

namespace orvik::http {

namespace detail {
class ServerCore;
}

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: an ephemeral port, see Server::port()
  int threads = 2;
  std::size_t body_limit = 1 << 20;  // bytes, unless the route sets its own
  std::size_t header_limit = 16384;  // bytes of request line and headers
  std::chrono::milliseconds request_timeout{15000};
  std::chrono::milliseconds write_timeout{30000};
  std::chrono::milliseconds stop_grace{2000};
  std::optional<CorsPolicy> cors;  // no cross-origin grants when unset
};

class Server {
 public:
  // Binds and starts serving; throws std::system_error when it cannot bind.
  Server(Router router, ServerOptions options);
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The bound port (the ephemeral one when 0 was asked).
  std::uint16_t port() const { return port_; }

  // Stops accepting, closes idle connections, ends streams (StreamEnd::stopped)
  // and handed-over websockets, lets replies under way finish within
  // `stop_grace`, then joins the threads. Idempotent; never call it from a
  // handler or a stream callback.
  void stop();

 private:
  void accept();

  boost::asio::io_context io_;
  std::unique_ptr<detail::ServerCore> core_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::uint16_t port_ = 0;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

}  // namespace orvik::http
