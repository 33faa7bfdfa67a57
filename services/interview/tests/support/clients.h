#pragma once
// Talking to the service as its clients do: JSON requests with the key,
// the turn stream's events, and the speech websockets.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/raw_client.h"
#include "support/service_process.h"

namespace orvik::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The key header, as the console sends it.
Headers with_key(Headers more = {});
// One request on a fresh connection, its reply read whole within `limit`
// (recognition under a sanitizer takes its time).
HttpReply request(std::uint16_t port, std::string_view method, std::string_view path, const Headers& headers,
                  std::string_view body = "", std::chrono::milliseconds limit = 60s);
// One request with the key; `body` is sent as JSON unless it is null.
HttpReply call(std::uint16_t port, std::string_view method, std::string_view path, const Json& body = nullptr);
Json json_of(const HttpReply& reply);

struct SseEvent {
  std::string id;
  std::string event;
  Json data;
};
// Cuts a stream body into its events.
std::vector<SseEvent> parse_events(std::string_view body);
std::vector<std::string> names_of(const std::vector<SseEvent>& events);

class WsClient {
 public:
  // Throws std::runtime_error when the handshake is refused.
  WsClient(std::uint16_t port, const std::string& target);
  ~WsClient();

  void send(const Json& message);
  void send_audio(std::string_view pcm16);
  // The next text message; throws when none comes within `limit` or the
  // connection ends.
  Json next(std::chrono::milliseconds limit = 30s);
  // Messages up to and with the first of type `type`.
  std::vector<Json> until(const std::string& type, std::chrono::milliseconds limit = 60s);
  // True when the service ends the connection within `limit`.
  bool ended_by_service(std::chrono::milliseconds limit = 10s);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The status with which the service answers a websocket handshake to
// `target` (101 when it accepts).
int handshake_status(std::uint16_t port, const std::string& target);

}  // namespace orvik::test
