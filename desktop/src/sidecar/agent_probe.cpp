#include "sidecar/agent_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "runtime/task_pool.h"

namespace orvik {

namespace {

constexpr int kConnectLimitMs = 600;
constexpr int kReadLimitMs = 600;
constexpr std::size_t kReadCap = 256;

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool connect_within(int fd, std::uint16_t port, int limit_ms) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd waiting{fd, POLLOUT, 0};
  int ready;
  while ((ready = ::poll(&waiting, 1, limit_ms)) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

bool probe_sidecar_health(std::uint16_t port) {
  // Up to 1.2 s of waiting; a command worker probing is stood in for.
  BlockingRegion waiting;
  Socket socket;
  if (socket.fd() < 0 || !connect_within(socket.fd(), port, kConnectLimitMs)) return false;
  // Blocking from here, reads bounded by the socket's own limit; no write
  // limit (the request is far smaller than any send buffer).
  int flags = ::fcntl(socket.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  timeval read_limit{0, kReadLimitMs * 1000};
  (void)::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &read_limit, sizeof read_limit);
  std::string port_text = std::to_string(port);
  if (!send_all(socket.fd(), "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:" + port_text + "\r\nConnection: close\r\n\r\n"))
    return false;
  char reply[kReadCap];
  ssize_t got;
  while ((got = ::recv(socket.fd(), reply, sizeof reply, 0)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return false;
  // Invalid UTF-8 only ever stands in for non-ASCII bytes, so the members
  // are looked for in the bytes as they came.
  std::string_view text(reply, static_cast<std::size_t>(got));
  return text.find("\"status\":\"ok\"") != std::string_view::npos ||
         text.find("\"status\": \"ok\"") != std::string_view::npos;
}

std::optional<std::uint16_t> find_sidecar_port() {
  for (std::uint16_t port = kAgentFirstPort; port <= kAgentLastPort; ++port)
    if (probe_sidecar_health(port)) return port;
  return std::nullopt;
}

}  // namespace orvik
