#pragma once
// The one HTTP client of every backend call. One client serves one request:
// a total time limit covers the whole exchange (body included), redirects are
// never followed, proxies come from the environment, and only the headers the
// caller names are sent (no default Accept, Expect or content type).
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace orvik::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
};

struct ResponseHead {
  long status = 0;
  std::vector<Header> headers;  // in arrival order, names as sent
  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

enum class FailureStage {
  BeforeStatus,  // nothing of the reply arrived: connect, TLS, send, time limit
  WhileBody,     // status and headers arrived, then the body failed
};

struct TransportError {
  FailureStage stage;
  std::string message;
  bool aborted = false;    // ended by abort(), not by the network
  bool too_large = false;  // the body went past the reader's cap
};

struct Response {
  ResponseHead head;
  std::string body;
};

// A reply whose status line and headers are in; its body is read in pieces.
// read() may be called from another thread than the one that opened it, one
// thread at a time; abort() may be called from any thread at any time.
class Exchange {
 public:
  virtual ~Exchange() = default;
  virtual const ResponseHead& head() const = 0;

  struct Chunk {
    std::string bytes;
  };
  struct End {};
  using ReadResult = std::variant<Chunk, End, TransportError>;
  virtual ReadResult read() = 0;

  // Makes a pending or later read() return an aborted TransportError promptly.
  virtual void abort() = 0;
};

// Reads the rest of the body; more than `max_body` bytes fail with WhileBody
// without buffering more than that. The body's room is reserved once from
// its Content-Length (up to the cap); `piece`, when given, sees each piece
// as it arrives (to hash the body while it is read).
using PieceObserver = std::function<void(std::string_view)>;
std::variant<std::string, TransportError> read_body(Exchange& exchange, std::size_t max_body,
                                                    const PieceObserver& piece = {});

class Client {
 public:
  // build_http_client: a client for one call with a total limit in seconds.
  static Result<Client> build(std::uint64_t seconds);

  // Sends the request and returns once status and headers are in. Header
  // names and values are checked first: a CR, LF or NUL fails before anything
  // is sent.
  std::variant<std::unique_ptr<Exchange>, TransportError> open(const Request& request) const;

  // Whole exchange; the body is read up to `max_body` bytes, and a longer body
  // fails with WhileBody without buffering more than max_body + 1 bytes.
  std::variant<Response, TransportError> send(const Request& request, std::size_t max_body = 64u * 1024 * 1024) const;

  // For a peer judged by what it sends first (the local agent's health
  // reply): the reply's bytes as they came off the connection (status line,
  // header lines, body) that its first read delivered, nothing that came
  // later, at most `cap` of them; a reply without a head (HTTP/0.9) is taken
  // as it came. The first of them must come within `within` of the request
  // going out. Sent straight to the peer, never through a proxy, which
  // would answer in its place.
  std::variant<std::string, TransportError> first_read(const Request& request, std::size_t cap,
                                                       std::chrono::milliseconds within) const;

  std::chrono::seconds limit() const { return limit_; }

  // Optional limits beside the total one: connecting (TCP and TLS), and a
  // transfer that stays below `bytes_per_second` for a whole `window`.
  struct LowSpeed {
    long bytes_per_second;
    std::chrono::seconds window;
  };
  void set_connect_limit(std::chrono::milliseconds limit) { connect_limit_ = limit; }
  void set_low_speed_limit(long bytes_per_second, std::chrono::seconds window) {
    low_speed_ = LowSpeed{bytes_per_second, window};
  }
  std::optional<std::chrono::milliseconds> connect_limit() const { return connect_limit_; }
  std::optional<LowSpeed> low_speed_limit() const { return low_speed_; }

 private:
  explicit Client(std::chrono::seconds limit) : limit_(limit) {}
  std::chrono::seconds limit_;
  std::optional<std::chrono::milliseconds> connect_limit_;
  std::optional<LowSpeed> low_speed_;
};

}  // namespace orvik::http
