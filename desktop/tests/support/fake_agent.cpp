/*
 * Plays a scripted HTTP server on loopback from one background thread. The constructor binds and
 * listens before that thread starts, so a client can connect as soon as the object exists. serve
 * accepts a connection, answer records its request head and sends the pieces, and then the
 * connection is closed; the heads are shared with the test under mutex_.
 */
#include "support/fake_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvik::test {

std::vector<ReplyPiece> health_reply(const std::string& body, const std::string& status_line) {
  return {{std::chrono::milliseconds(0), status_line + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body}};
}

FakeAgent::FakeAgent(std::uint16_t port, std::vector<ReplyPiece> reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // For port 0 the system picks a free one, and getsockname writes it into address, from where
  // port_ is read.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeAgent::~FakeAgent() {
  // serve looks at this flag between connections, at most some 20 ms apart when idle; a reply
  // under way is finished first. The listener is closed only once the thread no longer uses it.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> FakeAgent::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeAgent::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void FakeAgent::answer(int connection) {
  std::string head;
  char buffer[512];
  // A head may arrive in several reads. Two seconds of silence or a closed connection end the
  // wait, and what came so far, even nothing, is still recorded and answered.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd waiting{connection, POLLIN, 0};
    if (::poll(&waiting, 1, 2000) <= 0) break;
    ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(head);
  }
  for (const ReplyPiece& piece : reply_) {
    std::this_thread::sleep_for(piece.after);
    // A client that has gone makes send fail instead of raising SIGPIPE, and the remaining pieces
    // are dropped.
    if (::send(connection, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) < 0) return;
  }
}

}  // namespace orvik::test
