#pragma once
// A stand-in for the local agent's health reply: a loopback listener on a
// given port (0: an ephemeral one) that reads each request's head and then
// writes its scripted reply, piece by piece, each piece after its pause,
// and closes. Connections are served one after the other.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik::test {

struct ReplyPiece {
  std::chrono::milliseconds after{0};
  std::string bytes;
};

// An HTTP reply with `body` and its length, in one piece.
std::vector<ReplyPiece> health_reply(const std::string& body, const std::string& status_line = "HTTP/1.1 200 OK");

class FakeAgent {
 public:
  // Throws std::runtime_error when the port cannot be bound.
  FakeAgent(std::uint16_t port, std::vector<ReplyPiece> reply);
  ~FakeAgent();
  FakeAgent(const FakeAgent&) = delete;
  FakeAgent& operator=(const FakeAgent&) = delete;

  std::uint16_t port() const { return port_; }
  // The request heads received so far.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<ReplyPiece> reply_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace orvik::test
