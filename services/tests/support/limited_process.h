#pragma once
// One of the project's programs for tests, started under a low limit of
// open descriptors (RLIMIT_NOFILE, set in the child before exec) in a
// process group of its own, with a temporary folder as TMPDIR and as its
// XDG_STATE_HOME. Its first line of output ends with the port it listens
// on.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/child_process.h"
#include "core/temp_folder.h"

namespace orvik::test {

struct ProgramStart {
  std::string path;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to this process's environment
  int descriptor_limit = 64;
};

class LimitedProcess {
 public:
  // Throws std::runtime_error when the program prints no port.
  explicit LimitedProcess(const ProgramStart& start);
  ~LimitedProcess() = default;  // SIGKILL to the group, reaped
  LimitedProcess(const LimitedProcess&) = delete;
  LimitedProcess& operator=(const LimitedProcess&) = delete;

  std::uint16_t port() const { return port_; }
  // Its first line of output, its newline included.
  const std::string& first_line() const { return first_line_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  // Descriptors the program holds open now.
  std::size_t open_descriptors() const;
  std::string error_output() const;

 private:
  ScratchFolder folder_;
  std::optional<ChildProcess> process_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string first_line_;
};

}  // namespace orvik::test
