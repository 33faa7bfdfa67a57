#pragma once
// The real yaskel_server for tests: started as its own process-group leader
// (as the console starts it) with a temporary folder of its own and the
// given environment, port 0 unless told otherwise; the port is read from
// its start line.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/temp_folder.h"

namespace orvik::test {

inline constexpr const char* kTestToken = "0123456789abcdef0123456789abcdef";
using AgentEnv = std::map<std::string, std::string>;

class AgentProcess {
 public:
  // `env` adds to (or, with an empty value, removes from) the defaults:
  // YASKEL_PORT=0, YASKEL_LOCAL_TOKEN=kTestToken, YASKEL_STEP_MS=5, TMPDIR.
  // `lifeline`, when given, becomes the agent's descriptor 3 (the caller
  // keeps its own).
  explicit AgentProcess(AgentEnv env = {}, int lifeline = -1);
  // SIGTERM (a clean exit expected), then SIGKILL to the group; fails the
  // test when the agent's standard error holds a sanitizer report.
  ~AgentProcess();
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  bool started() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& start_line() const { return start_line_; }
  const std::filesystem::path& temp_folder() const { return temp_.path(); }

  // Whether it has ended by now; it is not reaped.
  bool ended() const;
  // SIGTERM, then the exit code (bounded wait; -1 when it did not end).
  int terminate();
  // Waits for the end by itself (bounded): the exit code, -1 on time-out.
  int wait_exit(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
  // What it wrote to its standard error so far.
  std::string error_output() const;
  // Live child processes of the agent.
  std::vector<pid_t> children() const;

 private:
  ScratchFolder temp_;
  std::optional<ChildProcess> process_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::uint16_t port_ = 0;
  std::string start_line_;
  std::filesystem::path stderr_file_;
};

// Process group of a live process, nothing when it is gone.
std::optional<pid_t> process_group_of(pid_t pid);
bool process_exists(pid_t pid);

}  // namespace orvik::test
