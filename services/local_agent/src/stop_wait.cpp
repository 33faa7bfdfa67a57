/*
 * Makes a pipe a second way to stop the agent, beside its signals: the descriptor is checked and
 * set non-blocking, then watched until a read finds its end.
 */
#include "local_agent/stop_wait.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/descriptor_io.h"

namespace orvik::agent {

namespace {

// False once the writing end has closed (or the pipe failed).
bool lifeline_holds(int fd) {
  char ignored[256];
  ssize_t got = read_some(fd, ignored, sizeof ignored);
  // A read of 0 is end of file; EAGAIN only means the pipe is empty while a writer still holds it.
  return got > 0 || (got < 0 && errno == EAGAIN);
}

}  // namespace

bool take_lifeline(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void wait_for_stop(const http::StopSignals& stop, std::optional<int> lifeline) {
  if (!lifeline) return stop.wait();
  stop.wait_or(*lifeline, [fd = *lifeline] { return !lifeline_holds(fd); });
}

}  // namespace orvik::agent
