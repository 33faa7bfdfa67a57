/*
 * Speaks HTTP/1.1 by hand over one loopback socket. Socket reads go through fill, which appends to
 * buffer_; take_line and take_bytes cut what they need from its front and leave the rest, so bytes
 * that arrive early serve the next call. Each public read turns its limit into a deadline on
 * entry, and the smaller reads under it share that deadline. A head must be read before the chunks
 * that follow it, which read_reply does in order.
 */
#include "support/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/ascii_case.h"
#include "core/descriptor_io.h"

namespace orvik::test {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The first match wins when a name comes twice; nullopt means absent, which differs from a present
// but empty value.
std::optional<std::string> ReplyHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

RawClient::RawClient(std::uint16_t port) : port_(port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A constructor that throws gets no destructor call, so the descriptor has to be closed here.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed: " + std::strerror(errno));
  }
}

RawClient::~RawClient() { close(); }

void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a second close harmless, as when the destructor follows an explicit
  // call.
  fd_ = -1;
}

void RawClient::send(std::string_view bytes) {
  if (int error = write_all(fd_, bytes); error != 0)
    throw std::runtime_error(std::string("send failed: ") + std::strerror(error));
}

void RawClient::end_sending() { ::shutdown(fd_, SHUT_WR); }

void RawClient::send_request(std::string_view method, std::string_view path, const Headers& headers,
                             std::string_view body) {
  std::string text =
      std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  // A POST states its length even when empty ("Content-Length: 0"); another method with no body
  // sends no length at all.
  if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  send(text);
}

bool RawClient::fill(Clock::time_point deadline) {
  switch (wait_ready(fd_, POLLIN, deadline)) {
    case Readiness::ready: break;
    case Readiness::timed_out: throw std::runtime_error("read timed out");
    case Readiness::failed: throw std::runtime_error("poll failed");
  }
  char piece[16384];
  // The qualified name is needed because the member read_some hides the free function.
  ssize_t n = orvik::read_some(fd_, piece, std::min(sizeof piece, read_size_));
  // End of stream and a read error such as a reset both count as closed.
  if (n <= 0) return false;
  buffer_.append(piece, static_cast<std::size_t>(n));
  return true;
}

std::string RawClient::take_line(Clock::time_point deadline) {
  std::size_t end;
  // With "abc\r\nrest" buffered this returns "abc" and leaves "rest"; the CRLF is dropped.
  while ((end = buffer_.find("\r\n")) == std::string::npos) {
    if (!fill(deadline)) throw std::runtime_error("closed before the end of a line");
  }
  std::string line = buffer_.substr(0, end);
  buffer_.erase(0, end + 2);
  return line;
}

std::string RawClient::take_bytes(std::size_t count, Clock::time_point deadline) {
  while (buffer_.size() < count) {
    if (!fill(deadline)) throw std::runtime_error("closed before the end of the body");
  }
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return bytes;
}

ReplyHead RawClient::read_head(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  ReplyHead head;
  std::string status_line = take_line(deadline);
  // "HTTP/1.1 200" is exactly 12 characters, so the check guarantees the three status digits that
  // start at offset 9.
  if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12)
    throw std::runtime_error("bad status line: " + status_line);
  head.status = std::atoi(status_line.c_str() + 9);
  // The blank line that ends the head is consumed too, leaving the buffer at the first body byte.
  for (std::string line = take_line(deadline); !line.empty(); line = take_line(deadline)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) throw std::runtime_error("bad header line: " + line);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    head.headers.emplace_back(line.substr(0, colon), value);
  }
  return head;
}

std::string RawClient::read_chunk(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  std::string size_line = take_line(deadline);
  char* end = nullptr;
  // Parsing stops at the first character that is not a hexadecimal digit, so "1a;x=1" gives 26 and
  // an extension is ignored.
  unsigned long size = std::strtoul(size_line.c_str(), &end, 16);
  if (end == size_line.c_str()) throw std::runtime_error("bad chunk size: " + size_line);
  std::string data = take_bytes(size, deadline);
  // For the last chunk the size is 0, no data is taken and this reads the closing blank line; a
  // trailer field there would throw.
  if (!take_line(deadline).empty()) throw std::runtime_error("chunk not followed by CRLF");
  return data;
}

HttpReply RawClient::read_reply(std::chrono::milliseconds limit) {
  // Taken before the head is read, so head and body together stay within one limit.
  auto deadline = Clock::now() + limit;
  HttpReply reply;
  static_cast<ReplyHead&>(reply) = read_head(limit);
  auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
  if (auto encoding = reply.header("Transfer-Encoding"); encoding && equals_ignoring_ascii_case(*encoding, "chunked")) {
    // The empty last chunk ends the loop and is not recorded in chunks.
    for (std::string chunk = read_chunk(left()); !chunk.empty(); chunk = read_chunk(left())) {
      reply.body += chunk;
      reply.chunks.push_back(std::move(chunk));
    }
  } else if (auto length = reply.header("Content-Length")) {
    // Transfer-Encoding is looked at first, so a length is used only when the body is not chunked.
    reply.body = take_bytes(std::strtoul(length->c_str(), nullptr, 10), deadline);
  } else if (reply.status != 204 && reply.status != 304 && reply.status / 100 != 1) {
    reply.body = read_to_close(left());
  }
  return reply;
}

std::string RawClient::read_some(std::chrono::milliseconds limit) {
  try {
    // Bytes left over from earlier reads are handed out at once, without touching the socket.
    if (buffer_.empty()) fill(Clock::now() + limit);
  } catch (const std::runtime_error&) {
    // nothing in time
  }
  return std::exchange(buffer_, {});
}

std::string RawClient::read_to_close(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (fill(deadline)) {
  }
  return std::exchange(buffer_, {});
}

bool RawClient::closed_by_peer(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  try {
    std::size_t before = buffer_.size();
    while (fill(deadline)) {
      // Only bytes arriving during this call count; what was already buffered does not stop the
      // result from being true.
      if (buffer_.size() != before) return false;
    }
    return true;
  } catch (const std::runtime_error&) {
    return false;  // still open at the limit
  }
}

HttpReply http_request(std::uint16_t port, std::string_view method, std::string_view path, const Headers& headers,
                       std::string_view body) {
  RawClient client(port);
  Headers with_close = headers;
  // Asking for the close lets a reply with neither length nor chunks end without waiting for the
  // time limit.
  with_close.emplace_back("Connection", "close");
  client.send_request(method, path, with_close, body);
  return client.read_reply();
}

}  // namespace orvik::test
