#pragma once
// A port on 127.0.0.1 that a test holds for as long as this lives: bound at
// once and never let go in between, so no other test can take it, and 0
// asks the system for a free one. Listening, it is a server's socket;
// unlistened, every connection to it is refused: an address where nothing
// answers. A fixed port is bound as the local agent binds its ports, past
// connections still closing on it.
#include <cstdint>
#include <string>

namespace orvik::test {

class LoopbackPort {
 public:
  enum class Listen { yes, no };

  // Throws std::runtime_error when the port cannot be bound.
  explicit LoopbackPort(Listen listen, std::uint16_t port = 0);
  ~LoopbackPort();
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:{port}"
  // The socket; -1 once released.
  int fd() const { return fd_; }
  // Hands the socket over: the caller closes it from now on.
  int release();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace orvik::test
