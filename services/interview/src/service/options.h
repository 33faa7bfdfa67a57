#pragma once
// The service's command line:
//   orvik-interview-service (--key K | --key-file PATH) [--host H] [--port N]
//                           [--max-sessions N] [--session-idle-minutes N]
//                           [--board-step-ms N] [--state-dir PATH]
// --port 0 takes an ephemeral port; the bound port is printed on standard
// output as one line. The key is what clients send in X-API-Key (or the
// websocket query key `key`); --key-file keeps it out of the process list.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace orvik::interview {

inline constexpr std::uint16_t kDefaultPort = 8377;  // a loopback port the console trusts

struct ServiceOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = kDefaultPort;
  std::string key;
  std::size_t max_sessions = 64;  // interviews open at once; more are refused with 429
  // An interview nobody used for this long is forgotten, so ones left
  // behind do not hold the places for good; long enough for a break.
  std::chrono::minutes session_idle{120};
  std::chrono::milliseconds board_step{4000};
  // Where the interviews are kept across restarts; never the key.
  std::filesystem::path state_dir;
};

// The options, or the reason they cannot be used. A key given with --key
// is blanked in `argv` once copied, so the process list stops showing it.
std::variant<ServiceOptions, std::string> parse_options(int argc, char** argv);

inline constexpr const char* kUsage =
    "usage: orvik-interview-service (--key K | --key-file PATH) [--host 127.0.0.1] [--port 8377]\n"
    "                               [--max-sessions 64] [--session-idle-minutes 120] [--board-step-ms 4000]\n"
    "                               [--state-dir PATH]\n"
    "\n"
    "Serves the console's interview and task-board routes, speech recognition\n"
    "(US English) and speech synthesis until SIGINT, SIGTERM or SIGHUP.\n"
    "\n"
    "  --key K              the key clients send in X-API-Key (or the query key `key`)\n"
    "  --key-file PATH      the key as the first line of PATH, kept out of the process list;\n"
    "                       a file only its owner may read (chmod 600)\n"
    "  --host H             the IP address to listen on\n"
    "  --port N             the port to listen on; 0 takes a free one, printed on standard output\n"
    "  --max-sessions N     interviews open at once; more are refused with 429\n"
    "  --session-idle-minutes N\n"
    "                       minutes an interview is kept without a request (1-10080)\n"
    "  --board-step-ms N    the task board's step\n"
    "  --state-dir PATH     the folder, only its owner's, where interviews are kept across\n"
    "                       restarts (default $XDG_STATE_HOME/orvik/interview-sessions,\n"
    "                       else ~/.local/state/orvik/interview-sessions)\n"
    "  --help               this text\n"
    "  --version            the version\n";

}  // namespace orvik::interview
