#include "support/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace orvik::test {

LoopbackPort::LoopbackPort(Listen listen, std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int on = 1;
  // Only for a fixed port, which may still have old connections closing on it.
  if (port != 0) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listen == Listen::yes && ::listen(fd_, 64) != 0) ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved before close(), which may change errno. The close is needed here because a throwing
    // constructor's destructor does not run.
    std::string reason = std::strerror(errno);
    ::close(fd_);
    throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port) + ": " + reason);
  }
  port_ = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort() {
  if (fd_ >= 0) ::close(fd_);
}

std::string LoopbackPort::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The -1 left behind keeps the destructor from closing the caller's socket.
int LoopbackPort::release() { return std::exchange(fd_, -1); }

}  // namespace orvik::test
