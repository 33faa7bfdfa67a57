#pragma once
// One websocket client connection over TCP or TLS (Boost.Beast) on an I/O
// context of its own: opened on the calling thread, then run whole on the
// thread that calls run(). TLS checks the peer's chain against the system
// trust store (OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR
// apply) and its name against the URL's host; nothing turns that off.
#include <chrono>
#include <functional>
#include <memory>

#include "core/result.h"
#include "net/ws/outbox.h"
#include "net/ws/upgrade_request.h"

namespace orvik::ws {

struct Limits {
  // Name lookup, connect, TLS and the upgrade, together.
  std::chrono::milliseconds open;
  // From the moment the outbox closes, the writer fails or the peer's close
  // arrives: what is still queued, the closing handshake and the end of the
  // connection. Past it the connection is cut.
  std::chrono::milliseconds close;
};

class Connection {
 public:
  virtual ~Connection() = default;

  // Connects and performs the opening handshake within `limits.open`. The
  // failure is the client's description ("Connection refused", "HTTP 403
  // Forbidden", a TLS verification failure, a timeout).
  static Result<std::unique_ptr<Connection>> open(const UpgradeRequest& request, Limits limits);

  using OnMessage = std::function<void(Message&&)>;

  // The writer sends what `outbox` yields, in order, then closes its half
  // once the outbox is closed and drained or a send failed; the reader hands
  // every text and binary message to `on_message` (pings are answered, pongs
  // dropped) until the peer closes, the connection fails or it is cut.
  // Returns once the reader has ended and the writer has stopped; from the
  // reader's end on, the outbox refuses messages.
  virtual void run(OutboxReceiver outbox, OnMessage on_message) = 0;
};

}  // namespace orvik::ws
