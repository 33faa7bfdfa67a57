#pragma once
// One running instance per user: a lock file held for the process's life and
// a Unix socket beside it, in the user's private run-time folder. A second
// start connects, hands over its arguments and working folder, waits for the
// running instance to take them, and ends.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvik::shell {

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  // Nothing when another instance runs; the hand-over to it has then been
  // tried (at most 1 s to reach it, 10 s for it to take the hand-over).
  static std::optional<SingleInstance> acquire(const std::string& identifier, const HandOver& mine);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  // Main thread, once the window exists: hand-overs from later starts run
  // `on_second` on the main loop. Each is read as its bytes arrive, never
  // waited on: one overall limit of 1 s and 64 KiB, at most 8 at a time.
  void listen(std::function<void(const HandOver&)> on_second);

 private:
  struct Listener;
  SingleInstance(int lock_fd, int socket_fd);

  int lock_fd_ = -1;
  std::unique_ptr<Listener> listener_;
};

}  // namespace orvik::shell
