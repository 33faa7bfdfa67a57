// orvik-interview-service: the interview service of the console (interview
// and task-board routes, speech recognition and synthesis). See options.h
// for its command line.
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "core/program_flags.h"
#include "durable/state_folder.h"
#include "http/serve.h"
#include "service/options.h"
#include "service/routes.h"
#include "service/state.h"

int main(int argc, char** argv) {
  using namespace orvik;
  constexpr const char* kName = "orvik-interview-service";
  if (auto answered = answer_help_or_version(argc, argv, kName, ORVIK_APP_VERSION, interview::kUsage)) return *answered;
  auto parsed = interview::parse_options(argc, argv);
  if (auto* problem = std::get_if<std::string>(&parsed)) return refuse_arguments(kName, *problem);
  const auto& options = std::get<interview::ServiceOptions>(parsed);
  auto folder = interview::StateFolder::open(options.state_dir);
  if (!folder) {
    std::fprintf(stderr, "%s: cannot keep interviews in %s: %s\n", kName, options.state_dir.c_str(),
                 folder.error().c_str());
    return 1;
  }

  // Stop signals are taken by the wait below; the threads started from here
  // on inherit the mask.
  http::StopSignals stop;

  interview::ServiceState state(options, *folder);
  http::ServerOptions server_options;
  server_options.address = options.host;
  server_options.port = options.port;
  server_options.threads = 2;
  http::Serving serving{
      // The one line on standard output: the bound port.
      .port_line_lead = "",
      .cannot_listen =
          [&](const std::system_error& failure) {
            // "cannot listen on {address}:{port}: {why}"
            std::fprintf(stderr, "orvik-interview-service: %s\n", failure.what());
          },
      .listening =
          [&](std::uint16_t port) {
            const bool v6 = options.host.find(':') != std::string::npos;
            std::fprintf(stderr,
                         v6 ? "orvik-interview-service: listening on [%s]:%u\n"
                            : "orvik-interview-service: listening on %s:%u\n",
                         options.host.c_str(), static_cast<unsigned>(port));
          },
      .wait = [&] { stop.wait(); },
  };
  int code = http::serve(interview::service_routes(state), std::move(server_options), serving);
  if (code != 0) return code;
  // No work may run once the server's I/O goes with it: a speech socket
  // that work held would go then, its I/O objects after their context.
  state.work.stop();
  state.work.join();
  return 0;
}
