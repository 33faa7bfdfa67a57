/*
 * Serves one connection at a time on a thread of its own, which starts with the object and ends
 * with it. The port and the atomic request count are what a test reads from outside.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvik::test {

LoopbackServer::LoopbackServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof address;
  // The port was left at 0, so the kernel picks a free one and getsockname reads it back.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), len) != 0 ||
      ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &len) != 0)
    throw std::runtime_error("loopback server failed");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    for (;;) {
      int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0 || stopping_) {
        if (peer >= 0) ::close(peer);
        return;
      }
      char buf[8192];
      ssize_t n = ::recv(peer, buf, sizeof buf, 0);
      // Only bytes that look like HTTP count; a bare connection is closed uncounted.
      if (n > 0 && std::string(buf, static_cast<size_t>(n)).find("HTTP/1.") != std::string::npos) {
        ++requests_;
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\nConnection: close\r\n\r\npong";
        (void)::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      ::close(peer);
    }
  });
}

LoopbackServer::~LoopbackServer() {
  // Set before the shutdown wakes accept4, so the thread sees it and returns.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  thread_.join();
}

}  // namespace orvik::test
