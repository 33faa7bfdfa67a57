#pragma once
// One running instance per user: a lock file held for the process's life and
// a Unix socket beside it. A second start connects, hands over its arguments
// and working folder, waits for the running instance to take them, and ends.
#include <filesystem>
#include <functional>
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
  // `on_second` on the main loop.
  void listen(std::function<void(const HandOver&)> on_second);

 private:
  SingleInstance(int lock_fd, int socket_fd) : lock_fd_(lock_fd), socket_fd_(socket_fd) {}
  static int on_connection(int fd, unsigned condition, void* self);

  int lock_fd_ = -1;
  int socket_fd_ = -1;
  std::function<void(const HandOver&)> on_second_;
};

// The per-user folder holding the lock and the socket.
std::filesystem::path instance_folder(const std::string& identifier);

}  // namespace orvik::shell
