/*
 * Waits for a stop signal or the close of a lifeline pipe, whichever comes first, by polling both
 * as descriptors.
 */
#include "local_agent/stop_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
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
  return got > 0 || (got < 0 && errno == EAGAIN);
}

}  // namespace

bool take_lifeline(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void wait_for_stop(const sigset_t& stop_signals, std::optional<int> lifeline) {
  // Both signalfd and sigwait need the signals blocked beforehand, or their usual action runs
  // instead. Without a lifeline, or if no signalfd can be made, only the signals are waited for.
  int signals = lifeline ? ::signalfd(-1, &stop_signals, SFD_CLOEXEC) : -1;
  if (signals < 0) {
    int received = 0;
    sigwait(&stop_signals, &received);
    return;
  }
  pollfd waiting[2] = {{signals, POLLIN, 0}, {*lifeline, POLLIN, 0}};
  for (;;) {
    if (retry_interrupted([&] { return ::poll(waiting, 2, -1); }) < 0) break;
    if (waiting[0].revents != 0) break;
    // Bytes written to the pipe wake the poll too; they are read away and the loop waits on.
    if (waiting[1].revents != 0 && !lifeline_holds(*lifeline)) break;
  }
  ::close(signals);
}

}  // namespace orvik::agent
