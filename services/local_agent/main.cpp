// yaskel_server: the local agent beside the console. Serves the local-agent
// tab on 127.0.0.1 until SIGINT, SIGTERM or SIGHUP, or until its lifeline
// ends; see agent_settings.h for its environment. Started with --worker it
// is instead the worker process of one run.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "http/server.h"
#include "local_agent/agent_routes.h"
#include "local_agent/agent_settings.h"
#include "local_agent/agent_state.h"
#include "local_agent/private_folder.h"
#include "local_agent/stop_wait.h"
#include "local_agent/worker_main.h"

namespace {

int run_agent() {
  using namespace orvik;
  auto settings = agent::settings_from_env([](const char* name) -> const char* { return std::getenv(name); });
  if (auto* problem = std::get_if<std::string>(&settings)) {
    std::fprintf(stderr, "yaskel_server: %s\n", problem->c_str());
    return 2;
  }
  auto& agent_settings = std::get<agent::AgentSettings>(settings);
  if (agent_settings.lifeline && !agent::take_lifeline(*agent_settings.lifeline)) {
    std::fprintf(stderr, "yaskel_server: YASKEL_LIFELINE_FD %d is not an open pipe\n", *agent_settings.lifeline);
    return 2;
  }
  // Signals are taken by wait_for_stop below; every thread started from
  // here on inherits the mask. Workers get a clean mask and defaults back.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal_number);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  auto folder = agent::make_private_folder();
  if (!folder) {
    std::fprintf(stderr, "yaskel_server: %s\n", folder.error().c_str());
    return 2;
  }
  agent::AgentState state(agent_settings, folder->path());
  http::ServerOptions options;
  options.address = "127.0.0.1";
  options.port = agent_settings.port;
  options.threads = 2;
  options.body_limit = agent::kBodyLimit;
  options.cors = agent::agent_cors(agent_settings);
  std::optional<http::Server> server;
  try {
    server.emplace(agent::agent_routes(state), options);
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "yaskel_server: %s (%s)\n", failure.what(), std::strerror(failure.code().value()));
    return 3;
  }
  // The one line on standard output: where it listens (never the token).
  std::printf("yaskel_server listening on 127.0.0.1:%u\n", static_cast<unsigned>(server->port()));
  std::fflush(stdout);

  agent::wait_for_stop(stop_signals, agent_settings.lifeline);
  server->stop();
  state.runs.stop_all();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], orvik::agent::kWorkerFlag) == 0) return orvik::agent::worker_main();
  if (argc > 1) {
    std::fprintf(stderr, "yaskel_server: takes no arguments\n");
    return 2;
  }
  return run_agent();
}
