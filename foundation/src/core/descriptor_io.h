#pragma once
// Reads and writes on file descriptors: every call retried when a signal
// interrupts it, waits bounded by a deadline.
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

using Deadline = std::chrono::steady_clock::time_point;

// `call()` again for as long as it fails with EINTR; for the system calls
// that fail with -1 and errno.
template <class Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Writes every byte: 0 once all are written, else the error number (EIO
// when the descriptor takes none). On a socket a peer that is gone shows as
// EPIPE, never as SIGPIPE.
int write_all(int fd, std::string_view bytes);

// One read of at most `size` bytes: how many came, 0 at the end of input,
// -1 with errno on a failure.
ssize_t read_some(int fd, char* buffer, std::size_t size);

// What is left to read, at most `limit` bytes; nothing on a read error.
std::optional<std::string> read_to_end(int fd, std::size_t limit);

enum class Readiness { ready, timed_out, failed };

// Waits until `fd` has one of `events` (POLLIN, POLLOUT) or an error or
// hang-up to report, or `deadline` passes.
Readiness wait_ready(int fd, short events, Deadline deadline);

}  // namespace orvik
