#pragma once
// A blocking websocket client to 127.0.0.1 for tests of the project's
// servers: text (JSON or not) and binary messages out, text messages in,
// every read bounded by its time limit.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvik::test {

using namespace std::chrono_literals;

class WsClient {
 public:
  // Throws std::runtime_error when the handshake is refused.
  WsClient(std::uint16_t port, const std::string& target);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  void send_text(std::string_view text);
  void send(const nlohmann::json& message);
  void send_binary(std::string_view bytes);
  // The next text message; throws when none comes within `limit` or the
  // connection ends.
  std::string next_text(std::chrono::milliseconds limit = 30s);
  nlohmann::json next(std::chrono::milliseconds limit = 30s);
  // Messages up to and with the first of type `type`.
  std::vector<nlohmann::json> until(const std::string& type, std::chrono::milliseconds limit = 60s);
  // True when the server ends the connection within `limit`.
  bool ended_by_server(std::chrono::milliseconds limit = 10s);
  // Closes with the normal close code.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvik::test
