// orvik-interview-service: the interview service of the console (interview
// and task-board routes, speech recognition and synthesis). See options.h
// for its command line.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "http/server.h"
#include "service/options.h"
#include "service/routes.h"
#include "service/state.h"

int main(int argc, char** argv) {
  using namespace orvik;
  auto parsed = interview::parse_options(argc, argv);
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "orvik-interview-service: %s\n%s\n", problem->c_str(), interview::kUsage);
    return 2;
  }
  const auto& options = std::get<interview::ServiceOptions>(parsed);

  // Stop signals are taken by sigwait below; the threads started from here
  // on inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal_number);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  interview::ServiceState state(options);
  http::ServerOptions server_options;
  server_options.address = options.host;
  server_options.port = options.port;
  server_options.threads = 2;
  std::optional<http::Server> server;
  try {
    server.emplace(interview::service_routes(state), server_options);
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "orvik-interview-service: cannot listen on %s:%u: %s\n", options.host.c_str(),
                 static_cast<unsigned>(options.port), failure.what());
    return 3;
  }
  // The one line on standard output: the bound port.
  std::printf("%u\n", static_cast<unsigned>(server->port()));
  std::fflush(stdout);
  std::fprintf(stderr, "orvik-interview-service: listening on %s:%u\n", options.host.c_str(),
               static_cast<unsigned>(server->port()));

  int received = 0;
  sigwait(&stop_signals, &received);
  server->stop();
  // No work may run once the server's I/O goes with it: a speech socket
  // that work held would go then, its I/O objects after their context.
  state.work.stop();
  state.work.join();
  return 0;
}
