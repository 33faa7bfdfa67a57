/*
 * Sends requests to the service under test, each on a fresh connection, and turns the replies into
 * values that tests can compare. A call adds the key and goes through request, which uses one
 * RawClient for one exchange; the reply's body then goes to json_of or parse_events, which throw
 * on malformed JSON.
 */
#include "support/clients.h"

#include <stdexcept>

namespace orvik::test {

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
  // A blank line ends an event, so a last block that was cut off before its blank line is dropped.
  // Of several data lines in one block the last one counts.
  while (true) {
    auto end = body.find("\n\n");
    if (end == std::string_view::npos) break;
    std::string_view block = body.substr(0, end);
    body.remove_prefix(end + 2);
    SseEvent e;
    while (!block.empty()) {
      auto nl = block.find('\n');
      std::string_view line = block.substr(0, nl);
      // Without the npos case, nl + 1 would wrap to 0 and the loop would read the last line for
      // ever.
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

int handshake_status(std::uint16_t port, const std::string& target) {
  RawClient client(port);
  client.send_request("GET", target,
                      {{"Upgrade", "websocket"},
                       {"Connection", "Upgrade"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                       {"Sec-WebSocket-Version", "13"}});
  // Just the head is read, since after a 101 the connection carries websocket frames and no reply
  // body.
  return client.read_head().status;
}

}  // namespace orvik::test
