/*
 * Runs a server from listening until the caller's wait returns, then stops it. StopSignals
 * supplies such a wait; it must be built before other threads start, or one with the signals
 * unblocked could take them and end the process.
 */
#include "http/serve.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace orvik::http {

StopSignals::StopSignals() {
  sigemptyset(&set_);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, signal_number);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void StopSignals::wait() const {
  int received = 0;
  sigwait(&set_, &received);
}

void StopSignals::wait_or(int watched, const std::function<bool()>& over) const {
  int signals = ::signalfd(-1, &set_, SFD_CLOEXEC);
  // Without a descriptor for the signals, `watched` is ignored and only a signal ends the wait.
  if (signals < 0) return wait();
  pollfd waiting[2] = {{signals, POLLIN, 0}, {watched, POLLIN, 0}};
  for (;;) {
    if (::poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waiting[0].revents != 0) break;
    // Any event counts, a hang-up too, and over() decides whether it is the end.
    if (waiting[1].revents != 0 && over()) break;
  }
  ::close(signals);
}

std::string port_line(std::string_view lead, std::uint16_t port) {
  return std::string(lead) + std::to_string(port) + "\n";
}

int serve(Router router, ServerOptions options, const Serving& serving) {
  std::optional<Server> server;
  try {
    server.emplace(std::move(router), std::move(options));
  } catch (const std::system_error& failure) {
    serving.cannot_listen(failure);
    return kCannotListen;
  }
  std::fputs(port_line(serving.port_line_lead, server->port()).c_str(), stdout);
  // Standard output to a pipe is buffered, so without this the reader could wait for the port.
  std::fflush(stdout);
  if (serving.listening) serving.listening(server->port());
  serving.wait();
  server->stop();
  return 0;
}

}  // namespace orvik::http
