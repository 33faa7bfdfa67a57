#include "support/clients.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <stdexcept>

namespace orvik::test {

namespace net = boost::asio;
namespace beast = boost::beast;

Headers with_key(Headers more) {
  more.emplace_back("X-API-Key", kServiceKey);
  return more;
}

HttpReply request(std::uint16_t port, std::string_view method, std::string_view path, const Headers& headers,
                  std::string_view body, std::chrono::milliseconds limit) {
  RawClient client(port);
  client.send_request(method, path, headers, body);
  return client.read_reply(limit);
}

HttpReply call(std::uint16_t port, std::string_view method, std::string_view path, const Json& body) {
  if (body.is_null()) return request(port, method, path, with_key());
  return request(port, method, path, with_key({{"Content-Type", "application/json"}}), body.dump());
}

Json json_of(const HttpReply& reply) {
  Json value = Json::parse(reply.body, nullptr, false);
  if (value.is_discarded()) throw std::runtime_error("not JSON: " + reply.body.substr(0, 200));
  return value;
}

std::vector<SseEvent> parse_events(std::string_view body) {
  std::vector<SseEvent> events;
  while (true) {
    auto end = body.find("\n\n");
    if (end == std::string_view::npos) break;
    std::string_view block = body.substr(0, end);
    body.remove_prefix(end + 2);
    SseEvent e;
    while (!block.empty()) {
      auto nl = block.find('\n');
      std::string_view line = block.substr(0, nl);
      block = nl == std::string_view::npos ? std::string_view() : block.substr(nl + 1);
      if (line.rfind("id: ", 0) == 0) e.id = line.substr(4);
      if (line.rfind("event: ", 0) == 0) e.event = line.substr(7);
      if (line.rfind("data: ", 0) == 0) e.data = Json::parse(line.substr(6));
    }
    events.push_back(std::move(e));
  }
  return events;
}

std::vector<std::string> names_of(const std::vector<SseEvent>& events) {
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e.event);
  return names;
}

struct WsClient::Impl {
  net::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;

  // Runs one asynchronous operation to its end or the limit.
  template <class Start>
  beast::error_code run(Start start, std::chrono::milliseconds limit) {
    beast::error_code result = net::error::would_block;
    start([&](beast::error_code ec, auto&&...) { result = ec; });
    io.restart();
    io.run_for(limit);
    if (result == net::error::would_block) {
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
  impl_->ws.read_message_max(64 * 1024 * 1024);
}

WsClient::~WsClient() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

void WsClient::send(const Json& message) {
  impl_->ws.text(true);
  impl_->ws.write(net::buffer(message.dump()));
}

void WsClient::send_audio(std::string_view pcm16) {
  impl_->ws.binary(true);
  impl_->ws.write(net::buffer(pcm16.data(), pcm16.size()));
}

Json WsClient::next(std::chrono::milliseconds limit) {
  while (true) {
    impl_->buffer.consume(impl_->buffer.size());
    beast::error_code ec = impl_->run([&](auto done) { impl_->ws.async_read(impl_->buffer, done); }, limit);
    if (ec) throw std::runtime_error("connection ended: " + ec.message());
    if (impl_->ws.got_text()) return Json::parse(beast::buffers_to_string(impl_->buffer.data()));
  }
}

std::vector<Json> WsClient::until(const std::string& type, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<Json> seen;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    seen.push_back(next(std::max(left, 1ms)));
    if (seen.back().value("type", "") == type) return seen;
  }
}

bool WsClient::ended_by_service(std::chrono::milliseconds limit) {
  try {
    while (true) next(limit);
  } catch (const std::runtime_error& e) {
    return std::string(e.what()).rfind("connection ended", 0) == 0;
  }
}

int handshake_status(std::uint16_t port, const std::string& target) {
  RawClient client(port);
  client.send_request("GET", target,
                      {{"Upgrade", "websocket"},
                       {"Connection", "Upgrade"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                       {"Sec-WebSocket-Version", "13"}});
  return client.read_head().status;
}

}  // namespace orvik::test
