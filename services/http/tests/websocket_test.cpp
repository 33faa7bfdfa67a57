/*
 * Checks that a route can take a connection over as a WebSocket and that the server leaves it
 * alone until it stops. The route answers a plain request itself and hands an upgraded connection
 * to an echo session, which alternates one read with one write. No owner keeps the session: the
 * pending operation holds it, and it goes away when an operation fails and starts no other.
 */
#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "http/server.h"
#include "support/raw_client.h"
#include "support/ws_client.h"

namespace orvik::http {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;

// Echoes each text message back with the route's {channel} in front, until
// the client closes.
class EchoSession : public std::enable_shared_from_this<EchoSession> {
 public:
  EchoSession(std::shared_ptr<WebSocket> ws, std::string channel) : ws_(std::move(ws)), channel_(std::move(channel)) {}
  void read() {
    // `self` keeps the session alive until the completion runs. Returning on an error drops the
    // last reference and ends the session.
    ws_->async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return;
      // Kept in a member because async_write only refers to the bytes, which must stay in place
      // until it completes.
      self->reply_ = self->channel_ + ":" + beast::buffers_to_string(self->buffer_.data());
      // async_read appends to the buffer, so without this a message "a" followed by "b" would be
      // echoed as "ab".
      self->buffer_.consume(self->buffer_.size());
      self->ws_->text(true);
      self->ws_->async_write(net::buffer(self->reply_), [self](beast::error_code error, std::size_t) {
        // The next read starts only after the write is done, so reply_ is never changed while it
        // is being sent and two writes never overlap.
        if (!error) self->read();
      });
    });
  }

 private:
  std::shared_ptr<WebSocket> ws_;
  std::string channel_;
  beast::flat_buffer buffer_;
  std::string reply_;
};

Router echo_router() {
  Router router;
  router.route_async(Method::get, "/ws/{channel}", [](const Request& request, Exchange exchange) {
    // Checked first, so a request that asks for no upgrade still gets an ordinary reply.
    if (!exchange.wants_websocket()) return exchange.reply(Reply::error(426, "websocket expected"));
    // An owned copy, since the upgrade callback can run after the request is gone.
    std::string channel(*request.param("channel"));
    exchange.upgrade([channel](std::shared_ptr<WebSocket> ws) { std::make_shared<EchoSession>(ws, channel)->read(); });
  });
  return router;
}

std::string round_trip(test::WsClient& client, const std::string& text) {
  client.send_text(text);
  return client.next_text();
}

TEST(WebSocket, ARouteTakesOverTheUpgradedConnection) {
  ServerOptions options;
  // Shorter than the 500 ms pause below, so a limit still in force would have cut the connection.
  options.request_timeout = std::chrono::milliseconds(300);
  Server server(echo_router(), options);
  test::WsClient asr(server.port(), "/ws/asr");
  // Two connections are open together, each with its own prefix, which shows that the sessions
  // share no state.
  test::WsClient duplex(server.port(), "/ws/duplex");
  EXPECT_EQ(round_trip(asr, "hello"), "asr:hello");
  EXPECT_EQ(round_trip(duplex, "你好"), "duplex:你好");
  // the server's request time limit no longer applies to a handed-over connection
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(round_trip(asr, "still here"), "asr:still here");
  asr.close();
  // a plain request to the route is answered by the route
  auto plain = test::http_request(server.port(), "GET", "/ws/asr");
  EXPECT_EQ(plain.status, 426);
}

TEST(WebSocket, StopClosesHandedOverConnections) {
  Server server(echo_router(), ServerOptions{});
  test::WsClient client(server.port(), "/ws/asr");
  EXPECT_EQ(round_trip(client, "a"), "asr:a");
  // The session has a read pending at this point, so the stop must end a connection that is idle
  // and not its own to read.
  server.stop();
  EXPECT_TRUE(client.ended_by_server());
}

}  // namespace
}  // namespace orvik::http
