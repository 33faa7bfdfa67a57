#pragma once
// Runs the headless command runner as a child process, the way an outside
// checker would: JSON request lines in, JSON reply and event lines out.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/child_process.h"

namespace orvik::test {

struct CmdRun {
  std::vector<nlohmann::json> lines;  // every line printed, in order
  std::vector<std::string> texts;     // the same lines as printed (key order kept)
  int exit_code = -1;
  std::string stderr_text;

  // Replies ({"ok"} / {"err"}) in the order they were printed.
  std::vector<nlohmann::json> replies() const;
  // Payloads of the app events named `name`.
  std::vector<nlohmann::json> events(const std::string& name) const;
  // Window effects ({"shell": action}).
  std::vector<nlohmann::json> shell_actions(const std::string& action) const;
};

struct CmdOptions {
  std::vector<std::string> flags = {};          // e.g. {"--linger", "2"}
  std::map<std::string, std::string> env = {};  // added to (or replacing in) the environment
  std::vector<std::string> unset_env = {};      // removed from the environment
  // The program (by its path, with its arguments) that starts the runner in
  // its place, as setpriv to run it as another user; none: started itself.
  std::vector<std::string> launcher = {};
};

// One request line: {"cmd": cmd, "args": args}.
nlohmann::json request(const std::string& cmd, nlohmann::json args = nlohmann::json::object());

// A started orvik-cmd with pipes to its standard streams; the caller owns
// the descriptors and waits for the process.
struct SpawnedCmd {
  ChildProcess process;
  int stdin_fd;
  int stdout_fd;
  int stderr_fd;
};
SpawnedCmd spawn_cmd(const CmdOptions& options);

CmdRun run_cmd(const std::vector<nlohmann::json>& requests, const CmdOptions& options = {});
// The same with request lines written as given (text no JSON value could
// carry through a test's own copy and dump).
CmdRun run_cmd_lines(const std::vector<std::string>& request_lines, const CmdOptions& options = {});

}  // namespace orvik::test
