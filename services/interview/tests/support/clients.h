#pragma once
// Talking to the service as its clients do: JSON requests with the key,
// the turn stream's events, and the speech websockets' handshakes (their
// messages through WsClient).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/raw_client.h"
#include "support/service_process.h"
#include "support/ws_client.h"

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

// The status with which the service answers a websocket handshake to
// `target` (101 when it accepts).
int handshake_status(std::uint16_t port, const std::string& target);

}  // namespace orvik::test
