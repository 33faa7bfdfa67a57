#pragma once
// A plain HTTP server on 127.0.0.1 that answers every request with "pong"
// and counts the requests it saw.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvik::test {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  int requests() const { return requests_.load(); }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orvik::test
