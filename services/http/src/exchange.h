#pragma once
// What an asynchronous handler answers through. An Exchange is a cheap
// handle that may be copied and used from any thread; the first answer wins
// and later ones are ignored. When the last copy goes without an answer the
// client gets a 500 error. Every handle outliving the server turns inert.
//
//   router.route_async(Method::post, "/api/plan", [](const Request& req, Exchange ex) {
//     auto stream = ex.stream(Reply(200).header("Content-Type", "text/event-stream"));
//     stream->on_end([](StreamEnd why) { ... });
//     stream->write("data: {}\n\n");   // one chunk, sent at once
//     stream->close();
//   });
#include <functional>
#include <memory>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "http/reply.h"

namespace orvik::http {

using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

namespace detail {
struct ExchangeState;
struct StreamState;
}  // namespace detail

enum class StreamEnd {
  closed,       // the handler closed it and every chunk was sent
  client_gone,  // the client hung up, or stopped reading past the write limit
  stopped,      // the server is stopping
};

// A chunked reply body. Each write is sent as one chunk as soon as the
// connection can take it; nothing waits for more data.
class Stream {
 public:
  explicit Stream(std::shared_ptr<detail::StreamState> state) : state_(std::move(state)) {}

  // Queues one chunk (empty text is skipped). False once the stream ended.
  bool write(std::string bytes);
  // Ends the body after the queued chunks.
  void close();
  bool ended() const;
  // Called once, on a server thread, when the stream ends for any reason;
  // at once, on the calling thread, when it already has. One callback per
  // stream; keep it short (it runs on the server's thread).
  void on_end(std::function<void(StreamEnd)> callback);

 private:
  std::shared_ptr<detail::StreamState> state_;
};

class Exchange {
 public:
  explicit Exchange(std::shared_ptr<detail::ExchangeState> state) : state_(std::move(state)) {}

  void reply(Reply reply) const;
  // Sends the head's status and headers and returns the body to write.
  // The connection closes after the stream ends. The head's body is ignored.
  std::shared_ptr<Stream> stream(Reply head) const;

  // True when the request asks for a websocket upgrade.
  bool wants_websocket() const;
  // Completes the websocket handshake and hands the connection over: the
  // server no longer reads or times it, `take` owns it from then on (its
  // executor is the connection's strand) and must not keep it beyond the
  // server's life. stop() closes handed-over sockets. Refused upgrades (not
  // an upgrade request, failed handshake) never call `take`.
  void upgrade(std::function<void(std::shared_ptr<WebSocket>)> take) const;

 private:
  std::shared_ptr<detail::ExchangeState> state_;
};

}  // namespace orvik::http
