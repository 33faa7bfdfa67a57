#pragma once
// A blocking HTTP/1.1 client over a plain socket to 127.0.0.1, for tests
// that need to see the bytes: the head, each chunk as it was sent, a hang-up.
// Every read is bounded by its time limit and fails the wait instead of
// blocking.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::test {

using std::chrono_literals::operator""ms;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct ReplyHead {
  int status = 0;
  Headers headers;
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

struct HttpReply : ReplyHead {
  std::string body;                 // de-chunked
  std::vector<std::string> chunks;  // the chunks as framed, for a chunked body
};

class RawClient {
 public:
  explicit RawClient(std::uint16_t port);  // throws std::runtime_error when it cannot connect
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void send(std::string_view bytes);  // throws when the peer is gone
  // Half-closes: the peer reads the end of the request, replies still come.
  void end_sending();
  // "METHOD path HTTP/1.1" with Host, the headers and a Content-Length body.
  void send_request(std::string_view method, std::string_view path, const Headers& headers = {},
                    std::string_view body = "");

  // The reply's head; throws on time-out, hang-up or a malformed head.
  ReplyHead read_head(std::chrono::milliseconds limit = 5000ms);
  // The next chunk of a chunked body (empty for the last chunk); throws on
  // time-out or a malformed chunk.
  std::string read_chunk(std::chrono::milliseconds limit = 5000ms);
  // A whole reply, its body by Content-Length, chunks or until the close.
  HttpReply read_reply(std::chrono::milliseconds limit = 5000ms);
  // What the next read brings within the limit, at most the read size;
  // empty when the peer closed or nothing came in time.
  std::string read_some(std::chrono::milliseconds limit = 5000ms);
  // Bytes as they come, until the peer closes; throws on time-out.
  std::string read_to_close(std::chrono::milliseconds limit = 5000ms);
  // True when the peer closes (or resets) within the limit with nothing more sent.
  bool closed_by_peer(std::chrono::milliseconds limit = 5000ms);

  // Each later read takes at most this many bytes (to see replies split
  // across reads).
  void set_read_size(std::size_t bytes) { read_size_ = bytes; }

  void close();

 private:
  // Appends what one read gives; false on close, throws on time-out.
  bool fill(std::chrono::steady_clock::time_point deadline);
  std::string take_line(std::chrono::steady_clock::time_point deadline);
  std::string take_bytes(std::size_t count, std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::size_t read_size_ = 16384;
  std::string buffer_;
};

// One request on a fresh connection, its reply read whole.
HttpReply http_request(std::uint16_t port, std::string_view method, std::string_view path, const Headers& headers = {},
                       std::string_view body = "");

}  // namespace orvik::test
