/*
 * Wraps Beast's websocket stream for tests that run in a straight line. Connecting, sending and
 * closing are synchronous, while reads run asynchronously through Impl::run so they can be bounded
 * in time. The io_context turns only inside run, so no handler runs between calls. next, until and
 * ended_by_server all build on next_text.
 */
#include "support/ws_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <stdexcept>

namespace orvik::test {

namespace net = boost::asio;
namespace beast = boost::beast;

struct WsClient::Impl {
  net::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;

  // Runs one asynchronous operation to its end or the limit.
  template <class Start>
  beast::error_code run(Start start, std::chrono::milliseconds limit) {
    // would_block marks an operation that has not completed; the handler overwrites it with the
    // real outcome.
    beast::error_code result = net::error::would_block;
    start([&](beast::error_code ec, auto&&...) { result = ec; });
    io.restart();
    io.run_for(limit);
    if (result == net::error::would_block) {
      // After cancelling, the context must run again until the handler has fired, since the
      // handler writes to result on this stack frame.
      beast::get_lowest_layer(ws).cancel();
      io.restart();
      io.run();
      throw std::runtime_error("timed out");
    }
    return result;
  }
};

WsClient::WsClient(std::uint16_t port, const std::string& target) : impl_(std::make_unique<Impl>()) {
  net::ip::tcp::resolver resolver(impl_->io);
  beast::get_lowest_layer(impl_->ws).connect(resolver.resolve("127.0.0.1", std::to_string(port)));
  beast::error_code ec;
  impl_->ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
  if (ec) throw std::runtime_error("handshake refused: " + ec.message());
  // Replies of up to 64 MiB (67,108,864 bytes) are accepted; a larger message ends the read with
  // an error.
  impl_->ws.read_message_max(64 * 1024 * 1024);
}

// Drops the socket without a closing handshake; call close first when the server should see a
// normal close.
WsClient::~WsClient() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

void WsClient::send_text(std::string_view text) {
  // The text or binary choice sticks to the stream, so each sender sets its own before writing.
  impl_->ws.text(true);
  impl_->ws.write(net::buffer(text.data(), text.size()));
}

void WsClient::send(const nlohmann::json& message) { send_text(message.dump()); }

void WsClient::send_binary(std::string_view bytes) {
  impl_->ws.binary(true);
  impl_->ws.write(net::buffer(bytes.data(), bytes.size()));
}

std::string WsClient::next_text(std::chrono::milliseconds limit) {
  while (true) {
    // async_read appends to the buffer, so the previous message is cleared first. A binary message
    // is read, dropped and followed by another read.
    impl_->buffer.consume(impl_->buffer.size());
    beast::error_code ec = impl_->run([&](auto done) { impl_->ws.async_read(impl_->buffer, done); }, limit);
    if (ec) throw std::runtime_error("connection ended: " + ec.message());
    if (impl_->ws.got_text()) return beast::buffers_to_string(impl_->buffer.data());
  }
}

nlohmann::json WsClient::next(std::chrono::milliseconds limit) { return nlohmann::json::parse(next_text(limit)); }

std::vector<nlohmann::json> WsClient::until(const std::string& type, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<nlohmann::json> seen;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // At least 1 ms is given, so a message already waiting can still be taken when the time has
    // just run out.
    seen.push_back(next(std::max(left, 1ms)));
    // A message without "type" counts as having an empty one.
    if (seen.back().value("type", "") == type) return seen;
  }
}

bool WsClient::ended_by_server(std::chrono::milliseconds limit) {
  try {
    while (true) next_text(limit);
  } catch (const std::runtime_error& e) {
    // next_text throws the same exception type for a time-out and for an ended connection; the
    // start of the message tells them apart.
    return std::string(e.what()).rfind("connection ended", 0) == 0;
  }
}

void WsClient::close() { impl_->ws.close(beast::websocket::close_code::normal); }

}  // namespace orvik::test
