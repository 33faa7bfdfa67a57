/*
 * Blocking-style reads, writes and waits built on retry_interrupted, so a signal does not show up
 * as an error. Failures come back as return values: an error number, -1, an empty optional or a
 * Readiness.
 */
#include "core/descriptor_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace orvik {

int write_all(int fd, std::string_view bytes) {
  bool socket = true;
  while (!bytes.empty()) {
    ssize_t n = -1;
    if (socket) {
      n = retry_interrupted([&] { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
      // The first send doubles as the test for a socket; any other descriptor takes write() from
      // then on. After an error some bytes may already be out.
      if (n < 0 && errno == ENOTSOCK) socket = false;
    }
    if (!socket) n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return errno;
    // Without this, a descriptor that takes nothing would keep the loop going forever.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

ssize_t read_some(int fd, char* buffer, std::size_t size) {
  return retry_interrupted([&] { return ::read(fd, buffer, size); });
}

std::optional<std::string> read_to_end(int fd, std::size_t limit) {
  std::string out;
  char buffer[65536];
  while (out.size() < limit) {
    // Never asks past `limit`, so a full result does not tell whether more was waiting.
    ssize_t n = read_some(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

Readiness wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of polling with 0; a deadline already past
    // clamps to 0, a single look.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd waiting{fd, events, 0};
    // A wait cut short by a signal goes on for the time that is left.
    int ready = ::poll(&waiting, 1, static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
    if (ready > 0) return Readiness::ready;
    if (ready == 0) return Readiness::timed_out;
    if (errno != EINTR) return Readiness::failed;
  }
}

}  // namespace orvik
