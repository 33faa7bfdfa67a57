#pragma once
// A scripted websocket server for tests: 127.0.0.1 on an ephemeral port,
// plain or TLS, one thread per connection. Each connection's upgrade request
// is read and recorded, then the test's script runs on the connection's
// thread: it accepts or refuses, reads what the client sends (recorded as it
// arrives, pongs included), sends, pings, closes, resets or holds on.
//
//   WsPeer peer([](PeerConnection& c) {
//     c.accept();
//     c.send_text(R"({"type":"ready"})");
//     c.read_until_end();
//   });
//   ... the client connects to peer.port() ...
//   peer.wait_for([](const std::vector<PeerLog>& log) { return log.size() == 1 && log[0].ended; });
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_pki.h"

namespace orvik::test {

struct PeerMessage {
  enum class Kind { Text, Binary, Pong };
  Kind kind;
  std::string bytes;
  bool operator==(const PeerMessage&) const = default;
};

// One connection as the peer saw it.
struct PeerLog {
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, names as sent
  std::vector<PeerMessage> messages;
  bool closed = false;  // the client's close frame arrived
  bool ended = false;   // the connection is over

  std::optional<std::string> header(const std::string& name) const;  // ASCII case-insensitive
  std::vector<PeerMessage> of_kind(PeerMessage::Kind kind) const;
};

class PeerConnection {
 public:
  virtual ~PeerConnection() = default;

  // The upgrade request's target (path and query).
  virtual std::string target() const = 0;
  virtual void accept() = 0;
  // An HTTP reply with that status instead of the upgrade, then the end.
  virtual void refuse(int status) = 0;
  virtual void send_text(const std::string& text) = 0;
  virtual void send_binary(const std::string& bytes) = 0;
  virtual void ping(const std::string& payload) = 0;
  // A close frame, then whatever comes (dropped) until the client's close.
  virtual void close() = 0;
  // A close frame, then nothing: the connection is held open, whatever comes
  // is dropped unread, until the client drops it (the log's `ended`).
  virtual void close_and_hold() = 0;
  // Frames dropped unread until the client's close (the log's `closed`),
  // which is answered; then held open as close_and_hold() does. Nothing may
  // have been read before.
  virtual void answer_close_and_hold() = 0;
  // The connection ends with a TCP reset.
  virtual void reset() = 0;
  // The next text or binary message; nothing once the connection is over.
  virtual std::optional<PeerMessage> next() = 0;
  // Reads nothing and sends nothing until the peer stops.
  virtual void hold() = 0;

  void read_until_end() {
    while (next()) {
    }
  }
};

class WsPeer {
 public:
  using Script = std::function<void(PeerConnection&)>;

  // TLS with `identity` when given.
  explicit WsPeer(Script script, std::optional<ServerIdentity> identity = std::nullopt);
  ~WsPeer();
  WsPeer(const WsPeer&) = delete;
  WsPeer& operator=(const WsPeer&) = delete;

  std::uint16_t port() const { return port_; }

  std::vector<PeerLog> log() const;
  // Waits (bounded, for slow machines) until `done` holds for the log so far.
  bool wait_for(const std::function<bool(const std::vector<PeerLog>&)>& done,
                std::chrono::seconds bound = std::chrono::seconds(20)) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace orvik::test
