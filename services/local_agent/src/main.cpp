// yaskel_server: the local agent beside the console. Serves the local-agent
// tab on 127.0.0.1 until SIGINT, SIGTERM or SIGHUP, or until its lifeline
// ends; see agent_settings.h for its environment. Started with --worker it
// is instead the worker process of one run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/program_flags.h"
#include "http/serve.h"
#include "local_agent/agent_routes.h"
#include "local_agent/agent_settings.h"
#include "local_agent/agent_state.h"
#include "local_agent/private_folder.h"
#include "local_agent/stop_wait.h"
#include "local_agent/worker_main.h"

namespace {

constexpr const char* kName = "yaskel_server";
constexpr const char* kUsage =
    "usage: yaskel_server\n"
    "\n"
    "The local agent beside the console: serves the local-agent tab on 127.0.0.1\n"
    "until SIGINT, SIGTERM or SIGHUP, or until its lifeline ends. It reads no\n"
    "arguments; its settings come from the environment:\n"
    "\n"
    "  YASKEL_LOCAL_TOKEN      the token every route but /healthz needs, in X-Local-Token (required)\n"
    "  YASKEL_PORT             the port (default 8860; 0 takes a free one, printed on standard output)\n"
    "  YASKEL_ALLOWED_ORIGINS  further origins the browser may call it from, comma-separated\n"
    "  YASKEL_STEP_MS          the length of a simulated step's progress tick (default 300)\n"
    "  YASKEL_LIFELINE_FD      the reading end of a pipe whose end stops the agent\n"
    "\n"
    "  --help                  this text\n"
    "  --version               the version\n";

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
  http::StopSignals stop;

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
  http::Serving serving{
      // The one line on standard output: where it listens (never the token).
      .port_line_lead = "yaskel_server listening on 127.0.0.1:",
      .cannot_listen =
          [](const std::system_error& failure) {
            std::fprintf(stderr, "yaskel_server: %s (%s)\n", failure.what(), std::strerror(failure.code().value()));
          },
      .listening = nullptr,
      .wait = [&] { agent::wait_for_stop(stop, agent_settings.lifeline); },
  };
  int code = http::serve(agent::agent_routes(state), std::move(options), serving);
  if (code != 0) return code;
  state.runs.stop_all();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], orvik::agent::kWorkerFlag) == 0) return orvik::agent::worker_main();
  if (auto answered = orvik::answer_help_or_version(argc, argv, kName, ORVIK_APP_VERSION, kUsage)) return *answered;
  if (argc > 1) return orvik::refuse_arguments(kName, "takes no arguments, only --help or --version");
  return run_agent();
}
